/*
 * Turns the strokes of a held finger into a vertical velocity, and the time that velocity stays
 * lively into shakeCompleteRatio. Two transforms share the motion: the bottle's parent follows the
 * finger, while the bottle's own local position shows the jiggle. OnTouchHold starts a grab,
 * Update moves and counts, and LetGo ends the grab and tweens both home, either when the finger
 * lifts or when the ratio reaches 1.
 */
#include "game/activities/food/ShakeMilkBottleManager.h"

#include <algorithm>

#include "game/activities/food/Bottle.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Time.h"
#include "platform/tween.h"

namespace S {

bool ShakeMilkBottleManager::pause = false;

void ShakeMilkBottleManager::Reflect(eng::Fields& f) {
  f("controlPlane", controlPlane);
  f("targetBottle", targetBottle);
  f("shakeSound", shakeSound);
  f("placementOffset", placementOffset);
}

eng::Transform* ShakeMilkBottleManager::Holder() const {
  const Bottle* bottle = targetBottle.Get();
  return bottle ? bottle->transform().parent() : nullptr;
}

void ShakeMilkBottleManager::OnEnable() {
  if (eng::Transform* holder = Holder()) {
    // Home is wherever the holder stands at this moment, so enabling the manager again elsewhere
    // moves home there. The control plane is also read only here; moving it later has no effect
    // until the next enabling.
    _startPos = holder->position();
    _startRot = holder->rotation();
  }
  _controlPlane = MovementPlane::Of(controlPlane.Get());
  AddEvent(Events::EventName::TouchHold, Bind(&ShakeMilkBottleManager::OnTouchHold, "OnTouchHold"));
  AddEvent(Events::EventName::TouchEnd, Bind(&ShakeMilkBottleManager::OnTouchEnd, "OnTouchEnd"));
}

void ShakeMilkBottleManager::Start() {
  const std::string& where = object().name();
  if (!targetBottle) ENG_LOG_ERROR("ShakeMilkBottleManager %s: no targetBottle set; nothing can be shaken", where.c_str());
  else if (!Holder())
    ENG_LOG_ERROR("ShakeMilkBottleManager %s: the bottle has no parent to carry; nothing can be shaken", where.c_str());
  renderCamera = eng::Camera::Main();
  settingsPause_.Listen(&pause);
}

void ShakeMilkBottleManager::OnDestroy() {
  MKBase::OnDestroy();
  settingsPause_.Stop();
}

eng::Camera* ShakeMilkBottleManager::Camera() {
  if (!renderCamera) renderCamera = eng::Camera::Main();
  return renderCamera.Get();
}

void ShakeMilkBottleManager::OnTouchHold(int32_t) {
  if (!IsActiveAndEnabled() || hasFinished() || _hasGrabbedTarget || pause) return;
  eng::Camera* camera = Camera();
  const Bottle* bottle = targetBottle.Get();
  if (!camera || !bottle || !Holder()) return;
  // The distance includes depth: a bottle 160 pixels away on the screen at depth 120 measures
  // exactly 200 and is not grabbed.
  if (FingerDistance(*camera, bottle->transform().position()) >= kSelectPixels) return;
  _hasGrabbedTarget = true;
  // The first stroke is measured from where the finger took hold.
  eng::vec3 hit;
  _prevPoint = _controlPlane.FingerHit(*camera, hit) ? hit + placementOffset : Holder()->position();
}

void ShakeMilkBottleManager::OnTouchEnd(int32_t) {
  // Pause is not tested, so a finger lifted while the panel is open still releases the bottle.
  // After the finish the grab is already cleared and nothing is sent home twice.
  if (IsActiveAndEnabled() && _hasGrabbedTarget) LetGo();
}

void ShakeMilkBottleManager::Update() {
  if (pause || hasFinished()) return;
  Bottle* bottle = targetBottle.Get();
  eng::Transform* holder = Holder();
  if (!bottle || !holder) return;
  const float dt = eng::Time::DeltaTime();

  eng::vec3 hit;
  eng::Camera* camera = Camera();
  if (_hasGrabbedTarget && camera && _controlPlane.FingerHit(*camera, hit)) {
    const eng::vec3 p = hit + placementOffset;
    // Only the stroke's direction counts, not its length: straight up gives 1, sideways 0, and a
    // move of (3,4,0) gives 0.8. A finger at rest gives 0, since a zero-length vector cannot be
    // normalized.
    const float stroke = glm::distance(p, _prevPoint) < 1e-5f ? 0 : glm::normalize(p - _prevPoint).y;
    // At dt 0.02 a straight upward frame adds 0.08 and the fading below takes 0.02, leaving 0.06;
    // the next such frame reaches 0.14 and counts as lively. Downward strokes subtract, so they
    // first cancel an upward velocity.
    _shakeVelocity = eng::vec3(0, _shakeVelocity.y + stroke * dt * kStrokeGain, 0);
    if (glm::length(_shakeVelocity) > kLivelySpeed) {
      PlayUnlessPlaying(shakeSound, bottle->transform().position(), _shakeSoundStart);
      // Lively time adds up across grabs; letting go does not reset it.
      shakeCompleteRatio += dt;
    }
    if (hasFinished()) {
      LetGo();
      // Returning here keeps this frame's follow and jiggle from moving the transforms after the
      // tweens home were started.
      return;
    }
    // At dt 0.02 the holder covers 0.07 of the remaining way. The clamp keeps a long frame from
    // overshooting the finger.
    holder->SetPosition(holder->position() + (p - holder->position()) * std::clamp(dt * kFollowRate, 0.0f, 1.0f));
    _prevPoint = p;
  }

  // The bottle lags behind its holder's strokes, then settles back as the velocity fades.
  eng::Transform& t = bottle->transform();
  // The velocity serves as the local position to head for, so at zero velocity the bottle settles
  // on its holder's origin.
  t.SetLocalPosition(t.localPosition() + (_shakeVelocity - t.localPosition()) * std::clamp(dt * kJiggleRate, 0.0f, 1.0f));
  const float speed = glm::length(_shakeVelocity);
  // Takes one unit of speed off per second. Speeds up to dt become zero outright, which avoids
  // dividing by 0 and reversing the direction.
  _shakeVelocity = speed <= dt ? eng::vec3(0, 0, 0) : _shakeVelocity * ((speed - dt) / speed);
}

void ShakeMilkBottleManager::LetGo() {
  _hasGrabbedTarget = false;
  // With no velocity left, Update's jiggle pulls towards the same local origin as the tween below.
  _shakeVelocity = eng::vec3(0, 0, 0);
  Bottle* bottle = targetBottle.Get();
  eng::Transform* holder = Holder();
  if (!bottle || !holder) return;
  // Earlier tweens are ended first, so that two moves home never drive the same transform.
  eng::Tween::KillAll(bottle->transform());
  eng::Tween::KillAll(*holder);
  eng::Tween::LocalMove(bottle->transform(), eng::vec3(0, 0, 0), kHomeSeconds);
  eng::Tween::Rotate(*holder, _startRot, kHomeSeconds);
  eng::Tween::Move(*holder, _startPos, kHomeSeconds);
}

}  // namespace S
