/*
 * Turns finger motion into a walker that rolls and a baby that follows. PhysicsStep measures both
 * bodies' speeds, moves the hand target inside a limiting sphere, and pushes the walker by how far
 * the hand reaches forward. LateUpdate adds the baby's speed to the distance covered, and sets the
 * push strength from the animator's state, so pushing fades in and out with the walk. Going too
 * fast for too long seats the baby: _disable blocks input until LateEnable has run its course.
 */
#include "game/activities/walker/BabyWalkerController.h"

#include <algorithm>

#include "game/core/GameLoop.h"
#include "game/core/SettingsController.h"
#include "game/toolkit/IKControl.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Time.h"
#include "platform/ik.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace S {

bool BabyWalkerController::pause = false;

void BabyWalkerController::Reflect(eng::Fields& f) {
  f("babyWalkerHolder", babyWalkerHolder);
  f("rightHandIKLimiter", rightHandIKLimiter);
  f("babyIk", babyIk);
  f("babyWalkingAnimator", babyWalkingAnimator);
  f("babyPuppet", babyPuppet);
  f("babyRb", babyRb);
  f("babyFace", babyFace);
  f("babyWalk", babyWalk);
  f("handControlSpeed", handControlSpeed);
}

float BabyWalkerController::completeRatio() const {
  return std::clamp(_travelDistance / kWinDistance, 0.0f, 1.0f);
}

bool BabyWalkerController::AdvanceOverSpeed(float& timer, float speed, float dt) {
  // One step at or below the limit clears the timer, so only an unbroken stretch of speeding
  // counts.
  if (!(speed > kSpeedLimit)) {
    timer = 0;
    return false;
  }
  timer += dt;
  if (timer <= kOverSpeedSeconds) return false;
  // Cleared on firing, so the next fall needs the full time again.
  timer = 0;
  return true;
}

float BabyWalkerController::PushDistance(float pushSpeed, eng::vec3 limiter, eng::vec3 forward, float radius,
                                         eng::vec3 hand) {
  // With a unit forward this is 50 * pushSpeed * radius * the hand's reach ahead of the limiter's
  // centre. For a push speed of 0.1, a radius of 0.2 and a hand 0.1 ahead, the dot is -0.02 and
  // the push 0.1.
  const float push = pushSpeed * glm::dot(limiter - hand, forward * radius) * -50.0f;
  // A hand behind the centre gives a negative value; it is cut to 0 so that the walker is never
  // pulled back.
  return std::max(push, 0.0f);
}

void BabyWalkerController::OnCreate() { SetWalking(false); }

void BabyWalkerController::Start() {
  const std::string& where = object().name();
  if (!babyWalkerHolder) ENG_LOG_ERROR("BabyWalkerController %s: no babyWalkerHolder set; the walker never rolls", where.c_str());
  if (!rightHandIKLimiter) ENG_LOG_ERROR("BabyWalkerController %s: no rightHandIKLimiter set; the hand cannot push", where.c_str());
  if (!babyIk || !babyIk->rightHandObj) ENG_LOG_ERROR("BabyWalkerController %s: no babyIk with a rightHandObj set; the finger moves nothing", where.c_str());
  if (!babyRb) ENG_LOG_ERROR("BabyWalkerController %s: no babyRb set; the baby never covers any distance", where.c_str());
  settingsOpenedHandler_ = SettingsController::SettingsOpened.Add([] { pause = true; });
  settingsClosedHandler_ = SettingsController::SettingsClosed.Add([] { pause = false; });
}

void BabyWalkerController::OnDestroy() {
  SettingsController::SettingsOpened.Remove(settingsOpenedHandler_);
  SettingsController::SettingsClosed.Remove(settingsClosedHandler_);
  // A panel open while the level goes away never reports its closing.
  pause = false;
}

// The hand's IK and the walk animation are switched together, so the hand reaches for its target
// only while the baby walks.
void BabyWalkerController::SetWalking(bool walking) {
  if (IKControl* ik = babyIk.Get()) ik->ikActive = walking;
  if (eng::Animator* animator = babyWalkingAnimator.Get()) animator->SetBool("Walk", walking);
}

void BabyWalkerController::PhysicsStep() {
  const float dt = eng::Time::FixedDeltaTime();
  // Speeds come from how far the bodies moved over the last step, which also holds for kinematic ones.
  eng::Rigidbody* baby = babyRb.Get();
  eng::Rigidbody* walker = babyWalkerHolder.Get();
  if (baby && walker && dt > 0) {
    // The first step has no earlier position to compare with, so it only records one.
    if (measured_) {
      babySpeed_ = glm::length(baby->position() - lastBabyPos_) / dt;
      walkerSpeed_ = glm::length(walker->position() - lastWalkerPos_) / dt;
    }
    lastBabyPos_ = baby->position();
    lastWalkerPos_ = walker->position();
    measured_ = true;
  }
  // This comes after the measuring so that the stored positions stay current. Otherwise the first
  // step after a pause or a fall could take all the movement in between for one step's speed.
  if (_disable || pause) return;

  if (AdvanceOverSpeed(_babyOverSpeedLimitTimer, babySpeed_, dt)) {
    _disable = true;
    // LateEnable does not switch walking back on; that takes a new press.
    SetWalking(false);
    if (eng::Animator* animator = babyWalkingAnimator.Get()) animator->SetTrigger("Sit");
    StartRoutine(LateEnable(kSeatedSeconds));
    return;
  }

  // Edges latched since the previous step, so a press and release between two steps are both seen.
  if (eng::Input::PointerDown()) {
    SetWalking(true);
    // The hand follows the finger's motion from where it went down, not a jump from where it last left.
    const eng::vec2 pointer = eng::Input::PointerPosition();
    _lastMousePos = {pointer.x, pointer.y, 0};
  }
  // Handled after the press, so a tap that begins and ends between two steps leaves the baby
  // standing.
  if (eng::Input::PointerUp()) SetWalking(false);
  if (eng::Input::PointerHeld()) MoveHandTarget(dt);

  IKControl* ik = babyIk.Get();
  eng::Object* hand = ik ? ik->rightHandObj.Get() : nullptr;
  eng::SphereCollider* limiter = rightHandIKLimiter.Get();
  if (!hand || !limiter || !walker) return;
  const eng::Transform& l = limiter->transform();
  // Only the x scale is used, so the limiter is taken to be scaled evenly.
  const float radius = l.lossyScale().x * limiter->radius;
  const float push = PushDistance(_babyWalkerHolderSpeed, l.position(), l.forward(), radius, hand->transform().position());
  // The push is a distance per physics step and is not multiplied by dt. After the finger lifts,
  // it dies away as LateUpdate brings the push speed down to 0.
  if (push > 0) walker->MovePosition(walker->position() + push * walker->transform().forward());
}

void BabyWalkerController::MoveHandTarget(float dt) {
  IKControl* ik = babyIk.Get();
  eng::Object* hand = ik ? ik->rightHandObj.Get() : nullptr;
  eng::SphereCollider* limiter = rightHandIKLimiter.Get();
  if (!hand || !limiter) return;
  // Finger motion in pixels of the reference screen, so the hand answers the same on every screen size.
  const float toReference = kReferenceHeight / float(eng::Input::ScreenHeight());
  const eng::vec2 pointer = eng::Input::PointerPosition();
  const eng::vec2 m = (pointer - eng::vec2(_lastMousePos)) * toReference;
  const eng::Transform& l = limiter->transform();
  eng::Transform& target = hand->transform();
  // Moving the finger sideways slides the hand along the limiter's forward axis, and moving it up
  // raises the hand.
  eng::vec3 wanted = target.position() + handControlSpeed * (m.x * l.forward() + m.y * l.up());
  const float radius = l.lossyScale().x * limiter->radius;
  const eng::vec3 fromCentre = wanted - l.position();
  const float distance = glm::length(fromCentre);
  // A target outside the sphere is pulled back to its surface: at distance 0.5 with radius 0.2 the
  // offset is scaled by 0.4. The test also keeps a zero distance out of the division.
  if (distance > radius) wanted = l.position() + fromCentre * (radius / distance);
  // The clamp keeps a long step from overshooting the wanted point.
  const float k = std::clamp(dt * kHandFollowRate, 0.0f, 1.0f);
  target.SetPosition(target.position() + (wanted - target.position()) * k);
}

void BabyWalkerController::Update() {
  if (completeRatio() < 1 && babyWalk && !GameLoop::IsSoundPlaying()) GameLoop::PlaySound(babyWalk, 1, 1, false);
}

void BabyWalkerController::LateUpdate() {
  const float dt = eng::Time::DeltaTime();
  const eng::vec2 pointer = eng::Input::PointerPosition();
  // Stored at the end of the frame, as the point from which the next finger motion is measured.
  _lastMousePos = {pointer.x, pointer.y, 0};
  // This sums the length of the path, not the gain in one direction, so rolling back counts too.
  _travelDistance += dt * babySpeed_;
  if (completeRatio() >= 1 && GameLoop::IsSoundPlaying()) GameLoop::StopSound();

  // Joy is full from a speed of 0.1 upward; at 0.05 the weight is 50.
  if (eng::SkinnedMeshRenderer* face = babyFace.Get()) face->SetBlendShapeWeight(3, std::min(babySpeed_ / 0.1f, 1.0f) * 100);
  eng::Animator* animator = babyWalkingAnimator.Get();
  if (!animator) return;
  animator->SetFloat("WalkingSpeed", walkerSpeed_ / 0.1f);
  if (_disable) return;
  const float k = std::clamp(dt, 0.0f, 1.0f);
  if (animator->IsInTransition(0)) {
    const eng::AnimatorTransitionInfo blend = animator->GetTransitionInfo(0);
    if (blend.IsName("Base Layer.Idle -> Base Layer.Walking"))
      _babyWalkerHolderSpeed += (kWalkingPushSpeed - _babyWalkerHolderSpeed) * k;
    else if (blend.IsName("Base Layer.Walking -> Base Layer.Idle"))
      _babyWalkerHolderSpeed -= _babyWalkerHolderSpeed * k;
    // Leaving here keeps the settled states below from snapping the push speed in the middle of a
    // blend.
    return;
  }
  const eng::AnimatorStateInfo state = animator->GetCurrentStateInfo(0);
  // In a state other than these two the push speed stays as it was.
  if (state.IsName("Walking")) _babyWalkerHolderSpeed = kWalkingPushSpeed;
  else if (state.IsName("Idle")) _babyWalkerHolderSpeed = 0;
}

eng::Routine BabyWalkerController::LateEnable(float time) {
  // The baby slumps into its puppet, stays seated, then slowly takes its own weight again.
  if (eng::PuppetMaster* puppet = babyPuppet.Get()) {
    while (puppet->pinWeight > kSlumpedPin) {
      // The weight falls by 1 per second here but rises by only 0.2 per second below, so getting
      // up takes five times as long as slumping.
      puppet->pinWeight -= eng::Time::DeltaTime();
      if (puppet->pinWeight <= kSlumpedPin) break;  // never shown below the slumped weight
      co_await eng::Wait::NextFrame();
      // The puppet may be gone after a wait, so it is looked up again; without one, only the
      // seated time passes.
      if (!(puppet = babyPuppet.Get())) break;
    }
    if (puppet) puppet->pinWeight = kSlumpedPin;
  }
  co_await eng::Wait::Seconds(time);
  if (eng::PuppetMaster* puppet = babyPuppet.Get()) {
    while (puppet->pinWeight < kStandingPin) {
      puppet->pinWeight += eng::Time::DeltaTime() * 0.2f;
      if (puppet->pinWeight >= kStandingPin) break;
      co_await eng::Wait::NextFrame();
      if (!(puppet = babyPuppet.Get())) break;
    }
    if (puppet) puppet->pinWeight = kStandingPin;
  }
  // Cleared before input is let in again, so no push is left over from before the fall.
  _babyWalkerHolderSpeed = 0;
  _disable = false;
}

}  // namespace S
