#include "game/activities/tricycle/SLevelTricycle.h"

namespace S {

void SLevelTricycle::Reflect(eng::Fields& f) {
  ActivityLevel::Reflect(f);
  f("tricycleManager", tricycleManager);
}

void SLevelTricycle::Start() {
  // Switched off at the end: the pedalling stops while the result comes up.
  const ActivityRules rules{.endWait = 1, .switchManagerOff = true, .resetBarAtBegin = true};
  StartRoutine(RunActivity(rules, tricycleManager, "tricycleManager", [this] {
    const TricycleManager* manager = tricycleManager.Get();
    const float ratio = manager ? manager->completeRatio() : 0.0f;
    return ActivityReading{ratio, ratio >= 1, manager && manager->hasFailed};
  }));
}

}  // namespace S
