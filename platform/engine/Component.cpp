/*
 * Forwards a component's switch and its routines to the world that owns its object, after checking
 * that the object is active and the component is not destroyed.
 */
#include "platform/engine/Component.h"

#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/RoutineScheduler.h"
#include "platform/engine/World.h"

namespace eng {

Component::~Component() = default;

Transform& Component::transform() const { return object_->transform(); }

World& Component::world() const { return object_->world(); }

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // The new flag is kept even when the object is inactive; only the world's enable or disable work
  // is skipped.
  if (destroyed_ || !object_->activeInHierarchy()) return;
  if (enabled) {
    object_->world().EnableComponent(*this);
  } else {
    object_->world().DisableComponent(*this);
  }
}

bool Component::IsActiveAndEnabled() const { return enabled_ && !destroyed_ && object_->activeInHierarchy(); }

RoutineHandle Component::StartRoutine(Routine routine) {
  // Release hands the coroutine over, so each path below must either destroy it or pass it to the
  // scheduler.
  Routine::Handle h = routine.Release();
  if (!h) return {};
  if (destroyed_ || !object_->activeInHierarchy()) {
    ENG_LOG_WARN("routine not started: object \"%s\" is inactive or destroyed", object_->name().c_str());
    h.destroy();
    return {};
  }
  return object_->world().routines().Start(this, h);
}

void Component::StopRoutine(RoutineHandle handle) { object_->world().routines().Stop(handle); }

void Component::StopAllRoutines() { object_->world().routines().StopAll(this); }

namespace {
// The parameters are taken by value so that they live in the coroutine frame across the wait.
Routine DelayedCall(std::function<void()> fn, float seconds) {
  co_await Wait::Seconds(seconds);
  fn();
}
}  // namespace

RoutineHandle Component::Invoke(std::function<void()> fn, float seconds) {
  if (!fn) return {};
  return StartRoutine(DelayedCall(std::move(fn), seconds));
}

}  // namespace eng
