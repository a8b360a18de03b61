/*
 * Holds the behaviour of a balloon that bursts once and of a dart that turns along its flight.
 * Explode() starts a routine that picks the burst, takes the balloon out of the physics, squeezes
 * and swells the ball, then swaps ball and string for the chosen confetti object. The dart follows
 * its body's velocity until OnContact stops the turning and hands the contact to whoever set the
 * callback.
 */
#include "game/activities/reveal/BalloonProps.h"

#include <algorithm>

#include "game/core/GameLoop.h"
#include "game/core/GameRandom.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/tween.h"

namespace S {

// With five bursts, gender 0 gives index 0, gender 1 gives 1 and gender 2 a random 2, 3 or 4. With
// two bursts, gender 2 gives 1 without a random pick, as the range from 2 to 1 would be empty.
int Balloon::BurstIndex(int gender, int count) {
  if (count <= 0) return -1;
  if (gender <= 1) return std::clamp(gender, 0, count - 1);
  // The surprises sit after the girl's and the boy's bursts; a list without them ends on its last burst.
  if (count <= 2) return count - 1;
  return GameRandom::RangeInclusive(2, count - 1);
}

void Balloon::Reflect(eng::Fields& f) {
  f("confetti", confetti);
  f("body", body);
  f("ball", ball);
  f("attachedRope", attachedRope);
}

void Balloon::OnCreate() {
  if (!body) body = object().GetComponent<eng::Rigidbody>();
  if (!ball) ENG_LOG_ERROR("Balloon %s: no ball set; it cannot wobble or burst", object().name().c_str());
}

void Balloon::Explode() {
  if (exploding_ || hasExploded) return;
  // hasExploded turns true only when the routine ends, so this flag stops a second burst during
  // the waits.
  exploding_ = true;
  StartRoutine(ExplodeRoutine());
}

eng::Routine Balloon::ExplodeRoutine() {
  const int burst = BurstIndex(static_cast<int>(GameLoop::Gender), static_cast<int>(confetti.size()));
  if (burst < 0) ENG_LOG_INFO("Balloon %s: no confetti set; it bursts without any", object().name().c_str());
  // No more contacts: later darts fly through where the balloon was.
  std::vector<eng::Collider*> colliders;
  object().GetComponentsInChildren<eng::Collider>(colliders);
  for (eng::Collider* c : colliders) c->SetEnabled(false);
  if (eng::Rigidbody* rb = body.Get()) rb->isKinematic = true;
  if (eng::Object* b = ball.Get()) {
    // A wobble still running on the ball would go on changing its scale against the shrink.
    eng::Tween::KillAll(b->transform());
    eng::Tween::Scale(b->transform(), 0.8f, kShrinkSeconds);
  }
  co_await eng::Wait::Seconds(0.1f);
  // The ref is read again after each wait, since the ball may have been destroyed meanwhile.
  if (eng::Object* b = ball.Get()) eng::Tween::Scale(b->transform(), 1.4f, kSwellSeconds);
  co_await eng::Wait::Seconds(0.1f);

  if (eng::Object* b = ball.Get()) b->SetActive(false);
  if (eng::Object* rope = attachedRope.Get()) rope->SetActive(false);
  if (burst >= 0) {
    if (eng::Object* shown = confetti[static_cast<size_t>(burst)].Get())
      shown->SetActive(true);
    else
      ENG_LOG_INFO("Balloon %s: confetti %d is missing; it bursts without any", object().name().c_str(), burst);
  }
  hasExploded = true;
}

void Dart::OnCreate() { rb = object().GetComponent<eng::Rigidbody>(); }

void Dart::Update() {
  if (!_followVelocity) return;
  eng::Rigidbody* body = rb.Get();
  if (!body || body->isKinematic) return;
  const eng::vec3 velocity = body->velocity();
  if (glm::length(velocity) <= kMinFollowSpeed) return;
  eng::Transform& t = transform();
  // Nose first; a dart flying straight up or down keeps an up that is not along its flight.
  const eng::vec3 heading = glm::normalize(velocity);
  const eng::vec3 up = std::abs(heading.y) > 0.99f ? eng::vec3(0, 0, 1) : eng::vec3(0, 1, 0);
  t.LookAt(t.position() + heading, up);
}

void Dart::OnContact(const eng::Contact& contact) {
  _followVelocity = false;
  if (onCollisionEntered) onCollisionEntered(contact);
}

}  // namespace S
