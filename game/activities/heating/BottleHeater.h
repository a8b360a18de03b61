// The bottle warmer with its thermometer. The temperature is the thermometer column's height (its
// vertical scale); the column eases to each new value. Above the danger line the warmer glows and
// smokes and a danger timer runs; hot enough for long enough, the warmer can explode.
#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Reflect.h"

namespace eng {
class ParticleSystem;
class SkinnedMeshRenderer;
}  // namespace eng

namespace S {

class BottleHeater : public eng::Component {
 public:
  // Column heights of the thermometer's marks.
  static constexpr float kLowest = 0.003220259f;        ///< the column never goes below
  static constexpr float kHighest = 0.01793529f;        ///< the column never goes above; also its width
  static constexpr float kWarmZoneBottom = 0.005885729f;  ///< the milk warms above this (exclusive)
  static constexpr float kWarmZoneTop = 0.01597197f;    ///< the milk warms below this; above it the warmer may explode
  static constexpr float kDangerZoneBottom = 0.01304237f;  ///< from here up the warmer smokes and the danger timer runs
  static constexpr float kDangerWidth = kHighest - kDangerZoneBottom;
  /// Seconds in the danger zone (and above the warm zone) before the warmer explodes.
  static constexpr float kExplodeSeconds = 3;
  /// Seconds the column takes to reach a new height.
  static constexpr float kColumnSeconds = 0.1f;

  // ---- set on the level (E) ----
  eng::Ref<eng::Object> burnedVersion;                     ///< E: the wrecked warmer shown after an explosion
  eng::Ref<eng::SkinnedMeshRenderer> skinnedMeshRenderer;  ///< E: optional; shape 0 is the overheating glow
  eng::Ref<eng::ParticleSystem> smokeParticles;            ///< E: optional; smokes in the danger zone
  eng::Ref<eng::Object> thermoLiquid;                      ///< E: the thermometer column
  eng::Ref<eng::Object> bottlePlacePosition;               ///< E: where the bottle sits in the warmer

  // ---- run time ----
  float _extremeHeatTimer = 0;  ///< seconds the column has stayed in the danger zone

  /// The temperature: the height the column was last set to (where its easing goes).
  float currentTemperature() const { return temperature_; }
  /// Hotter than the warm zone and in the danger zone for more than kExplodeSeconds.
  bool canExplode() const { return temperature_ > kWarmZoneTop && _extremeHeatTimer > kExplodeSeconds; }
  /// Clamps `value` to the thermometer, sets the glow and the smoke, and eases the column there.
  void SetTemperature(float value);
  /// Shows the wrecked warmer in place of this one.
  void Explode();

  static bool InDangerZone(float value) { return value >= kDangerZoneBottom && value <= kHighest; }
  static bool InWarmZone(float value) { return value > kWarmZoneBottom && value < kWarmZoneTop; }

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void Update() override;

 private:
  float temperature_ = kLowest;
  float columnFrom_ = kLowest;           // the column's height when the temperature was last set
  float columnSeconds_ = kColumnSeconds;  // time since then; the easing is over at kColumnSeconds
};

}  // namespace S
