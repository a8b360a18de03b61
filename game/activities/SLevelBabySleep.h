// The rocking-to-sleep level: mirrors the BabySleepingControllerManager's progress into the progress bar
// and ends with a win once the baby sleeps. The bar keeps what it shows at the level's begin.
#pragma once
#include "game/activities/ActivityLevel.h"
#include "game/activities/nursery/BabySleepingControllerManager.h"

namespace S {

class SLevelBabySleep : public ActivityLevel {
 public:
  eng::Ref<BabySleepingControllerManager> babySleepingControllerManager;  ///< E

  void Reflect(eng::Fields& f) override;
  void Start() override;
};

}  // namespace S
