/*
 * Brings the newborn into the doctor's right hand. CatchBaby takes the baby out of physics and
 * starts the Catch routine, which finds the hand once, then glides the baby towards it frame by
 * frame and parents it when close enough. From then on HasBaby() is true.
 */
#include "game/story/instruments/Doctor.h"

#include <algorithm>
#include <vector>

#include "platform/animation.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Time.h"
#include "platform/physics.h"

void Doctor::Reflect(eng::Fields& f) {
  f("babyCatchOffset", babyCatchOffset);
  f("babyCatchRotation", babyCatchRotation);
  f("baby", baby);
}

void Doctor::CatchBaby() {
  eng::Object* newborn = baby.Get();
  if (!newborn) {
    ENG_LOG_WARN("Doctor %s: no baby to catch", object().name().c_str());
    return;
  }
  // Made kinematic before the glide, or gravity would go on pulling at the body while Catch sets
  // its position.
  if (eng::Rigidbody* body = newborn->GetComponent<eng::Rigidbody>()) body->isKinematic = true;
  StopRoutine(catchCo_);
  catchCo_ = StartRoutine(Catch());
}

namespace {
// The rig's right hand: by its humanoid role, or by the bone's name where the doctor has no animator.
eng::Transform* RightHand(eng::Object& doctor) {
  if (eng::Animator* animator = doctor.GetComponentInChildren<eng::Animator>())
    if (eng::Transform* hand = animator->GetBoneTransform(eng::HumanBone::RightHand)) return hand;
  std::vector<eng::Transform*> pending{&doctor.transform()};
  while (!pending.empty()) {
    eng::Transform* t = pending.back();
    pending.pop_back();
    if (t->object().name() == "RightHand") return t;
    for (int i = 0; i < t->ChildCount(); ++i) pending.push_back(t->Child(i));
  }
  return nullptr;
}
}  // namespace

eng::Routine Doctor::Catch() {
  eng::Transform* hand = RightHand(object());
  if (!hand) {
    ENG_LOG_WARN("Doctor %s: no right hand to catch the baby with", object().name().c_str());
    co_return;
  }
  // Held as a Ref because the routine spans frames: if the hand or the baby is destroyed
  // meanwhile, the loop ends.
  eng::Ref<eng::Object> handRef(&hand->object());
  while (true) {
    eng::Object* newborn = baby.Get();
    eng::Object* palm = handRef.Get();
    if (!newborn || !palm) co_return;
    // Recomputed every frame, so the baby follows a hand that is being animated.
    const eng::vec3 goal = palm->transform().position() + babyCatchOffset;
    eng::Transform& t = newborn->transform();
    if (glm::distance(t.position(), goal) < kCatchDistance) {
      t.SetParent(&palm->transform(), true);
      caught_ = true;
      co_return;
    }
    // At 60 frames per second each step covers about 23% of the remaining way (14 / 60). The cap
    // at 1 keeps a frame longer than 1/14 s from overshooting the hand.
    t.SetPosition(glm::mix(t.position(), goal, std::min(kCatchSpeed * eng::Time::DeltaTime(), 1.0f)));
    co_await eng::Wait::NextFrame();
  }
}
