#include "game/activities/playroom/SLevelBabyPool.h"

namespace S {

void SLevelBabyPool::Reflect(eng::Fields& f) {
  ActivityLevel::Reflect(f);
  f("babyPoolManager", babyPoolManager);
}

void SLevelBabyPool::Start() {
  // The baby keeps surfacing through the end wait: the manager stays on until the level goes.
  const ActivityRules rules{.endWait = 3, .switchManagerOff = false, .resetBarAtBegin = true};
  StartRoutine(RunActivity(rules, babyPoolManager, "babyPoolManager", [this] {
    const BabyPoolManager* manager = babyPoolManager.Get();
    const float ratio = manager ? manager->completeRatio() : 0.0f;
    return ActivityReading{ratio, ratio >= 1, false};
  }));
}

}  // namespace S
