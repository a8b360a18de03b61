// Haptic feedback presets. Phones buzz; here every play is counted (tests read the counts), logged at debug
// level, and shown in the window as a brief glow along the screen's edges.
#pragma once
#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"

namespace eng {

/// The feedback kinds the game plays.
enum class HapticPreset { Success, Light, Heavy, Rigid, Soft };
ENG_ENUM_NAMES(HapticPreset, Success, Light, Heavy, Rigid, Soft)

class Haptics {
 public:
  /// Plays a preset: counts it, logs it at debug level and starts the edge glow.
  static void Play(HapticPreset preset);
  /// Plays of `preset` since the last ResetCounts.
  static int Count(HapticPreset preset);
  /// Plays of every preset since the last ResetCounts.
  static int TotalCount();
  /// Sets every count to 0 and ends the glow.
  static void ResetCounts();
  /// The edge glow at real time `now` (seconds of the unscaled clock): its colour, alpha 0 when none.
  static Color EdgeGlow(double now);
};

}  // namespace eng
