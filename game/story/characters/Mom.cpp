/*
 * Keeps track of the current Mom and animates her face, shirt and limbs. WakeUp resets her
 * animator and claims Instance, either at creation or later through Activate when a level falls in
 * her window. Blinking and the eased shirt opening are routines that advance once a frame, while
 * swipes move the shirt one step per call. Both ways of moving the shirt write through
 * SetTshirtWeight.
 */
#include "game/story/characters/Mom.h"

#include <algorithm>
#include <cmath>

#include "game/core/GameLoop.h"
#include "game/core/GameRandom.h"
#include "platform/animation.h"
#include "platform/engine/Object.h"
#include "platform/engine/Time.h"
#include "platform/render.h"

// WakeUp assigns this, so the last Mom to wake without dontSet is the current one.
eng::Ref<Mom> Mom::Instance;
float Mom::CurrentWeight = 0;

void Mom::Reflect(eng::Fields& f) {
  MKBase::Reflect(f);
  f("beginStateName", beginStateName);
  f("animator", animator);
  f("rightHandObj", rightHandObj);
  f("leftHandObj", leftHandObj);
  f("rightFootObj", rightFootObj);
  f("leftFootObj", leftFootObj);
  f("headSkinnedMesh", headSkinnedMesh);
  f("tshirtSkinnedMesh", tshirtSkinnedMesh);
  f("useBlinking", useBlinking);
  f("autoActivate", autoActivate);
  f("activateAfter", activateAfter);
  f("activateBefore", activateBefore);
  f("dontSet", dontSet);
}

void Mom::OnCreate() { WakeUp(); }

void Mom::WakeUp() {
  if (animator.IsUnset()) animator = object().GetComponent<eng::Animator>();
  if (eng::Animator* a = animator.Get()) {
    // The rebind comes first, since it resets the controller and would undo a state played before
    // it.
    a->Rebind();
    if (!beginStateName.empty()) a->Play(beginStateName);
  }
  if (!dontSet) Instance = this;
}

void Mom::OnEnable() {
  if (autoActivate) AddEvent(Events::EventName::LevelInit, Bind(&Mom::Activate, "Activate"));
  // Stops the blinking left from an earlier enable, so two routines never fight over the eyelids.
  // It ends a running shirt opening too.
  StopAllRoutines();
  if (useBlinking) StartRoutine(Blinking());
}

bool Mom::IsValidToActivate(int32_t level) const {
  const int32_t n = GameLoop::PlayableCount;
  // The zero case guards the modulo against division by zero. With 20 playable levels, level 23
  // has index 3.
  const int32_t index = n == 0 ? level : n == -1 ? 0 : level % n;
  return activateAfter <= index && index < activateBefore;
}

void Mom::Activate(int32_t level) {
  if (!IsValidToActivate(level)) return;
  // Cleared before WakeUp, which would otherwise leave Instance unchanged.
  dontSet = false;
  WakeUp();
}

void Mom::OnIK(int) {
  eng::Animator* a = animator.Get();
  if (!a) return;
  const std::pair<eng::IKGoal, const eng::Ref<eng::Object>*> goals[] = {{eng::IKGoal::RightHand, &rightHandObj},
                                                                        {eng::IKGoal::LeftHand, &leftHandObj},
                                                                        {eng::IKGoal::RightFoot, &rightFootObj},
                                                                        {eng::IKGoal::LeftFoot, &leftFootObj}};
  for (const auto& [goal, ref] : goals) {
    eng::Object* target = ref->Get();
    // A limb without a goal object gets no IK weight here and is left to its animation.
    if (!target) continue;
    a->SetIKPositionWeight(goal, 1);
    a->SetIKRotationWeight(goal, 1);
    a->SetIKPosition(goal, target->transform().position());
    a->SetIKRotation(goal, target->transform().rotation());
  }
}

eng::Transform* Mom::HipsBone() {
  if (eng::Animator* a = animator.Get())
    if (eng::Transform* hips = a->GetBoneTransform(eng::HumanBone::Hips)) return hips;
  return transform().Find("Armature/Hips");
}

// ---- face -----------------------------------------------------------------------------------------

void Mom::SetBlendWeight(int index, float percent) {
  if (eng::SkinnedMeshRenderer* face = headSkinnedMesh.Get()) face->SetBlendShapeWeight(index, percent);
}

// All blinks run in this one routine, so a steady frame allocates nothing. A blink raises the eyelids
// from where they rest to 100 and lowers them back, at one rate drawn per blink.
eng::Routine Mom::Blinking() {
  bool secondBlinkDue = false;
  for (bool wakeUp = false;; wakeUp = true) {
    // One wake-up in four blinks twice: a short pause, then a second blink even if she was switched off.
    bool shortPause = false;
    // The first pass blinks at once without a draw. A pass that owes the second blink skips both
    // the enabled check and the draw, so a double blink never grows into a triple.
    if (wakeUp && !secondBlinkDue) {
      if (!Enabled()) co_return;
      shortPause = GameRandom::RangeInclusive(0, 3) == 3;
    }
    secondBlinkDue = shortPause;
    if (eng::SkinnedMeshRenderer* face = headSkinnedMesh.Get()) {
      const float rest = face->GetBlendShapeWeight(kEyelidShape);
      // The rate is for a full 0 to 100 sweep: a draw of 0.1 s gives 1000 a second, about 17 per
      // frame at 60 frames a second.
      const float perSecond = 100.0f / GameRandom::Range(0.075f, 0.15f);
      float weight = rest;
      const float goals[] = {100.0f, rest};  // a named array lives in the routine's frame across its waits
      for (const float goal : goals) {
        while (face && weight != goal) {
          co_await eng::Wait::NextFrame();
          // The mesh is fetched again after each wait, as it may have gone in the meantime; a null
          // also skips the lowering half.
          if (!(face = headSkinnedMesh.Get())) break;
          const float step = perSecond * eng::Time::DeltaTime();
          // Clamping to the goal makes the weight land on it exactly, which the loop's != test
          // relies on.
          weight = goal > weight ? std::min(goal, weight + step) : std::max(goal, weight - step);
          face->SetBlendShapeWeight(kEyelidShape, weight);
        }
      }
    }
    co_await eng::Wait::Seconds(shortPause ? GameRandom::Range(0.5f, 1.0f) : GameRandom::Range(1.5f, 3.0f));
  }
}

// ---- T-shirt --------------------------------------------------------------------------------------

float Mom::TshirtWeight() const {
  // The mesh's own weight wins over the stored one, so a change made directly on the mesh is
  // picked up.
  if (eng::SkinnedMeshRenderer* shirt = tshirtSkinnedMesh.Get()) return shirt->GetBlendShapeWeight(0);
  return tshirtWeight_;
}

void Mom::SetTshirtWeight(float weight) {
  tshirtWeight_ = weight;
  if (eng::SkinnedMeshRenderer* shirt = tshirtSkinnedMesh.Get()) shirt->SetBlendShapeWeight(0, weight);
}

void Mom::AddBlendshapeWeight(float val, float speed) {
  // A NaN would pass through the clamps and stay in the weight for later steps.
  if (!std::isfinite(val) || !std::isfinite(speed)) return;
  float weight = TshirtWeight();
  const float sign = val > 0 ? 1.0f : val < 0 ? -1.0f : 0.0f;
  // With val 1 and weight 0 the goal is 2.5; speed 0.05 and a frame of 0.02 s give a share of 0.4,
  // so the weight becomes 1. A val of 9999 adds about 250, which the clamp cuts to 100.
  const float goal = std::clamp(weight + sign * std::sqrt(std::fabs(val)) * 2.5f, 0.0f, 100.0f);
  // The scripts' "open at once" must not depend on the frame time (a frame of 0 s would leave it shut).
  const float share = std::fabs(val) >= kAtOnce ? 1.0f : std::clamp(400 * eng::Time::DeltaTime() * speed, 0.0f, 1.0f);
  weight += (goal - weight) * share;
  SetTshirtWeight(weight);
  CurrentWeight = weight;
}

void Mom::OpenTshirt() { StartRoutine(OpenTshirtRoutine()); }

eng::Routine Mom::OpenTshirtRoutine() {
  const float from = TshirtWeight();
  float degrees = 0;
  float weight = from;
  while (weight < 100) {
    co_await eng::Wait::NextFrame();
    degrees = std::min(90.0f, degrees + 90 * eng::Time::DeltaTime() / 0.5f);
    // The angle covers 90 degrees in 0.5 s. From 0, a quarter second gives 45 degrees and a weight
    // of about 70.7. The last step is set to exactly 100 so the loop ends. Each frame starts from
    // the initial weight, so swipe steps made meanwhile are overwritten.
    weight = degrees >= 90 ? 100.0f : from + (100 - from) * std::sin(glm::radians(degrees));
    SetTshirtWeight(weight);
  }
}
