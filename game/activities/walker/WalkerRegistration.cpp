#include "game/activities/walker/WalkerRegistration.h"

#include "game/activities/walker/BabyWalkerController.h"
#include "game/activities/walker/SLevelBabyWalker.h"
#include "game/core/GameLoop.h"
#include "platform/engine/ComponentTypes.h"

void RegisterWalkerComponents() {
  eng::ComponentTypes::Register<S::SLevelBabyWalker>("SLevelBabyWalker");
  eng::ComponentTypes::Register<S::BabyWalkerController>("BabyWalkerController");

  // A level reloaded while the settings panel was open must not start paused.
  GameLoop::AddPerLevelResetStep([] { S::BabyWalkerController::pause = false; });
}
