// Inverse kinematics: after animation, each Animator's hand and foot goals move its limbs (analytic
// two-bone IK bending towards a hint) and its look-at goal turns spine and head; components set goals in
// OnIK(layer), which the world calls just before Stage::IKSolve. PuppetMaster blends an animated
// skeleton with the ragdoll bodies that follow it, by a pin weight.
#pragma once
#include <array>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"

namespace eng {

class Animator;
class Rigidbody;
class Transform;

/// Limb ends with IK goals.
enum class IKGoal { LeftFoot, RightFoot, LeftHand, RightHand };
ENG_ENUM_NAMES(IKGoal, LeftFoot, RightFoot, LeftHand, RightHand)
/// Middle joints with IK hints.
enum class IKHint { LeftKnee, RightKnee, LeftElbow, RightElbow };
ENG_ENUM_NAMES(IKHint, LeftKnee, RightKnee, LeftElbow, RightElbow)

struct IKGoalState {
  vec3 position{0, 0, 0};
  quat rotation{1, 0, 0, 0};
  float positionWeight = 0;
  float rotationWeight = 0;
  vec3 hint{0, 0, 0};
  float hintWeight = 0;
};

struct IKLookAt {
  vec3 position{0, 0, 0};
  float weight = 0;
  float bodyWeight = 0;
  float headWeight = 1;
  float eyesWeight = 0;
  float clampWeight = 0.5f;
};

/// What the last pass turned, so the next pass starts from the animated pose even where no clip
/// rewrote the bones (a bone still holding the solved rotation gets its earlier rotation back first).
struct IKApplied {
  static constexpr int kMaxBones = 16;
  std::array<Transform*, kMaxBones> bones{};
  std::array<quat, kMaxBones> before{};
  std::array<quat, kMaxBones> after{};
  int count = 0;
};

/// The goals of one Animator.
struct IKGoals {
  std::array<IKGoalState, 4> goals{};  ///< by IKGoal
  IKLookAt lookAt;
  IKApplied applied;
  /// Look axes of spine, chest and head in their own space: the character's forward in the rest pose.
  std::array<vec3, 3> lookAxes{};
  bool lookAxesKnown = false;
};

namespace IK {

/// Bends upper -> lower -> end so that `end` reaches lerp(its position, target, weight) (or gets as close as
/// the bone lengths allow). With hintWeight > 0 the middle joint bends towards `hint`; otherwise it keeps
/// its current bend plane, or uses `fallbackBend` (a world direction) when the limb is straight.
void SolveTwoBone(Transform& upper, Transform& lower, Transform& end, vec3 target, float weight, vec3 hint,
                  float hintWeight, vec3 fallbackBend);
/// Turns `bone` so that its `localForward` axis points further at `target`, by `weight` of the way,
/// and at most `maxDegrees` away from where it pointed.
void TurnTowards(Transform& bone, vec3 localForward, vec3 target, float weight, float maxDegrees);
/// Solves one Animator's goals on its humanoid bones (the module calls it at Stage::IKSolve).
void Solve(Animator& animator);
/// Records where spine, chest and head look in the pose the character has now (the Animator does this
/// when it is enabled and at Rebind, before any clip has moved them).
void CaptureLookAxes(Animator& animator);

}  // namespace IK

/// One bone of a puppet: the animated bone and the ragdoll body (kept outside the animated hierarchy) that
/// follows it.
struct PuppetMuscle {
  Ref<Object> target;
  Ref<Rigidbody> body;
  void Reflect(Fields& f);
};

/// An active ragdoll. Each physics step pulls every muscle's body towards its bone's animated pose by
/// `pinWeight` (position) and `muscleWeight` (rotation); after the IK pass each bone is shown at
/// lerp(body pose, animated pose, pinWeight). List muscles parents first.
class PuppetMaster : public Component {
 public:
  float pinWeight = 1;     ///< 0..1: 1 pins the bodies to the animation, 0 leaves them to physics
  float muscleWeight = 1;  ///< 0..1: how strongly bodies turn with their bones
  std::vector<PuppetMuscle> muscles;

  void PhysicsStep() override;
  void OnEnable() override;
  void OnDisable() override;
  void Reflect(Fields& fields) override;
  /// Records the animated poses and shows the blend (the module calls it after the IK pass).
  void BlendPose();

 private:
  struct Target {
    vec3 position{0, 0, 0};
    quat rotation{1, 0, 0, 0};
    bool valid = false;
  };
  std::vector<Target> animated_;  // bones' animated world poses from the last IK pass
};

}  // namespace eng
