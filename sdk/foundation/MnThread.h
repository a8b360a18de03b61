// The main-thread queue: code on any thread hands it an action, and the main thread runs the actions
// first in, first out, once a frame (Stage::MainThreadQueue), including actions queued while draining.
// Outside SDKs' callbacks arrive on other threads and must pass through here before touching state.
#pragma once
#include <cstddef>
#include <functional>

#include "platform/thread.h"

namespace eng {
class World;
}

namespace Tidepool {

class MnThread {
 public:
  /// With `useMainThread`, queues `call` for the main thread (thread safe); otherwise runs it on a new
  /// detached thread with `priority`.
  static void ExecuteInThread(std::function<void()> call, bool useMainThread = true,
                              eng::ThreadPriority priority = eng::ThreadPriority::Normal);
  /// Hooks the start-up handler (InitAfterSceneLoad, order -10) that starts the dispatch loop.
  static void Register();
  /// Drains the queue once a frame in `world`, from the next frame on (the start-up handler does this
  /// for the world that boots; idempotent).
  static void StartDispatch(eng::World& world);
  /// Runs every queued action now, then those they queue, until the queue is empty (main thread; the
  /// dispatch loop calls this). A throwing action is logged and the rest still run. Returns how many ran.
  static size_t Drain();
  /// Actions waiting (thread safe).
  static size_t PendingCount();
  /// True on the thread that runs the world.
  static bool IsMainThread();
  /// Declares the calling thread the main thread (the world's pump does this when it is made).
  static void SetMainThread();
  /// Drops every queued action (tests).
  static void Reset();
};

}  // namespace Tidepool
