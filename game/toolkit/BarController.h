// The power bar of the claim-more offer: a needle sweeps back and forth over zones; stopping it gives a
// multiplier from 2 to 5, and the claim button's label counts up to the coins it would pay ("GET n").
// The sweep speed adapts within a scene: a stop in the best zone makes the next bar faster, the worst slower.
#pragma once
#include <cstdint>
#include <functional>

#include "game/core/MKBase.h"
#include "platform/engine/Handle.h"
#include "platform/tween.h"
#include "platform/ui.h"

class BarController : public MKBase {
 public:
  /// Sweep speed at speed level 0 (cycles of the sweep per cycleSeconds).
  static constexpr float DEFAULTBARSPEED = 1.5f;
  /// Lowest stored speed level.
  static constexpr int32_t kMinSpeedLevel = -10;
  /// Highest stored speed level (keeps the bar playable).
  static constexpr int32_t kMaxSpeedLevel = 40;

  /// The main bar (isMain) enabled last; reads null once destroyed.
  static eng::Ref<BarController> Instance;
  /// The level's coin reward, set at level end; the label shows multiples of it.
  static int32_t BaseCoin;

  bool isMain = false;                       ///< E: reachable as Instance
  eng::Ref<eng::Text> coinText;              ///< E: the "GET" label, child of the claim button; none hides the bar
  eng::Ref<eng::RectTransform> needle;       ///< E: the needle, moved across this bar's width and pulsed at the stop
  float cycleSeconds = 2.0f;                 ///< E: seconds of one sweep cycle (across and back) at speed 1
  float barFocusTime = 1;                    ///< E: length factor of the stop pulse
  float increaseRate = 0.05f;                ///< E: speed gained per speed level, fraction of the base speed

  bool slowDown = false;                     ///< the bar is stopping
  float currentBarSpeed = 0;                 ///< playback speed now
  int32_t currentCoin = 0;                   ///< amount in the label, easing towards BaseCoin x result
  float defaultBarSpeed = DEFAULTBARSPEED;   ///< playback speed when the bar was created
  float currentMaxSpeed = 0;                 ///< speed at the last reset
  int32_t barSpeedLevelCurrent = 0;          ///< copy of the stored speed level
  float tempSpeed = 0;                       ///< speed when the stop began
  std::function<void(int32_t)> lateCallBack; ///< result step after the stop pulse
  std::function<void(int32_t)> preCallBack;  ///< result step at the stop

  /// Starts (or restarts) the sweep at the stored speed level.
  void ResetBar();
  /// Stops the needle; `late(result)` runs after the pulse, `pre(result)` at the stop (either may be empty).
  void StopBar(std::function<void(int32_t)> late, std::function<void(int32_t)> pre);
  /// Adds 1 to the stored speed level (val is ignored).
  void IncreaseSpeedLevel(int32_t val);
  /// Subtracts 1 from the stored speed level, not below -10 (val is ignored).
  void DecreaseSpeedLevel(int32_t val);

  /// Cycles of the sweep run so far (completed cycles plus the fraction of the current one).
  double SweepPosition() const { return sweep_; }
  /// Sets the sweep position (tests, content previews).
  void SetSweepPosition(double cycles);
  /// The multiplier under the needle now (2..5).
  int32_t Result() const { return ResultFor(sweep_); }
  /// The multiplier for a sweep position t: v = 1 - 2|2|0.5 - f| - 0.5|, f = frac(t); v > 0.74: 5, > 0.49: 4, > 0.24: 3, else 2.
  static int32_t ResultFor(double t);
  /// Needle place across the bar (0 left .. 1 right) for a sweep position.
  static float NeedlePlace(double t);
  /// Sweep speed at stored speed level `level`: 1.5 + increaseRate x 1.5 x level.
  float SpeedForLevel(int32_t level) const;
  /// The label's next amount: eases `current` towards `target` by clamp(32 x dt, 0, 1), and snaps to
  /// the target when the step would round to nothing, so it gets there at any frame rate.
  static int32_t EaseCoin(int32_t current, int64_t target, float deltaTime);
  /// Stores a speed level ("BarSpeedLevel"), kept within kMinSpeedLevel..kMaxSpeedLevel.
  static void StoreSpeedLevel(int32_t level);

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void OnEnable() override;
  void Update() override;

 private:
  void PlaceNeedle();
  void FinishStop();
  eng::Object* ClaimButton() const;
  double sweep_ = 0;
  eng::TweenHandle pulse_;
  eng::TweenHandle buttonScale_;
};
