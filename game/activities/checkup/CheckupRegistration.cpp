/*
 * Registers the check-up component types under their names and adds a reset step for the static
 * pause flags.
 */
#include "game/activities/checkup/CheckupRegistration.h"

#include "game/activities/SLevelBabyCheckUp.h"
#include "game/core/GameLoop.h"
#include "platform/engine/ComponentTypes.h"

void RegisterCheckupComponents() {
  // A second call must do nothing, or the reset step would be added again.
  static bool done = false;
  if (done) return;
  done = true;

  eng::ComponentTypes::Register<S::SLevelBabyCheckUp>("SLevelBabyCheckUp");
  eng::ComponentTypes::Register<S::HeartBeat>("HeartBeat");
  eng::ComponentTypes::Register<S::CheckTemperature>("CheckTemperature");
  eng::ComponentTypes::Register<S::Thermometer>("Thermometer");
  eng::ComponentTypes::Register<S::Vaccine>("Vaccine");
  eng::ComponentTypes::Register<S::Injector>("Injector");

  // A level restarted while the settings panel was open would otherwise start paused.
  GameLoop::AddPerLevelResetStep([] {
    // These flags are static, so they outlive the components of the level that set them.
    S::HeartBeat::pause = false;
    S::CheckTemperature::pause = false;
  });
}
