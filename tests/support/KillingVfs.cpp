/*
 * Wraps SQLite's default file layer in one that numbers each file write and can kill the process
 * or fail at a chosen number, then builds fork-based crash drivers on top. The parent writes a
 * store and closes it; a child installs the wrapper, opens the store, arms the fault and runs the
 * tested work. The child reports through a pipe, and the parent reaps it, reopens the store and
 * checks it. The counter and fault are process globals, so what a child arms or counts never
 * reaches the parent except through that pipe.
 */
#include "support/KillingVfs.h"

#include <sqlite3.h>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/prefs.h"

namespace cradle::test {
namespace {

// The wrapped layer; non-null also means that the wrapper is already installed.
sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;
WriteFault g_fault = WriteFault::None;
int64_t g_faultIndex = -1;
// One count for all files together, so an index names a point in the whole sequence of writes, not
// a place in one file.
int64_t g_writes = 0;

struct File {
  // Must stay the first member: SQLite hands back a pointer to this base, and Real() casts it to
  // File.
  sqlite3_file base;
  sqlite3_file* real;  // allocated right behind this struct
};

sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

int Close(sqlite3_file* f) {
  const int rc = Real(f)->pMethods->xClose(Real(f));
  return rc;
}
int Read(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
  return Real(f)->pMethods->xRead(Real(f), data, amount, offset);
}
int Write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
  // The number is taken before the fault is looked at, so a write that fails or kills still uses
  // one up. With index 3 armed, writes 0, 1 and 2 pass and the fault strikes on the fourth.
  const int64_t index = g_writes++;
  if (g_fault != WriteFault::None && index >= g_faultIndex) {
    if (g_fault == WriteFault::FailFromThere) return SQLITE_IOERR_WRITE;
    if (index == g_faultIndex) {
      // Half of a 4096-byte write puts its first 2048 bytes at the same offset, which leaves a
      // torn page or log frame. SIGKILL cannot be caught, so neither SQLite nor any destructor
      // gets to clean up.
      if (g_fault == WriteFault::KillHalfway) Real(f)->pMethods->xWrite(Real(f), data, amount / 2, offset);
      raise(SIGKILL);
    }
  }
  return Real(f)->pMethods->xWrite(Real(f), data, amount, offset);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) { return Real(f)->pMethods->xTruncate(Real(f), size); }
int Sync(sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); }
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
// The shared-memory calls must be forwarded for write-ahead logging to work. SQLite changes that
// memory through the mapped pointer, so those changes are not counted as writes.
int ShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
  return Real(f)->pMethods->xShmMap(Real(f), page, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) { return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags); }
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); }

// Version 2: no memory-mapped reads, so every write goes through Write above.
const sqlite3_io_methods kMethods = {2,         Close,    Read,        Write,      Truncate,    Sync,
                                     FileSize,  Lock,     Unlock,      CheckReservedLock, FileControl,
                                     SectorSize, DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier, ShmUnmap,
                                     nullptr,   nullptr};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  File* wrapped = reinterpret_cast<File*>(file);
  // SQLite allocates szOsFile bytes for each file; the wrapped layer's own file object takes the
  // part behind this struct, so there is nothing separate to free.
  wrapped->real = reinterpret_cast<sqlite3_file*>(wrapped + 1);
  const int rc = g_real->xOpen(g_real, name, wrapped->real, flags, outFlags);
  // SQLite calls xClose only when pMethods is set, so a failed open leaves it null.
  wrapped->base.pMethods = wrapped->real->pMethods ? &kMethods : nullptr;
  return rc;
}

// The forwards pass g_real instead of the pointer they receive, because the wrapped functions
// expect their own layer's data.
int Delete(sqlite3_vfs*, const char* name, int syncDir) { return g_real->xDelete(g_real, name, syncDir); }
int Access(sqlite3_vfs*, const char* name, int flags, int* out) { return g_real->xAccess(g_real, name, flags, out); }
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return g_real->xFullPathname(g_real, name, size, out);
}
int Randomness(sqlite3_vfs*, int size, char* out) { return g_real->xRandomness(g_real, size, out); }
int Sleep(sqlite3_vfs*, int micros) { return g_real->xSleep(g_real, micros); }
int CurrentTime(sqlite3_vfs*, double* out) { return g_real->xCurrentTime(g_real, out); }
int GetLastError(sqlite3_vfs*, int size, char* out) { return g_real->xGetLastError(g_real, size, out); }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return g_real->xCurrentTimeInt64(g_real, out); }

}  // namespace

void InstallKillingVfs() {
  // A second pass would find this wrapper as the default and make it forward to itself without
  // end.
  if (g_real) return;
  g_real = sqlite3_vfs_find(nullptr);
  std::memset(&g_vfs, 0, sizeof g_vfs);
  g_vfs.iVersion = 2;
  // Room for both objects that Open places in one block; a smaller size would let the wrapped
  // layer write past the end.
  g_vfs.szOsFile = static_cast<int>(sizeof(File)) + g_real->szOsFile;
  g_vfs.mxPathname = g_real->mxPathname;
  g_vfs.zName = "killing";
  g_vfs.xOpen = Open;
  g_vfs.xDelete = Delete;
  g_vfs.xAccess = Access;
  g_vfs.xFullPathname = FullPathname;
  g_vfs.xRandomness = Randomness;
  g_vfs.xSleep = Sleep;
  g_vfs.xCurrentTime = CurrentTime;
  g_vfs.xGetLastError = GetLastError;
  g_vfs.xCurrentTimeInt64 = CurrentTimeInt64;
  sqlite3_vfs_register(&g_vfs, /*makeDefault=*/1);
}

void ArmWriteFault(WriteFault fault, int64_t index) {
  g_fault = fault;
  g_faultIndex = index;
  // Restarting here makes the index relative to the arming, so the writes made while opening a
  // store beforehand do not shift it.
  g_writes = 0;
}

int64_t WritesCounted() { return g_writes; }

namespace {

// Forks with a pipe from the child (writes fds[1]) to the parent (reads fds[0]); each side's other end is
// closed in the child, the parent closes fds[1] itself. -1 (reported) when it cannot.
pid_t ForkWithPipe(int fds[2]) {
  if (pipe(fds) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return -1;
  }
  const pid_t child = fork();
  if (child < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    close(fds[0]);
    close(fds[1]);
    return -1;
  }
  if (child == 0) close(fds[0]);
  return child;
}

// One child run; the child's count of writes, or -1 when it was killed (or failed, reported here).
int64_t RunChild(const std::string& dataDir, const std::function<void()>& group, WriteFault fault, int64_t index) {
  int fds[2];
  const pid_t child = ForkWithPipe(fds);
  if (child < 0) return -1;
  if (child == 0) {
    // The wrapper must be in place before the store opens, since a connection keeps the layer it
    // was opened with.
    InstallKillingVfs();
    if (!eng::Prefs::Open(dataDir)) _exit(2);
    ArmWriteFault(fault, index);
    group();
    // Closing happens while the fault is armed, so writes made by the close are counted and can be
    // the one that is killed.
    eng::Prefs::Close();
    const int64_t writes = WritesCounted();
    if (write(fds[1], &writes, sizeof writes) != static_cast<ssize_t>(sizeof writes)) _exit(3);
    // _exit skips exit handlers and buffered output inherited from the parent, which would
    // otherwise run or print twice.
    _exit(0);
  }
  // While the parent still held this end, reading from a killed child would wait forever instead
  // of seeing the end of the pipe.
  close(fds[1]);
  int64_t writes = -1;
  const ssize_t got = read(fds[0], &writes, sizeof writes);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // Death by SIGKILL is the expected result of an armed fault and is not reported; any other bad
  // ending is.
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || got != static_cast<ssize_t>(sizeof writes)) {
    ADD_FAILURE() << "the child failed (status " << status << ") at write " << index;
    return -1;
  }
  return writes;
}

void PrepareStore(const std::string& dataDir, const std::function<void()>& prepare) {
  std::error_code ignored;
  // Starting each round from an empty folder lets write number n fall at the same point as in the
  // counting run, provided that `prepare` and `group` do the same work each time.
  std::filesystem::remove_all(dataDir, ignored);
  std::filesystem::create_directories(dataDir);
  ASSERT_TRUE(eng::Prefs::Open(dataDir));
  prepare();
  eng::Prefs::Close();  // the child must not inherit an open connection
}

int64_t KillAtEveryWriteIn(const std::string& dataDir, const std::function<void()>& prepare,
                           const std::function<void()>& group, const std::function<void(bool killed)>& check) {
  PrepareStore(dataDir, prepare);
  // An unarmed run first measures how many writes there are. If it counts 5, the loops below make
  // 10 more runs: indexes 0 to 4, each killed before the write and then halfway through it.
  const int64_t writes = RunChild(dataDir, group, WriteFault::None, -1);
  EXPECT_GT(writes, 0) << "the group wrote nothing";
  if (writes <= 0) return 0;
  {
    SCOPED_TRACE("no kill");
    EXPECT_TRUE(eng::Prefs::Open(dataDir));
    EXPECT_EQ(eng::Prefs::SalvageReport(), "");
    check(false);
    eng::Prefs::Close();
  }
  for (const WriteFault fault : {WriteFault::KillBefore, WriteFault::KillHalfway}) {
    for (int64_t index = 0; index < writes; ++index) {
      SCOPED_TRACE(std::string(fault == WriteFault::KillBefore ? "killed before" : "killed halfway through") +
                   " write " + std::to_string(index) + " of " + std::to_string(writes));
      PrepareStore(dataDir, prepare);
      const bool killed = RunChild(dataDir, group, fault, index) < 0;
      EXPECT_TRUE(killed) << "the run made fewer writes than the first one";
      EXPECT_TRUE(eng::Prefs::Open(dataDir));
      EXPECT_EQ(eng::Prefs::SalvageReport(), "") << "a kill left a damaged file";
      check(killed);
      eng::Prefs::Close();
    }
  }
  return writes;
}

}  // namespace

std::string MakeScratchFolder(const std::string& prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
  // mkdtemp replaces the six X characters inside the string's own buffer, so `folder` then holds
  // the real name.
  if (!mkdtemp(folder.data())) {
    ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    return "";
  }
  return folder;
}

int64_t KillAtEveryWrite(const std::function<void()>& prepare, const std::function<void()>& group,
                         const std::function<void(bool killed)>& check) {
  eng::Prefs::Close();
  const std::string folder = MakeScratchFolder("kill-at-every-write");
  if (folder.empty()) return 0;
  // The store gets a subfolder because PrepareStore deletes its folder each round, while the
  // uniquely named parent folder stays reserved.
  const std::string dataDir = folder + "/data";
  const int64_t writes = KillAtEveryWriteIn(dataDir, prepare, group, check);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return writes;
}

int64_t KillWhileStepping(const std::string& dataDir, int64_t first, const std::function<void(int64_t)>& step,
                          int delayMicros) {
  eng::Prefs::Close();
  int fds[2];
  const pid_t child = ForkWithPipe(fds);
  if (child < 0) return -1;
  if (child == 0) {
    if (!eng::Prefs::Open(dataDir)) _exit(2);
    // Bounds the child's life if the parent never kills it; reaching the deadline exits with 4,
    // which the parent reports as a failure.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (int64_t i = first; std::chrono::steady_clock::now() < deadline; ++i) {
      step(i);
      const char done = 1;
      // One byte acknowledges one returned step. A kill can land between the step and its byte, so
      // the store may be one step ahead of the count returned.
      if (write(fds[1], &done, 1) != 1) _exit(3);
    }
    _exit(4);
  }
  close(fds[1]);
  int64_t steps = 0;
  char buffer[4096];
  // Adds the bytes read to `steps`; false means that the pipe has ended or failed. An interrupted
  // read is tried again.
  auto readAcks = [&](size_t most) {
    for (;;) {
      const ssize_t got = read(fds[0], buffer, most);
      if (got < 0 && errno == EINTR) continue;
      if (got > 0) steps += got;
      return got > 0;
    }
  };
  // Waiting for exactly one byte starts the delay after the first step, however long the child
  // took to open the store.
  const bool started = readAcks(1);
  if (started) {
    std::this_thread::sleep_for(std::chrono::microseconds(delayMicros));
    kill(child, SIGKILL);
    // Acknowledgements already in the pipe outlive the child, so they are drained after the kill.
    // Draining earlier would block until the child ended by itself.
    while (readAcks(sizeof buffer)) {
    }
  }
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!started || !WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
    ADD_FAILURE() << "the child did not run until killed (status " << status << ")";
    return -1;
  }
  return steps;
}

}  // namespace cradle::test
