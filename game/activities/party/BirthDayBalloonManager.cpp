/*
 * Keeps a dart ready, turns a swipe into a throwing force and pops the balloons that darts hit.
 * Update starts SpawnDart when no dart is waiting and no spawn is running. Pointer down stores the
 * start of the swipe, and pointer up calls Throw, which lets go of the dart so that a later Update
 * spawns another. Spawned darts report their contacts to OnDartCollision, and completeRatio is
 * counted afresh from the balloons' hasExploded flags.
 */
#include "game/activities/party/BirthDayBalloonManager.h"

#include <algorithm>

#include "game/activities/reveal/BalloonProps.h"
#include "game/activities/reveal/GenderRevealManager.h"
#include "game/core/GameLoop.h"
#include "game/core/SettingsController.h"
#include "platform/audio.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "platform/input.h"
#include "platform/tween.h"

namespace S {

bool BirthDayBalloonManager::pause = false;

namespace {
// The wobble of a hit: scale change, seconds, swings and how far each swings back.
constexpr float kPunchScale = 0.1f;
constexpr float kPunchSeconds = 0.5f;
constexpr int kPunchVibrato = 10;
constexpr float kPunchElasticity = 1;
}  // namespace

void BirthDayBalloonManager::Reflect(eng::Fields& f) {
  f("pfDart", pfDart);
  f("dartSpawnLocation", dartSpawnLocation);
  f("targetBalloons", targetBalloons);
  f("balloonPop", balloonPop);
  f("dart", dart);
  f("throwForceInXandY", throwForceInXandY);
  f("throwForceInZ", throwForceInZ);
}

float BirthDayBalloonManager::completeRatio() const {
  if (targetBalloons.empty()) return 1;
  int exploded = 0;
  // Three of four balloons popped give 0.75; an entry without a balloon counts as not exploded.
  for (const eng::Ref<Balloon>& b : targetBalloons)
    if (const Balloon* balloon = b.Get(); balloon && balloon->hasExploded) ++exploded;
  return std::clamp(static_cast<float>(exploded) / static_cast<float>(targetBalloons.size()), 0.0f, 1.0f);
}

eng::vec3 BirthDayBalloonManager::ThrowForce(eng::vec2 startPos, eng::vec2 endPos, float swipeSeconds) const {
  // The lower limit keeps a very quick tap from dividing by zero or throwing with a huge force.
  const float seconds = std::max(swipeSeconds, kShortestSwipe);
  const eng::vec2 direction = (startPos - endPos) / seconds;
  // The direction runs from end to start, and the minus signs turn it back along the swipe. From
  // (500, 400) to (560, 800) in 0.2 s, if that is above the limit, it is (-300, -2000); a factor
  // of 1 then gives (300, 2000) and a forward force of 5 * throwForceInZ.
  return {-throwForceInXandY * direction.x, -throwForceInXandY * direction.y, throwForceInZ / seconds};
}

void BirthDayBalloonManager::Start() {
  const std::string& where = object().name();
  if (pfDart.empty()) ENG_LOG_ERROR("BirthDayBalloonManager %s: no pfDart set; no dart can be thrown", where.c_str());
  if (targetBalloons.empty())
    ENG_LOG_ERROR("BirthDayBalloonManager %s: no targetBalloons set; the level counts as done", where.c_str());
  for (size_t i = 0; i < targetBalloons.size(); ++i)
    if (!targetBalloons[i]) ENG_LOG_ERROR("BirthDayBalloonManager %s: targetBalloons[%zu] is missing", where.c_str(), i);
  settingsOpenedHandler_ = SettingsController::SettingsOpened.Add([] { pause = true; });
  settingsClosedHandler_ = SettingsController::SettingsClosed.Add([] { pause = false; });
}

void BirthDayBalloonManager::OnDestroy() {
  SettingsController::SettingsOpened.Remove(settingsOpenedHandler_);
  SettingsController::SettingsClosed.Remove(settingsClosedHandler_);
  // A panel open while the level goes away never reports its closing.
  pause = false;
}

void BirthDayBalloonManager::OnDisable() {
  // Stopped first, so that a spawn still waiting cannot add a dart after the list is cleared.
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

void BirthDayBalloonManager::Update() {
  if (pause) return;
  // SpawnDart waits before it makes a dart; without the running check each frame of that wait
  // would start another spawn.
  if (!_currentSpawnedDart && !spawnRoutine_.IsRunning()) spawnRoutine_ = StartRoutine(SpawnDart());
  if (!_currentSpawnedDart) return;
  if (eng::Input::PointerDown()) {
    _touchTimeStart = static_cast<float>(eng::Time::GameTime());
    _startPos = PointerReference();
  }
  if (eng::Input::PointerUp()) Throw();
}

eng::Routine BirthDayBalloonManager::SpawnDart() {
  co_await eng::Wait::Seconds(kSpawnDelay);
  std::string error;
  eng::Object* original = pfDart.empty() ? nullptr : eng::Resources::LoadTemplate(pfDart, world(), &error);
  if (!original) {
    ENG_LOG_ERROR("BirthDayBalloonManager %s: dart template \"%s\" cannot be made: %s", object().name().c_str(),
                  pfDart.c_str(), error.c_str());
    // While this wait lasts the routine counts as running, which keeps Update from trying the
    // template again.
    co_await eng::Wait::Seconds(1e9f);  // one message, not one a frame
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
  // Thrown darts stay in this list after _currentSpawnedDart lets go of them, so OnDisable can
  // remove those still in the level.
  _spawnedDarts.emplace_back(made);
  if (Dart* d = made->GetComponent<Dart>())
    d->onCollisionEntered = [this](const eng::Contact& contact) { OnDartCollision(contact); };
  else
    ENG_LOG_ERROR("BirthDayBalloonManager %s: dart template \"%s\" has no Dart", object().name().c_str(),
                  pfDart.c_str());
  // Set last, because from here on Update accepts a swipe for this dart.
  _currentSpawnedDart = eng::Ref<eng::Object>(made);
}

void BirthDayBalloonManager::Throw() {
  GameLoop::PlaySound(dart, 1, 1, false);
  _touchTimeFinish = static_cast<float>(eng::Time::GameTime());
  _timeInterval = _touchTimeFinish - _touchTimeStart;
  _endPos = PointerReference();
  _direction = (_startPos - _endPos) / std::max(_timeInterval, kShortestSwipe);
  if (eng::Object* thrown = _currentSpawnedDart.Get()) {
    if (eng::Rigidbody* rb = thrown->GetComponent<eng::Rigidbody>()) {
      // This must come before the force, since a kinematic body does not respond to forces.
      rb->isKinematic = false;
      // The force is given in the dart's own axes, so the rotation taken from the spawn point also
      // aims the throw.
      rb->AddRelativeForce(ThrowForce(_startPos, _endPos, _timeInterval));
    }
  }
  // Emptying the handle is what makes Update start the next spawn.
  _currentSpawnedDart = {};
  spawnRoutine_ = {};
}

eng::vec2 BirthDayBalloonManager::PointerReference() {
  const int width = eng::Input::ScreenWidth();
  // Swipes are measured at a fixed reference width, so one across the same share of any screen
  // throws alike. On a screen half that width, 100 pixels count as 200.
  const float toReference = width > 0 ? kReferenceWidth / static_cast<float>(width) : 1.0f;
  return eng::Input::PointerPosition() * toReference;
}

void BirthDayBalloonManager::OnDartCollision(const eng::Contact& contact) {
  if (!contact.other) return;
  for (const eng::Ref<Balloon>& b : targetBalloons) {
    Balloon* balloon = b.Get();
    // The hit object is matched by name, so target balloons need distinct names for one contact to
    // affect only one of them.
    if (!balloon || balloon->hasExploded || contact.other->name() != balloon->object().name()) continue;
    eng::Object* ball = balloon->ball.Get();
    eng::Transform& ballPose = ball ? ball->transform() : balloon->transform();

    // The balloon is pushed the other way from the dart.
    const eng::vec3 push = -contact.impulse;
    // Normalizing a zero impulse would give NaN and spoil the ball's scale.
    if (glm::dot(push, push) > 0)
      eng::Tween::PunchScale(ballPose, kPunchScale * glm::normalize(push), kPunchSeconds, kPunchVibrato,
                             kPunchElasticity);

    // A contact without points falls back to the ball's own position.
    const eng::vec3 contactPoint = contact.pointCount > 0 ? contact.points[0].point : ballPose.position();
    // The wobble above plays for any hit with an impulse; only a hit on the counting side goes on
    // to pop the balloon.
    if (!GenderRevealManager::IsCountingSide(ballPose.position(), contactPoint, balloon->transform().right()))
      continue;
    GameLoop::PlaySound(balloonPop, 1, 1, false);
    balloon->Explode();
    GameLoop::HapticHeavy();
  }
}

}  // namespace S
