// The examination levels of the check-up: the gender question after the ultrasound (Level5), the
// stethoscope held on the belly while the pulse display beats (Level6), and the headphones laid on the
// belly for the baby to hear music (Level7).
#pragma once
#include <cstdint>

#include "game/core/LevelBase.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"

namespace eng {
class Animator;
class Image;
class Text;
}  // namespace eng

class Level5 : public LevelBase {
 public:
  /// Seconds between the answer and hiding the buttons, and between the result screen and the kill.
  static constexpr float kAnswerShowSeconds = 0.9f;
  static constexpr float kCloseOutSeconds = 0.7f;

  void Start() override;

 private:
  eng::Routine Run();
};

class Level6 : public LevelBase {
 public:
  /// Seconds the stethoscope must spend near its target.
  static constexpr float kListenSeconds = 2.5f;
  /// Frames of one cycle of the pulse readout, and the cycle position at which its window is drawn anew.
  static constexpr int32_t kPulseCycle = 90, kRedrawAt = 60;
  /// The window (b, a) of the cycle in which the readout shows the higher pulse: a in 15..54, b in 0..14.
  static constexpr int32_t kHighMin = 15, kHighMax = 54, kLowMin = 0, kLowMax = 14;

  eng::Ref<eng::Animator> pulseAnimator;  ///< E: the pulse display's controller (float "Speed")
  eng::Ref<eng::Text> pulseText;          ///< E: the readout
  eng::Ref<eng::Image> fillHeart;         ///< E: the heart gauge

  /// Heart gauge value: (maxDistance / distance)^0.75 capped at 1; 0 without a touch; 1 on the target
  /// itself (distance 0, which with a near distance of 0 would otherwise be 0 / 0).
  static float HeartValue(float maxDistance, float distance, bool touchHeld);
  /// True when `frame` lies strictly inside the high window (b, a) of its cycle.
  static bool ShowsHighPulse(int64_t frame, int32_t a, int32_t b);

  void Reflect(eng::Fields& f) override;
  void Start() override;

 private:
  eng::Routine Run();
  void ShowPulse(float heart, bool near);
  int32_t a_ = kHighMin, b_ = kLowMin;
};

class Level7 : public LevelBase {
 public:
  /// Seconds the headphones must lie on the belly since they were last dropped there.
  static constexpr float kListenSeconds = 3;

  /// Bar while listening: the seconds since the drop over kListenSeconds, kept in 0..1 (before the
  /// first drop the drop time is the largest float, which would give about -1e38).
  static float ListenRatio(float now, float lastTargetDropTime);

  void Start() override;

 private:
  eng::Routine Run();
};
