/*
 * Runs a hold-to-fill check-up step driven by Update. Each frame first moves the thermometer, then
 * places the hint, then measures the tip against the target, so the distance uses the position
 * just reached. That distance decides whether the ratio, sound, haptics and label advance. The
 * static pause flag is written by the settings link and stops the whole frame.
 */
#include "game/activities/checkup/CheckTemperature.h"

#include "game/core/GameLoop.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Time.h"
#include "platform/input.h"
#include "platform/ui.h"
#include "platform/vcam.h"

namespace S {

bool CheckTemperature::pause = false;

void Thermometer::Reflect(eng::Fields& f) {
  f("head", head);
  f("temperatureText", temperatureText);
}

void CheckTemperature::Reflect(eng::Fields& f) {
  f("virtualCamera", virtualCamera);
  f("thermometer", thermometer);
  f("thermometerTarget", thermometerTarget);
  f("hinter", hinter);
  f("bipBip", bipBip);
  f("inputOffset", inputOffset);
}

void CheckTemperature::OnCreate() { camera_ = eng::Camera::Main(world()); }

// A fresh window is drawn here because both bounds start at 0, and an empty window would never
// count a frame as inside.
void CheckTemperature::OnEnable() {
  if (Thermometer* t = thermometer.Get()) t->object().SetActive(true);
  CheckupCameraPriority(virtualCamera.Get(), 45);
  readout.Draw();
  if (eng::Object* hint = hinter.Get()) hint->SetActive(true);
  settings_.Subscribe();
}

void CheckTemperature::OnDisable() { CheckupCameraPriority(virtualCamera.Get(), 0); }

// The link is dropped here and not in OnDisable, so the flag keeps following the settings panel
// while the step is switched off.
void CheckTemperature::OnDestroy() { settings_.Unsubscribe(); }

// The hint sits on the target's screen point; its anchored position is the offset from its anchor.
void CheckTemperature::PlaceHinter() {
  eng::Object* hint = hinter.Get();
  eng::Object* target = thermometerTarget.Get();
  eng::RectTransform* rect = hint ? hint->GetComponent<eng::RectTransform>() : nullptr;
  eng::Canvas* canvas = hint ? hint->GetComponentInParent<eng::Canvas>() : nullptr;
  // The scale is a divisor below, so a canvas that reports zero or less is skipped.
  if (!rect || !canvas || !target || !camera_ || canvas->ScaleFactor() <= 0) return;
  const eng::vec3 screen = camera_->WorldToScreenPoint(target->transform().position());
  if (screen.z <= 0) return;
  // With scale 2, canvas size 540 x 960, anchor 0.5 and screen point (800, 1000), this gives (400,
  // 500) - (270, 480) = (130, 20).
  rect->anchoredPosition = eng::vec2(screen) / canvas->ScaleFactor() - canvas->Size() * rect->anchorMin;
}

void CheckTemperature::Update() {
  if (pause) return;
  Thermometer* prop = thermometer.Get();
  eng::Object* tip = prop ? prop->head.Get() : nullptr;
  eng::Object* target = thermometerTarget.Get();
  if (!prop || !tip || !target) return;
  if (!camera_) camera_ = eng::Camera::Main(world());
  const float dt = eng::Time::DeltaTime();

  eng::vec3 point, normal;
  if (eng::Input::PointerHeld() && CheckupAimHit(camera_.Get(), inputOffset, point, normal))
    CheckupGlide(prop->transform(), point, dt);
  PlaceHinter();

  const float k = CheckupScreenScale();
  const float d = CheckupScreenDistance(camera_.Get(), tip->transform().position(), target->transform().position());
  // On a 1344-pixel-high screen k is 2, so near means fewer than 100 real pixels.
  if (d * k >= kNearPixels) {
    GameLoop::StopSound();
    return;
  }
  completeRatio += dt * kFillRate;
  if (bipBip && !GameLoop::IsSoundPlaying()) GameLoop::PlaySound(bipBip, 1, 1, false);
  GameLoop::HapticContinuos(true);
  if (completeRatio >= 1) {
    if (eng::Object* hint = hinter.Get()) hint->SetActive(false);
    GameLoop::StopSound();
  }
  const bool inside = readout.InsideAndAdvance(eng::Time::FrameCount());
  if (eng::Text* label = prop->temperatureText.Get()) label->text = inside ? "96" : "97";
}

}  // namespace S
