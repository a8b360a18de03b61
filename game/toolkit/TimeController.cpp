/*
 * Changes the game's time scale through static calls that hand smooth changes to one registered
 * component, which runs them as routines. A change is admitted or refused, gets an id, waits until
 * no living routine holds the turn, takes it, and then steps the scale frame by frame through
 * TimeControl::Apply. The flag, the holder id and the list of started routines describe one turn
 * and must change together. Music pitch is eased by a separate routine that takes no part in the
 * turn.
 */
#include "game/toolkit/TimeController.h"

#include <algorithm>
#include <cmath>

#include "platform/audio.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"

eng::Ref<TimeController> TimeControl::instance;

namespace {

constexpr const char* kPitch = "Pitch";

// Frame time that still moves at time scale 0, so changes from and to 0 can finish.
float ChangeFrameTime() {
  float dt = eng::Time::DeltaTime();
  return dt > 0 ? dt : eng::Time::UnscaledDeltaTime();
}

// A usable target scale: finite and not negative (the clock refuses negative scales).
bool CheckedTarget(float& target, const char* where) {
  if (!std::isfinite(target)) {
    ENG_LOG_WARN("TimeControl.%s: time scale %f is not a number; change ignored", where, target);
    return false;
  }
  if (target < 0) {
    ENG_LOG_WARN("TimeControl.%s: negative time scale %f; using 0", where, target);
    target = 0;
  }
  return true;
}

// Smooth changes need a component to run their routines on, so callers drop the request when this
// returns null.
TimeController* Controller(const char* where) {
  TimeController* controller = TimeControl::instance.Get();
  if (!controller) ENG_LOG_WARN("TimeControl.%s: no TimeController in the scene; change ignored", where);
  return controller;
}

}  // namespace

// ---- facade ---------------------------------------------------------------------------------------

void TimeControl::Apply(float x, bool changeMixers) {
  // With x = 0.25 the physics step becomes 0.25 * 0.02 = 0.005 s, which keeps the number of steps
  // per real second about the same.
  eng::Time::SetTimeScale(x);
  // At scale 0 the world runs no steps; keep a normal step rather than a zero one.
  eng::Time::SetFixedDeltaTime(x > 0 ? x * kNormalFixedDeltaTime : kNormalFixedDeltaTime);
  if (!changeMixers) return;
  TimeController* controller = instance.Get();
  if (controller && controller->soundEffectMixerGroup) controller->soundEffectMixerGroup->SetFloat(kPitch, x);
}

void TimeControl::SmoothChangeTimeScale(float timeScale, float speed, ControlType type, bool changeMixers, float delay) {
  if (!CheckedTarget(timeScale, "SmoothChangeTimeScale")) return;
  if (TimeController* c = Controller("SmoothChangeTimeScale")) c->StartChange(timeScale, speed, type, changeMixers, delay, 0);
}

void TimeControl::Normalize(float speed, ControlType type, bool changeMixers) {
  if (TimeController* c = Controller("Normalize")) c->StartChange(1, speed, type, changeMixers, 0, 0);
}

void TimeControl::SmoothChangeThenNormalize(float timeScale, float speed, ControlType type, bool changeMixers) {
  SmoothChangeThenNormalize(timeScale, speed, speed, 0, type, changeMixers);
}

void TimeControl::SmoothChangeThenNormalize(float timeScale, float timeChangeSpeed, float normalizeSpeed,
                                            ControlType type, bool changeMixers) {
  SmoothChangeThenNormalize(timeScale, timeChangeSpeed, normalizeSpeed, 0, type, changeMixers);
}

void TimeControl::SmoothChangeThenNormalize(float timeScale, float timeChangeSpeed, float normalizeSpeed,
                                            float waitTimeBeforeNormalize, ControlType type, bool changeMixers) {
  if (!CheckedTarget(timeScale, "SmoothChangeThenNormalize")) return;
  if (TimeController* c = Controller("SmoothChangeThenNormalize"))
    c->StartChain(timeScale, timeChangeSpeed, normalizeSpeed, waitTimeBeforeNormalize, type, changeMixers);
}

void TimeControl::SetImmediately(float timeScale, bool changeMixers) {
  if (!CheckedTarget(timeScale, "SetImmediately")) return;
  // Running and waiting changes must go first, or the next step of one would move the scale away
  // from the value set here.
  if (TimeController* c = instance.Get()) c->StopAll();
  Apply(timeScale, changeMixers);
}

void TimeControl::ResetMixers() {
  if (TimeController* c = instance.Get()) c->ResetMixers();
}

void TimeControl::SetMusicMixerPitchToScale(float speed, bool useCurrent, float targetScale) {
  if (TimeController* c = instance.Get()) c->SetMusicMixerToScale(speed, useCurrent, targetScale);
}

float TimeControl::GetLastMusicMixerScale() {
  TimeController* c = instance.Get();
  return c ? c->GetLastMusicMixerPitchScale() : 1.0f;
}

// ---- controller -----------------------------------------------------------------------------------

void TimeController::Reflect(eng::Fields& f) {
  f("soundEffectMixerGroup", soundEffectMixerGroup);
  f("musicMixerGroup", musicMixerGroup);
}

void TimeController::Start() {
  TimeController* old = TimeControl::instance.Get();
  // The newer controller wins. OnDestroy clears the static reference only while it points at the
  // dying controller, so the old one cannot unregister this one.
  if (old && old != this) world().Destroy(old);
  TimeControl::instance = this;
  if (soundEffectMixerGroup) soundEffectMixerGroup->SetFloat(kPitch, eng::Time::TimeScale());
}

void TimeController::OnDisable() { StopAll(); }

void TimeController::OnDestroy() {
  if (TimeControl::instance.Get() == this) TimeControl::instance.Reset();
}

// Tells a turn in use from one left behind by a routine that ended early, which `working` alone
// cannot do. An id missing from the list is either starting right now or was pruned as ended: with
// nextId_ at 8, holder 7 is starting and holder 5 is gone.
bool TimeController::TurnHolderAlive() const {
  if (holderId_ == 0) return false;
  for (const Started& s : started_)
    if (s.id == holderId_) return s.handle.IsRunning();
  // Not recorded yet: it is the routine being started right now.
  return holderId_ == nextId_ - 1;
}

// Nothing is queued here for AddToQueue; the waiting is done by the first loop of ChangeRoutine.
bool TimeController::Admit(TimeControl::ControlType type) {
  switch (type) {
    case TimeControl::ControlType::Immediate:
      StopAll();
      return true;
    case TimeControl::ControlType::StartIfNotWorking:
      // A turn held by a routine that no longer runs is free.
      return !(working && TurnHolderAlive());
    case TimeControl::ControlType::AddToQueue:
      return true;
  }
  return true;
}

eng::RoutineHandle TimeController::Launch(float target, float speed, bool changeMixers, float scaledDelay,
                                          float realHold) {
  // Forget routines that have ended so the lists stay short.
  std::erase_if(started_, [](const Started& s) { return !s.handle.IsRunning(); });
  std::erase_if(workingCorouitines, [](const eng::RoutineHandle& h) { return !h.IsRunning(); });
  // Taken after the pruning and before the start, so that while the new body first runs, nextId_ -
  // 1 can only mean that routine.
  uint64_t id = nextId_++;
  eng::RoutineHandle handle = StartRoutine(ChangeRoutine(id, target, speed, changeMixers, scaledDelay, realHold));
  workingCorouitines.push_back(handle);
  started_.push_back({id, handle});
  return handle;
}

bool TimeController::StartChange(float target, float speed, TimeControl::ControlType type, bool changeMixers,
                                 float scaledDelay, float realHold) {
  if (!Admit(type)) return false;
  Launch(target, speed, changeMixers, scaledDelay, realHold);
  return true;
}

// Admission happens once for the pair: a second check could refuse the way back under
// StartIfNotWorking, or cancel the first change under Immediate. The hold belongs to the second
// routine, so it counts from when that one takes the turn and keeps other changes out meanwhile.
bool TimeController::StartChain(float timeScale, float changeSpeed, float normalizeSpeed, float realHold,
                                TimeControl::ControlType type, bool changeMixers) {
  if (!Admit(type)) return false;
  Launch(timeScale, changeSpeed, changeMixers, 0, 0);
  Launch(1, normalizeSpeed, changeMixers, 0, realHold);
  return true;
}

// Frees the turn by hand, because a stopped routine does not reach the lines that release it. The
// music routine is not in this list and is not stopped here.
void TimeController::StopAll() {
  working = false;
  holderId_ = 0;
  for (const eng::RoutineHandle& h : workingCorouitines) StopRoutine(h);
  workingCorouitines.clear();
  started_.clear();
}

// The turn is taken before the delay and the hold, so both block other changes. With a frame time
// of 0.05 s and speed 4 a step is 0.2: from 1 down to 0.5 the scale goes 0.8, 0.6, 0.5, where
// std::max stops the last step at the target.
eng::Routine TimeController::ChangeRoutine(uint64_t id, float target, float speed, bool changeMixers,
                                           float scaledDelay, float realHold) {
  while (working && TurnHolderAlive()) co_await eng::Wait::EndOfFrame();
  working = true;
  holderId_ = id;

  // Game seconds, counted in real time while the scale is 0 so the wait can end.
  for (float left = scaledDelay; left > 0;) {
    co_await eng::Wait::NextFrame();
    left -= ChangeFrameTime();
  }
  if (realHold > 0) co_await eng::Wait::RealSeconds(realHold);

  // The negated test also catches NaN. With a zero or negative speed the loops below would not get
  // to the target.
  if (!(speed > 0) || !std::isfinite(speed)) {
    ENG_LOG_WARN("TimeController '%s': change speed %f must be above 0; time scale %f set at once",
                 object().name().c_str(), speed, target);
  } else {
    while (eng::Time::TimeScale() - target > kSnapEpsilon) {
      TimeControl::Apply(std::max(eng::Time::TimeScale() - ChangeFrameTime() * speed, target), changeMixers);
      co_await eng::Wait::EndOfFrame();
    }
    while (target - eng::Time::TimeScale() > kSnapEpsilon) {
      TimeControl::Apply(eng::Time::TimeScale() + ChangeFrameTime() * speed, changeMixers);
      co_await eng::Wait::EndOfFrame();
    }
  }
  // The loops end within 0.001 of the target or, when rising, up to a step past it: 0.9 plus 0.2
  // gives 1.1, and this line settles it at 1.
  TimeControl::Apply(target, changeMixers);
  working = false;
  holderId_ = 0;
}

void TimeController::ResetMixers() {
  if (soundEffectMixerGroup) soundEffectMixerGroup->SetFloat(kPitch, 1);
}

float TimeController::GetSoundPitchScale(bool useCurrent, float targetScale) {
  if (useCurrent) return eng::Time::TimeScale();
  lastMusicPitchTargetScale = targetScale;
  return targetScale;
}

// The old routine is stopped first so that two do not pull at the same pitch. With useCurrent the
// time scale is read once here; later changes to it are not followed.
void TimeController::SetMusicMixerToScale(float speed, bool useCurrent, float targetScale) {
  StopRoutine(lastMixerCo);
  float target = GetSoundPitchScale(useCurrent, targetScale);
  lastMixerCo = StartRoutine(MusicRoutine(speed, target));
}

eng::Routine TimeController::MusicRoutine(float speed, float target) {
  // The local shared pointer keeps the group alive across the waits, even if the field is
  // reassigned.
  std::shared_ptr<eng::AudioMixerGroup> group = musicMixerGroup;
  if (!group) co_return;
  // The group holds pitches of 0..3 only; a target outside would never be reached.
  target = std::clamp(std::isfinite(target) ? target : 1.0f, 0.0f, 3.0f);
  if (!(speed > 0) || !std::isfinite(speed)) {
    group->SetFloat(kPitch, target);
    co_return;
  }
  for (;;) {
    float pitch = 1;
    if (!group->GetFloat(kPitch, pitch)) {
      ENG_LOG_WARN("TimeController '%s': music group '%s' exposes no \"Pitch\"", object().name().c_str(),
                   group->name.c_str());
      co_return;
    }
    float step = eng::Time::UnscaledDeltaTime() * speed;
    bool rose = false;
    if (pitch > target) {
      pitch -= step;
    } else if (pitch < target) {
      pitch += step;
      rose = true;
    }
    // Rising past the target ends the change at once, while falling past it takes one more frame:
    // from 1.05 towards 1 with a step of 0.1 the pitch is set to 0.95, then the rise back to 1.05
    // counts as crossing and snaps to 1.
    if ((rose && pitch >= target) || pitch == target || std::abs(pitch - target) <= kSnapEpsilon) {
      group->SetFloat(kPitch, target);
      co_return;
    }
    group->SetFloat(kPitch, pitch);
    co_await eng::Wait::EndOfFrame();
  }
}
