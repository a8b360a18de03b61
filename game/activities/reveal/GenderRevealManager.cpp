/*
 * Runs a dart-throwing loop: Update keeps one dart waiting and measures the swipe, and Throw turns
 * the swipe into a force on that dart. Darts report their contacts to OnDartCollision, which
 * wobbles the balloon, counts hits on one side of the ball and starts the burst at the last one
 * needed. An empty _currentSpawnedDart with no spawn routine running is the signal to make the
 * next dart. The static pause flag stops Update while the settings panel is open, but
 * OnDartCollision does not look at it.
 */
#include "game/activities/reveal/GenderRevealManager.h"

#include <algorithm>

#include "game/activities/reveal/BalloonProps.h"
#include "game/core/GameLoop.h"
#include "game/core/SettingsController.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "platform/input.h"
#include "platform/tween.h"

namespace S {

bool GenderRevealManager::pause = false;

void GenderRevealManager::Reflect(eng::Fields& f) {
  f("pfDart", pfDart);
  f("dartSpawnLocation", dartSpawnLocation);
  f("targetBalloon", targetBalloon);
  f("balloonPop", balloonPop);
  f("dart", dart);
  f("throwForceInX", throwForceInX);
  f("throwForceInY", throwForceInY);
  f("throwForceInZ", throwForceInZ);
}

// One hit of the three gives 0.33 and the third exactly 1, the value the level waits for.
float GenderRevealManager::completeRatio() const {
  return std::clamp(static_cast<float>(_hitCount) / kHitsToBurst, 0.0f, 1.0f);
}

// `direction` runs from the swipe's end to its start, so the minus signs turn it back along the
// swipe. With the default factors, a swipe up by 0.3 of the viewport in 0.2 s gives (0, 0.3, 250);
// a tap within one frame is taken as 1/60 s and pushes forward with 3000.
eng::vec3 GenderRevealManager::ThrowForce(eng::vec2 direction, float swipeSeconds) const {
  const float seconds = std::max(swipeSeconds, kShortestSwipe);
  return {-throwForceInX * direction.x, -throwForceInY * direction.y, throwForceInZ / seconds};
}

// With the ball at the origin and the balloon's right along +x, a contact at (-1, 0, 0) gives a
// dot product of 1 and counts; one at (1, 0, 0) gives -1 and does not.
bool GenderRevealManager::IsCountingSide(eng::vec3 ballPosition, eng::vec3 contactPoint, eng::vec3 balloonRight) {
  const eng::vec3 towardCentre = ballPosition - contactPoint;
  if (glm::dot(towardCentre, towardCentre) == 0 || glm::dot(balloonRight, balloonRight) == 0) return true;
  // Below 90 degrees exactly when the cosine is positive.
  return glm::dot(towardCentre, balloonRight) > 0;
}

void GenderRevealManager::Start() {
  const std::string& where = object().name();
  if (pfDart.empty()) ENG_LOG_ERROR("GenderRevealManager %s: no pfDart set; no dart can be thrown", where.c_str());
  if (!targetBalloon) ENG_LOG_ERROR("GenderRevealManager %s: no targetBalloon set; no hit can count", where.c_str());
  mainCamera = eng::Camera::Main();
  settingsOpenedHandler_ = SettingsController::SettingsOpened.Add([] { pause = true; });
  settingsClosedHandler_ = SettingsController::SettingsClosed.Add([] { pause = false; });
}

void GenderRevealManager::OnDestroy() {
  SettingsController::SettingsOpened.Remove(settingsOpenedHandler_);
  SettingsController::SettingsClosed.Remove(settingsClosedHandler_);
  // A panel open while the level goes away never reports its closing.
  pause = false;
}

void GenderRevealManager::OnDisable() {
  // Stopped first, so that a spawn under way cannot add a dart after the list is emptied.
  spawnRoutine_.Stop();
  for (const eng::Ref<eng::Object>& made : _spawnedDarts) {
    eng::Object* d = made.Get();
    if (!d) continue;
    // The dart goes at the end of the frame; a contact before that must not reach this manager.
    if (Dart* flying = d->GetComponent<Dart>()) flying->onCollisionEntered = nullptr;
    world().Destroy(d);
  }
  _spawnedDarts.clear();
  _currentSpawnedDart = {};
}

void GenderRevealManager::Update() {
  if (hasBalloonExploded || pause) return;
  if (!_currentSpawnedDart && !spawnRoutine_.IsRunning()) spawnRoutine_ = StartRoutine(SpawnDart());
  if (!_currentSpawnedDart) return;
  if (eng::Input::PointerDown()) {
    _touchTimeStart = static_cast<float>(eng::Time::GameTime());
    _startPos = PointerViewport();
  }
  if (eng::Input::PointerUp()) Throw();
}

eng::Routine GenderRevealManager::SpawnDart() {
  co_await eng::Wait::Seconds(kSpawnDelay);
  std::string error;
  eng::Object* original = pfDart.empty() ? nullptr : eng::Resources::LoadTemplate(pfDart, world(), &error);
  if (!original) {
    ENG_LOG_ERROR("GenderRevealManager %s: dart template \"%s\" cannot be made: %s", object().name().c_str(),
                  pfDart.c_str(), error.c_str());
    co_await eng::Wait::Seconds(1e9f);  // one message, not one a frame; the level cannot be won
    co_return;
  }
  eng::InstantiateOptions options;
  if (eng::Object* spawn = dartSpawnLocation.Get()) {
    options.setPose = true;
    options.position = spawn->transform().position();
    options.rotation = spawn->transform().rotation();
  }
  eng::Object* made = world().Instantiate(*original, options);
  made->SetActive(true);
  _spawnedDarts.emplace_back(made);
  // The callback holds a bare `this`, which is why OnDisable clears it on the darts still alive.
  if (Dart* d = made->GetComponent<Dart>())
    d->onCollisionEntered = [this](const eng::Contact& contact) { OnDartCollision(contact); };
  else
    ENG_LOG_ERROR("GenderRevealManager %s: dart template \"%s\" has no Dart", object().name().c_str(), pfDart.c_str());
  _currentSpawnedDart = eng::Ref<eng::Object>(made);
}

void GenderRevealManager::Throw() {
  GameLoop::PlaySound(dart, 1, 1, false);
  _touchTimeFinish = static_cast<float>(eng::Time::GameTime());
  _timeInterval = _touchTimeFinish - _touchTimeStart;
  _endPos = PointerViewport();
  _direction = _startPos - _endPos;
  if (eng::Object* thrown = _currentSpawnedDart.Get()) {
    if (eng::Rigidbody* rb = thrown->GetComponent<eng::Rigidbody>()) {
      // A kinematic body ignores forces, so this has to come before the push.
      rb->isKinematic = false;
      rb->AddRelativeForce(ThrowForce(_direction, _timeInterval));
    }
  }
  // The thrown dart stays in _spawnedDarts for the clean-up in OnDisable; emptying this ref lets a
  // later Update start the next spawn.
  _currentSpawnedDart = {};
  spawnRoutine_ = {};
}

eng::vec2 GenderRevealManager::PointerViewport() const {
  return eng::vec2(eng::Camera::ScreenToViewportPoint(eng::Input::PointerPosition()));
}

void GenderRevealManager::OnDartCollision(const eng::Contact& contact) {
  Balloon* balloon = targetBalloon.Get();
  // The balloon is recognised by its object's name alone, so a contact with an object of another
  // name is ignored.
  if (!balloon || hasBalloonExploded || !contact.other || contact.other->name() != balloon->object().name()) return;
  eng::Object* ball = balloon->ball.Get();
  eng::Transform& ballPose = ball ? ball->transform() : balloon->transform();

  // The balloon is pushed the other way from the dart.
  const eng::vec3 push = -contact.impulse;
  // A zero push has no direction to normalise. The wobble comes before the side test, so a hit
  // that does not count still shows.
  if (glm::dot(push, push) > 0)
    eng::Tween::PunchScale(ballPose, kPunchScale * glm::normalize(push), kPunchSeconds, kPunchVibrato, kPunchElasticity);

  // Without contact points the ball's own centre stands in; the vector to the centre is then zero
  // and IsCountingSide lets the hit count.
  const eng::vec3 contactPoint = contact.pointCount > 0 ? contact.points[0].point : ballPose.position();
  if (!IsCountingSide(ballPose.position(), contactPoint, balloon->transform().right())) return;

  _hitCount += 1;
  GameLoop::HapticSoft();
  if (_hitCount < kHitsToBurst) return;
  GameLoop::PlaySound(balloonPop, 1, 1, false);
  hasBalloonExploded = true;
  balloon->Explode();
  GameLoop::HapticHeavy();
  // A dart on its way in would appear over the confetti.
  spawnRoutine_.Stop();
  if (eng::Object* waiting = _currentSpawnedDart.Get()) world().Destroy(waiting);
  _currentSpawnedDart = {};
}

}  // namespace S
