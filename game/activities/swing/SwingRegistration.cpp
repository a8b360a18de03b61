/*
 * Registers the swing and tricycle component types under their name strings, and adds a step that
 * clears their pause flags for each level.
 */
#include "game/activities/swing/SwingRegistration.h"

#include "game/activities/swing/BabySwingManager.h"
#include "game/activities/swing/SLevelSwing.h"
#include "game/activities/tricycle/SLevelTricycle.h"
#include "game/activities/tricycle/TricycleManager.h"
#include "game/core/GameLoop.h"
#include "platform/engine/ComponentTypes.h"

void RegisterSwingComponents() {
  eng::ComponentTypes::Register<S::SLevelBabySwing>("SLevelBabySwing");
  eng::ComponentTypes::Register<S::SLevelKidSwing>("SLevelKidSwing");
  eng::ComponentTypes::Register<S::BabySwingManager>("BabySwingManager");
  eng::ComponentTypes::Register<S::SLevelTricycle>("SLevelTricycle");
  eng::ComponentTypes::Register<S::TricycleManager>("TricycleManager");
  eng::ComponentTypes::Register<S::Tricycle>("Tricycle");

  // A level reloaded while the settings panel was open must not start paused.
  GameLoop::AddPerLevelResetStep([] {
    // These flags are static and so outlive the components that set them. The ride and the
    // tricycle each have their own, so both are cleared.
    S::BabySwingManager::pause = false;
    S::TricycleManager::pause = false;
    S::Tricycle::pause = false;
  });
}
