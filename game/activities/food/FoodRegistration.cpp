#include "game/activities/food/FoodRegistration.h"

#include "game/activities/food/Bottle.h"
#include "platform/engine/ComponentTypes.h"

void RegisterFoodComponents() {
  eng::ComponentTypes::Register<S::Bottle>("Bottle");
}
