// The stethoscope step: while a finger is held the stethoscope glides to the point of the scene under
// it and turns to the surface; held near the baby's heart it fills completeRatio (5 s in all), plays the
// heart beat and shows a wandering pulse.
#pragma once
#include <memory>

#include "game/activities/checkup/CheckupAim.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"

namespace eng {
class Animator;
class AudioClip;
class Camera;
class Object;
class Text;
class VirtualCamera;
}  // namespace eng

namespace S {

class HeartBeat : public eng::Component {
 public:
  /// Near when the on-screen distance is below kNearPixels * k.
  static constexpr float kNearPixels = 100;
  /// completeRatio gained per second held near.
  static constexpr float kFillRate = 0.2f;
  /// The pulse display's "Speed" for on-screen distance `d` and screen scale `k`: 1 at the target,
  /// falling with the distance and never below 0 (a small screen widens the zone beyond 1 / k).
  static float PulseSpeed(float d, float k);

  /// True while the settings panel is open: every heart-beat step stands still.
  static bool pause;

  eng::Ref<eng::VirtualCamera> virtualCamera;  ///< E
  eng::Ref<eng::Text> pulseText;               ///< E
  eng::Ref<eng::Object> stethoscope;           ///< E
  eng::Ref<eng::Object> stethoscopeTarget;     ///< E: the point on the baby's chest
  eng::Ref<eng::Animator> pulseAnimator;       ///< E: float parameter "Speed"
  std::shared_ptr<eng::AudioClip> heatBeatSound;  ///< E
  eng::vec3 inputOffset{0, 0, 0};              ///< E: pixels at the 2688 reference height
  float completeRatio = 0;                     ///< only grows; 1 or more is done
  ReadoutWindow readout;

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void Update() override;

 private:
  eng::Ref<eng::Camera> camera_;
  SettingsPauseLink settings_{pause};
};

}  // namespace S
