/*
 * Registers the nose games' component types under the names given here and adds a reset step that
 * clears both static pause flags.
 */
#include "game/activities/nose/NoseRegistration.h"

#include "game/activities/SLevelBabyNosePiece.h"
#include "game/activities/SLevelNoseClean.h"
#include "game/core/GameLoop.h"
#include "platform/engine/ComponentTypes.h"

void RegisterNoseComponents() {
  // Later calls return at once, so the types and the reset step are added only one time.
  static bool done = false;
  if (done) return;
  done = true;

  eng::ComponentTypes::Register<S::SLevelNoseClean>("SLevelNoseClean");
  eng::ComponentTypes::Register<S::NoseCleanManager>("NoseCleanManager");
  eng::ComponentTypes::Register<S::SLevelBabyNosePiece>("SLevelBabyNosePiece");
  eng::ComponentTypes::Register<S::BabyNosePieceManager>("BabyNosePieceManager");
  eng::ComponentTypes::Register<S::Tweezer>("Tweezer");

  // A level restarted while the settings panel was open would otherwise start paused.
  GameLoop::AddPerLevelResetStep([] {
    S::NoseCleanManager::pause = false;
    S::BabyNosePieceManager::pause = false;
  });
}
