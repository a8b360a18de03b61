// The newborn's first slap: the doctor holds the baby, a touch stops the power bar and slaps; the
// level ends with confetti once the slaps have added up to kPointsToCry points. It shows no result
// screen and counts no progress (a cutscene that the player plays).
#pragma once
#include "game/core/LevelBase.h"
#include "platform/engine/Routine.h"

class Level12 : public LevelBase {
 public:
  /// Slap points that make the baby cry.
  static constexpr float kPointsToCry = 15;

  /// Share of the progress bar for `points` counted: points / kPointsToCry within 0..1.
  static float BarRatio(float points);

  void Start() override;

 private:
  eng::Routine Run();
};
