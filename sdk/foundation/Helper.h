// Forces "." as decimal separator for number formatting and parsing (C and C++ locales), so that
// numbers read the same on every device; re-applied at scene load, pause and focus, once a frame at most.
#pragma once
#include <cstdint>

namespace Tidepool {

class Helper {
 public:
  /// Applies FixCultureInfo once and hooks it on InitBeforeSceneLoad (-11), OnApplication_Pause (-10)
  /// and OnApplication_Focus (-10).
  static void Register();
  /// Sets the numeric locale of the process and of C++ streams to the classic one; at most once per
  /// value of the unscaled clock (once a frame).
  static void FixCultureInfo();
  /// How many times FixCultureInfo actually applied the culture (diagnostics).
  static int64_t AppliedCount();
  /// Forgets when the culture was last applied (tests).
  static void Reset();
};

}  // namespace Tidepool
