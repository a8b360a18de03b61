#include "game/activities/SLevelWashBaby.h"

namespace S {

void SLevelWashBaby::Reflect(eng::Fields& f) {
  ActivityLevel::Reflect(f);
  f("babyWashController", babyWashController);
}

void SLevelWashBaby::Start() {
  // The bar keeps what it shows at the begin: the wash fills it from its own zero.
  const ActivityRules rules{.endWait = 0.25f, .switchManagerOff = false, .resetBarAtBegin = false};
  StartRoutine(RunActivity(rules, babyWashController, "babyWashController", [this] {
    const BabyWashController* controller = babyWashController.Get();
    if (!controller) return ActivityReading{0, false, false};
    return ActivityReading{controller->finishRatio, controller->hasFinished, false};
  }));
}

}  // namespace S
