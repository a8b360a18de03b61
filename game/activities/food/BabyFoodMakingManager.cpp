/*
 * Turns the bottle's fill amount into a progress value and into permission for one prop at a time.
 * The bottle calls back on each fill change; the handler sets the controller's allow flags by
 * threshold, then publishes the amount. Enabling and disabling this component also switches the
 * controller.
 */
#include "game/activities/food/BabyFoodMakingManager.h"

#include "game/activities/food/BabyFoodMakingController.h"
#include "game/activities/food/Bottle.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"

namespace S {

void BabyFoodMakingManager::Reflect(eng::Fields& f) { f("babyFoodMakingController", babyFoodMakingController); }

void BabyFoodMakingManager::OnCreate() {
  BabyFoodMakingController* controller = babyFoodMakingController.Get();
  Bottle* bottle = controller ? controller->currentBottle() : nullptr;
  if (!bottle) {
    ENG_LOG_ERROR("BabyFoodMakingManager %s: no controller with a bottle set; the pouring cannot progress",
                  object().name().c_str());
    return;
  }
  bottle->onMilkFillChanged = [this](float amount) { OnMilkFillChanged(amount); };
}

// Milk comes first. This is the only place here that allows it, so a later drop in the fill does
// not bring it back.
void BabyFoodMakingManager::OnEnable() {
  if (BabyFoodMakingController* controller = babyFoodMakingController.Get()) {
    controller->SetEnabled(true);
    controller->allowMilkBottleControl = true;
    controller->allowBabyFormulaControl = false;
  }
}

void BabyFoodMakingManager::OnDisable() {
  SetMechanicCompleteRatio(0);
  if (BabyFoodMakingController* controller = babyFoodMakingController.Get()) controller->SetEnabled(false);
}

void BabyFoodMakingManager::SetMechanicCompleteRatio(float value) {
  // Stored before the callback, so a listener that reads the field sees the new value.
  _mechanicCompleteRatio = value;
  if (onMechanicCompleteRatioChanged) onMechanicCompleteRatioChanged(value);
}

void BabyFoodMakingManager::OnMilkFillChanged(float amount) {
  if (BabyFoodMakingController* controller = babyFoodMakingController.Get()) {
    // At kFormulaFrom or below the flags stay as they were; exactly kDoneAbove still allows the
    // formula, and only more than that blocks both props.
    if (amount > kFormulaFrom && amount <= kDoneAbove) {
      controller->allowMilkBottleControl = false;
      controller->allowBabyFormulaControl = true;
    } else if (amount > kDoneAbove) {
      controller->allowMilkBottleControl = false;
      controller->allowBabyFormulaControl = false;
    }
  }
  SetMechanicCompleteRatio(amount);
}

}  // namespace S
