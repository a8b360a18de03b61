// Internal: the per-world pass that services the SDK's main-thread work once a frame, at
// Stage::MainThreadQueue: continuations posted from other threads, due waits, then MnThread's queue.
#pragma once
#include <cstdint>

namespace eng {
class World;
}

namespace Tidepool::detail {

class Pump {
 public:
  explicit Pump(eng::World& world);
  ~Pump();
  Pump(const Pump&) = delete;
  Pump& operator=(const Pump&) = delete;

  /// One pass (the stage hook).
  void Pass();
  /// MnThread's queue is drained in frames after this one; -1 while dispatch has not started.
  int64_t dispatchAfterFrame = -1;

 private:
  eng::World& world_;
  int hookId_ = 0;
};

/// Resumes posted continuations and due waits of `world` (one pump pass without the queue).
void RunMainThreadWork(eng::World& world);
/// Wait entries still pending (tests).
size_t PendingWaitCount();

}  // namespace Tidepool::detail
