// Three level texts of an older progress bar design; it changes nothing on screen.
#pragma once
#include <vector>

#include "game/core/MKBase.h"
#include "platform/engine/Handle.h"
#include "platform/ui.h"

class LevelProgressBar : public MKBase {
 public:
  bool alternativeBar = false;               ///< E: listen to the round events instead of reading texts
  bool useChildCross = false;                ///< E
  std::vector<eng::Ref<eng::Text>> lvText;   ///< texts of the first three children (missing ones left out)

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;

 private:
  void OnPlayerWin(int32_t level);
  void OnRoundReset(int32_t value);
  void OnPlayerLost(int32_t level);
};
