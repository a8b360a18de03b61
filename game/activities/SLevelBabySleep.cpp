/*
 * Runs the sleep level through the shared routine, winning when the manager's ratio reaches 1.
 */
#include "game/activities/SLevelBabySleep.h"

namespace S {

void SLevelBabySleep::Reflect(eng::Fields& f) {
  ActivityLevel::Reflect(f);
  f("babySleepingControllerManager", babySleepingControllerManager);
}

void SLevelBabySleep::Start() {
  // Without the reset, the bar moves from its present value to the first ratio read after
  // LevelBegin.
  const ActivityRules rules{.endWait = 0.25f, .switchManagerOff = false, .resetBarAtBegin = false};
  StartRoutine(RunActivity(rules, babySleepingControllerManager, "babySleepingControllerManager", [this] {
    const BabySleepingControllerManager* manager = babySleepingControllerManager.Get();
    const float ratio = manager ? manager->completeRatio : 0.0f;
    return ActivityReading{ratio, ratio >= 1, false};
  }));
}

}  // namespace S
