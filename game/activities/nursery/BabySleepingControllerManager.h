// The rocking-to-sleep activity: the player rocks a hinged cradle with sideways finger motions while a
// lullaby plays. Calm rocking (an angular speed inside the calm band) slowly closes the baby's eyes and
// fills completeRatio; a swing faster than the band wakes the baby and loses all progress.
#pragma once
#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"

namespace eng {
class Animator;
class AudioClip;
class Rigidbody;
class SkinnedMeshRenderer;
}  // namespace eng

namespace S {

class BabySleepingControllerManager : public eng::Component {
 public:
  /// From this tilt (degrees between the world's up and the cradle's up) the finger is ignored and the
  /// cradle is braked.
  static constexpr float kBrakeTiltDegrees = 15;
  /// Horizontal finger motion (reference pixels per step) that gives the strongest push.
  static constexpr float kFullPushPixels = 300;
  /// The strongest push about the world's forward axis (N m).
  static constexpr float kMaxTorque = 15;
  /// The calm band of the cradle's angular speed (rad/s); above kWakeSpeed the baby wakes.
  static constexpr float kCalmSpeed = 0.1f;
  static constexpr float kWakeSpeed = 0.6f;
  /// Per second of calm rocking: eye closing and progress (1 / 0.08 = 12.5 s of calm rocking in all).
  static constexpr float kEyeCloseRate = 0.1f;
  static constexpr float kProgressRate = 0.08f;
  /// The eyes never close all the way while the level runs.
  static constexpr float kMostClosed = 0.95f;

  // ---- set on the level (E) ----
  eng::Ref<eng::Animator> babySleepingAnimator;  ///< E: trigger "WakeUp", float "CloseEyes", state "Laying"
  eng::Ref<eng::Rigidbody> cradle;               ///< E: the hinged cradle
  std::shared_ptr<eng::AudioClip> musicAudio;    ///< E: the lullaby
  eng::Ref<eng::SkinnedMeshRenderer> babyFace;   ///< E: optional; its eyelid shape follows "CloseEyes"
  int eyelidBlendShape = 3;                      ///< E: the face's eyes-closed shape

  // ---- run time ----
  float completeRatio = 0;
  eng::vec3 _lastMousePosition{0, 0, 0};
  float _nonDistrupedTime = 0;
  bool _hasWakeUpTriggerSet = false;
  /// True while the settings panel is open: the cradle takes no finger.
  static bool pause;

  /// The push of a finger that moved `dx` screen pixels on a screen `screenHeight` pixels high, measured in
  /// reference pixels (2688 high): at most kMaxTorque either way, negative for a finger moving right.
  static float TorqueFor(float dx, float screenHeight);

  void Reflect(eng::Fields& f) override;
  void Start() override;
  void PhysicsStep() override;
  void Update() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  bool BabyIsLaying() const;

  int settingsOpenedHandler_ = 0;
  int settingsClosedHandler_ = 0;
};

}  // namespace S
