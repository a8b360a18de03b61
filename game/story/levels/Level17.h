// The hospital bag: the player packs the bag; once every place is filled the level is won when every
// packed item belongs in the bag and lost otherwise.
#pragma once
#include "game/core/LevelBase.h"
#include "platform/engine/Routine.h"

class Level17 : public LevelBase {
 public:
  /// Seconds the packed bag is shown (its win or lose move) before the result screen.
  static constexpr float kResultDelay = 1.5f;

  void Start() override;

 private:
  eng::Routine Run();
};
