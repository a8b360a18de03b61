#include "game/story/levels/Level12.h"

#include <algorithm>

#include "game/core/ProgressBar.h"
#include "game/core/SimpleTextController.h"
#include "game/story/ConfettiControl.h"
#include "game/story/characters/SlapControl.h"
#include "game/toolkit/BarController.h"
#include "platform/engine/Object.h"

float Level12::BarRatio(float points) { return std::clamp(points / kPointsToCry, 0.0f, 1.0f); }

void Level12::Start() { StartRoutine(Run()); }

eng::Routine Level12::Run() {
  InitLevel();
  LevelBegin();
  while (SlapControl::CurrentSlapPoint < kPointsToCry) {
    if (ProgressBar* bar = ProgressBar::Instance.Get()) bar->SetRatio(BarRatio(SlapControl::CurrentSlapPoint));
    co_await eng::Wait::NextFrame();
  }
  if (BarController* power = BarController::Instance.Get()) power->object().SetActive(false);
  if (ProgressBar* bar = ProgressBar::Instance.Get()) bar->SetRatio(1);
  if (SimpleTextController* text = SimpleTextController::Instance.Get()) text->HideText();
  co_await eng::Wait::Seconds(0.25f);
  if (ConfettiControl* confetti = ConfettiControl::Instance.Get()) confetti->Play();
  KillLevel(true);
}
