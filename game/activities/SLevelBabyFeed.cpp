/*
 * Supplies the feeding level's timing rules and per-frame reading to the shared activity routine.
 */
#include "game/activities/SLevelBabyFeed.h"

namespace S {

void SLevelBabyFeed::Reflect(eng::Fields& f) {
  ActivityLevel::Reflect(f);
  f("feedBabyManager", feedBabyManager);
}

void SLevelBabyFeed::Start() {
  const ActivityRules rules{.endWait = 0.25f, .switchManagerOff = false, .resetBarAtBegin = true};
  StartRoutine(RunActivity(rules, feedBabyManager, "feedBabyManager", [this] {
    const FeedBabyManager* manager = feedBabyManager.Get();
    if (!manager) return ActivityReading{0, false, false};
    // The win comes from hasCompleted(), not the ratio, so it can arrive below 1; RunActivity then
    // fills the bar.
    return ActivityReading{manager->completeRatio, manager->hasCompleted(), false};
  }));
}

}  // namespace S
