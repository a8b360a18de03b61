/*
 * Turns holding and releasing the pointer into a blow at the candles. Each physics step moves the
 * bar's marker and the kid's lean while the pointer is held, and a release sorts the marker's
 * place into one of three outcomes and starts the routine that plays it. The marker itself is the
 * only store of the breath so far. The result flags are set at the release, before the blow is
 * seen, and the routine's handle blocks input until the kid has leaned back.
 */
#include "game/activities/party/BirthDayManager.h"

#include <algorithm>

#include "game/core/GameLoop.h"
#include "game/core/LevelBase.h"
#include "game/core/SettingsController.h"
#include "game/toolkit/IKControl.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Time.h"
#include "platform/input.h"
#include "platform/particles.h"
#include "platform/physics.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "platform/vcam.h"

namespace S {

void BreathBar::Reflect(eng::Fields& f) {
  f("barPosition", barPosition);
  f("barRange", barRange);
  f("greenRange", greenRange);
}

float BreathBar::MarkerX() const {
  const eng::RectTransform* marker = barPosition.Get();
  // Without a marker the bar reads as empty, so barRatio() gives 0.
  return marker ? marker->anchoredPosition.x : barRange.x;
}

void BreathBar::SetBar(float ratio) {
  eng::RectTransform* marker = barPosition.Get();
  if (!marker) return;
  // With a barRange of -200 to 200, a ratio of 0.75 puts the marker at -200 + 0.75 * 400 = 100.
  marker->anchoredPosition.x = barRange.x + std::clamp(ratio, 0.0f, 1.0f) * (barRange.y - barRange.x);
}

float BreathBar::barRatio() const {
  const float span = barRange.y - barRange.x;
  if (span == 0) return 0;
  return (MarkerX() - barRange.x) / span;
}

bool BreathBar::isBarGreen() const { return greenRange.x <= MarkerX() && MarkerX() <= greenRange.y; }
bool BreathBar::isBarSmallerGreen() const { return MarkerX() <= greenRange.x; }
bool BreathBar::isBarLargerGreen() const { return MarkerX() >= greenRange.y; }

bool BirthDayManager::pause = false;

void BirthDayManager::Reflect(eng::Fields& f) {
  f("failCamera", failCamera);
  f("kid", kid);
  f("kidFaceAnimator", kidFaceAnimator);
  f("airParticles", airParticles);
  f("candleLights", candleLights);
  f("breathBar", breathBar);
  f("objectsToBlowAway", objectsToBlowAway);
  f("airBlow", airBlow);
  f("barSpeed", barSpeed);
}

void BirthDayManager::OnCreate() {
  if (eng::Animator* face = kidFaceAnimator.Get()) face->SetTrigger("BlowCandle");
  if (BreathBar* bar = breathBar.Get())
    bar->SetBar(0);
  else
    ENG_LOG_ERROR("BirthDayManager %s: no breathBar set; the candles cannot be blown", object().name().c_str());
}

void BirthDayManager::Start() {
  settingsOpenedHandler_ = SettingsController::SettingsOpened.Add([] { pause = true; });
  settingsClosedHandler_ = SettingsController::SettingsClosed.Add([] { pause = false; });
}

void BirthDayManager::OnDestroy() {
  SettingsController::SettingsOpened.Remove(settingsOpenedHandler_);
  SettingsController::SettingsClosed.Remove(settingsClosedHandler_);
  // A panel open while the level goes away never reports its closing.
  pause = false;
}

void BirthDayManager::OnDisable() { ShowBar(false); }

void BirthDayManager::ShowBar(bool shown) {
  BreathBar* bar = breathBar.Get();
  // Called on every playable step, so the state is compared first and SetActive runs just on a
  // change.
  if (bar && bar->object().activeSelf() != shown) bar->object().SetActive(shown);
}

void BirthDayManager::SetLean(float degrees) {
  if (IKControl* ik = kid.Get()) ik->spineRotation = {degrees, 0, 0};
}

void BirthDayManager::PhysicsStep() {
  BreathBar* bar = breathBar.Get();
  // After a weak blow the bar stays hidden until the routine ends, because this return comes
  // before ShowBar.
  if (hasSucceed || hasFailed || IsBlowing() || pause || !bar) return;
  ShowBar(true);
  // A tap latched before the level could be played is not a breath.
  if (!LevelBase::IsLevelPlayable) return;
  if (eng::Input::PointerHeld()) {
    GameLoop::HapticContinuos(true);
    // At the default speed of 0.5 a 0.02 s step adds 0.01, so two seconds of holding fill the bar;
    // SetBar's clamp then keeps it full.
    bar->SetBar(bar->barRatio() + eng::Time::FixedDeltaTime() * barSpeed);
  }
  SetLean(std::clamp(bar->barRatio(), 0.0f, 1.0f) * kFullBarLean);
  // Inside the step PointerUp reports a release made at any time since the previous step.
  if (!eng::Input::PointerUp()) return;
  ShowBar(false);
  // Green is asked first because the zone's ends also pass the smaller and larger tests; a marker
  // exactly on an end must win.
  if (bar->isBarGreen()) {
    hasSucceed = true;
    blowRoutine_ = StartRoutine(BlowCandleRoutine(BlowOutcome::Success));
    return;
  }
  if (bar->isBarSmallerGreen()) {
    _failCount += 1;
    // Two weak blows leave the flags clear and allow another try; the third sets hasFailed but
    // still plays as a weak blow.
    if (_failCount >= kWeakBlowsToFail) hasFailed = true;
    blowRoutine_ = StartRoutine(BlowCandleRoutine(BlowOutcome::Weak));
  } else {
    hasFailed = true;
    blowRoutine_ = StartRoutine(BlowCandleRoutine(BlowOutcome::TooStrong));
  }
  // Emptied only after the zone tests, which read the marker's position.
  bar->SetBar(0);
}

eng::Routine BirthDayManager::BlowCandleRoutine(BlowOutcome outcome) {
  IKControl* ik = kid.Get();
  // Looks the kid up afresh, since the second call comes many frames later. The tween starts from
  // the present lean, for instance from -30 at two thirds of a bar.
  auto tweenLean = [this](float to) {
    IKControl* target = kid.Get();
    if (!target) return;
    eng::Tween::To(
        target, [this] { return kid ? kid->spineRotation.x : 0.0f; }, [this](float x) { SetLean(x); }, to,
        kLeanSeconds);
  };
  tweenLean(kBlowLean);

  bool breathShown = false;
  // At 1.5 per second the loop lasts about 0.67 s of game time.
  for (float anim = 0; anim < 1; anim += eng::Time::DeltaTime() * kBlowAnimSpeed) {
    if (eng::Animator* face = kidFaceAnimator.Get()) face->SetFloat("AnimTime", anim);
    if (anim == 0) GameLoop::PlaySound(airBlow, 1, 1, false);
    // The flag makes this happen once. With 0.04 s frames anim runs 0, 0.06, 0.12, so the breath
    // shows on the third pass.
    if (!breathShown && anim > kBreathShowsAt) {
      breathShown = true;
      GameLoop::HapticSoft();
      if (eng::ParticleSystem* air = airParticles.Get()) air->Play();
      if (outcome == BlowOutcome::Success) {
        for (const eng::Ref<eng::Object>& flame : candleLights)
          if (eng::Object* f = flame.Get()) f->SetActive(false);
      } else if (outcome == BlowOutcome::TooStrong) {
        if (eng::VirtualCamera* cam = failCamera.Get()) cam->priority = kFailCameraPriority;
        for (const eng::Ref<eng::Rigidbody>& body : objectsToBlowAway) {
          eng::Rigidbody* rb = body.Get();
          if (!rb) continue;
          // A kinematic body ignores forces, so this must come before the push. VelocityChange
          // leaves mass out, giving light and heavy objects the same speed.
          rb->isKinematic = false;
          // Toward the world's back: at the kid and the camera.
          rb->AddForce(eng::vec3(0, 0, -kBlowAwaySpeed), eng::ForceMode::VelocityChange);
        }
      }
    }
    co_await eng::Wait::NextFrame();
  }

  if (outcome == BlowOutcome::Success && ik) {
    if (eng::Animator* body = ik->animator.Get()) body->SetBool("HandsIdle", true);
    ik->rightHandObj = {};
    ik->leftHandObj = {};
  }
  tweenLean(0.0f);
  // Waiting out the tween keeps IsBlowing() true, so PhysicsStep does not write the lean at the
  // same time.
  co_await eng::Wait::Seconds(kLeanSeconds);
}

}  // namespace S
