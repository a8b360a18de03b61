// The blood pressure meter: each squeeze and release of the hand bulb pumps the cuff on Mom's arm up
// a step, the cuff slowly lets air out, and the gauge needle shows the reading. A reading inside the
// band starts (or resumes) the countdown; holding the cuff near full for over a second bursts it.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"

namespace eng {
class AudioClip;
class ParticleSystem;
class SkinnedMeshRenderer;
}  // namespace eng

class BloodPressure : public eng::Component {
 public:
  /// The meter enabled last; reads null once destroyed.
  static eng::Ref<BloodPressure> Instance;

  /// Cuff points one release adds from `weight` (0..100): +15 below 20, +11 below 40, else +7; capped at 100.
  static float InflationTarget(float weight);
  /// The reading (0..1) is right strictly between these.
  static constexpr float kLowestRight = 0.52f, kHighestRight = 0.8f;
  /// Above this reading the cuff strains; more than kBurstSeconds of it in all bursts it.
  static constexpr float kStrainRate = 0.98f, kBurstSeconds = 1.0f;
  /// Cuff points per second while a step pumps / while it lets air out.
  static constexpr float kInflateSpeed = 20, kDeflateSpeed = 4;
  /// Bulb squeeze points per second.
  static constexpr float kBulbSpeed = 700;
  /// Seconds of the countdown a right reading starts.
  static constexpr float kCountdownSeconds = 4;

  eng::Ref<eng::SkinnedMeshRenderer> balloonPart;  ///< E: the bulb; blend shape 0 is the squeeze
  eng::Ref<eng::SkinnedMeshRenderer> armPart;      ///< E: the cuff; blend shape 0 is the inflation
  eng::Ref<eng::Object> UIArrow;                   ///< the gauge needle (the level hands it over)
  eng::RoutineHandle currentCo;                    ///< the running bulb routine
  bool isItCorrect = false;                        ///< the reading is in the band
  bool isExploded = false;                         ///< the cuff has burst
  float rate = 0;                                  ///< the reading: cuff inflation / 100
  eng::Ref<eng::ParticleSystem> particle;          ///< E: played when the cuff bursts
  float totalMaxedOut = 0;                         ///< seconds above kStrainRate since enabled
  std::shared_ptr<eng::AudioClip> audioClip;       ///< E: pump sound
  bool pumping = false;                            ///< an inflation step is running

  /// Evaluates the reading once: the band, the strain time, the burst; true when the reading is right.
  bool IsItCorrect();
  /// The cuff's inflation, 0..100 (its blend shape when there is a cuff).
  float CuffWeight() const;

  void Reflect(eng::Fields& f) override;
  void OnEnable() override;
  void Update() override;
  void OnPointerDown() override;
  void OnPointerUp() override;

 private:
  eng::Routine MoveBulb(float direction);
  void ShowReading();
  float cuffWeight_ = 0;
  float stepTarget_ = 0;
  int64_t strainFrame_ = -1;
};
