#include "game/activities/trampoline/SLevelTrampoline.h"

namespace S {

void SLevelTrampoline::Reflect(eng::Fields& f) {
  ActivityLevel::Reflect(f);
  f("trampolineManager", trampolineManager);
}

void SLevelTrampoline::Start() {
  // Switched off at the end: the kid stops drifting and bouncing while the result comes up.
  const ActivityRules rules{.endWait = 1, .switchManagerOff = true, .resetBarAtBegin = true};
  StartRoutine(RunActivity(rules, trampolineManager, "trampolineManager", [this] {
    const TrampolineManager* manager = trampolineManager.Get();
    const float ratio = manager ? manager->completeRatio() : 0.0f;
    return ActivityReading{ratio, ratio >= 1, manager && manager->hasFailed};
  }));
}

}  // namespace S
