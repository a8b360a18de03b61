/*
 * Turns finger motion into torque on a cradle, and the cradle's angular speed into progress.
 * PhysicsStep pushes or brakes the body, Update judges its speed and drives the animator, eyelids
 * and music, and LateUpdate stores the finger position that the next physics step measures from. A
 * fast swing wipes the progress and sets _hasWakeUpTriggerSet, which stays set until a calm frame
 * in the "Laying" state clears it. The static pause flag follows the settings events and gates
 * PhysicsStep.
 */
#include "game/activities/nursery/BabySleepingControllerManager.h"

#include <algorithm>
#include <cmath>

#include "game/core/GameLoop.h"
#include "game/core/SettingsController.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Time.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace S {

bool BabySleepingControllerManager::pause = false;

float BabySleepingControllerManager::TorqueFor(float dx, float screenHeight) {
  // In reference pixels (a 2688 high screen), so a swipe across the same share of any screen pushes alike.
  const float scale = screenHeight > 0 ? 2688.0f / screenHeight : 1.0f;
  const float d = dx * scale;
  // Example: 150 pixels to the right on a 1344 high screen scale to 300, which gives -1 * 15 =
  // -15; 30 pixels to the left scale to -60 and give 3.
  return std::clamp(d, -kFullPushPixels, kFullPushPixels) / -kFullPushPixels * kMaxTorque;
}

void BabySleepingControllerManager::Reflect(eng::Fields& f) {
  f("babySleepingAnimator", babySleepingAnimator);
  f("cradle", cradle);
  f("musicAudio", musicAudio);
  f("babyFace", babyFace);
  f("eyelidBlendShape", eyelidBlendShape);
}

void BabySleepingControllerManager::Start() {
  const std::string& where = object().name();
  if (!babySleepingAnimator)
    ENG_LOG_ERROR("BabySleepingControllerManager %s: no babySleepingAnimator set; calm rocking makes no progress",
                  where.c_str());
  if (!cradle) ENG_LOG_ERROR("BabySleepingControllerManager %s: no cradle set; nothing can be rocked", where.c_str());
  _lastMousePosition = eng::vec3(eng::Input::PointerPosition(), 0);
  settingsOpenedHandler_ = SettingsController::SettingsOpened.Add([] { pause = true; });
  settingsClosedHandler_ = SettingsController::SettingsClosed.Add([] { pause = false; });
}

void BabySleepingControllerManager::OnDestroy() {
  SettingsController::SettingsOpened.Remove(settingsOpenedHandler_);
  SettingsController::SettingsClosed.Remove(settingsClosedHandler_);
  // A panel open while the level goes away never reports its closing; the next level must not wait for it.
  pause = false;
}

void BabySleepingControllerManager::PhysicsStep() {
  if (pause || !eng::Input::PointerHeld()) return;
  eng::Rigidbody* body = cradle.Get();
  if (!body) return;

  const eng::vec3 up = body->rotation() * eng::vec3(0, 1, 0);
  // Rounding can push the dot product just past 1, where acos returns NaN; the brake test below
  // would then be false.
  const float tilt = glm::degrees(std::acos(std::clamp(glm::dot(up, eng::vec3(0, 1, 0)), -1.0f, 1.0f)));
  if (tilt >= kBrakeTiltDegrees) {
    // The brake opposes the current spin and grows with it; returning here leaves the finger's
    // push out of this step.
    body->AddTorque(-body->angularVelocity(), eng::ForceMode::Impulse);
    return;
  }
  const float dx = eng::Input::PointerPosition().x - _lastMousePosition.x;
  body->AddTorque(eng::vec3(0, 0, TorqueFor(dx, float(eng::Input::ScreenHeight()))), eng::ForceMode::Force);
}

bool BabySleepingControllerManager::BabyIsLaying() const {
  const eng::Animator* animator = babySleepingAnimator.Get();
  // Without an animator this is false, so calm rocking makes no progress.
  return animator && animator->GetCurrentStateInfo(0).IsName("Laying");
}

void BabySleepingControllerManager::Update() {
  if (completeRatio >= 1) return;
  if (musicAudio && !GameLoop::IsSoundPlaying()) GameLoop::PlaySound(musicAudio, 1, 1, false);

  const eng::Rigidbody* body = cradle.Get();
  const float omega = body ? glm::length(body->angularVelocity()) : 0.0f;
  eng::Animator* animator = babySleepingAnimator.Get();
  // The flag makes one fast swing fire the trigger once instead of on each frame above the wake
  // speed.
  if (omega > kWakeSpeed && !_hasWakeUpTriggerSet) {
    _hasWakeUpTriggerSet = true;
    if (animator) animator->SetTrigger("WakeUp");
    _nonDistrupedTime = 0;
    completeRatio = 0;
  } else if (omega > kCalmSpeed && omega < kWakeSpeed && BabyIsLaying()) {
    // Outside the calm band, or before the baby lies down again, progress simply holds.
    _hasWakeUpTriggerSet = false;
    const float dt = eng::Time::DeltaTime();
    _nonDistrupedTime += dt * kEyeCloseRate;
    completeRatio = std::min(completeRatio + dt * kProgressRate, 1.0f);
  }

  // The time grows by 0.1 per second, so the lids reach their 0.95 limit after 9.5 s of calm
  // rocking, 3 s before progress is full.
  const float closed = std::clamp(_nonDistrupedTime, 0.0f, kMostClosed);
  if (animator) animator->SetFloat("CloseEyes", closed);
  if (eng::SkinnedMeshRenderer* face = babyFace.Get()) face->SetBlendShapeWeight(eyelidBlendShape, closed * 100);
  // Later frames leave at the top of Update, so the lullaby is not started again after this stop.
  if (completeRatio >= 1) GameLoop::StopSound();
}

void BabySleepingControllerManager::LateUpdate() {
  _lastMousePosition = eng::vec3(eng::Input::PointerPosition(), 0);
}

}  // namespace S
