/*
 * Runs a cycle of touch, slap and pause. StopBar takes the touch, stops the bar and triggers the
 * hand; the hand's clip event comes back through SlapHandAnim to BabySlap, which schedules the
 * sound and the puff. Separately, a timer brings the bar and the touch listener back. The points
 * travel by the bar's callback into the static CurrentSlapPoint, which ParticlePlay reads for the
 * redness.
 */
#include "game/story/characters/SlapControl.h"

#include "game/core/GameLoop.h"
#include "game/toolkit/BarController.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"
#include "platform/audio.h"
#include "platform/render.h"

float SlapControl::CurrentSlapPoint = 0;

void SlapControl::Reflect(eng::Fields& f) {
  MKBase::Reflect(f);
  f("handAnimator", handAnimator);
  f("holdingHandAnimator", holdingHandAnimator);
  f("particle", particle);
  f("totoMaterial", totoMaterial);
  f("audioClip", audioClip);
}

void SlapControl::OnEnable() {
  CurrentSlapPoint = 0;
  if (BarController* bar = BarController::Instance.Get())
    bar->object().SetActive(true);
  else
    ENG_LOG_WARN("SlapControl on \"%s\": no main power bar; touches slap without points", object().name().c_str());
  AddEvent(Events::EventName::TouchBegin, Bind(&SlapControl::StopBar, "StopBar"));
  readyToSlap_ = true;
  // Starts below the 0.1 that RednessFor gives for no points, so even a slap without points shows.
  if (totoMaterial) totoMaterial->SetFloat("_Reddy", 0);
}

void SlapControl::StopBar(int32_t) {
  // Unsubscribing first keeps further touches in the pause from stopping the bar or swinging
  // again; ActivateBarAgain subscribes anew.
  RemoveEvent(Events::EventName::TouchBegin, Bind(&SlapControl::StopBar, "StopBar"));
  readyToSlap_ = false;
  if (BarController* bar = BarController::Instance.Get()) {
    // The bar may call back late, so the callback holds a handle and drops the points if the
    // control has gone.
    eng::Ref<SlapControl> self(this);
    bar->StopBar([self](int32_t power) {
      if (SlapControl* control = self.Get()) control->SetSlapPoint(power);
    }, nullptr);
  }
  if (eng::Animator* hand = handAnimator.Get()) hand->SetTrigger("Slap");
  Invoke([this] { ActivateBarAgain(); }, kBarPauseSeconds);
}

void SlapControl::SetSlapPoint(int32_t power) { CurrentSlapPoint += static_cast<float>(power); }

void SlapControl::BabySlap() {
  if (eng::Animator* holding = holdingHandAnimator.Get()) holding->SetTrigger("Slap");
  Invoke([this] { SoundPlay(); }, kSoundDelay);
  Invoke([this] { ParticlePlay(); }, kEffectDelay);
}

void SlapControl::SoundPlay() {
  if (audioClip) GameLoop::PlaySound(audioClip, 1, 1, false);
}

void SlapControl::ParticlePlay() {
  GameLoop::HapticHeavy();
  if (eng::ParticleSystem* puff = particle.Get()) puff->Play();
  // The points are read when the puff plays, not at the touch: a total of 4 gives 0.3.
  if (totoMaterial) totoMaterial->SetFloat("_Reddy", RednessFor(CurrentSlapPoint));
}

void SlapControl::ActivateBarAgain() {
  if (BarController* bar = BarController::Instance.Get()) bar->ResetBar();
  AddEvent(Events::EventName::TouchBegin, Bind(&SlapControl::StopBar, "StopBar"));
  readyToSlap_ = true;
}

void SlapHandAnim::Slap() {
  eng::Transform* parent = transform().parent();
  // The search starts at the hand's parent; a hand without a parent finds no control.
  SlapControl* control = parent ? parent->object().GetComponentInParent<SlapControl>() : nullptr;
  if (control)
    control->BabySlap();
  else
    ENG_LOG_WARN("SlapHandAnim on \"%s\": no SlapControl above the hand; the slap lands on nothing", object().name().c_str());
}
