// A cutscene: shown for a fixed time (and as long as a VIP screen is open), then killed without a
// level end, so it never counts as progress.
#pragma once
#include <string>

#include "game/core/LevelBase.h"
#include "platform/engine/Routine.h"

class CutsceneLevel : public LevelBase {
 public:
  float duration = 2.0f;  ///< seconds on screen after init
  std::string caption;    ///< text shown over the scene for its duration ("" for none)

  void Reflect(eng::Fields& f) override;
  void Start() override;

 private:
  eng::Routine Run();
};
