/*
 * Writes hand, foot and gaze goals into the animator on each OnIK call, using the animator that
 * Start looked up. With `ikActive` off, both controls release the hands and the gaze through one
 * shared helper; with it on, a target that is present gets full weight at once, with no blending.
 * IKControl takes the goal pose straight from target objects, while IKControlMesh works out a
 * point on a collider from where the hand bone is. IKTarget holds references and runs nothing.
 */
#include "game/toolkit/IKControl.h"

#include "platform/animation.h"
#include "platform/engine/Object.h"
#include "platform/physics.h"

namespace {

void ClearHandsAndGaze(eng::Animator& a) {
  for (eng::IKGoal hand : {eng::IKGoal::RightHand, eng::IKGoal::LeftHand}) {
    a.SetIKPositionWeight(hand, 0);
    a.SetIKRotationWeight(hand, 0);
  }
  a.SetLookAtWeight(0);
}

void Reach(eng::Animator& a, eng::IKGoal goal, eng::vec3 position, eng::quat rotation) {
  a.SetIKPositionWeight(goal, 1);
  a.SetIKRotationWeight(goal, 1);
  a.SetIKPosition(goal, position);
  a.SetIKRotation(goal, rotation);
}

}  // namespace

void IKControl::Reflect(eng::Fields& f) {
  f("ikActive", ikActive);
  f("rightHandObj", rightHandObj);
  f("leftHandObj", leftHandObj);
  f("lookObj", lookObj);
  f("rightFootObj", rightFootObj);
  f("leftFootObj", leftFootObj);
  f("allowSpineRot", allowSpineRot);
  f("spineRotation", spineRotation);
}

void IKControl::Start() { animator = object().GetComponent<eng::Animator>(); }

void IKControl::OnIK(int) {
  eng::Animator* a = animator.Get();
  if (!a) return;
  if (!ikActive) {
    ClearHandsAndGaze(*a);  // feet keep whatever weights they had
    return;
  }
  // These angles replace the spine bone's local rotation; they are not added to the animated one.
  if (allowSpineRot)
    if (eng::Transform* spine = a->GetBoneTransform(eng::HumanBone::Spine)) spine->SetLocalEulerAngles(spineRotation);
  if (eng::Object* look = lookObj.Get()) {
    a->SetLookAtWeight(1);
    a->SetLookAtPosition(look->transform().position());
  }
  const std::pair<eng::IKGoal, const eng::Ref<eng::Object>*> goals[] = {{eng::IKGoal::RightHand, &rightHandObj},
                                                                        {eng::IKGoal::LeftHand, &leftHandObj},
                                                                        {eng::IKGoal::RightFoot, &rightFootObj},
                                                                        {eng::IKGoal::LeftFoot, &leftFootObj}};
  // A goal without a target is skipped, and its weights stay as they were last set.
  for (const auto& [goal, ref] : goals)
    if (eng::Object* target = ref->Get()) Reach(*a, goal, target->transform().position(), target->transform().rotation());
}

void IKControlMesh::Reflect(eng::Fields& f) {
  f("ikActive", ikActive);
  f("leftHandCollider", leftHandCollider);
  f("rightHandCollider", rightHandCollider);
}

void IKControlMesh::Start() { animator = object().GetComponent<eng::Animator>(); }

void IKControlMesh::OnIK(int) {
  eng::Animator* a = animator.Get();
  if (!a) return;
  if (!ikActive) {
    ClearHandsAndGaze(*a);
    return;
  }
  const std::tuple<eng::IKGoal, eng::HumanBone, eng::Collider*> hands[] = {
      {eng::IKGoal::RightHand, eng::HumanBone::RightHand, rightHandCollider.Get()},
      {eng::IKGoal::LeftHand, eng::HumanBone::LeftHand, leftHandCollider.Get()}};
  for (const auto& [goal, boneRole, collider] : hands) {
    if (!collider) continue;
    eng::Transform* bone = a->GetBoneTransform(boneRole);
    // The nearest surface point is measured from the hand bone, so the goal shifts along the
    // collider as the hand moves. Without such a bone the search starts from this object's own
    // position.
    eng::vec3 from = bone ? bone->position() : transform().position();
    Reach(*a, goal, collider->ClosestPoint(from), collider->transform().rotation());
  }
}

void IKTarget::Reflect(eng::Fields& f) {
  f("leftHand", leftHand);
  f("rightHand", rightHand);
  f("look", look);
}
