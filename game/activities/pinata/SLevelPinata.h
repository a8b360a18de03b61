// The pinata level: shows the share of the pinata knocked loose on the progress bar and ends with a win
// once every joint is broken.
#pragma once
#include "game/activities/ActivityLevel.h"
#include "game/activities/pinata/PinataManager.h"

namespace S {

class SLevelPinata : public ActivityLevel {
 public:
  eng::Ref<PinataManager> pinataManager;  ///< E

  void Reflect(eng::Fields& f) override;
  void Start() override;
};

}  // namespace S
