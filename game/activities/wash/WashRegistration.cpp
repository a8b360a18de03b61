/*
 * Makes the bath's component types known to the engine under text names and adds a step that
 * clears BabyWashController's pause flag for each level; the flag is static, so it would otherwise
 * keep its value from one level to the next.
 */
#include "game/activities/wash/WashRegistration.h"

#include "game/activities/SLevelWashBaby.h"
#include "game/activities/wash/BabyWashController.h"
#include "game/activities/wash/WashProps.h"
#include "game/core/GameLoop.h"
#include "platform/engine/ComponentTypes.h"

void RegisterWashComponents() {
  eng::ComponentTypes::Register<S::SLevelWashBaby>("SLevelWashBaby");
  eng::ComponentTypes::Register<S::BabyWashController>("BabyWashController");
  eng::ComponentTypes::Register<S::ShowerHead>("ShowerHead");
  eng::ComponentTypes::Register<S::Soap>("Soap");
  eng::ComponentTypes::Register<S::SoapBubbleManager>("SoapBubbleManager");
  eng::ComponentTypes::Register<S::BabyWashAnimation>("BabyWashAnimation");

  // A level reloaded while the settings panel was open must not start paused.
  GameLoop::AddPerLevelResetStep([] { S::BabyWashController::pause = false; });
}
