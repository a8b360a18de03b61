// Threads and locks through one door, so a backend without threads (the web build) can replace them:
// a worker thread that joins when dropped, detached workers, and the lock types the SDK shares.
#pragma once
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace eng {

/// The mutex every cross-thread structure uses.
using Mutex = std::mutex;
/// Scoped lock of a Mutex.
using LockGuard = std::lock_guard<std::mutex>;
/// Lock that a ConditionVariable can release while waiting.
using UniqueLock = std::unique_lock<std::mutex>;
/// Condition variable paired with Mutex.
using ConditionVariable = std::condition_variable;
/// Identity of a thread (comparable, hashable).
using ThreadId = std::thread::id;

/// Scheduling hint of a worker; best effort (raising it usually needs privileges and is then skipped).
enum class ThreadPriority { Lowest, BelowNormal, Normal, AboveNormal, Highest };

/// A worker thread that runs one function; joined when dropped or by Join.
class Thread {
 public:
  Thread() = default;
  /// Starts `work` at once on a new thread named `name` (at most 15 characters are kept).
  Thread(std::string name, std::function<void()> work, ThreadPriority priority = ThreadPriority::Normal);
  Thread(Thread&&) noexcept = default;
  /// Joins the running worker first, then takes `other`'s.
  Thread& operator=(Thread&& other) noexcept;
  ~Thread();

  /// Waits until the worker has finished (nothing happens when none runs).
  void Join();
  /// True while a worker was started and not joined.
  bool Joinable() const { return thread_.joinable(); }

  /// Starts `work` on a thread nobody joins; it must not outlive what it touches.
  static void StartDetached(std::string name, std::function<void()> work,
                            ThreadPriority priority = ThreadPriority::Normal);
  /// The calling thread's identity.
  static ThreadId CurrentId() { return std::this_thread::get_id(); }
  /// Sleeps the calling thread for `seconds` (never on the main thread in game code).
  static void Sleep(double seconds);
  /// Hints the scheduler to run another thread.
  static void Yield() { std::this_thread::yield(); }

 private:
  std::thread thread_;
};

}  // namespace eng
