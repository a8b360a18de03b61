// The one entry of finger input: turns the platform's touch list into TouchBegin, TouchHold and
// TouchEnd events on the bus (value: finger id). A press that starts while touch 0 is over blocking
// interface raises nothing until it is lifted and pressed again.
#pragma once
#include <cstdint>
#include <map>

#include "game/core/MKBase.h"

class TouchController : public MKBase {
 public:
  /// Finger id -> reported as down and not yet as up.
  std::map<int32_t, bool> isTouching;

  /// Reads this frame's touch list and raises the bus events.
  void Update() override;
  /// True when `fingerId` is marked as touching.
  bool IsTouching(int32_t fingerId) const;
};
