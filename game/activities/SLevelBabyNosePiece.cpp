#include "game/activities/SLevelBabyNosePiece.h"

namespace S {

void SLevelBabyNosePiece::Reflect(eng::Fields& f) {
  ActivityLevel::Reflect(f);
  f("nosePieceManager", nosePieceManager);
}

void SLevelBabyNosePiece::Start() {
  // The long end wait lets the relieved face and the falling piece play out before the result.
  const ActivityRules rules{.endWait = 3, .switchManagerOff = false, .resetBarAtBegin = true};
  StartRoutine(RunActivity(rules, nosePieceManager, "nosePieceManager", [this] {
    const BabyNosePieceManager* manager = nosePieceManager.Get();
    const float ratio = manager ? manager->completeRatio() : 0.0f;
    return ActivityReading{ratio, ratio >= 1, false};
  }));
}

}  // namespace S
