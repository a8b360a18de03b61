// The bath level: frames the BabyWashController's work with the shared activity routine and ends with a
// win once the baby is soaped and rinsed clean.
#pragma once
#include "game/activities/ActivityLevel.h"
#include "game/activities/wash/BabyWashController.h"

namespace S {

class SLevelWashBaby : public ActivityLevel {
 public:
  eng::Ref<BabyWashController> babyWashController;  ///< E

  void Reflect(eng::Fields& f) override;
  void Start() override;
};

}  // namespace S
