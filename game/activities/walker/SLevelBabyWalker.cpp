/*
 * Feeds the shared activity routine a reading taken from the walker: its completeRatio, and a win
 * once that reaches 1. An empty controller handle reads as 0, so it never wins.
 */
#include "game/activities/walker/SLevelBabyWalker.h"

namespace S {

void SLevelBabyWalker::Reflect(eng::Fields& f) {
  ActivityLevel::Reflect(f);
  f("babyWalkerController", babyWalkerController);
}

void SLevelBabyWalker::Start() {
  const ActivityRules rules{.endWait = 1, .switchManagerOff = false, .resetBarAtBegin = true};
  StartRoutine(RunActivity(rules, babyWalkerController, "babyWalkerController", [this] {
    const BabyWalkerController* walker = babyWalkerController.Get();
    const float ratio = walker ? walker->completeRatio() : 0.0f;
    return ActivityReading{ratio, ratio >= 1, false};
  }));
}

}  // namespace S
