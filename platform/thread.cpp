#include "platform/thread.h"

#include <chrono>

#if defined(__linux__)
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace eng {
namespace {

// Runs on the new thread before the work: names it and applies the priority as a nice offset.
// Raising priority needs privileges on Linux; a refusal leaves the thread at normal priority.
void PrepareCurrentThread(const std::string& name, ThreadPriority priority) {
#if defined(__linux__)
  std::string shortName = name.substr(0, 15);
  pthread_setname_np(pthread_self(), shortName.c_str());
  int nice = 0;
  switch (priority) {
    case ThreadPriority::Lowest: nice = 10; break;
    case ThreadPriority::BelowNormal: nice = 5; break;
    case ThreadPriority::Normal: nice = 0; break;
    case ThreadPriority::AboveNormal: nice = -5; break;
    case ThreadPriority::Highest: nice = -10; break;
  }
  if (nice != 0) {
    pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
  }
#else
  (void)name;
  (void)priority;
#endif
}

std::thread Launch(std::string name, std::function<void()> work, ThreadPriority priority) {
  return std::thread([name = std::move(name), work = std::move(work), priority]() {
    PrepareCurrentThread(name, priority);
    if (work) work();
  });
}

}  // namespace

Thread::Thread(std::string name, std::function<void()> work, ThreadPriority priority)
    : thread_(Launch(std::move(name), std::move(work), priority)) {}

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    Join();
    thread_ = std::move(other.thread_);
  }
  return *this;
}

Thread::~Thread() { Join(); }

void Thread::Join() {
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();  // a worker dropping its own handle cannot wait for itself
    return;
  }
  thread_.join();
}

void Thread::StartDetached(std::string name, std::function<void()> work, ThreadPriority priority) {
  Launch(std::move(name), std::move(work), priority).detach();
}

void Thread::Sleep(double seconds) {
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace eng
