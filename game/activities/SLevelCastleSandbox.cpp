#include "game/activities/SLevelCastleSandbox.h"

namespace S {

void SLevelCastleSandbox::Reflect(eng::Fields& f) {
  ActivityLevel::Reflect(f);
  f("sandboxCastleManager", sandboxCastleManager);
}

void SLevelCastleSandbox::Start() {
  // The manager is switched off at the end, but its running routines go on: the wall still rises during
  // the end wait.
  const ActivityRules rules{.endWait = 3, .switchManagerOff = true, .resetBarAtBegin = true};
  StartRoutine(RunActivity(rules, sandboxCastleManager, "sandboxCastleManager", [this] {
    const SandboxCastleManager* manager = sandboxCastleManager.Get();
    const float ratio = manager ? manager->completeRatio : 0.0f;
    return ActivityReading{ratio, ratio >= 1, false};
  }));
}

}  // namespace S
