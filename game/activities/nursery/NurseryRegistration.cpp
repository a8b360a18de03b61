/*
 * Registers the feeding and rocking components under their names and adds one reset step for both
 * managers' pause flags.
 */
#include "game/activities/nursery/NurseryRegistration.h"

#include "game/activities/SLevelBabyFeed.h"
#include "game/activities/SLevelBabySleep.h"
#include "game/activities/nursery/BabySleepingControllerManager.h"
#include "game/activities/nursery/FeedBabyManager.h"
#include "game/activities/nursery/SBaby.h"
#include "game/core/GameLoop.h"
#include "platform/engine/ComponentTypes.h"

void RegisterNurseryComponents() {
  eng::ComponentTypes::Register<S::SLevelBabySleep>("SLevelBabySleep");
  eng::ComponentTypes::Register<S::BabySleepingControllerManager>("BabySleepingControllerManager");
  eng::ComponentTypes::Register<S::SLevelBabyFeed>("SLevelBabyFeed");
  eng::ComponentTypes::Register<S::FeedBabyManager>("FeedBabyManager");
  eng::ComponentTypes::Register<S::SBaby>("SBaby");

  // A level reloaded while the settings panel was open must not start paused.
  GameLoop::AddPerLevelResetStep([] {
    // The flags are static and belong to no single manager, so a value set in one level would
    // carry over into the next if nothing cleared it.
    S::BabySleepingControllerManager::pause = false;
    S::FeedBabyManager::pause = false;
  });
}
