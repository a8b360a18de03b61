// Check-up: blood pressure. The player pumps the cuff with the hand bulb until the gauge reads inside
// the band; a right reading starts a short countdown, and the level ends, won or lost on the reading,
// when the countdown runs out (at once when the cuff bursts).
#pragma once
#include "game/core/LevelBase.h"
#include "platform/engine/Routine.h"

class Level8 : public LevelBase {
 public:
  /// The countdown counts as run out below this share of a dial turn.
  static constexpr float kEndTime = 0.02f;

  eng::Ref<eng::Object> UIArrow;  ///< E: the gauge needle, handed to the meter

  /// Bar ratio for the countdown's time left (shares of a dial turn), kept within 0..1.
  static float BarRatio(float currentTime, float totalTime);

  void Reflect(eng::Fields& f) override;
  void Start() override;

 private:
  eng::Routine Run();
};
