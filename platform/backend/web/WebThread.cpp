// Threads on the web: the page has one thread, so a "worker" runs on it, from the browser's event loop
// soon after it was started (never inside the call that starts it, as a real thread would not either).
// Work handed to a worker must therefore finish instead of waiting for other threads.
#include <emscripten.h>

#include <chrono>

#include "platform/thread.h"

namespace eng {
namespace {

struct Pending {
  std::function<void()> work;
};

void RunPending(void* arg) {
  auto* pending = static_cast<Pending*>(arg);
  std::function<void()> work = std::move(pending->work);
  delete pending;
  if (work) work();
}

void Post(std::function<void()> work) {
  if (!work) return;
  emscripten_async_call(&RunPending, new Pending{std::move(work)}, 0);
}

}  // namespace

Thread::Thread(std::string, std::function<void()> work, ThreadPriority) { Post(std::move(work)); }

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) thread_ = std::move(other.thread_);
  return *this;
}

Thread::~Thread() = default;

// Nothing to wait for: the work runs (or ran) on this same thread.
void Thread::Join() {}

void Thread::StartDetached(std::string, std::function<void()> work, ThreadPriority) { Post(std::move(work)); }

// Blocking the page's only thread freezes it: a sleep is a no-op here.
void Thread::Sleep(double) {}

}  // namespace eng
