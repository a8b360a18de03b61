/*
 * Turns the blood pressure countdown into the level's bar and result. The routine prepares the
 * scene, waits for the timer to become active, follows it every frame until it runs out, then
 * reads the verdict from the meter. Timer and meter are looked up again after waits, because
 * either may be gone by then.
 */
#include "game/story/levels/Level8.h"

#include <algorithm>
#include <cmath>

#include "game/core/TimeCounterUI.h"
#include "game/story/instruments/BloodPressure.h"
#include "game/story/levels/CheckupSteps.h"
#include "game/story/levels/StorySteps.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"

void Level8::Reflect(eng::Fields& f) {
  LevelBase::Reflect(f);
  f("UIArrow", UIArrow);
}

void Level8::Start() { StartRoutine(Run()); }

float Level8::BarRatio(float currentTime, float totalTime) {
  // The count ends 0.02 short of empty, so the raw ratio would overshoot to about 1.03; a count of no
  // time (the cuff burst) is over.
  if (!(totalTime > 0)) return 1;
  // With a total of 0.4 and 0.23 left this gives 1 - 0.2 / 0.4 = 0.5.
  const float ratio = 1 - (currentTime - 0.03f) / totalTime;
  return std::isfinite(ratio) ? std::clamp(ratio, 0.0f, 1.0f) : 1.0f;
}

eng::Routine Level8::Run() {
  StorySteps::OpenTshirt();
  CheckupSteps::EnableTransformSetter(*this, "TS1");
  if (BloodPressure* meter = BloodPressure::Instance.Get())
    meter->UIArrow = UIArrow;
  else
    ENG_LOG_WARN("Level8 %s: no blood pressure meter in the scene", object().name().c_str());
  InitLevel();
  co_await eng::Wait::Seconds(0.35f);
  LevelBegin();

  co_await eng::Wait::Until([] {
    TimeCounterUI* timer = TimeCounterUI::Instance.Get();
    return timer && timer->IsActive();
  });
  StorySteps::HideText();
  while (true) {
    TimeCounterUI* timer = TimeCounterUI::Instance.Get();
    // A timer that has vanished ends the count just as an expired one does.
    if (!timer || timer->currentTime <= kEndTime) break;
    StorySteps::BarTo(BarRatio(timer->currentTime, timer->totalTime));
    co_await eng::Wait::NextFrame();
  }

  BloodPressure* meter = BloodPressure::Instance.Get();
  if (meter && meter->isExploded) co_await eng::Wait::Seconds(1);
  meter = BloodPressure::Instance.Get();
  // Without a meter there is no reading, which counts as lost.
  const bool right = meter && meter->isItCorrect;
  if (meter) meter->object().SetActive(false);
  LevelEnd(right, true, true, false);
  co_await StorySteps::CloseOut(*this, 0, true);
}
