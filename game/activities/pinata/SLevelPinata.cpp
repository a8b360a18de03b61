#include "game/activities/pinata/SLevelPinata.h"

namespace S {

void SLevelPinata::Reflect(eng::Fields& f) {
  ActivityLevel::Reflect(f);
  f("pinataManager", pinataManager);
}

void SLevelPinata::Start() {
  // Switched off at the end: no tap stops the bar again while the result comes up.
  const ActivityRules rules{.endWait = 1, .switchManagerOff = true, .resetBarAtBegin = true};
  StartRoutine(RunActivity(rules, pinataManager, "pinataManager", [this] {
    const PinataManager* manager = pinataManager.Get();
    const float ratio = manager ? manager->completeRatio : 0.0f;
    return ActivityReading{ratio, ratio >= 1, false};
  }));
}

}  // namespace S
