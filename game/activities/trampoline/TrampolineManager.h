// The trampoline: the kid bounces by itself and every landing pushes it sideways toward the trampoline's
// middle, harder the further off it landed, so it swings wider each bounce; the player slides the
// trampoline left and right under it. Ten seconds of bouncing win; a landing beside the cloth loses.
#pragma once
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
class SkinnedMeshRenderer;
struct Bounds;
}  // namespace eng

namespace S {

/// The trampoline's cloth: pressed down and back up at every bounce.
class TrampolineSurface : public eng::Component {
 public:
  /// Share of the press done per second, down and then up (0.2 s each way).
  static constexpr float kPressRate = 5;

  eng::Ref<eng::SkinnedMeshRenderer> surface;  ///< E: the cloth; blend shape 0 is the cloth pressed down
  eng::Ref<eng::Collider> surfaceCollider;     ///< E: what the kid lands on
  eng::RoutineHandle _surfaceAnimation;

  void Reflect(eng::Fields& f) override;
  /// Starts the press unless one is running.
  void TrampolineJump();

 private:
  eng::Routine SurfaceAnimationRoutine();
  void SetPress(float percent);
};

class TrampolineManager : public eng::Component {
 public:
  /// Seconds of bouncing that win.
  static constexpr float kWinSeconds = 10;
  /// Share of the way to the finger the trampoline slides per second of frame time.
  static constexpr float kFollowRate = 3.5f;
  /// Sideways speed per unit the kid landed off the trampoline's middle.
  static constexpr float kPushPerOffset = 4;
  /// Seconds from the start of a bounce (the cloth pressed) to the kid leaving it.
  static constexpr float kTakeOffDelay = 0.2f;
  /// Seconds before the first touch is taken.
  static constexpr float kFirstTouchDelay = 1;

  // ---- set on the level (E) ----
  eng::Ref<TrampolineSurface> trampolineSurface;  ///< E
  eng::Ref<eng::Object> kid;                      ///< E: with an animation controller that has "Jump"
  eng::Ref<eng::Collider> kidGroundChecker;       ///< E: under the kid's feet
  eng::Ref<eng::Animator> kidFaceAnimator;        ///< E: trigger "Smile"
  eng::Ref<eng::Object> kidShadow;                ///< E, optional: kept on the cloth under the kid
  std::shared_ptr<eng::AudioClip> trampoline;     ///< E: the bounce
  float jumpSpeed = 1.5f;                         ///< E: units per second up and down
  float jumpHeight = 0.6f;                        ///< E: units

  // ---- run time ----
  float xSpeed = 0;  ///< the kid's sideways speed along the world's right axis, units per second
  bool hasFailed = false;
  float _jumpTimer = 0;  ///< seconds of bouncing
  bool _allowRun = false;
  eng::Ref<eng::Camera> renderCamera;
  eng::Ref<eng::Animator> kidAnimator;
  /// True while the settings panel is open: nothing moves.
  static bool pause;

  /// Seconds of bouncing over the seconds that win, 0..1.
  float completeRatio() const;
  /// Stops the bouncing as lost (for scene events).
  void Fall();
  /// Seconds a move of `height` takes at `speed`; 0 when either is not positive (the move is instant).
  static float MoveSeconds(float height, float speed);
  /// True when the boxes share any point (touching counts).
  static bool Overlaps(const eng::Bounds& a, const eng::Bounds& b);

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void Start() override;
  void Update() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  eng::Routine WaitForMouseClickToRunRoutine();
  eng::Routine KidJumpAnimRoutine();
  void SlideTrampolineToPointer();

  int settingsOpenedHandler_ = 0;
  int settingsClosedHandler_ = 0;
};

}  // namespace S
