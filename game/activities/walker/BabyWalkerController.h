// The baby walker: the baby stands behind a push walker and the player moves its right hand with the
// finger; a hand pushed ahead of the walker's handle rolls the walker forward while the baby walks.
// Rolling too fast for too long makes the baby sit down and go limp until it has recovered.
#pragma once
#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Routine.h"

class IKControl;

namespace eng {
class Animator;
class AudioClip;
class PuppetMaster;
class Rigidbody;
class SkinnedMeshRenderer;
class SphereCollider;
}  // namespace eng

namespace S {

class BabyWalkerController : public eng::Component {
 public:
  /// Units the baby must cover.
  static constexpr float kWinDistance = 1.5f;
  /// Units per second above which the baby counts as pushed too fast.
  static constexpr float kSpeedLimit = 0.17f;
  /// Seconds of over-speed after which the baby sits down.
  static constexpr float kOverSpeedSeconds = 2;
  /// Seconds the baby stays seated before it stands up again.
  static constexpr float kSeatedSeconds = 2.8f;
  /// Walker push gain while the baby walks.
  static constexpr float kWalkingPushSpeed = 0.008f;
  /// The puppet's pin weight while slumped and when standing again.
  static constexpr float kSlumpedPin = 0.4f, kStandingPin = 0.68f;
  /// Screen height the finger motions are scaled to.
  static constexpr float kReferenceHeight = 2688;
  /// Share of the way to the wanted hand point covered per second.
  static constexpr float kHandFollowRate = 3.5f;

  // ---- set on the level (E) ----
  eng::Ref<eng::Rigidbody> babyWalkerHolder;          ///< E: the walker's body, moved by this script
  eng::Ref<eng::SphereCollider> rightHandIKLimiter;   ///< E: where the hand may go; the push reference
  eng::Ref<IKControl> babyIk;                         ///< E: its rightHandObj is the hand target
  eng::Ref<eng::Animator> babyWalkingAnimator;        ///< E: bool "Walk", trigger "Sit", float "WalkingSpeed"
  eng::Ref<eng::PuppetMaster> babyPuppet;             ///< E, optional
  eng::Ref<eng::Rigidbody> babyRb;                    ///< E: the baby's body
  eng::Ref<eng::SkinnedMeshRenderer> babyFace;        ///< E, optional: blend shape 3 is effort
  std::shared_ptr<eng::AudioClip> babyWalk;           ///< E: steps
  float handControlSpeed = 0.0005f;                   ///< E: units of hand motion per reference pixel

  // ---- run time ----
  float _travelDistance = 0;
  eng::vec3 _lastMousePos{0, 0, 0};
  float _babyWalkerHolderSpeed = 0;
  bool _disable = false;
  float _babyOverSpeedLimitTimer = 0;
  /// True while the settings panel is open: nothing moves.
  static bool pause;

  /// Units covered over the units that win, 0..1.
  float completeRatio() const;
  /// The baby's speed in units per second, measured over the last physics step.
  float babySpeed() const { return babySpeed_; }

  /// Adds a physics step of `speed` to the over-speed `timer`; true when the baby must sit down (the
  /// timer is then reset). At or below the limit the timer goes back to 0.
  static bool AdvanceOverSpeed(float& timer, float speed, float dt);
  /// How far the walker moves along its forward axis this step: positive only while `hand` is ahead of
  /// the limiter's centre `limiter` (along `forward`, a unit axis) and the push gain is positive.
  static float PushDistance(float pushSpeed, eng::vec3 limiter, eng::vec3 forward, float radius, eng::vec3 hand);

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void Start() override;
  void PhysicsStep() override;
  void Update() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  eng::Routine LateEnable(float time);
  void SetWalking(bool walking);
  void MoveHandTarget(float dt);

  float babySpeed_ = 0, walkerSpeed_ = 0;
  eng::vec3 lastBabyPos_{0, 0, 0}, lastWalkerPos_{0, 0, 0};
  bool measured_ = false;
  int settingsOpenedHandler_ = 0;
  int settingsClosedHandler_ = 0;
};

}  // namespace S
