// The two swing levels: the baby in the garden and the toddler on the playground. Both show the
// seconds swung inside the speed band on the progress bar and end with a win when it is full.
#pragma once
#include "game/activities/ActivityLevel.h"
#include "game/activities/swing/BabySwingManager.h"

namespace S {

class SLevelBabySwing : public ActivityLevel {
 public:
  eng::Ref<BabySwingManager> babySwingManager;  ///< E

  void Reflect(eng::Fields& f) override;
  void Start() override;
};

class SLevelKidSwing : public SLevelBabySwing {};

}  // namespace S
