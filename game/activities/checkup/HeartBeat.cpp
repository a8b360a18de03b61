/*
 * Runs the stethoscope step from Update: glide and turn while the finger is held, then measure,
 * then either advance the ratio and feedback or silence them. The distance test runs whether or
 * not the finger is down, so an instrument left near the target keeps filling. The static pause
 * flag, written by the settings link, skips the whole frame.
 */
#include "game/activities/checkup/HeartBeat.h"

#include <algorithm>

#include "game/core/GameLoop.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Time.h"
#include "platform/input.h"
#include "platform/ui.h"
#include "platform/vcam.h"

namespace S {

bool HeartBeat::pause = false;

// With k = 1, 25 pixels give 0.75 and 100 give 0. With k = 2 the step counts as near up to 200
// pixels, where the raw value would be -3, hence the floor at 0.
float HeartBeat::PulseSpeed(float d, float k) { return std::max(0.0f, 1 - d * k / 100); }

void HeartBeat::Reflect(eng::Fields& f) {
  f("virtualCamera", virtualCamera);
  f("pulseText", pulseText);
  f("stethoscope", stethoscope);
  f("stethoscopeTarget", stethoscopeTarget);
  f("pulseAnimator", pulseAnimator);
  f("heatBeatSound", heatBeatSound);
  f("inputOffset", inputOffset);
}

void HeartBeat::OnCreate() { camera_ = eng::Camera::Main(world()); }

void HeartBeat::OnEnable() {
  if (eng::Object* s = stethoscope.Get()) s->SetActive(true);
  CheckupCameraPriority(virtualCamera.Get(), 45);
  readout.Draw();
  settings_.Subscribe();
}

void HeartBeat::OnDisable() { CheckupCameraPriority(virtualCamera.Get(), 0); }

void HeartBeat::OnDestroy() { settings_.Unsubscribe(); }

void HeartBeat::Update() {
  if (pause) return;
  eng::Object* instrument = stethoscope.Get();
  eng::Object* target = stethoscopeTarget.Get();
  if (!instrument || !target) return;
  // The main camera may not have existed at creation, so it is looked up until found; without one
  // the distance is huge and nothing fills.
  if (!camera_) camera_ = eng::Camera::Main(world());
  const float dt = eng::Time::DeltaTime();

  eng::vec3 point, normal;
  if (eng::Input::PointerHeld() && CheckupAimHit(camera_.Get(), inputOffset, point, normal)) {
    eng::Transform& t = instrument->transform();
    CheckupGlide(t, point, dt);
    // A zero normal gives no direction to look along, so the rotation is then left as it is.
    if (glm::length(normal) > 0)
      t.SetRotation(glm::slerp(t.rotation(), eng::LookRotation(normal), std::clamp(dt * 3.5f, 0.0f, 1.0f)));
  }

  const float k = CheckupScreenScale();
  const float d = CheckupScreenDistance(camera_.Get(), instrument->transform().position(), target->transform().position());
  eng::Text* label = pulseText.Get();
  if (d < kNearPixels * k) {
    // The ratio is not capped at 1; at 0.02 s a frame it gains 0.004.
    completeRatio += dt * kFillRate;
    if (heatBeatSound && !GameLoop::IsSoundPlaying()) GameLoop::PlaySound(heatBeatSound, 1, 1, false);
    if (eng::Animator* pulse = pulseAnimator.Get()) pulse->SetFloat("Speed", PulseSpeed(d, k));
    GameLoop::HapticSoft();
    const bool inside = readout.InsideAndAdvance(eng::Time::FrameCount());
    if (label) label->text = inside ? "97" : "96";
  } else {
    GameLoop::StopSound();
    if (label) label->text = "--";
  }
}

}  // namespace S
