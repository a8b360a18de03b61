// The ball-pool activity: the baby slides down the slide into a pool of play balls, then keeps diving
// under the balls and surfacing at random spots. A tap on the baby while it is up is a catch (it jumps
// high out of the balls); four catches complete the activity. Taps anywhere else splash the balls.
#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Routine.h"

namespace eng {
class Animator;
class AudioClip;
class Camera;
class Collider;
class Rigidbody;
class SkinnedMeshRenderer;
}  // namespace eng

namespace S {

class BabyPoolManager : public eng::Component {
 public:
  /// Catches needed to complete the activity; each adds kCatchRatio.
  static constexpr int kCatchesToWin = 4;
  static constexpr float kCatchRatio = 0.25f;
  /// Seconds before the slide starts, and the slide's speed in units per second.
  static constexpr float kSlideDelay = 2;
  static constexpr float kSlideSpeed = 6;
  /// From this slide point on the balls rustle.
  static constexpr int kSplashFromPoint = 15;
  /// Speed (units per second) of the move under the balls to a new spot.
  static constexpr float kDiveSpeed = 4;
  /// Rise above a spot (units) and the seconds the rise and the sink take.
  static constexpr float kSurfaceHeight = 1;
  static constexpr float kSurfaceSeconds = 2;
  /// A catch throws the baby this high (units) and back, each way in kJumpSeconds.
  static constexpr float kJumpHeight = 3;
  static constexpr float kJumpSeconds = 0.5f;
  /// Longest tap ray (units).
  static constexpr float kTapRayLength = 100;
  /// Where the splash collider waits between taps.
  static constexpr eng::vec3 kParkedSplash{10, 10, 10};
  /// Blend shape of the face that shows joy, and its weight.
  static constexpr int kJoyShape = 3;

  // ---- set on the level (E) ----
  eng::Ref<eng::Rigidbody> babyRb;                  ///< E: the baby in the pool; its collider's object is "Baby"
  eng::Ref<eng::Rigidbody> babySlideRb;             ///< E: the baby that slides down
  eng::Ref<eng::SkinnedMeshRenderer> babyFace;      ///< E: shape kJoyShape = joy
  eng::Ref<eng::Object> pathRoot;                   ///< E: its children, in order, are the slide's points
  eng::Ref<eng::Collider> explodeCollider;          ///< E: shoves the balls aside where a tap lands
  eng::Ref<eng::Animator> babyAnimator;             ///< E (optional): bool "Idle"
  std::shared_ptr<eng::AudioClip> ballsGoBumBum;    ///< E: the balls rustling
  std::shared_ptr<eng::AudioClip> bebeGiggle;       ///< E
  std::shared_ptr<eng::AudioClip> bebeGoUpUp;       ///< E
  eng::vec2 randVectorRange{0, 0};                  ///< E: largest sideways offsets (x, z) of a spot from the start

  // ---- run time ----
  eng::Ref<eng::Camera> renderCamera;
  eng::vec3 _babyStartPos{0, 0, 0};  ///< the pool baby's position when the level was made
  bool _waitOneFrame = false;        ///< the splash collider stays at the tap for this frame
  int32_t _babyClickCount = 0;       ///< catches so far
  bool _canBabyClicked = false;      ///< the baby is up (rising, at the top or sinking)
  bool _isPlayingJumpAnim = false;   ///< a catch jump is on its way up
  /// True while the settings panel is open: taps are ignored.
  static bool pause;

  /// Catches over the catches needed, 0..1 (catches after the fourth count, but the ratio stays at 1).
  float completeRatio() const { return std::min(static_cast<float>(_babyClickCount) * kCatchRatio, 1.0f); }
  /// The spot of the next surfacing: the start position moved sideways within randVectorRange.
  eng::vec3 PickSurfacingSpot() const;

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void Start() override;
  void Update() override;
  void LateUpdate() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  eng::Routine SlideDownAnimationRoutine();
  eng::Routine BabyRoutine();
  void OnTap();
  void CatchBaby(eng::Transform& baby);
  bool IsBabyStill() const;

  int settingsOpenedHandler_ = -1;
  int settingsClosedHandler_ = -1;
};

}  // namespace S
