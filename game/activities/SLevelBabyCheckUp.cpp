#include "game/activities/SLevelBabyCheckUp.h"

#include <algorithm>

#include "game/core/Localization.h"
#include "game/core/ProgressBar.h"
#include "game/core/SimpleTextController.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"

namespace S {

namespace {
using TextPosition = SimpleTextController::TextPosition;

void Bar(float ratio) {
  if (ProgressBar* bar = ProgressBar::Instance.Get()) bar->SetRatio(ratio);
}

void Show(const char* key, TextPosition position) {
  if (SimpleTextController* tips = SimpleTextController::Instance.Get())
    tips->ShowText(2, Localization::Localized(key), position);
}

void HideTexts() {
  if (SimpleTextController* tips = SimpleTextController::Instance.Get()) tips->HideText();
}

// Switches a step's object on and off around it; a step the level lacks is skipped with a log line
// rather than keeping the level up for good.
template <class Step>
eng::Routine RunStep(eng::Ref<Step> step, const char* field, float barFrom) {
  if (!step) {
    ENG_LOG_ERROR("SLevelBabyCheckUp: no %s set on the level; the step is skipped", field);
    co_return;
  }
  step->object().SetActive(true);
  while (step && step->completeRatio < 1) {
    Bar(SLevelBabyCheckUp::StepBar(step->completeRatio, barFrom));
    co_await eng::Wait::NextFrame();
  }
  if (step) step->object().SetActive(false);
}
}  // namespace

float SLevelBabyCheckUp::StepBar(float r, float from) { return std::clamp(r / 3 + from, 0.0f, 1.0f); }

void SLevelBabyCheckUp::Reflect(eng::Fields& f) {
  ActivityLevel::Reflect(f);
  f("vaccine", vaccine);
  f("checkTemperature", checkTemperature);
  f("heartBeat", heartBeat);
}

void SLevelBabyCheckUp::Start() { StartRoutine(Run()); }

eng::Routine SLevelBabyCheckUp::Run() {
  InitLevel();
  if (ProgressBar* bar = ProgressBar::Instance.Get()) bar->SetRatioImmediately(0);
  co_await eng::Wait::Seconds(kBeginDelay);

  Show("CHECKUP_START", TextPosition::Bottom);
  LevelBegin();
  HideTexts();
  // At the bottom, over the legs: in the close view a tip in the middle would cover the chest to touch.
  Show("CHECKUP_HEART", TextPosition::Bottom);
  co_await eng::Wait::Seconds(1);

  co_await RunStep(heartBeat, "heartBeat", 0.3f);
  co_await eng::Wait::Seconds(1);

  HideTexts();
  Show("CHECKUP_TEMPERATURE", TextPosition::Bottom);
  co_await RunStep(checkTemperature, "checkTemperature", 0.6f);
  HideTexts();
  Bar(1);
  co_await eng::Wait::Seconds(1);

  LevelEnd(true, true, true, false);
  co_await eng::Wait::Until([this] { return IsCompleted(); });
  KillLevel(true);
}

}  // namespace S
