// The toddler's check-up: the heart beat, then the temperature. Each step's object is switched on in
// turn and its completeRatio fills a third of the bar, from 0.3; the level ends with a win once both
// are done. The vaccine step runs by itself whenever the scene has its object switched on.
#pragma once
#include "game/activities/ActivityLevel.h"
#include "game/activities/checkup/CheckTemperature.h"
#include "game/activities/checkup/HeartBeat.h"
#include "game/activities/checkup/Vaccine.h"

namespace S {

class SLevelBabyCheckUp : public ActivityLevel {
 public:
  /// Bar shown for a step's completion `r` when the step's third starts at `from`: r / 3 + from, in 0..1.
  static float StepBar(float r, float from);

  eng::Ref<Vaccine> vaccine;                    ///< E
  eng::Ref<CheckTemperature> checkTemperature;  ///< E
  eng::Ref<HeartBeat> heartBeat;                ///< E

  void Reflect(eng::Fields& f) override;
  void Start() override;

 private:
  eng::Routine Run();
};

}  // namespace S
