/*
 * Seats the kid, hands the car to the player and ends the drive when a car reaches the finish.
 * DriveFinish::OnTrigger finds the LevelDriving above it and calls Complete(), which sets
 * isGameCompleted; LevelDriving::Run polls that flag each frame and then reports a win, so the
 * drive has no losing end. LevelDrivingCutscene shares the seating but leaves the rest to
 * CutsceneGate.
 */
#include "game/story/levels/LevelDriving.h"

#include "game/story/gates/CutsceneGate.h"
#include "game/story/levels/StorySteps.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"
#include "platform/physics.h"
#include "platform/vehicle.h"

namespace {

// Both toy-car levels open with the kid already in the driver's seat.
void SeatKid(const eng::Ref<eng::Object>& kid, const LevelBase& level) {
  // An empty handle and an object without an Animator end in the same warning, and the level goes
  // on without a seated kid.
  eng::Object* object = kid.Get();
  eng::Animator* animator = object ? object->GetComponent<eng::Animator>() : nullptr;
  if (!animator) {
    ENG_LOG_WARN("Level \"%s\": kidAnimator has no Animator; the kid is not seated", level.object().name().c_str());
    return;
  }
  animator->SetBool("Sit", true);
  animator->Play("BabySit");
}

}  // namespace

void LevelDriving::Reflect(eng::Fields& f) {
  LevelBase::Reflect(f);
  f("kidAnimator", kidAnimator);
  f("isGameCompleted", isGameCompleted);
  f("engineIdle", engineIdle);
}

void LevelDriving::Start() { StartRoutine(Run()); }

eng::Routine LevelDriving::Run() {
  SeatKid(kidAnimator, *this);
  InitLevel();
  co_await eng::Wait::Seconds(0.1f);
  LevelBegin();
  // The car answers the finger from the begin on (not under the screens before it).
  eng::CarController* controller = nullptr;
  if (eng::Transform* car = transform().FindChild(kCarName))
    controller = car->object().GetComponentInChildren<eng::CarController>(true);
  if (controller) controller->SetEnabled(true);
  else ENG_LOG_WARN("LevelDriving \"%s\": no CarController under \"%s\"; nothing to drive", object().name().c_str(), kCarName);
  // The hint stays for one second whatever the player does; a finish crossed in that time is not
  // missed, since the flag stays set.
  StorySteps::HandHint(true);
  co_await eng::Wait::Seconds(1);
  StorySteps::HandHint(false);
  while (!isGameCompleted) co_await eng::Wait::NextFrame();
  co_await eng::Wait::Seconds(2.5f);

  LevelEnd(true, false, true, false);
  if (eng::Transform* car = transform().FindChild(kCarName))
    if (auto* engine = car->object().GetComponentInChildren<eng::AudioSource>()) engine->Stop();
  // The result screen is up: a finger on it must not drive on.
  if (controller) controller->SetEnabled(false);
  co_await StorySteps::CloseOut(*this, 0.25f, true);
}

void LevelDrivingCutscene::Reflect(eng::Fields& f) {
  LevelBase::Reflect(f);
  f("kidAnimator", kidAnimator);
}

void LevelDrivingCutscene::Start() { StartRoutine(Run()); }

eng::Routine LevelDrivingCutscene::Run() {
  SeatKid(kidAnimator, *this);
  co_await CutsceneGate::HoldWhileVipOpen(*this);
}

void DriveFinish::OnTrigger(const eng::TriggerHit& hit) {
  if (crossed_ || !hit.other) return;
  // The object that enters may be a part of the car, so the controller is searched for upwards;
  // bodies without one are ignored.
  if (!hit.other->GetComponentInParent<eng::CarController>()) return;
  LevelDriving* level = object().GetComponentInParent<LevelDriving>();
  if (!level) {
    ENG_LOG_WARN("DriveFinish \"%s\": not under a LevelDriving; the finish ends nothing", object().name().c_str());
    return;
  }
  // Marked after the level is found, so a finish placed outside one warns at each car entry, while
  // a second entry after a completed drive does nothing.
  crossed_ = true;
  level->Complete();
}

void RegisterDrivingComponents() {
  eng::ComponentTypes::Register<LevelDriving>("LevelDriving");
  eng::ComponentTypes::Register<LevelDrivingCutscene>("LevelDrivingCutscene");
  eng::ComponentTypes::Register<DriveFinish>("DriveFinish");
}
