/*
 * Plays three levels, each as a routine launched by Start that waits, shows the level's pieces and
 * ends it. The bed level polls a static flag kept by the bed, and the birth moment runs on timing
 * alone. The breathing level uses two routines joined by a running total: a touch stops the power
 * bar, the bar's result raises the total, and a breath plays before touches count again. Its main
 * routine watches the total and ends the level.
 */
#include "game/story/birth/BirthLevels.h"

#include <algorithm>

#include "game/core/GameLoop.h"
#include "game/core/ProgressBar.h"
#include "game/core/UIManager.h"
#include "game/story/characters/Mom.h"
#include "game/story/instruments/BedController.h"
#include "game/story/levels/StorySteps.h"
#include "game/toolkit/BarController.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Time.h"
#include "platform/tween.h"
#include "platform/ui.h"

namespace {

// The level's child `name`, or null with a log line: the scripts go on without a missing piece.
eng::Object* LevelChild(LevelBase& level, const char* name) {
  eng::Transform* child = level.transform().FindChild(name);
  if (!child) ENG_LOG_WARN("%s: no child \"%s\"; skipped", level.object().name().c_str(), name);
  return child ? &child->object() : nullptr;
}

void HideCrossPromo() {
  if (UIManager* ui = UIManager::Instance.Get()) ui->HideCrossPromo();
}

void FadeGroup(eng::CanvasGroup& group, float alpha, float seconds) {
  // An earlier fade on this group would fight the new one over alpha. If the bed is already right
  // at the first look, the fade-out starts in the same frame as the fade-in.
  eng::Tween::KillAll(&group);
  eng::Tween::To<float>(
      &group, [&group] { return group.alpha; }, [&group](float a) { group.alpha = a; }, alpha, seconds);
}

}  // namespace

// ---- Level18: the bed ------------------------------------------------------------------------------

void Level18::Start() { StartRoutine(Run()); }

eng::Routine Level18::Run() {
  InitLevel();
  co_await eng::Wait::Seconds(0.35f);
  HideCrossPromo();
  LevelBegin();
  co_await eng::Wait::Seconds(1);

  if (UIManager* ui = UIManager::Instance.Get()) ui->HideBabyRoomButton();
  eng::Object* panel = LevelChild(*this, "CCanvas");
  eng::CanvasGroup* group = panel ? panel->GetComponent<eng::CanvasGroup>() : nullptr;
  if (group) {
    group->interactable = true;
    group->blocksRaycasts = true;
    FadeGroup(*group, 1, 0.25f);
  }

  // The bed is looked at once a second, not every frame: a right position counts up to a second late.
  while (!BedController::IsItCorrect) co_await eng::Wait::Seconds(kCheckSeconds);

  if (group) {
    group->interactable = false;
    group->blocksRaycasts = false;
    FadeGroup(*group, 0, 0.25f);
  }
  LevelEnd(true, true, true, false);
  co_await StorySteps::CloseOut(*this, 0.75f, true);
}

// ---- Level10: breathing ----------------------------------------------------------------------------

float Level10::BarRatio(float total) { return std::clamp(total / kBreathTotal, 0.0f, 1.0f); }

void Level10::Reflect(eng::Fields& f) {
  LevelBase::Reflect(f);
  f("audioClip", audioClip);
}

void Level10::Start() {
  stopBar_ = Bind(&Level10::StopBar, "StopBar");
  StartRoutine(Run());
}

void Level10::Listen(bool on) {
  // Repeated calls change nothing, so the touch is registered at most once. Run's closing
  // Listen(false) may come while a breath already has listening off.
  if (on == listening_) return;
  listening_ = on;
  if (on) {
    AddEvent(Events::EventName::TouchBegin, stopBar_);
  } else {
    RemoveEvent(Events::EventName::TouchBegin, stopBar_);
  }
}

void Level10::StopBar(int32_t) {
  // Off first, so that a second touch cannot stop the bar during the breath. Breath switches
  // listening back on at its end.
  Listen(false);
  if (BarController* bar = BarController::Instance.Get()) {
    // The result arrives through a callback, so the level is held by a Ref and checked before use.
    eng::Ref<Level10> self = this;
    bar->StopBar(
        [self](int32_t power) {
          if (self) self->Breathe(power);
        },
        nullptr);
  } else {
    ENG_LOG_WARN("%s: no power bar to stop", object().name().c_str());
  }
  StopRoutine(breathCo_);
  breathCo_ = StartRoutine(Breath());
}

void Level10::Breathe(int32_t power) {
  barFillAmount += static_cast<float>(power);
  if (audioClip) GameLoop::PlaySound(audioClip, 1, 1, false);
}

// At 300 points a second the rise to 100 takes about 0.33 s and the fall to 20 about 0.27 s. With
// the waits of 0.2 s and 0.25 s, touches count again after roughly 1.05 s.
eng::Routine Level10::Breath() {
  eng::Object* closeUp = LevelChild(*this, "camAct");
  if (closeUp) closeUp->SetActive(true);
  float p = 0;
  // In to full, hold, then out to a fifth: the chest never falls quite flat between breaths.
  while (p < 100) {
    // p may pass the mark and is clamped only where it is shown: 0.05 s frames step by 15, from 90
    // to 105, and Mom gets 100.
    p += kBreathSpeed * eng::Time::DeltaTime();
    if (Mom* mom = Mom::Instance.Get()) mom->SetBlendWeight(1, std::min(p, 100.0f));
    co_await eng::Wait::NextFrame();
  }
  co_await eng::Wait::Seconds(0.2f);
  while (p > 20) {
    p -= kBreathSpeed * eng::Time::DeltaTime();
    if (Mom* mom = Mom::Instance.Get()) mom->SetBlendWeight(1, std::max(p, 20.0f));
    co_await eng::Wait::NextFrame();
  }
  if (closeUp) closeUp->SetActive(false);
  co_await eng::Wait::Seconds(0.25f);
  if (BarController* bar = BarController::Instance.Get()) bar->ResetBar();
  Listen(true);
}

eng::Routine Level10::Run() {
  InitLevel();
  co_await eng::Wait::Seconds(0.3f);
  LevelBegin();
  eng::Object* powerBar = LevelChild(*this, "PowerBarCanvas");
  if (powerBar) powerBar->SetActive(true);
  // A bar without a claim label hides itself when made; the breathing shows it without one.
  if (BarController* bar = BarController::Instance.Get()) bar->object().SetActive(true);
  Listen(true);

  while (barFillAmount < kBreathTotal) {
    StorySteps::BarTo(BarRatio(barFillAmount));
    co_await eng::Wait::NextFrame();
  }

  if (powerBar) powerBar->SetActive(false);
  // The loop ends without showing the last total, so the bar is filled here: going from 13 to 17
  // would leave it at 13/15.
  StorySteps::BarTo(1);
  Listen(false);
  KillLevel(true);
}

// ---- Level11: the moment of birth ------------------------------------------------------------------

void Level11::Reflect(eng::Fields& f) {
  LevelBase::Reflect(f);
  f("audioClip", audioClip);
}

void Level11::Start() { StartRoutine(Run()); }

eng::Routine Level11::Run() {
  InitLevel();
  co_await eng::Wait::Seconds(0.75f);
  HideCrossPromo();
  // The sound leads the moment by 0.25 s. The moment appears 1 s after the level is set up, and
  // the result follows 1.95 s later.
  if (audioClip) GameLoop::PlaySound(audioClip, 0.5f, 1, false);
  co_await eng::Wait::Seconds(0.25f);

  if (ProgressBar* bar = ProgressBar::Instance.Get()) bar->Hide();
  StorySteps::HideText();
  if (eng::Object* moment = LevelChild(*this, "Activate")) moment->SetActive(true);
  GameLoop::HapticHeavy();
  co_await eng::Wait::Seconds(kMomentSeconds);

  LevelEnd(true, true, true, false);
  co_await StorySteps::CloseOut(*this, 0, true);
}
