/*
 * Makes the components of the newborn games and their two levels known to the engine by name,
 * binds the name button's call, and adds a reset step for the static flags through which the games
 * report to the levels.
 */
#include "game/story/newborn/NewbornRegistration.h"

#include "game/core/GameLoop.h"
#include "game/story/newborn/BabyFootprints.h"
#include "game/story/levels/Level15.h"
#include "game/story/levels/Level16.h"
#include "game/story/newborn/BabyNaming.h"
#include "platform/engine/Actions.h"
#include "platform/engine/ComponentTypes.h"

void RegisterNewbornComponents() {
  // Later calls return early, so neither the types nor the reset step are added twice.
  static bool done = false;
  if (done) return;
  done = true;

  eng::ComponentTypes::Register<MButtonNaming>("MButtonNaming");
  eng::ComponentTypes::Register<MBabyNaming>("MBabyNaming");
  eng::ComponentTypes::Register<MBabyNamingManager>("MBabyNamingManager");
  eng::ComponentTypes::Register<MFeetPaper>("MFeetPaper");
  eng::ComponentTypes::Register<MPaintComponent>("MPaintComponent");
  eng::ComponentTypes::Register<MBabyFeet>("MBabyFeet");
  eng::ComponentTypes::Register<MBabyDrag>("MBabyDrag");
  eng::ComponentTypes::Register<MBabyDragSelection>("MBabyDragSelection");
  eng::ComponentTypes::Register<MBabyDragLevelHandler>("MBabyDragLevelHandler");
  eng::ComponentTypes::Register<Level15>("Level15");
  eng::ComponentTypes::Register<Level16>("Level16");

  eng::Actions::Register("MButtonNaming.BtnNaming", &MButtonNaming::BtnNaming);

  // Static flags survive a level change; without this step an old answer would look like a
  // finished game to the next level.
  GameLoop::AddPerLevelResetStep([] {
    MBabyNamingManager::IsAnswered = false;
    MBabyNamingManager::IsItCorrect = false;
    MBabyDragSelection::IsItCompleted = false;
    MBabyDragSelection::pause = false;
  });
}
