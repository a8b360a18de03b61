#include "platform/easing.h"

#include <algorithm>
#include <cmath>

namespace eng {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kHalfPi = kPi * 0.5f;
constexpr float kTwoPi = kPi * 2.0f;

// The "in" shapes of the symmetric families; their "out" and "in-out" forms are mirrors of these.
float InSine(float t) { return 1.0f - std::cos(t * kHalfPi); }
float InQuad(float t) { return t * t; }
float InCubic(float t) { return t * t * t; }
float InQuart(float t) { return t * t * t * t; }
float InQuint(float t) { return t * t * t * t * t; }
float InExpo(float t) { return t <= 0 ? 0.0f : std::pow(2.0f, 10.0f * (t - 1.0f)); }
float InCirc(float t) { return 1.0f - std::sqrt(std::max(0.0f, 1.0f - t * t)); }
float InBack(float t, float s) { return t * t * ((s + 1.0f) * t - s); }

float OutBounce(float t) {
  constexpr float k = 7.5625f;
  if (t < 1.0f / 2.75f) return k * t * t;
  if (t < 2.0f / 2.75f) {
    t -= 1.5f / 2.75f;
    return k * t * t + 0.75f;
  }
  if (t < 2.5f / 2.75f) {
    t -= 2.25f / 2.75f;
    return k * t * t + 0.9375f;
  }
  t -= 2.625f / 2.75f;
  return k * t * t + 0.984375f;
}
float InBounce(float t) { return 1.0f - OutBounce(1.0f - t); }

template <class In>
float Out(In in, float t) {
  return 1.0f - in(1.0f - t);
}
template <class In>
float InOut(In in, float t) {
  return t < 0.5f ? in(2.0f * t) * 0.5f : 1.0f - in(2.0f - 2.0f * t) * 0.5f;
}

// Elastic is not mirror-symmetric once the amplitude exceeds 1, so each form follows Penner directly.
// `x` runs 0..1 (0..2 for the in-out form); returns the oscillation term.
float ElasticTerm(float x, float amplitude, float period, bool decaying) {
  float shift;
  if (amplitude < 1.0f) {
    amplitude = 1.0f;
    shift = period / 4.0f;
  } else {
    shift = period / kTwoPi * std::asin(1.0f / amplitude);
  }
  float wave = std::sin((x - shift) * kTwoPi / period);
  float envelope = decaying ? std::pow(2.0f, -10.0f * x) : std::pow(2.0f, 10.0f * x);
  return amplitude * envelope * wave;
}

float Elastic(Ease ease, float t, float amplitude, float period) {
  if (ease == Ease::InElastic) return -ElasticTerm(t - 1.0f, amplitude, period > 0 ? period : 0.3f, false);
  if (ease == Ease::OutElastic) return ElasticTerm(t, amplitude, period > 0 ? period : 0.3f, true) + 1.0f;
  float x = 2.0f * t;
  float p = period > 0 ? period : 0.45f;
  if (x < 1.0f) return -0.5f * ElasticTerm(x - 1.0f, amplitude, p, false);
  return 0.5f * ElasticTerm(x - 1.0f, amplitude, p, true) + 1.0f;
}

// The Flash family: `flashes` back-and-forth steps, each shaped by the base curve; step k (1-based)
// runs forward when odd and backward when even, so an even count ends on the start value. A period
// other than 0 weights the steps so that the flashes fade out (> 0) or build up (< 0).
float Flash(Ease ease, float t, float flashes, float period) {
  if (flashes <= 0) return t;
  float x = t * flashes;
  int step = static_cast<int>(std::ceil(x));
  float within = x - static_cast<float>(step - 1);  // 0..1 inside the step
  bool forward = step % 2 != 0;
  float s = forward ? within : 1.0f - within;
  float shaped;
  switch (ease) {
    case Ease::InFlash: shaped = s * s; break;
    case Ease::OutFlash: shaped = s * (2.0f - s); break;
    case Ease::InOutFlash: shaped = InOut(InQuad, s); break;
    default: shaped = s; break;
  }
  float weighted = 0;
  float offset = 0;
  if (period > 0) {
    float whole = std::trunc(flashes);
    float fraction = flashes - whole;
    if (std::fmod(whole, 2.0f) > 0) fraction = 1.0f - fraction;
    offset = fraction * static_cast<float>(step) / flashes;
    weighted = shaped * (flashes - static_cast<float>(step)) / flashes;
  } else if (period < 0) {
    period = -period;
    weighted = shaped * static_cast<float>(step) / flashes;
  }
  float result = shaped + (weighted - shaped) * period + offset;
  return std::min(result, 1.0f);
}

}  // namespace

bool IsFlashEase(Ease ease) {
  return ease == Ease::Flash || ease == Ease::InFlash || ease == Ease::OutFlash || ease == Ease::InOutFlash;
}

float DefaultOvershoot(Ease ease) { return IsFlashEase(ease) ? 1.0f : kDefaultEaseOvershoot; }

float Evaluate(Ease ease, float t) { return Evaluate(ease, t, DefaultOvershoot(ease), 0.0f); }

float Evaluate(Ease ease, float t, float overshootOrAmplitude, float period) {
  if (!(t > 0)) t = 0;  // also catches NaN
  if (t > 1) t = 1;
  if (IsFlashEase(ease)) return Flash(ease, t, overshootOrAmplitude, period);
  // Exact ends, so that a tween lands on its target value bit for bit.
  if (t == 0) return 0;
  if (t == 1) return 1;
  const float s = overshootOrAmplitude;
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::InSine: return InSine(t);
    case Ease::OutSine: return Out(InSine, t);
    case Ease::InOutSine: return InOut(InSine, t);
    case Ease::InQuad: return InQuad(t);
    case Ease::OutQuad: return Out(InQuad, t);
    case Ease::InOutQuad: return InOut(InQuad, t);
    case Ease::InCubic: return InCubic(t);
    case Ease::OutCubic: return Out(InCubic, t);
    case Ease::InOutCubic: return InOut(InCubic, t);
    case Ease::InQuart: return InQuart(t);
    case Ease::OutQuart: return Out(InQuart, t);
    case Ease::InOutQuart: return InOut(InQuart, t);
    case Ease::InQuint: return InQuint(t);
    case Ease::OutQuint: return Out(InQuint, t);
    case Ease::InOutQuint: return InOut(InQuint, t);
    case Ease::InExpo: return InExpo(t);
    case Ease::OutExpo: return Out(InExpo, t);
    case Ease::InOutExpo: return InOut(InExpo, t);
    case Ease::InCirc: return InCirc(t);
    case Ease::OutCirc: return Out(InCirc, t);
    case Ease::InOutCirc: return InOut(InCirc, t);
    case Ease::InElastic:
    case Ease::OutElastic:
    case Ease::InOutElastic: return Elastic(ease, t, s, period);
    case Ease::InBack: return InBack(t, s);
    case Ease::OutBack: return Out([s](float x) { return InBack(x, s); }, t);
    case Ease::InOutBack: return InOut([s](float x) { return InBack(x, s * 1.525f); }, t);
    case Ease::InBounce: return InBounce(t);
    case Ease::OutBounce: return OutBounce(t);
    case Ease::InOutBounce: return InOut(InBounce, t);
    case Ease::Flash:
    case Ease::InFlash:
    case Ease::OutFlash:
    case Ease::InOutFlash: break;  // handled above
  }
  return t;
}

float PunchWave(float t, int vibrato, float elasticity) {
  t = std::clamp(t, 0.0f, 1.0f);
  const int swings = std::max(vibrato, 1);
  // Half a sine per swing: the odd half-swings go out along the punch, the even ones come back past rest.
  float wave = std::sin(t * static_cast<float>(swings) * 3.14159265358979f);
  if (wave < 0) wave *= std::clamp(elasticity, 0.0f, 1.0f);
  // Exactly 0 at the end, where the sine of a whole number of half turns is only nearly 0.
  return t >= 1 ? 0.0f : wave * (1 - t);
}

}  // namespace eng
