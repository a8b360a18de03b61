// The toddler's nose clean: the player carries the aspirator bulb to the nostril, where it snaps on,
// then taps four times; each tap squeezes the bulb once (a quarter of the level).
#pragma once
#include <memory>

#include "game/activities/checkup/CheckupAim.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Routine.h"

namespace eng {
class AudioClip;
class Camera;
class ParticleSystem;
class SkinnedMeshRenderer;
}  // namespace eng

namespace S {

class NoseCleanManager : public eng::Component {
 public:
  /// On-screen distance (pixels at 2688 high) from the tip to the nostril at which the bulb snaps on.
  static constexpr float kSnapPixels = 100;
  /// Seconds the bulb takes to snap onto the nostril.
  static constexpr float kSnapSeconds = 0.4f;
  /// Share of the way to the finger the bulb moves per second of frame time.
  static constexpr float kFollowRate = 3.5f;
  /// Squeeze speed (squeezes per second); the bulb fills back at half of it.
  static constexpr float kSqueezeRate = 8;
  /// Completion each squeeze adds: four squeezes clean the nose.
  static constexpr float kSqueezeShare = 0.25f;

  // ---- set on the level (E) ----
  eng::Ref<eng::Object> cleanNoseTarget;                      ///< E: the nostril point
  eng::Ref<eng::Object> noseCleaner;                          ///< E: the bulb; its first child marks its tip
  eng::Ref<eng::ParticleSystem> snotParticles;                ///< E
  eng::Ref<eng::SkinnedMeshRenderer> noseCleanerMeshRenderer; ///< E: shape 0 = squeezed
  std::shared_ptr<eng::AudioClip> pressureSound;              ///< E
  eng::vec3 inputOffset{0, 0, 0};                             ///< E: pixels added to the finger, not scaled

  // ---- run time ----
  eng::Ref<eng::Camera> renderCamera;
  float completeRatio = 0;
  bool _hasNoseCleanerAligned = false;
  eng::RoutineHandle _squeezedRoutine;  ///< the running squeeze, or empty
  /// True while the settings panel is open.
  static bool pause;

  /// True while a squeeze runs.
  bool IsSqueezing() const;

  void Reflect(eng::Fields& f) override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  eng::Routine SqueezeRoutine();
  void CarryToFinger(eng::Object& cleaner, eng::Object& target);
  eng::vec3 TipPosition(const eng::Object& cleaner) const;
  void SetSqueeze(float weight);

  SettingsPauseLink settings_{pause};
};

}  // namespace S
