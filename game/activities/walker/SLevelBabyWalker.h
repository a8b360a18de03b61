// The baby-walker level: shows the distance walked on the progress bar and ends with a win at 1.5 units.
#pragma once
#include "game/activities/ActivityLevel.h"
#include "game/activities/walker/BabyWalkerController.h"

namespace S {

class SLevelBabyWalker : public ActivityLevel {
 public:
  eng::Ref<BabyWalkerController> babyWalkerController;  ///< E

  void Reflect(eng::Fields& f) override;
  void Start() override;
};

}  // namespace S
