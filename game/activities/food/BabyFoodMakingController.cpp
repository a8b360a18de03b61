/*
 * Works as a two-state loop over _currentSelected: empty means look for a prop to pick up, set
 * means carry it. Carrying moves the prop, then starts or stops pouring by its flat distance to
 * the bottle. The two allow flags are written from outside and are read both at the pick and on
 * each carried frame. LetGo is the single way back to the empty state.
 */
#include "game/activities/food/BabyFoodMakingController.h"

#include "game/activities/food/Bottle.h"
#include "game/activities/food/PouringProps.h"
#include "game/core/GameLoop.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/input.h"
#include "platform/tween.h"

namespace S {

bool BabyFoodMakingController::pause = false;

void BabyFoodMakingController::Reflect(eng::Fields& f) {
  f("babyFormula", babyFormula);
  f("milkBottle", milkBottle);
  f("bottle", bottle);
  f("controlPlane", controlPlane);
  f("formulaPour", formulaPour);
  f("milkPour", milkPour);
  f("placementOffset", placementOffset);
  f("allowMilkBottleControl", allowMilkBottleControl);
  f("allowBabyFormulaControl", allowBabyFormulaControl);
}

void BabyFoodMakingController::Start() {
  // Missing references are only logged and the component keeps running; Update does nothing
  // without a bottle, and the pick copes with a missing prop.
  const std::string& where = object().name();
  if (!bottle) ENG_LOG_ERROR("BabyFoodMakingController %s: no bottle set; nothing can be poured", where.c_str());
  if (!milkBottle) ENG_LOG_ERROR("BabyFoodMakingController %s: no milkBottle set", where.c_str());
  if (!babyFormula) ENG_LOG_ERROR("BabyFoodMakingController %s: no babyFormula set", where.c_str());
  if (!controlPlane)
    ENG_LOG_ERROR("BabyFoodMakingController %s: no controlPlane set; props move on the world's xy plane", where.c_str());
  renderCamera = eng::Camera::Main();
  _movementPlane = MovementPlane::Of(controlPlane.Get());
  settingsPause_.Listen(&pause);
}

void BabyFoodMakingController::OnDestroy() {
  settingsPause_.Stop();
}

eng::Camera* BabyFoodMakingController::Camera() {
  if (!renderCamera) renderCamera = eng::Camera::Main();
  return renderCamera.Get();
}

// A prop that is neither of the two set on the level is never allowed.
bool BabyFoodMakingController::Allowed(const PouringProp* prop) const {
  if (prop == babyFormula.Get()) return allowBabyFormulaControl;
  if (prop == milkBottle.Get()) return allowMilkBottleControl;
  return false;
}

void BabyFoodMakingController::Update() {
  if (pause) return;
  eng::Camera* camera = Camera();
  const Bottle* target = bottle.Get();
  if (!camera || !target) return;

  PouringProp* held = _currentSelected.Get();
  if (!held) {
    TryToSelect(*camera);
    return;  // the pick is all that happens on its frame
  }
  // Permission can be withdrawn in mid-carry when the fill passes a threshold; the prop then goes
  // home even though the finger is still down, and the next frame may pick the other one.
  if (!eng::Input::PointerHeld() || !Allowed(held)) {
    LetGo();
    return;
  }

  eng::vec3 point(0, 0, 0);
  if (!_movementPlane.FingerHit(*camera, point)) point = eng::vec3(0, 0, 0);
  point += placementOffset;

  // Measured before Move, so the facing and the pour test use the position the prop had at the
  // start of this frame.
  const eng::vec3 toBottle = target->transform().position() - held->transform().position();
  const float flat = glm::length(eng::vec2(toBottle.x, toBottle.z));
  // Normalising a vector of almost no length would divide by zero, so a prop right at the bottle
  // gets no direction.
  eng::vec3 direction = glm::length(toBottle) < 1e-5f ? eng::vec3(0, 0, 0) : glm::normalize(toBottle);
  // The height is dropped after normalising, so the result can be shorter than 1: (3, -4, 0)
  // becomes (0.6, 0, 0).
  direction.y = 0;
  const bool isMilk = held == milkBottle.Get();
  // The two props are given opposite directions: the milk gets the one towards the bottle, the
  // formula the one away from it.
  held->Move(point, isMilk ? direction : -direction);

  float& soundStart = isMilk ? _milkSoundStart : _formulaSoundStart;
  // At exactly kPourDistance neither branch runs and the prop keeps its present state.
  if (flat < kPourDistance) {
    held->AlignForPour();
    PlayUnlessPlaying(isMilk ? milkPour : formulaPour, held->transform().position(), soundStart);
  } else if (flat > kPourDistance) {
    held->DoNotAlign();
    GameLoop::StopSound();
    soundStart = -99;  // back over the bottle, the pour sounds at once
  }
}

void BabyFoodMakingController::TryToSelect(eng::Camera& camera) {
  if (!eng::Input::PointerHeld()) return;
  BabyFormula* tin = babyFormula.Get();
  MilkBottle* milk = milkBottle.Get();
  // A missing prop is never the nearer one.
  const float da = tin ? FingerDistance(camera, tin->transform().position()) : 1e9f;
  const float db = milk ? FingerDistance(camera, milk->transform().position()) : 1e9f;
  PouringProp* picked = nullptr;
  // Only the nearer prop is considered, then tested for range and permission. With the tin at 80
  // pixels, the milk at 120 and only milk allowed, nothing is picked; equal distances, including
  // both props missing, pick nothing either.
  if (da < db && da < kSelectPixels && allowBabyFormulaControl)
    picked = tin;
  else if (da > db && db < kSelectPixels && allowMilkBottleControl)
    picked = milk;
  if (!picked) return;
  _currentSelected = picked;
  const eng::Object* plane = controlPlane.Get();
  const eng::vec3 right = plane ? plane->transform().right() : eng::vec3(1, 0, 0);
  eng::Tween::Rotate(picked->transform(), eng::LookRotation(right), kPickTurnSeconds);
}

void BabyFoodMakingController::LetGo() {
  GameLoop::StopSound();
  if (PouringProp* held = _currentSelected.Get()) {
    // The turn from the pick-up may still be running, so it is killed before the tweens home start
    // on the same transform.
    eng::Tween::KillAll(held->transform());
    held->StopTilt();
    eng::Tween::LocalRotate(held->transform(), eng::quat(1, 0, 0, 0), kHomeSeconds);
    // Home is the origin of the prop's parent with no local rotation, so the parent decides where
    // the prop rests.
    eng::Tween::LocalMove(held->transform(), eng::vec3(0, 0, 0), kHomeSeconds);
  }
  _currentSelected.Reset();
}

}  // namespace S
