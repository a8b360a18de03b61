#include "game/story/instruments/Measure.h"

#include <algorithm>

#include "game/core/GameLoop.h"
#include "game/core/SettingsController.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Time.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/render.h"

bool Measure::pause = false;
MeasureData Measure::lastMeasuredData;

namespace {
constexpr float kRayLength = 100;
constexpr float kScaleSpeed = 4;      // scale units per second, growing and shrinking
constexpr float kTurnSpeed = 30;      // share of the way per second the tape turns to the finger
constexpr float kShrinkDelay = 0.5f;  // seconds after the last reading before the tape shrinks away
constexpr float kSoundHold = 0.25f;   // seconds the sound runs on after the last haptic tick
}  // namespace

void Measure::Reflect(eng::Fields& f) {
  f("positionOffset", positionOffset);
  f("skinnedMesh", skinnedMesh);
  f("fixedY", fixedY);
  f("audioClip", audioClip);
}

void Measure::Start() {
  defaultScale = transform().localScale();
  settingsOpened_ = SettingsController::SettingsOpened.Add([] { pause = true; });
  settingsClosed_ = SettingsController::SettingsClosed.Add([] { pause = false; });
}

void Measure::OnDestroy() {
  SettingsController::SettingsOpened.Remove(settingsOpened_);
  SettingsController::SettingsClosed.Remove(settingsClosed_);
}

// The point under the finger on the tape's plane, or false when the finger points at nothing.
bool Measure::TouchedPoint(eng::vec3& point) const {
  eng::Camera* camera = eng::Camera::Main(world());
  if (!camera) return false;
  eng::RaycastHit hit;
  if (!eng::Physics::Raycast(camera->ScreenPointToRay(eng::Input::PointerPosition()), hit, kRayLength)) return false;
  point = eng::vec3(hit.point.x + positionOffset.x, fixedY, hit.point.z + positionOffset.z);
  return true;
}

void Measure::Pull(eng::vec3 end) {
  const float dt = eng::Time::DeltaTime();
  const eng::vec3 span = end - firstPosition;
  const float distance = glm::length(span);
  const eng::vec3 dir = distance < 0.00001f ? eng::vec3(0) : span / distance;
  const float length = std::min(distance, kMaxLength);
  if (eng::SkinnedMeshRenderer* tape = skinnedMesh.Get()) tape->SetBlendShapeWeight(0, RolledInWeight(length));
  // Turned as a rotation, not by blending the axes: a tape pulled straight back would blend its forward
  // through zero and never turn.
  if (dir != eng::vec3(0))
    transform().SetRotation(
        glm::slerp(transform().rotation(), eng::LookRotation(dir), std::clamp(kTurnSpeed * dt, 0.0f, 1.0f)));
  const float now = static_cast<float>(eng::Time::GameTime());
  lastMeasureTime = now;
  lastMeasuredData = MeasureData{dir, length};
  if (GameLoop::HapticContinuos(false)) {
    if (audioClip && !GameLoop::IsSoundPlaying()) GameLoop::PlaySound(audioClip, transform().position(), 0.5f, 0.7f, false);
    lastSoundPlay = now;
  } else if (now - lastSoundPlay > kSoundHold) {
    GameLoop::StopSound();
  }
}

void Measure::Update() {
  if (pause) return;
  const float dt = eng::Time::DeltaTime();
  eng::vec3 point;
  if (eng::Input::PointerDown() && !isActive) {
    isActive = true;
    // A finger on nothing keeps the old start point.
    if (TouchedPoint(point)) {
      firstPosition = point;
      transform().SetPosition(firstPosition);
    }
  } else if (eng::Input::PointerHeld() && isActive) {
    transform().SetLocalScale(glm::min(transform().localScale() + eng::vec3(kScaleSpeed * dt), defaultScale));
    if (TouchedPoint(point)) Pull(point);
  } else {
    if (static_cast<float>(eng::Time::GameTime()) - lastMeasureTime > kShrinkDelay)
      transform().SetLocalScale(glm::max(transform().localScale() - eng::vec3(kScaleSpeed * dt), eng::vec3(0)));
    // Only the end of a measurement silences the shared emitter; stopping it on every idle frame
    // would cut off every other sound of the level, the result jingle too.
    if (isActive) GameLoop::StopSound();
    isActive = false;
  }
}
