// An interface element that opens and closes itself when chosen bus events are raised, optionally only
// while the current level is skippable or playing. It sits on an element with a UIAnimationItem.
#pragma once
#include <cstdint>
#include <vector>

#include "game/core/MKBase.h"

class UIAnimationItem;

class OnScreenButton : public MKBase {
 public:
  bool showOnEnable = false;                     ///< open when enabled
  std::vector<Events::EventName> hideButtonOn;   ///< events that close it
  std::vector<Events::EventName> showButtonOn;   ///< events that open it
  bool checkIfLevelSkippable = false;            ///< open only while the level is skippable
  bool checkIfLevelPlayable = false;             ///< open only while a level is playing

  void Reflect(eng::Fields& f) override;
  void OnEnable() override;

 private:
  void ShowStep(int32_t value);
  void HideStep(int32_t value);
  UIAnimationItem* Item() const;
};
