/*
 * Makes the component types of two activities known to the engine by name and adds one reset step
 * that clears their managers' pause flags for each level.
 */
#include "game/activities/reveal/RevealRegistration.h"

#include "game/activities/reveal/BalloonProps.h"
#include "game/activities/reveal/GenderRevealManager.h"
#include "game/activities/reveal/SLevelVIPGenderReveal.h"
#include "game/activities/trampoline/SLevelTrampoline.h"
#include "game/activities/trampoline/TrampolineManager.h"
#include "game/core/GameLoop.h"
#include "platform/engine/ComponentTypes.h"

void RegisterRevealComponents() {
  // Each string is the name its type is registered under, here the class name without the
  // namespace.
  eng::ComponentTypes::Register<S::SLevelVIPGenderRevealCutScene>("SLevelVIPGenderRevealCutScene");
  eng::ComponentTypes::Register<S::SLevelVIPGenderReveal>("SLevelVIPGenderReveal");
  eng::ComponentTypes::Register<S::GenderRevealManager>("GenderRevealManager");
  eng::ComponentTypes::Register<S::Balloon>("Balloon");
  eng::ComponentTypes::Register<S::Dart>("Dart");
  eng::ComponentTypes::Register<S::SLevelTrampoline>("SLevelTrampoline");
  eng::ComponentTypes::Register<S::TrampolineManager>("TrampolineManager");
  eng::ComponentTypes::Register<S::TrampolineSurface>("TrampolineSurface");

  // A level reloaded while the settings panel was open must not start paused.
  GameLoop::AddPerLevelResetStep([] {
    // The flags are static, so they outlive the managers and a new manager would start with the
    // old value.
    S::GenderRevealManager::pause = false;
    S::TrampolineManager::pause = false;
  });
}
