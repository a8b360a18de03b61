#include "game/activities/SLevelBoilMilk.h"

#include <algorithm>

#include "game/core/ProgressBar.h"
#include "game/story/ConfettiControl.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"

namespace S {

float SLevelBoilMilk::BarRatio(float heatingTime) {
  return std::clamp(heatingTime / BottleHeaterManager::kWarmEnough, 0.0f, 1.0f);
}

void SLevelBoilMilk::Reflect(eng::Fields& f) {
  ActivityLevel::Reflect(f);
  f("bottleHeaterManager", bottleHeaterManager);
}

void SLevelBoilMilk::Start() { StartRoutine(LevelRoutine()); }

eng::Routine SLevelBoilMilk::LevelRoutine() {
  // Without its manager the activity can never end; the level stays up (the player can still skip it).
  if (!bottleHeaterManager)
    ENG_LOG_ERROR("%s: no bottleHeaterManager set on the level; the activity cannot be played", object().name().c_str());

  InitLevel();
  co_await eng::Wait::Seconds(kBeginDelay);
  LevelBegin();  // the bar keeps what it shows: no reset here

  auto ended = [this] {
    const BottleHeaterManager* m = bottleHeaterManager.Get();
    return m && (m->hasSucceed || m->hasFailed);
  };
  while (!ended()) {
    if (ProgressBar* bar = ProgressBar::Instance.Get()) bar->SetRatio(BarRatio(bottleHeaterManager->heatingTime));
    co_await eng::Wait::NextFrame();
  }

  // The burst plays on a loss as well: the warmer's explosion.
  if (ConfettiControl* confetti = ConfettiControl::Instance.Get())
    confetti->Play();
  else
    ENG_LOG_INFO("%s: no confetti in the scene; the end goes without it", object().name().c_str());
  co_await eng::Wait::Seconds(kEndWait);

  const BottleHeaterManager* m = bottleHeaterManager.Get();
  const bool won = m && m->hasSucceed;
  LevelEnd(won, false, true, false);
  co_await eng::Wait::Until([this] { return IsCompleted(); });
  KillLevel(true);
}

}  // namespace S
