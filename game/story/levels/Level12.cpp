/*
 * Polls the shared slap total once a frame, mirrors it on the bar and closes the level itself once
 * the total is reached, so no result call stands between the confetti and KillLevel.
 */
#include "game/story/levels/Level12.h"

#include <algorithm>

#include "game/story/ConfettiControl.h"
#include "game/story/characters/SlapControl.h"
#include "game/story/levels/StorySteps.h"
#include "game/toolkit/BarController.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"

float Level12::BarRatio(float points) { return std::clamp(points / kPointsToCry, 0.0f, 1.0f); }

void Level12::Start() { StartRoutine(Run()); }

eng::Routine Level12::Run() {
  InitLevel();
  LevelBegin();
  while (SlapControl::CurrentSlapPoint < kPointsToCry) {
    StorySteps::BarTo(BarRatio(SlapControl::CurrentSlapPoint));
    co_await eng::Wait::NextFrame();
  }
  if (BarController* power = BarController::Instance.Get()) power->object().SetActive(false);
  // The loop ends before it can draw the winning total: after 14 points the bar targets 0.93, so
  // the full bar is set here.
  StorySteps::BarTo(1);
  StorySteps::HideText();
  co_await eng::Wait::Seconds(0.25f);
  if (ConfettiControl* confetti = ConfettiControl::Instance.Get()) {
    confetti->Play();
  } else {
    ENG_LOG_WARN("%s: no confetti to play", object().name().c_str());
  }
  KillLevel(true);
}
