// Check-up, first level: the player swipes Mom's T-shirt up; the level is won once it is 80 % open.
#pragma once
#include "game/core/LevelBase.h"
#include "platform/engine/Routine.h"

class Level1 : public LevelBase {
 public:
  /// T-shirt weight (0..100) that wins the level.
  static constexpr float kOpenWeight = 80;

  void Start() override;

 private:
  eng::Routine Run();
};
