/*
 * Makes the check-up components creatable by name, exposes the bed controls and the baby catch as
 * named actions, and adds a reset step for the instruments' statics. The static flag lets all of
 * this happen once, so the reset step is not added twice.
 */
#include "game/story/instruments/CheckupInstruments.h"

#include "game/core/GameLoop.h"
#include "game/story/instruments/BedController.h"
#include "game/story/instruments/BloodPressure.h"
#include "game/story/instruments/Doctor.h"
#include "game/story/instruments/Measure.h"
#include "game/story/levels/Level8.h"
#include "game/story/levels/TapeMeasureLevels.h"
#include "platform/engine/Actions.h"
#include "platform/engine/ComponentTypes.h"

void RegisterCheckupInstruments() {
  static bool done = false;
  if (done) return;
  done = true;

  eng::ComponentTypes::Register<BloodPressure>("BloodPressure");
  eng::ComponentTypes::Register<Measure>("Measure");
  eng::ComponentTypes::Register<BedController>("BedController");
  eng::ComponentTypes::Register<Doctor>("Doctor");
  eng::ComponentTypes::Register<Level8>("Level8");
  eng::ComponentTypes::Register<Level9>("Level9");
  eng::ComponentTypes::Register<Level14>("Level14");

  eng::Actions::Register("BedController.Control1Down", &BedController::Control1Down);
  eng::Actions::Register("BedController.Control2Down", &BedController::Control2Down);
  eng::Actions::Register("BedController.Control3Down", &BedController::Control3Down);
  eng::Actions::Register("BedController.ControlUp", &BedController::ControlUp);
  eng::Actions::Register("Doctor.CatchBaby", &Doctor::CatchBaby);

  // BedController::Start does not clear IsItCorrect, so without this step a solved bed would still
  // read as right in the next level. A leftover Measure::pause would likewise make Measure::Update
  // return at once.
  GameLoop::AddPerLevelResetStep([] {
    BloodPressure::Instance.Reset();
    BedController::IsItCorrect = false;
    Measure::lastMeasuredData = MeasureData{};
    Measure::pause = false;
  });
}
