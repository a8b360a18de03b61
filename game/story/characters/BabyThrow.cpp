/*
 * Launches the baby's rigidbody once at Start and starts the doctor's catch in the same call, so
 * that the two motions begin together.
 */
#include "game/story/characters/BabyThrow.h"

#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"
#include "platform/physics.h"

void BabyThrow::Reflect(eng::Fields& f) { f("docAnimator", docAnimator); }

void BabyThrow::Start() { Throw(kBirthImpulse); }

void BabyThrow::Throw(eng::vec3 force) {
  if (eng::Rigidbody* body = object().GetComponent<eng::Rigidbody>()) {
    // Must come before the impulses, because forces do not move a kinematic body.
    body->isKinematic = false;
    body->AddForce(force, eng::ForceMode::Impulse);
    body->AddTorque(kBirthSpin, eng::ForceMode::Impulse);
  } else {
    ENG_LOG_WARN("BabyThrow on \"%s\": no Rigidbody to throw; the baby stays where it is", object().name().c_str());
  }
  if (eng::Animator* doctor = docAnimator.Get()) doctor->Play("Catch");
}
