// The newborn is named: the player picks one of the name board's buttons; any name wins the level.
#pragma once
#include "game/core/LevelBase.h"
#include "platform/engine/Routine.h"

class Level15 : public LevelBase {
 public:
  void Start() override;

 private:
  eng::Routine Run();
};
