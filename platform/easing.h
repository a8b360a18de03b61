// Easing curves for tweens: the standard Penner set plus the Flash family, by name for content files.
// Evaluate maps a time fraction 0..1 to an eased fraction that starts at 0 and (Flash aside) ends at 1;
// Back and Elastic overshoot in between.
#pragma once
#include "platform/engine/Reflect.h"

namespace eng {

/// Shape of a tween's progress over time.
enum class Ease {
  Linear,
  InSine, OutSine, InOutSine,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InQuart, OutQuart, InOutQuart,
  InQuint, OutQuint, InOutQuint,
  InExpo, OutExpo, InOutExpo,
  InCirc, OutCirc, InOutCirc,
  InElastic, OutElastic, InOutElastic,
  InBack, OutBack, InOutBack,
  InBounce, OutBounce, InOutBounce,
  Flash, InFlash, OutFlash, InOutFlash,
};
ENG_ENUM_NAMES(Ease, Linear, InSine, OutSine, InOutSine, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic,
               InQuart, OutQuart, InOutQuart, InQuint, OutQuint, InOutQuint, InExpo, OutExpo, InOutExpo, InCirc,
               OutCirc, InOutCirc, InElastic, OutElastic, InOutElastic, InBack, OutBack, InOutBack, InBounce,
               OutBounce, InOutBounce, Flash, InFlash, OutFlash, InOutFlash)

/// Overshoot of Back and amplitude of Elastic when none is given.
inline constexpr float kDefaultEaseOvershoot = 1.70158f;

/// True for Flash, InFlash, OutFlash and InOutFlash.
bool IsFlashEase(Ease ease);

/// Overshoot an ease uses when none is given: kDefaultEaseOvershoot, or 1 (one flash) for the Flash family.
float DefaultOvershoot(Ease ease);

/// Eased fraction at time fraction `t` (clamped to 0..1), with the default overshoot and period.
float Evaluate(Ease ease, float t);

/// Eased fraction at time fraction `t` (clamped to 0..1).
/// `overshootOrAmplitude`: Back's overshoot, Elastic's amplitude, Flash's number of flashes (an even count
/// ends on the start value). `period`: Elastic's period (0 = 0.3, or 0.45 for InOutElastic); for Flash a
/// weight in -1..1 that fades the flashes towards the end (> 0) or the start (< 0).
float Evaluate(Ease ease, float t, float overshootOrAmplitude, float period);

/// Offset of a punch at time fraction `t` (clamped to 0..1), in units of the punch: `vibrato` (at least 1)
/// swings that fade linearly from 1 to 0; the swings past the rest value are scaled by `elasticity` (0..1).
/// 0 at both ends.
float PunchWave(float t, int vibrato, float elasticity);

}  // namespace eng
