/*
 * Turns each analytics event into one line of JSON and appends it to a size-limited file, keeping
 * one older file beside it. One shared Spool holds the folder, the open descriptor, the counters
 * and the advertising id, all guarded by its mutex. Public calls take that lock, directly or
 * through Append, and the file helpers rely on the caller already holding it. The file opens
 * lazily on the first event, so configuring a folder touches no disk.
 */
#include "platform/native_analytics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/json.h"
#include "platform/thread.h"

namespace eng {
namespace {

struct Spool {
  Mutex mutex;
  bool configured = false;
  std::string folder;
  std::string path;
  size_t maxBytes = NativeAnalytics::kDefaultMaxSpoolBytes;
  int fd = -1;
  size_t bytes = 0;
  size_t lines = 0;
  bool reportedFailure = false;  // a broken folder is reported once, not on every event
  std::string advertisingId;
};

// Never destroyed: events may still arrive from static destructors.
Spool& TheSpool() {
  static Spool* spool = new Spool;
  return *spool;
}

void CloseFile(Spool& spool) {
  if (spool.fd >= 0) ::close(spool.fd);
  spool.fd = -1;
}

// Reads errno, so call it directly after the failing system call, before anything else can
// overwrite it.
void ReportOnce(Spool& spool, const char* what) {
  if (spool.reportedFailure) return;
  spool.reportedFailure = true;
  ENG_LOG_WARN("[native analytics] %s %s: %s; events are not spooled", what, spool.path.c_str(), std::strerror(errno));
}

bool OpenFile(Spool& spool) {
  if (spool.fd >= 0) return true;
  // The default folder is asked for only once. An explicitly configured empty folder also sets the
  // flag, so it stays empty and is not replaced by the default.
  if (!spool.configured) {
    spool.configured = true;
    spool.folder = Application::DataPath();
  }
  if (spool.folder.empty()) return false;
  spool.path = spool.folder + "/" + NativeAnalytics::kSpoolFileName;
  spool.fd = ::open(spool.path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (spool.fd < 0) {
    ReportOnce(spool, "cannot open");
    return false;
  }
  struct stat info {};
  // Picks up the size left by an earlier run, so the limit covers the whole file and not just this
  // session's lines.
  spool.bytes = ::fstat(spool.fd, &info) == 0 ? static_cast<size_t>(info.st_size) : 0;
  return true;
}

// With a limit of 100, 90 bytes present and a 20-byte line incoming, 110 exceeds 100 and the file
// rotates first. An empty file never rotates, so a line longer than the limit is still written.
void RotateIfFull(Spool& spool, size_t incoming) {
  if (spool.bytes == 0 || spool.bytes + incoming <= spool.maxBytes) return;
  CloseFile(spool);
  const std::string old = spool.path + ".1";
  // rename replaces an existing ".1" file. If it fails, the reopen below continues the same file
  // and its real size is read again, so the next event retries the rotation.
  if (::rename(spool.path.c_str(), old.c_str()) != 0) ReportOnce(spool, "cannot rotate");
  OpenFile(spool);
}

void Append(const char* method, const std::string& eventJson) {
  // The event travels as a JSON string: a malformed argument can never break the line structure.
  OrderedJson line = OrderedJson::object();
  line["method"] = method;
  line["event"] = eventJson;
  std::string text = JsonDump(line);
  text.push_back('\n');

  Spool& spool = TheSpool();
  LockGuard lock(spool.mutex);
  if (!OpenFile(spool)) return;
  RotateIfFull(spool, text.size());
  // Rotation closes the descriptor, and reopening can fail even though the first open succeeded.
  if (spool.fd < 0) return;
  // One write per line: appends of whole lines never interleave with another writer's.
  size_t done = 0;
  // A write may be cut short or interrupted by a signal; the loop resumes from the first unwritten
  // byte.
  while (done < text.size()) {
    const ssize_t n = ::write(spool.fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ReportOnce(spool, "cannot write");
      return;
    }
    done += static_cast<size_t>(n);
  }
  spool.bytes += text.size();
  ++spool.lines;
}

}  // namespace

void NativeAnalytics::Configure(const std::string& folder, size_t maxSpoolBytes) {
  Spool& spool = TheSpool();
  LockGuard lock(spool.mutex);
  // The byte count needs no reset here because the next open reads it from the file. The line
  // count carries on across folders.
  CloseFile(spool);
  spool.configured = true;
  spool.folder = folder;
  spool.path.clear();
  spool.maxBytes = maxSpoolBytes > 0 ? maxSpoolBytes : kDefaultMaxSpoolBytes;
  spool.reportedFailure = false;
}

void NativeAnalytics::AddEvent(const std::string& eventJson) { Append("AddEvent", eventJson); }

void NativeAnalytics::addSnowflakeEvent(const std::string& eventJson) { Append("addSnowflakeEvent", eventJson); }

std::string NativeAnalytics::getAdvertisingID() {
  Spool& spool = TheSpool();
  LockGuard lock(spool.mutex);
  return spool.advertisingId;
}

void NativeAnalytics::SetAdvertisingID(const std::string& id) {
  Spool& spool = TheSpool();
  LockGuard lock(spool.mutex);
  spool.advertisingId = id;
}

std::string NativeAnalytics::SpoolPath() {
  Spool& spool = TheSpool();
  LockGuard lock(spool.mutex);
  // Stays empty after Configure until an event has opened the file.
  return spool.fd >= 0 ? spool.path : std::string();
}

size_t NativeAnalytics::LinesWritten() {
  Spool& spool = TheSpool();
  LockGuard lock(spool.mutex);
  return spool.lines;
}

void NativeAnalytics::Reset() {
  Spool& spool = TheSpool();
  LockGuard lock(spool.mutex);
  CloseFile(spool);
  // Clearing the flag makes the next event ask for the default folder again.
  spool.configured = false;
  spool.folder.clear();
  spool.path.clear();
  spool.maxBytes = kDefaultMaxSpoolBytes;
  spool.bytes = 0;
  spool.lines = 0;
  spool.reportedFailure = false;
  spool.advertisingId.clear();
}

}  // namespace eng
