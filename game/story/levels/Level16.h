// The newborn's footprints: the player drags the baby from the paint tray to the paper until the paper
// carries enough prints.
#pragma once
#include "game/core/LevelBase.h"
#include "platform/engine/Routine.h"

class Level16 : public LevelBase {
 public:
  void Start() override;

 private:
  eng::Routine Run();
};
