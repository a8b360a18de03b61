// Keeps the started routines of a world and resumes them at their frame stages.
// Internal to the engine: game code uses Component::StartRoutine and the Wait:: functions.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/engine/Routine.h"
#include "platform/engine/Time.h"

namespace eng {

class RoutineScheduler {
 public:
  explicit RoutineScheduler(const TimeState& time) : time_(time) {}
  ~RoutineScheduler();

  /// Takes the coroutine and runs it up to its first wait; the handle is not running if it ended.
  RoutineHandle Start(Component* owner, Routine::Handle coroutine);
  /// Stops one routine (deferred while it is executing).
  void Stop(RoutineHandle handle);
  /// Stops every routine of `owner`.
  void StopAll(Component* owner);
  /// True while the routine exists and was not stopped.
  bool IsRunning(RoutineHandle handle) const;
  /// The owner of the routine that is executing right now, or null.
  Component* CurrentOwner() const;

  /// Resumes routines waiting on frames, seconds and conditions (the frame's routine stage).
  void RunFrameStage();
  /// Resumes routines waiting for a physics step (after each step).
  void RunPhysicsStage();
  /// Resumes routines waiting for the end of the frame.
  void RunEndOfFrameStage();
  /// Routines alive (started, not ended, not stopped).
  size_t RunningCount() const { return running_; }

  /// Counters the Wait:: awaiters stamp into a wait when it begins.
  int64_t FrameStamp() const { return time_.frameCount; }
  int64_t PhysicsStamp() const { return physicsCounter_; }
  int64_t EndOfFrameStamp() const { return endOfFrameCounter_; }
  double GameTime() const { return time_.gameTime; }
  double RealTime() const { return time_.unscaledTime; }

 private:
  struct Record {
    Routine::Handle coroutine = nullptr;
    Component* owner = nullptr;
    uint32_t generation = 1;
    bool alive = false;
    bool executing = false;
    bool stopRequested = false;
  };
  void Resume(uint32_t index);
  void Finish(uint32_t index);
  bool Ready(const WaitState& w) const;
  void ResumeCounted(WaitState::Kind kind, int64_t counter);

  const TimeState& time_;
  std::vector<Record> records_;
  std::vector<uint32_t> free_;
  std::vector<uint32_t> executingStack_;
  size_t running_ = 0;
  int64_t physicsCounter_ = 0;
  int64_t endOfFrameCounter_ = 0;
};

}  // namespace eng
