// Gesture classification on the touch events: when the active finger lifts, its gesture becomes a
// tap, a tap-and-hold or one of four swipes, raised as PlayerInputDecided. While a finger drags,
// InputDirection holds the drag direction laid on the ground plane.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "game/core/MKBase.h"
#include "platform/engine/Math.h"

class MultiTouchHandler : public MKBase {
 public:
  /// Gesture results (the classifier produces Tap .. SwipeLeft).
  enum class TouchType : int32_t {
    Defence = -1, FalseInput = 0, Tap = 1, TapAndHold = 2, SwipeUp = 3, SwipeDown = 4, SwipeRight = 5,
    SwipeLeft = 6, SwipeUpRight = 7, SwipeUpLeft = 8, SwipeDownRight = 9, SwipeDownLeft = 10,
  };
  ENG_ENUM_NAMES_IN_CLASS(TouchType, Defence, FalseInput, Tap, TapAndHold, SwipeUp, SwipeDown, SwipeRight,
                          SwipeLeft, SwipeUpRight, SwipeUpLeft, SwipeDownRight, SwipeDownLeft)

  int32_t activeFinger = 0;            ///< finger whose gesture is being classified
  float minSwipeMagnitude = 0.04f;     ///< shorter than this fraction of the screen width: a tap
  double beginTime = 0;                ///< unscaled seconds of the press
  eng::vec2 beginPosition{0, 0};       ///< gesture start, pixels (trails the finger in long drags)
  bool inputActive = true;             ///< classification on or off

  /// Unit drag direction on the ground plane (x, 0, y); zero when no drag runs.
  static eng::vec3 InputDirection;
  /// True while the settings panel is open: presses are ignored.
  static bool pause;

  /// Seconds a press must last to be a TapAndHold instead of a Tap.
  static constexpr double kHoldSeconds = 0.35;
  /// Seconds of finger history a long drag measures from.
  static constexpr float kTrailSeconds = 0.85f;
  /// Fraction of the screen width the trailing start must lag behind before it moves up.
  static constexpr float kTrailFraction = 0.05f;
  /// Finger positions kept of one press (about 17 s at 60 fps); past that the oldest is dropped, so a
  /// finger held for minutes keeps a fixed footprint and a drag frame never allocates.
  static constexpr std::size_t kTrailCapacity = 1024;

  /// Pure classification of a finished gesture: `delta` pixels, held `seconds`, on a screen `screenWidth` wide.
  static TouchType Classify(eng::vec2 delta, double seconds, float screenWidth, float minSwipeMagnitude);

  void Reflect(eng::Fields& f) override;
  void OnEnable() override;
  void Start() override;
  void OnDestroy() override;

 private:
  void OnTouchBegin(int32_t finger);
  void OnTouchHold(int32_t finger);
  void OnTouchEnd(int32_t finger);
  void OnLevelBegin(int32_t level);
  void OnLevelEnd(int32_t level);
  bool FingerPosition(int32_t finger, eng::vec2& position) const;
  // Positions of the press's recent frames, oldest first: a ring over fixed storage.
  std::array<eng::vec2, kTrailCapacity> trail_{};
  std::size_t trailFirst_ = 0;
  std::size_t trailCount_ = 0;
  int settingsOpenedListener_ = 0;
  int settingsClosedListener_ = 0;
};
