/*
 * Runs the level as one coroutine that awaits pouring, closing and shaking in turn. The steps poll
 * their helper components each frame instead of being called back, and show progress through the
 * shared bar, tips and confetti. The order matters: closing switches the pouring off and hangs the
 * head on the bottle, so that the shaking then moves both. A step whose helper is missing logs an
 * error and ends like a skipped one.
 */
#include "game/activities/food/SLevelBabyFoodMaking.h"

#include <algorithm>

#include "game/core/GameLoop.h"
#include "game/core/Localization.h"
#include "game/core/ProgressBar.h"
#include "game/core/SimpleTextController.h"
#include "game/story/ConfettiControl.h"
#include "platform/audio.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"

namespace S {

namespace {
void Bar(float ratio) {
  // The clamp keeps an overshoot within the bar, such as a shake ratio of 1.01 after the last
  // frame's addition.
  if (ProgressBar* bar = ProgressBar::Instance.Get()) bar->SetRatio(std::clamp(ratio, 0.0f, 1.0f));
}

void Tip(const char* key) {
  if (SimpleTextController* tips = SimpleTextController::Instance.Get())
    tips->ShowText(0, Localization::Localized(key), SimpleTextController::TextPosition::MidTop);
}

void HideTips() {
  if (SimpleTextController* tips = SimpleTextController::Instance.Get()) tips->HideText();
}

void Confetti(const eng::Object& level) {
  if (ConfettiControl* confetti = ConfettiControl::Instance.Get())
    confetti->Play();
  else
    ENG_LOG_INFO("%s: no confetti in the scene; the step ends without it", level.name().c_str());
}
}  // namespace

void SLevelBabyFoodMaking::Reflect(eng::Fields& f) {
  ActivityLevel::Reflect(f);
  f("babyFoodMakingManager", babyFoodMakingManager);
  f("dragBottleHead", dragBottleHead);
  f("shakeMilkBottleManager", shakeMilkBottleManager);
  f("bottle", bottle);
  f("closeBottleBlip", closeBottleBlip);
  f("skipFoodMaking", skipFoodMaking);
  f("skipBottleHead", skipBottleHead);
  f("skipShake", skipShake);
}

void SLevelBabyFoodMaking::Start() { StartRoutine(LevelRoutine()); }

void SLevelBabyFoodMaking::ShowFormulaCamera(bool shown) {
  if (eng::Object* camera = object().Find(kFormulaCamera))
    camera->SetActive(shown);
  else if (shown)
    ENG_LOG_INFO("%s: no %s child; the view stays as it is", object().name().c_str(), kFormulaCamera);
}

eng::Routine SLevelBabyFoodMaking::LevelRoutine() {
  co_await eng::Wait::Seconds(kStartWait);
  InitLevel();
  LevelBegin();
  // The first tip comes about 0.9 + 0.3 = 1.2 seconds after Start.
  co_await eng::Wait::Seconds(kFirstTipWait);

  co_await PourStep();
  co_await CloseStep();
  co_await ShakeStep();

  LevelEnd(true, false, true, false);
  co_await eng::Wait::Until([this] { return IsCompleted(); });
  co_await eng::Wait::Seconds(kKillWait);
  KillLevel(true);
}

eng::Routine SLevelBabyFoodMaking::PourStep() {
  if (!babyFoodMakingManager && !skipFoodMaking)
    ENG_LOG_ERROR("%s: no babyFoodMakingManager set on the level; the pouring step is skipped", object().name().c_str());
  Tip("FOOD_POUR_MILK");
  bool halfwayCheered = false;
  // The reference is tested again each frame, so the step also ends if the manager goes away. When
  // skipped, the body never runs and the tip is hidden again before the first wait.
  while (!skipFoodMaking && babyFoodMakingManager) {
    const float r = babyFoodMakingManager->mechanicCompleteRatio();
    // Tested before the halfway mark: a fill of 0.6 turns to the formula, 0.91 ends the step, and
    // a jump from 0.4 to 0.91 ends it without the formula camera.
    if (r > kPourDone) break;
    if (r > kFormulaCameraAbove && !halfwayCheered) {
      ShowFormulaCamera(true);
      Tip("FOOD_POUR_FORMULA");
      halfwayCheered = true;
      Confetti(object());
    }
    Bar(r);
    co_await eng::Wait::NextFrame();
  }
  // The loop stops just above 0.9, so the bar is filled up by hand.
  Bar(1);
  Confetti(object());
  HideTips();
  co_await eng::Wait::Seconds(kStepWait);
}

eng::Routine SLevelBabyFoodMaking::CloseStep() {
  // The pouring stays enabled through PourStep's closing wait and is switched off here, before the
  // head can be dragged.
  if (BabyFoodMakingManager* manager = babyFoodMakingManager.Get()) manager->SetEnabled(false);
  ShowFormulaCamera(false);
  if (DragDrop* drag = dragBottleHead.Get()) {
    drag->SetEnabled(true);
    if (!drag->targetTransform && !skipBottleHead)
      ENG_LOG_ERROR("%s: the bottle head has no targetTransform; it cannot be put on", object().name().c_str());
  } else if (!skipBottleHead) {
    ENG_LOG_ERROR("%s: no dragBottleHead set on the level; the closing step is skipped", object().name().c_str());
  }
  Tip("FOOD_CLOSE_BOTTLE");
  // The missing reference is tested before dropTarget is read. A skipped step passes at once but
  // still gets the blip, the confetti and the wait below.
  co_await eng::Wait::Until([this] { return skipBottleHead || !dragBottleHead || dragBottleHead->dropTarget; });

  if (closeBottleBlip) GameLoop::PlaySound(closeBottleBlip, 1, 1, false);
  Confetti(object());
  co_await eng::Wait::Seconds(kStepWait);

  HideTips();
  // PourStep left the bar at 1; the shaking counts up from 0.
  if (ProgressBar* bar = ProgressBar::Instance.Get()) bar->SetRatioImmediately(0);
  if (DragDrop* drag = dragBottleHead.Get()) {
    // Dragging ends before the head is reparented, so the finger cannot pull it off during the
    // shaking.
    drag->SetEnabled(false);
    // The head now moves with the bottle.
    if (Bottle* b = bottle.Get()) drag->transform().SetParent(&b->transform(), true);
  }
}

eng::Routine SLevelBabyFoodMaking::ShakeStep() {
  if (ShakeMilkBottleManager* shake = shakeMilkBottleManager.Get())
    shake->SetEnabled(true);
  else if (!skipShake)
    ENG_LOG_ERROR("%s: no shakeMilkBottleManager set on the level; the shaking step is skipped", object().name().c_str());
  Tip("FOOD_SHAKE_BOTTLE");
  // Uses the same limit as the manager's hasFinished, so both agree on when the shaking is over.
  while (!skipShake && shakeMilkBottleManager && shakeMilkBottleManager->shakeCompleteRatio < 1) {
    Bar(shakeMilkBottleManager->shakeCompleteRatio);
    co_await eng::Wait::NextFrame();
  }
  HideTips();
  Confetti(object());
  // The manager lets go in the very Update that reaches 1, so the moves home have begun before it
  // is disabled here.
  if (ShakeMilkBottleManager* shake = shakeMilkBottleManager.Get()) shake->SetEnabled(false);
  co_await eng::Wait::Seconds(kStepWait);
}

}  // namespace S
