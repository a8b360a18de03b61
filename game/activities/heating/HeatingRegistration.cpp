#include "game/activities/heating/HeatingRegistration.h"

#include "game/activities/SLevelBoilMilk.h"
#include "game/activities/heating/BottleHeater.h"
#include "game/activities/heating/BottleHeaterManager.h"
#include "game/core/GameLoop.h"
#include "platform/engine/ComponentTypes.h"

void RegisterHeatingComponents() {
  eng::ComponentTypes::Register<S::SLevelBoilMilk>("SLevelBoilMilk");
  eng::ComponentTypes::Register<S::BottleHeaterManager>("BottleHeaterManager");
  eng::ComponentTypes::Register<S::BottleHeater>("BottleHeater");

  // A level reloaded while the settings panel was open must not start paused.
  GameLoop::AddPerLevelResetStep([] { S::BottleHeaterManager::pause = false; });
}
