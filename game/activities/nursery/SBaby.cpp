/*
 * Hands look and hand targets on to an IK control that it switches on at creation; without a
 * control the target setters do nothing.
 */
#include "game/activities/nursery/SBaby.h"

#include "game/toolkit/IKControl.h"
#include "platform/animation.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"

namespace S {

void SBaby::Reflect(eng::Fields& f) {
  f("ikControl", ikControl);
  f("ikControlMesh", ikControlMesh);
  f("faceAnimator", faceAnimator);
  f("mouth", mouth);
}

void SBaby::OnCreate() {
  if (!mouth) ENG_LOG_ERROR("SBaby %s: no mouth set; the baby cannot drink", object().name().c_str());
  if (IKControl* ik = ikControl.Get())
    ik->ikActive = true;
  else
    ENG_LOG_INFO("SBaby %s: no ikControl set; the baby does not follow the bottle", object().name().c_str());
}

void SBaby::LookAt(eng::Object* target) {
  // FeedBabyManager passes the bottle object once, in its OnEnable, and does not repeat the call
  // while the bottle moves.
  if (IKControl* ik = ikControl.Get()) ik->lookObj = target;
}

void SBaby::LeftHandIK(eng::Object* target) {
  if (IKControl* ik = ikControl.Get()) ik->leftHandObj = target;
}

void SBaby::RightHandIK(eng::Object* target) {
  if (IKControl* ik = ikControl.Get()) ik->rightHandObj = target;
}

}  // namespace S
