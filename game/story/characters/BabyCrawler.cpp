/*
 * Turns touches into crawling, records how the crawl ended, and moves the obstacles. Touch events
 * only switch the animator's "Move" bool; while the crawl state plays, BabyCrawlState shifts the
 * transform, and PhysicsStep hands that position to the rigidbody. OnContact then settles the
 * result in two static flags. Obstacles run on their own clock: each works out its place from the
 * time since Start, not from its last position.
 */
#include "game/story/characters/BabyCrawler.h"

#include <cmath>

#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Time.h"

// ---- the baby -----------------------------------------------------------------------------------

bool BabyCrawler::isGameEnd = false;
// Both flags are static and so outlive the scene; the per-level reset step in
// RegisterBabyComponents clears them, since OnContact ignores contacts while isGameEnd is set.
bool BabyCrawler::isSuccess = false;

void BabyCrawler::Reflect(eng::Fields& f) {
  MKBase::Reflect(f);
  f("animator", animator);
  f("rb", rb);
}

void BabyCrawler::OnEnable() {
  if (animator.IsUnset()) animator = object().GetComponent<eng::Animator>();
  if (rb.IsUnset()) rb = object().GetComponent<eng::Rigidbody>();
  AddEvent(Events::EventName::TouchHold, Bind(&BabyCrawler::BeginCrawl, "BeginCrawl"));
  AddEvent(Events::EventName::TouchEnd, Bind(&BabyCrawler::EndCrawl, "EndCrawl"));
}

void BabyCrawler::BeginCrawl(int32_t) {
  if (eng::Animator* a = animator.Get()) a->SetBool("Move", true);
}

void BabyCrawler::EndCrawl(int32_t) {
  if (eng::Animator* a = animator.Get()) a->SetBool("Move", false);
}

void BabyCrawler::PhysicsStep() {
  if (eng::Rigidbody* body = rb.Get()) body->MovePosition(transform().position());
}

void BabyCrawler::OnContact(const eng::Contact& contact) {
  // The first contact decides: an obstacle that still touches the baby after it reached Mom (or Mom
  // after a fall) must not turn the result round.
  if (isGameEnd) return;
  // A contact without an other object counts as a fall.
  isSuccess = contact.other && contact.other->name() == kTargetName;
  if (!isSuccess)
    if (eng::Animator* a = animator.Get()) a->SetTrigger("Fall");
  isGameEnd = true;
}

// ---- the crawl state ------------------------------------------------------------------------------

void BabyCrawlState::Reflect(eng::Fields& f) {
  f("direction", direction);
  f("speed", speed);
}

float BabyCrawlState::CrawlFactor(const eng::AnimatorTransitionInfo& transition) {
  // With no transition t is 0, which gives full speed. At progress 0.25 the speed-up transition
  // gives 0.25 and another one 0.75.
  const float t = transition.transition ? transition.normalizedTime : 0.0f;
  return transition.IsName(kSpeedUpTransition) ? t : 1 - t;
}

void BabyCrawlState::OnStateMove(eng::Animator& animator, const eng::AnimatorStateInfo&, int) {
  if (!selfTransform) selfTransform = &animator.transform();
  const float factor = CrawlFactor(animator.GetTransitionInfo(0));
  // The direction is not normalised, so its length multiplies the speed. With (1, 0, 0), speed 1,
  // factor 0.5 and a frame of 0.02 s the baby moves 0.01 units.
  selfTransform->Translate(direction * (factor * eng::Time::DeltaTime() * speed), eng::Space::World);
}

// ---- the obstacles --------------------------------------------------------------------------------

void CrawlingObstacleControl::Reflect(eng::Fields& f) {
  f("beginPosition", beginPosition);
  f("endPosition", endPosition);
  f("beginDirection", beginDirection);
  f("duration", duration);
  f("rb", rb);
  f("rotateObj", rotateObj);
  f("rotateTo", rotateTo);
}

eng::vec3 CrawlingObstacleControl::PositionAt(double seconds) const {
  // The negated test also catches a NaN duration, before the division below.
  if (!(duration > 0)) return beginPosition;
  const double legs = seconds / duration;
  // Even legs go out, odd legs come back. With duration 2, second 5 is 2.5 legs: leg 2, half way
  // out; second 3 is leg 1, half way back.
  const double leg = std::floor(legs);
  const float along = static_cast<float>(legs - leg);
  const bool back = std::fmod(leg, 2.0) >= 1.0;
  return back ? glm::mix(endPosition, beginPosition, along) : glm::mix(beginPosition, endPosition, along);
}

bool CrawlingObstacleControl::ReturningAt(double seconds) const {
  if (!(duration > 0)) return false;
  // Must keep the same leg parity as PositionAt, or the obstacle would face against its travel.
  return std::fmod(std::floor(seconds / duration), 2.0) >= 1.0;
}

void CrawlingObstacleControl::Start() {
  if (rb.IsUnset()) rb = object().GetComponent<eng::Rigidbody>();
  if (eng::Transform* parent = transform().parent()) {
    // Overwrites the fields with world points, so this may run only once per obstacle; a second
    // pass would apply the parent's transform again.
    beginPosition = parent->TransformPoint(beginPosition);
    endPosition = parent->TransformPoint(endPosition);
  }
  if (!(duration > 0))
    ENG_LOG_WARN("CrawlingObstacleControl on \"%s\": duration %g must be above 0; the obstacle stays at its begin point",
                 object().name().c_str(), static_cast<double>(duration));
  started_ = true;
  elapsed_ = 0;
  returning_ = false;
  transform().SetPositionAndRotation(beginPosition, eng::LookRotation(beginDirection));
  Place(0);
}

// The body is moved every frame to where the legs put it at this game time; a kinematic body sweeps there
// in the next physics step and pushes what it meets.
void CrawlingObstacleControl::Update() {
  if (started_) {
    elapsed_ += eng::Time::DeltaTime();
    Place(elapsed_);
  }
  if (eng::Object* spin = rotateObj.Get()) spin->transform().Rotate(rotateTo);
}

void CrawlingObstacleControl::Place(double seconds) {
  const eng::vec3 at = PositionAt(seconds);
  const bool back = ReturningAt(seconds);
  // The facing is set only when the leg changes, and at 0, where back equals returning_ and the
  // first facing would otherwise be skipped.
  const bool turned = back != returning_ || seconds == 0;
  returning_ = back;
  const eng::quat facing = eng::LookRotation(back ? -beginDirection : beginDirection);
  if (eng::Rigidbody* body = rb.Get()) {
    body->MovePosition(at);
    if (turned) body->MoveRotation(facing);
  } else {
    transform().SetPosition(at);
    if (turned) transform().SetRotation(facing);
  }
}
