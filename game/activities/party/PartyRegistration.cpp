/*
 * Makes the party levels, their managers and the breath bar known to the engine by name, and adds
 * a reset step for the managers' pause flags.
 */
#include "game/activities/party/PartyRegistration.h"

#include "game/activities/party/BirthDayBalloonManager.h"
#include "game/activities/party/BirthDayManager.h"
#include "game/activities/party/SLevelBirthDay.h"
#include "game/activities/party/SLevelBirthDayBalloons.h"
#include "game/core/GameLoop.h"
#include "platform/engine/ComponentTypes.h"

void RegisterPartyComponents() {
  eng::ComponentTypes::Register<S::SLevelBirthDayBalloons>("SLevelBirthDayBalloons");
  eng::ComponentTypes::Register<S::BirthDayBalloonManager>("BirthDayBalloonManager");
  eng::ComponentTypes::Register<S::SLevelBirthDay>("SLevelBirthDay");
  eng::ComponentTypes::Register<S::BirthDayManager>("BirthDayManager");
  eng::ComponentTypes::Register<S::BreathBar>("BreathBar");

  // A level reloaded while the settings panel was open must not start paused.
  GameLoop::AddPerLevelResetStep([] {
    // Both flags are static, so they outlive the manager objects and a new level would inherit
    // their last value.
    S::BirthDayBalloonManager::pause = false;
    S::BirthDayManager::pause = false;
  });
}
