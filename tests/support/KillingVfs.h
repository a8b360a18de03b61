// A SQLite file layer for crash tests: it counts every write SQLite makes to any file (store, write-ahead
// log, journal) and, at a chosen write, kills the process with SIGKILL, before the write or after half of
// it, or makes that write and every later one fail. Install it in a child process before opening a store.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace cradle::test {

enum class WriteFault {
  None,          ///< count only
  KillBefore,    ///< SIGKILL just before the chosen write reaches the file
  KillHalfway,   ///< write the first half of the chosen write's bytes, then SIGKILL
  FailFromThere  ///< the chosen write and every later one fail with an I/O error
};

/// Makes the counting layer SQLite's default for connections opened from now on (once per process).
void InstallKillingVfs();
/// Arms the fault at write number `index` (0 = the next write), and restarts the count.
void ArmWriteFault(WriteFault fault, int64_t index);
/// Writes counted since the last ArmWriteFault.
int64_t WritesCounted();

/// Proves that a group of writes is all-or-nothing: `prepare` writes the old state into a fresh store in a
/// scratch folder; then, in a child process, `group` runs on it (followed by closing the store) and is
/// killed at write 0, 1, 2, ... (before the write, then halfway through it) until a run makes every write;
/// after each run the parent reopens the store and calls `check(killed)`. The store is closed between
/// calls and at the end. Returns the writes of a whole run (0 when the child could not run; reported).
int64_t KillAtEveryWrite(const std::function<void()>& prepare, const std::function<void()>& group,
                         const std::function<void(bool killed)>& check);

/// Runs `step(first)`, `step(first + 1)`, ... on the store in `dataDir` in a child process (for at most a
/// few seconds) and kills it with SIGKILL `delayMicros` after its first step returned. Returns how many
/// steps returned in the child before the kill (at least 1), or -1 when the child could not run (reported).
/// The store is closed here first, so the child opens its own.
int64_t KillWhileStepping(const std::string& dataDir, int64_t first, const std::function<void(int64_t)>& step,
                          int delayMicros);

/// A new empty folder under the temporary folder; "" (reported) when it cannot be made.
std::string MakeScratchFolder(const std::string& prefix);

}  // namespace cradle::test
