// The ball-pool level: frames the BabyPoolManager's work with the shared activity routine and ends
// with a win on the fourth catch.
#pragma once
#include "game/activities/ActivityLevel.h"
#include "game/activities/playroom/BabyPoolManager.h"

namespace S {

class SLevelBabyPool : public ActivityLevel {
 public:
  eng::Ref<BabyPoolManager> babyPoolManager;  ///< E

  void Reflect(eng::Fields& f) override;
  void Start() override;
};

}  // namespace S
