/*
 * Makes the bottle-making components known to the engine by name and adds a reset step that clears
 * their pause flags for each level. Each type is registered under its class name without the
 * namespace.
 */
#include "game/activities/food/FoodRegistration.h"

#include "game/activities/food/BabyFoodMakingController.h"
#include "game/activities/food/BabyFoodMakingManager.h"
#include "game/activities/food/Bottle.h"
#include "game/activities/food/PouringProps.h"
#include "game/activities/food/SLevelBabyFoodMaking.h"
#include "game/activities/food/ShakeMilkBottleManager.h"
#include "game/core/GameLoop.h"
#include "platform/engine/ComponentTypes.h"

void RegisterFoodComponents() {
  eng::ComponentTypes::Register<S::Bottle>("Bottle");
  eng::ComponentTypes::Register<S::SLevelBabyFoodMaking>("SLevelBabyFoodMaking");
  eng::ComponentTypes::Register<S::BabyFoodMakingManager>("BabyFoodMakingManager");
  eng::ComponentTypes::Register<S::BabyFoodMakingController>("BabyFoodMakingController");
  eng::ComponentTypes::Register<S::ShakeMilkBottleManager>("ShakeMilkBottleManager");
  eng::ComponentTypes::Register<S::MilkBottle>("MilkBottle");
  eng::ComponentTypes::Register<S::BabyFormula>("BabyFormula");
  eng::ComponentTypes::Register<S::FillMilkBottleOnParticleHit>("FillMilkBottleOnParticleHit");

  // A level reloaded while the settings panel was open must not start paused.
  GameLoop::AddPerLevelResetStep([] {
    // Both flags are static, so they outlast the components of a level and a new instance would
    // otherwise start with the old value.
    S::BabyFoodMakingController::pause = false;
    S::ShakeMilkBottleManager::pause = false;
  });
}
