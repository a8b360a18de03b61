/*
 * Runs the swing level by feeding the shared activity routine the manager's completeRatio; the bar
 * fills to a win at 1, and a loss is never reported.
 */
#include "game/activities/swing/SLevelSwing.h"

namespace S {

void SLevelBabySwing::Reflect(eng::Fields& f) {
  ActivityLevel::Reflect(f);
  f("babySwingManager", babySwingManager);
}

void SLevelBabySwing::Start() {
  // The swing keeps swinging under the result screen.
  const ActivityRules rules{.endWait = 3, .switchManagerOff = false, .resetBarAtBegin = true};
  StartRoutine(RunActivity(rules, babySwingManager, "babySwingManager", [this] {
    const BabySwingManager* manager = babySwingManager.Get();
    // An empty manager reference reads as no progress.
    const float ratio = manager ? manager->completeRatio : 0.0f;
    return ActivityReading{ratio, ratio >= 1, false};
  }));
}

}  // namespace S
