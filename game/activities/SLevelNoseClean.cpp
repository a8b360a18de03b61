/*
 * Runs the nose-clean level through the shared routine, polling its manager's ratio each frame.
 */
#include "game/activities/SLevelNoseClean.h"

namespace S {

void SLevelNoseClean::Reflect(eng::Fields& f) {
  ActivityLevel::Reflect(f);
  f("noseCleanManager", noseCleanManager);
}

void SLevelNoseClean::Start() {
  const ActivityRules rules{.endWait = 0.25f, .switchManagerOff = false, .resetBarAtBegin = true};
  StartRoutine(RunActivity(rules, noseCleanManager, "noseCleanManager", [this] {
    const NoseCleanManager* manager = noseCleanManager.Get();
    // A missing manager reads as 0, so the level is neither won nor lost.
    const float ratio = manager ? manager->completeRatio : 0.0f;
    return ActivityReading{ratio, ratio >= 1, false};
  }));
}

}  // namespace S
