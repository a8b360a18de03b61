#include "game/activities/ActivityLevel.h"

#include "game/core/ProgressBar.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"

namespace S {

eng::Routine ActivityLevel::RunActivity(ActivityRules rules, eng::Ref<eng::Component> manager,
                                        const char* managerField, std::function<ActivityReading()> read) {
  // Without its manager the activity can never end; the level stays up (the player can still skip it).
  if (!manager)
    ENG_LOG_ERROR("%s: no %s set on the level; the activity cannot be played", object().name().c_str(),
                  managerField);

  InitLevel();
  co_await eng::Wait::Seconds(kBeginDelay);
  LevelBegin();
  if (rules.resetBarAtBegin)
    if (ProgressBar* bar = ProgressBar::Instance.Get()) bar->SetRatioImmediately(0);

  ActivityReading reading = read();
  while (!reading.won && !reading.failed) {
    if (ProgressBar* bar = ProgressBar::Instance.Get()) bar->SetRatio(reading.ratio);
    co_await eng::Wait::NextFrame();
    reading = read();
  }

  // A manager switched off stops its per-frame work; routines it has already started run on.
  if (rules.switchManagerOff)
    if (eng::Component* m = manager.Get()) m->SetEnabled(false);
  const bool won = !reading.failed;
  if (won)
    if (ProgressBar* bar = ProgressBar::Instance.Get()) bar->SetRatio(1);
  co_await eng::Wait::Seconds(rules.endWait);

  LevelEnd(won, true, true, false);
  co_await eng::Wait::Until([this] { return IsCompleted(); });
  KillLevel(true);
}

}  // namespace S
