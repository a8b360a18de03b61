// The bottle-warming level: shows how warm the milk is on the progress bar and ends the level when the
// BottleHeaterManager reports the milk warm (a win) or the warmer exploded (a loss).
#pragma once
#include "game/activities/ActivityLevel.h"
#include "game/activities/heating/BottleHeaterManager.h"

namespace S {

class SLevelBoilMilk : public ActivityLevel {
 public:
  /// Seconds from the confetti to the result.
  static constexpr float kEndWait = 0.25f;

  eng::Ref<BottleHeaterManager> bottleHeaterManager;  ///< E

  /// The bar's share for a heating time: heatingTime / kWarmEnough, kept within 0..1.
  static float BarRatio(float heatingTime);

  void Reflect(eng::Fields& f) override;
  void Start() override;

 private:
  eng::Routine LevelRoutine();
};

}  // namespace S
