/*
 * Turns upward drags into pushes on a swing and fills the progress while the swing's speed lies
 * inside a band. PhysicsStep compares the pointer with the position LateUpdate stored and pushes
 * the body; Update reads the body's speed for the baby's face, the giggle and completeRatio.
 * LateUpdate stores the pointer after both have run, as storing it earlier in the frame would make
 * the drag measure as zero.
 */
#include "game/activities/swing/BabySwingManager.h"

#include <algorithm>

#include "game/core/GameLoop.h"
#include "game/core/SettingsController.h"
#include "platform/audio.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Time.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace S {

bool BabySwingManager::pause = false;

void BabySwingManager::Reflect(eng::Fields& f) {
  f("swingRb", swingRb);
  f("tutorial", tutorial);
  f("babyFace", babyFace);
  f("swiushhh", swiushhh);
  f("giggle", giggle);
  f("minMaxSpeed", minMaxSpeed);
  f("completeRatioIncrementCoef", completeRatioIncrementCoef);
}

// On a screen half the reference height, a drag of 10 pixels is scaled to 20 before the clamp. A
// downward drag gives 0, so it adds no force, and a large upward one is capped at kMaxPush.
float BabySwingManager::PushStrength(float deltaY, int screenHeight) {
  if (screenHeight <= 0) return 0;
  const float b = deltaY * (kReferenceHeight / static_cast<float>(screenHeight));
  return std::clamp(b, 0.0f, kMaxPush);
}

bool BabySwingManager::InBand(float speed) const { return minMaxSpeed.x < speed && speed < minMaxSpeed.y; }

void BabySwingManager::Start() {
  const std::string& where = object().name();
  if (!swingRb) ENG_LOG_ERROR("BabySwingManager %s: no swingRb set; nothing swings", where.c_str());
  if (!(minMaxSpeed.x < minMaxSpeed.y))
    ENG_LOG_ERROR("BabySwingManager %s: minMaxSpeed (%g, %g) is an empty band; the swinging never counts",
                  where.c_str(), minMaxSpeed.x, minMaxSpeed.y);
  settingsOpenedHandler_ = SettingsController::SettingsOpened.Add([] { pause = true; });
  settingsClosedHandler_ = SettingsController::SettingsClosed.Add([] { pause = false; });
  const glm::vec2 p = eng::Input::PointerPosition();
  _lastMousePosition = {p.x, p.y, 0};
}

void BabySwingManager::OnDestroy() {
  SettingsController::SettingsOpened.Remove(settingsOpenedHandler_);
  SettingsController::SettingsClosed.Remove(settingsClosedHandler_);
  // A panel open while the level goes away never reports its closing.
  pause = false;
}

void BabySwingManager::PhysicsStep() {
  // The stored position belongs to this touch only if the pointer was also down last frame;
  // without that test a new touch would push by the jump from the old spot.
  if (pause || !eng::Input::PointerHeld() || !_heldLastFrame) return;
  const float pointerY = eng::Input::PointerPosition().y;
  const float b = PushStrength(pointerY - _lastMousePosition.y, eng::Input::ScreenHeight());
  if (b > kWhooshPush && !GameLoop::IsSoundPlaying()) GameLoop::PlaySound(swiushhh, 1, 1, false);
  if (eng::Rigidbody* body = swingRb.Get()) body->AddForce(b * object().transform().forward());
  GameLoop::HapticContinuos(false);
}

void BabySwingManager::Update() {
  if (pause) return;
  const eng::Rigidbody* body = swingRb.Get();
  const float v = body ? glm::length(body->velocity()) : 0.0f;
  const float joy = v * kJoyPerSpeed;
  if (eng::SkinnedMeshRenderer* face = babyFace.Get()) face->SetBlendShapeWeight(kJoyShape, joy * 100);
  if (joy > kGiggleJoy && !GameLoop::IsSoundPlaying()) GameLoop::PlaySound(giggle, 1, 1, false);
  if (InBand(v)) {
    // At a coefficient of 0.1, two seconds inside the band add 0.2; outside it the progress stands
    // still and is not lost.
    completeRatio = std::min(completeRatio + eng::Time::DeltaTime() * completeRatioIncrementCoef, 1.0f);
    if (completeRatio > kHideTutorialRatio)
      if (eng::Object* hint = tutorial.Get()) hint->SetActive(false);
  }
}

void BabySwingManager::LateUpdate() {
  // This runs while paused too, so the pointer's travel during the pause does not become a push
  // afterwards.
  const glm::vec2 p = eng::Input::PointerPosition();
  _lastMousePosition = {p.x, p.y, 0};
  _heldLastFrame = eng::Input::PointerHeld();
}

}  // namespace S
