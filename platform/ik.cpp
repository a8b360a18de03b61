// The IK pass: two-bone limbs, look-at turns, and the puppet's pinning and pose blend.
#include "platform/ik.h"

#include <algorithm>
#include <cmath>

#include "platform/animation.h"
#include "platform/engine/Object.h"
#include "platform/engine/World.h"
#include "platform/physics.h"

namespace eng {
namespace {

constexpr float kEpsilon = 1e-5f;

float AngleBetween(vec3 a, vec3 b) {
  float la = glm::length(a), lb = glm::length(b);
  if (la < kEpsilon || lb < kEpsilon) return 0;
  return std::acos(std::clamp(glm::dot(a, b) / (la * lb), -1.0f, 1.0f));
}

// The part of `v` at right angles to the unit vector `axis`.
vec3 Across(vec3 v, vec3 axis) { return v - axis * glm::dot(v, axis); }

// Turns `bone` in world space by `turn` (applied on top of its world rotation).
void TurnWorld(Transform& bone, quat turn) { bone.SetRotation(glm::normalize(turn * bone.rotation())); }

// Remembers a bone's rotation before the pass first turns it.
void Remember(IKApplied& applied, Transform* bone) {
  for (int i = 0; i < applied.count; ++i)
    if (applied.bones[size_t(i)] == bone) return;
  if (applied.count == IKApplied::kMaxBones) return;
  applied.bones[size_t(applied.count)] = bone;
  applied.before[size_t(applied.count)] = bone->localRotation();
  ++applied.count;
}

}  // namespace

void IK::SolveTwoBone(Transform& upper, Transform& lower, Transform& end, vec3 target, float weight, vec3 hint,
                      float hintWeight, vec3 fallbackBend) {
  weight = std::clamp(weight, 0.0f, 1.0f);
  if (weight <= 0) return;
  vec3 a = upper.position(), b = lower.position(), c = end.position();
  vec3 t = glm::mix(c, target, weight);
  float upperLength = glm::length(b - a), lowerLength = glm::length(c - b);
  if (upperLength < kEpsilon || lowerLength < kEpsilon || glm::length(t - a) < kEpsilon) return;
  // Just short of straight and of folded, so the joint keeps a bend plane.
  float reach = std::clamp(glm::length(t - a), std::fabs(upperLength - lowerLength) + 1e-4f, (upperLength + lowerLength) * 0.9999f);

  // 1. Bend the middle joint until the end is `reach` from the root (law of cosines).
  float interiorNow = AngleBetween(a - b, c - b);
  float cosWanted = (upperLength * upperLength + lowerLength * lowerLength - reach * reach) / (2 * upperLength * lowerLength);
  float interiorWanted = std::acos(std::clamp(cosWanted, -1.0f, 1.0f));
  vec3 axis = glm::cross(c - b, a - b);  // turning c - b about it closes the joint
  if (glm::length(axis) < kEpsilon * upperLength * lowerLength) {
    // Straight: bend so the middle joint ends up towards the hint or the fallback direction.
    vec3 along = glm::normalize(c - a);
    vec3 side = Across(hintWeight > 0 ? hint - a : fallbackBend, along);
    if (glm::length(side) < kEpsilon) side = Across(vec3(0, 1, 0), along);
    if (glm::length(side) < kEpsilon) side = Across(vec3(1, 0, 0), along);
    axis = glm::cross(glm::normalize(side), along);
  }
  axis = glm::normalize(axis);
  TurnWorld(lower, glm::angleAxis(interiorNow - interiorWanted, axis));

  // 2. Swing the whole limb about the root so the end lies on the line to the target.
  vec3 toEnd = end.position() - a, toTarget = t - a;
  if (glm::length(toEnd) > kEpsilon) TurnWorld(upper, glm::rotation(glm::normalize(toEnd), glm::normalize(toTarget)));

  // 3. Twist about that line so the middle joint points at the hint.
  if (hintWeight > 0) {
    vec3 line = glm::normalize(toTarget);
    vec3 joint = Across(lower.position() - a, line), wanted = Across(hint - a, line);
    if (glm::length(joint) > kEpsilon && glm::length(wanted) > kEpsilon) {
      float angle = AngleBetween(joint, wanted);
      if (glm::dot(glm::cross(joint, wanted), line) < 0) angle = -angle;
      TurnWorld(upper, glm::angleAxis(angle * std::clamp(hintWeight, 0.0f, 1.0f), line));
    }
  }
}

void IK::TurnTowards(Transform& bone, vec3 localForward, vec3 target, float weight, float maxDegrees) {
  weight = std::clamp(weight, 0.0f, 1.0f);
  vec3 wanted = target - bone.position();
  if (weight <= 0 || glm::length(wanted) < kEpsilon || glm::length(localForward) < kEpsilon) return;
  vec3 current = glm::normalize(bone.rotation() * localForward);
  quat turn = glm::rotation(current, glm::normalize(wanted));
  float angle = glm::angle(turn);
  float limit = glm::radians(std::clamp(maxDegrees, 0.0f, 180.0f));
  if (angle > limit && angle > kEpsilon) turn = glm::slerp(quat(1, 0, 0, 0), turn, limit / angle);
  TurnWorld(bone, glm::slerp(quat(1, 0, 0, 0), turn, weight));
}

void IK::Solve(Animator& animator) {
  IKGoals& goals = animator.ikGoals();
  IKApplied& applied = goals.applied;
  // Bones nothing rewrote since the last pass still hold its result: start from what was there before.
  for (int i = applied.count - 1; i >= 0; --i) {
    Transform* bone = applied.bones[size_t(i)];
    if (bone && bone->localRotation() == applied.after[size_t(i)]) bone->SetLocalRotation(applied.before[size_t(i)]);
  }
  applied.count = 0;

  Transform& root = animator.transform();
  struct Limb {
    IKGoal goal;
    HumanBone upper, lower, end;
    bool leg;
  };
  static const Limb kLimbs[] = {
      {IKGoal::LeftFoot, HumanBone::LeftUpperLeg, HumanBone::LeftLowerLeg, HumanBone::LeftFoot, true},
      {IKGoal::RightFoot, HumanBone::RightUpperLeg, HumanBone::RightLowerLeg, HumanBone::RightFoot, true},
      {IKGoal::LeftHand, HumanBone::LeftUpperArm, HumanBone::LeftLowerArm, HumanBone::LeftHand, false},
      {IKGoal::RightHand, HumanBone::RightUpperArm, HumanBone::RightLowerArm, HumanBone::RightHand, false},
  };
  for (const Limb& limb : kLimbs) {
    const IKGoalState& goal = goals.goals[size_t(limb.goal)];
    if (goal.positionWeight <= 0 && goal.rotationWeight <= 0) continue;
    Transform* upper = animator.GetBoneTransform(limb.upper);
    Transform* lower = animator.GetBoneTransform(limb.lower);
    Transform* end = animator.GetBoneTransform(limb.end);
    if (!upper || !lower || !end) continue;
    Remember(applied, upper);
    Remember(applied, lower);
    Remember(applied, end);
    // Knees bend forward, elbows backward, when the pose gives no bend of its own.
    vec3 fallback = limb.leg ? root.forward() : -root.forward();
    if (goal.positionWeight > 0)
      SolveTwoBone(*upper, *lower, *end, goal.position, goal.positionWeight, goal.hint, goal.hintWeight, fallback);
    if (goal.rotationWeight > 0) {
      quat from = end->rotation();
      quat to = goal.rotation;
      if (glm::dot(from, to) < 0) to = -to;
      end->SetRotation(glm::normalize(glm::slerp(from, to, goal.rotationWeight)));
    }
  }

  const IKLookAt& look = goals.lookAt;
  Transform* bones[3] = {animator.GetBoneTransform(HumanBone::Spine), animator.GetBoneTransform(HumanBone::Chest),
                         animator.GetBoneTransform(HumanBone::Head)};
  if (look.weight > 0 && !goals.lookAxesKnown) CaptureLookAxes(animator);
  if (look.weight > 0) {
    float maxDegrees = (1 - look.clampWeight) * 180;
    float body = look.weight * look.bodyWeight;
    int bodyBones = (bones[0] ? 1 : 0) + (bones[1] ? 1 : 0);
    for (size_t i = 0; i < 2 && body > 0; ++i) {
      if (!bones[i]) continue;
      Remember(applied, bones[i]);
      // Each body bone takes its share of the turn that is left.
      IK::TurnTowards(*bones[i], goals.lookAxes[i], look.position, body / float(bodyBones), maxDegrees);
    }
    if (bones[2] && look.headWeight > 0) {
      Remember(applied, bones[2]);
      IK::TurnTowards(*bones[2], goals.lookAxes[2], look.position, look.weight * look.headWeight, maxDegrees);
    }
  }
  for (int i = 0; i < applied.count; ++i) applied.after[size_t(i)] = applied.bones[size_t(i)]->localRotation();
}

void IK::CaptureLookAxes(Animator& animator) {
  IKGoals& goals = animator.ikGoals();
  const HumanBone roles[3] = {HumanBone::Spine, HumanBone::Chest, HumanBone::Head};
  vec3 forward = animator.transform().forward();
  for (size_t i = 0; i < 3; ++i) {
    Transform* bone = animator.GetBoneTransform(roles[i]);
    goals.lookAxes[i] = bone ? glm::inverse(bone->rotation()) * forward : vec3(0, 0, 1);
  }
  goals.lookAxesKnown = true;
}

// ---- the puppet -------------------------------------------------------------------------------

void PuppetMaster::PhysicsStep() {
  float pin = std::clamp(pinWeight, 0.0f, 1.0f);
  float muscle = std::clamp(muscleWeight, 0.0f, 1.0f);
  float step = std::max(Time::FixedDeltaTime(), 0.001f);
  PhysicsWorld* physics = world().FindModule<PhysicsWorld>();
  vec3 gravity = physics ? physics->gravity() : Physics::defaultGravity();
  for (size_t i = 0; i < muscles.size(); ++i) {
    Object* target = muscles[i].target.Get();
    Rigidbody* body = muscles[i].body.Get();
    if (!target || !body || body->isKinematic || !body->IsActiveAndEnabled()) continue;
    bool known = i < animated_.size() && animated_[i].valid;
    vec3 wantedPosition = known ? animated_[i].position : target->transform().position();
    quat wantedRotation = known ? animated_[i].rotation : target->transform().rotation();
    // The velocity that lands the body on its bone this step, gravity's pull taken back out.
    vec3 velocity = body->velocity();
    vec3 reach = (wantedPosition - body->position()) / step - (body->useGravity ? gravity * step : vec3(0));
    body->SetVelocity(velocity + (reach - velocity) * pin);
    quat delta = wantedRotation * glm::inverse(body->rotation());
    if (delta.w < 0) delta = -delta;
    float angle = glm::angle(delta);
    vec3 spin = angle > kEpsilon ? glm::axis(delta) * (angle / step) : vec3(0);
    vec3 angular = body->angularVelocity();
    body->SetAngularVelocity(angular + (spin - angular) * muscle);
  }
}

void PuppetMaster::BlendPose() {
  if (animated_.size() != muscles.size()) animated_.resize(muscles.size());
  float pin = std::clamp(pinWeight, 0.0f, 1.0f);
  for (size_t i = 0; i < muscles.size(); ++i) {
    Object* target = muscles[i].target.Get();
    if (!target) continue;
    Transform& bone = target->transform();
    animated_[i] = Target{bone.position(), bone.rotation(), true};
    Rigidbody* body = muscles[i].body.Get();
    if (!body || pin >= 1) continue;
    Transform& ragdoll = body->transform();
    quat from = ragdoll.rotation(), to = animated_[i].rotation;
    if (glm::dot(from, to) < 0) to = -to;
    bone.SetPositionAndRotation(glm::mix(ragdoll.position(), animated_[i].position, pin), glm::normalize(glm::slerp(from, to, pin)));
  }
}

void PuppetMaster::OnEnable() { world().Module<AnimationWorld>().Add(*this); }
void PuppetMaster::OnDisable() { world().Module<AnimationWorld>().Remove(*this); }

void PuppetMuscle::Reflect(Fields& f) {
  f("target", target);
  f("body", body);
}

void PuppetMaster::Reflect(Fields& f) {
  f("pinWeight", pinWeight);
  f("muscleWeight", muscleWeight);
  f("muscles", muscles);
}

}  // namespace eng
