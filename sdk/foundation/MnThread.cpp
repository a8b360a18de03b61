/*
 * Passes actions from any thread to the main thread through one mutex-guarded queue.
 * ExecuteInThread appends to it, and Drain takes the waiting batch and runs it with the lock
 * released. Frame-by-frame draining begins once StartDispatch has stored a frame number in the
 * world's Pump.
 */
#include "sdk/foundation/MnThread.h"

#include <atomic>
#include <cassert>
#include <vector>

#include "platform/engine/World.h"
#include "sdk/foundation/ExtTask.h"
#include "sdk/foundation/Pump.h"
#include "sdk/foundation/ReefApp.h"
#include "sdk/foundation/SdkLog.h"

namespace Tidepool {
namespace {

struct Queue {
  eng::Mutex mutex;
  std::vector<std::function<void()>> pending;   // producers append here
  std::vector<std::function<void()>> draining;  // the main thread's batch; keeps its capacity
  bool inDrain = false;                         // main thread only
};
// Never destroyed: worker threads may still post while the process exits.
Queue& TheQueue() {
  static Queue* queue = new Queue();
  return *queue;
}

// Starts as the thread that initialises this static, so IsMainThread has an answer before
// SetMainThread is called.
std::atomic<eng::ThreadId> g_mainThread{eng::Thread::CurrentId()};

ExtTask<> StartDispatchHandler(std::nullptr_t) {
  if (eng::World* world = eng::World::CurrentOrNull()) MnThread::StartDispatch(*world);
  co_return;
}

}  // namespace

void MnThread::ExecuteInThread(std::function<void()> call, bool useMainThread, eng::ThreadPriority priority) {
  if (!call) return;
  if (!useMainThread) {
    eng::Thread::StartDetached("MnThread", std::move(call), priority);
    return;
  }
  Queue& q = TheQueue();
  eng::LockGuard lock(q.mutex);
  q.pending.push_back(std::move(call));
}

void MnThread::Register() {
  ReefApp::InitAfterSceneLoad.Register(true, TaskDelegate<std::nullptr_t>(&StartDispatchHandler), ViewCore::ConstClient,
                                       -10, false);
}

void MnThread::StartDispatch(eng::World& world) {
  detail::Pump& pump = world.Module<detail::Pump>();
  // Only the first call stores a frame, so repeats cannot delay the start: set in frame 10,
  // draining begins in frame 11.
  if (pump.dispatchAfterFrame < 0) pump.dispatchAfterFrame = world.time().frameCount;
}

size_t MnThread::Drain() {
  assert(IsMainThread() && "MnThread::Drain runs on the main thread");
  Queue& q = TheQueue();
  if (!IsMainThread() || q.inDrain) return 0;  // release guard; an action draining again is a no-op
  q.inDrain = true;
  size_t ran = 0;
  for (;;) {
    {
      eng::LockGuard lock(q.mutex);
      if (q.pending.empty()) break;
      // The swap empties pending under the lock, so actions can call ExecuteInThread without
      // deadlocking, and this loop's vector is not changed under it. With A and B queued and A
      // queuing C, the next turn runs C and Drain returns 3.
      q.draining.swap(q.pending);
    }
    for (std::function<void()>& action : q.draining) {
      try {
        action();
      } catch (...) {
        LogError("MnThread: a queued action failed: %s", detail::DescribeError(std::current_exception()).c_str());
      }
      ++ran;
    }
    q.draining.clear();
  }
  q.inDrain = false;
  return ran;
}

size_t MnThread::PendingCount() {
  Queue& q = TheQueue();
  eng::LockGuard lock(q.mutex);
  return q.pending.size();
}

bool MnThread::IsMainThread() { return g_mainThread.load(std::memory_order_acquire) == eng::Thread::CurrentId(); }

void MnThread::SetMainThread() { g_mainThread.store(eng::Thread::CurrentId(), std::memory_order_release); }

void MnThread::Reset() {
  Queue& q = TheQueue();
  // Outlives the lock below, so captured objects are destroyed after the mutex is released and
  // their destructors may queue again.
  std::vector<std::function<void()>> dropped;
  {
    eng::LockGuard lock(q.mutex);
    dropped.swap(q.pending);
  }
}

}  // namespace Tidepool
