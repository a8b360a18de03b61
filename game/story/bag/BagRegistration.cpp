/*
 * Registers the bag game's component types by name, once per run, and adds a step that resets the
 * drag manager's static flags for each level.
 */
#include "game/story/bag/BagRegistration.h"

#include "game/core/GameLoop.h"
#include "game/story/bag/MBagItem.h"
#include "game/story/bag/MFillBagDragManager.h"
#include "game/story/levels/Level17.h"
#include "platform/engine/ComponentTypes.h"

void RegisterBagComponents() {
  static bool done = false;
  if (done) return;
  done = true;
  eng::ComponentTypes::Register<MBagItem>("MBagItem");
  eng::ComponentTypes::Register<MBagItemPlace>("MBagItemPlace");
  eng::ComponentTypes::Register<MFillBagDragManager>("MFillBagDragManager");
  eng::ComponentTypes::Register<MBag>("MBag");
  eng::ComponentTypes::Register<MFillBagCamera>("MFillBagCamera");
  eng::ComponentTypes::Register<Level17>("Level17");

  // The flags are static, so without this step a finished bag would still read as completed when
  // the level is played again.
  GameLoop::AddPerLevelResetStep([] {
    MFillBagDragManager::IsItCompleted = false;
    MFillBagDragManager::IsItCorrect = false;
    MFillBagDragManager::pause = false;
  });
}
