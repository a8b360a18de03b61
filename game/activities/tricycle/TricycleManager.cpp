/*
 * Moves the tricycle along a spline tween whose time scale is the pedalling speed. TricycleManager
 * builds the route stopped in OnCreate, then Update turns a held pointer into a drive and the
 * drive into the time scale. Tricycle knows nothing of the route: it derives heading and sound
 * from its own change of position, and passes contacts back through onHitSomething. A hit or the
 * end of the route settles the ride, and whichever comes first stands.
 */
#include "game/activities/tricycle/TricycleManager.h"

#include <algorithm>
#include <vector>

#include "game/core/GameLoop.h"
#include "game/core/SettingsController.h"
#include "platform/audio.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Time.h"
#include "platform/input.h"
#include "platform/physics.h"

namespace S {

bool Tricycle::pause = false;
bool TricycleManager::pause = false;

// ---- the tricycle ----

void Tricycle::Reflect(eng::Fields& f) {
  f("pedal", pedal);
  f("sound", sound);
}

void Tricycle::Start() { _prevPos = transform().position(); }

void Tricycle::Update() {
  if (pause) return;
  eng::Transform& t = transform();
  const eng::vec3 d = t.position() - _prevPos;
  // Besides muting the sound at rest, the threshold keeps a near-zero move from being used as a
  // direction.
  if (glm::length(d) > kMinMove) {
    // Started again only once nothing is playing, so the riding sound repeats without piling up.
    if (!GameLoop::IsSoundPlaying()) GameLoop::PlaySound(sound, 1, 1, false);
    // The model's forward is its side: face along the move, turned a quarter about up.
    const eng::quat heading = eng::LookRotation(d) * glm::angleAxis(glm::radians(90.0f), eng::vec3(0, 1, 0));
    const float k = std::clamp(eng::Time::DeltaTime() * kTurnRate, 0.0f, 1.0f);
    t.SetRotation(glm::slerp(t.rotation(), heading, k));
  }
  _prevPos = t.position();
}

void Tricycle::Hit(const eng::Object* other) {
  // The callback may be unset, and a contact without an object is reported with an empty name.
  if (onHitSomething) onHitSomething(other ? other->name() : std::string());
}

void Tricycle::OnContact(const eng::Contact& contact) { Hit(contact.other); }
void Tricycle::OnTrigger(const eng::TriggerHit& hit) { Hit(hit.other); }

// ---- the ride ----

void TricycleManager::Reflect(eng::Fields& f) {
  f("tricycle", tricycle);
  f("pathRoot", pathRoot);
  f("power", power);
}

float TricycleManager::SpeedFor(float power, float left, float right) {
  // With both halves at 0.5 the sum is 1 and the result is the full power.
  return power * std::clamp(left + right, 0.0f, 1.0f);
}

float TricycleManager::completeRatio() const {
  // Checked first, so a finished route reads as 1 even if its tween is no longer active.
  if (routeDone_) return 1;
  if (!route.IsActive()) return 0;
  return std::clamp(route.Elapsed() / kRouteSeconds, 0.0f, 1.0f);
}

void TricycleManager::OnCreate() {
  const std::string& where = object().name();
  Tricycle* trike = tricycle.Get();
  if (!trike) {
    ENG_LOG_ERROR("TricycleManager %s: no tricycle set; there is nothing to ride", where.c_str());
    return;
  }
  trike->onHitSomething = [this](const std::string&) {
    // Further contacts after the first, or after the finish, change nothing.
    if (hasFailed || routeDone_) return;
    GameLoop::HapticHeavy();
    route.SetTimeScale(0);
    hasFailed = true;
  };
  std::vector<eng::vec3> points;
  if (eng::Object* root = pathRoot.Get())
    for (int i = 0; i < root->transform().ChildCount(); ++i) points.push_back(root->transform().Child(i)->position());
  if (points.size() < 2) {
    ENG_LOG_ERROR("TricycleManager %s: pathRoot has %zu route points, at least 2 are needed; the tricycle stays put",
                  where.c_str(), points.size());
    return;
  }
  // The time scale starts at 0, so the tricycle waits at the start until Update drives it. At a
  // constant scale of 1 the ride takes 20 s, at 0.5 it takes 40 s.
  route = eng::Tween::Path(trike->transform(), points, kRouteSeconds, {.type = eng::PathType::CatmullRom, .resolution = 10})
              .SetEase(eng::Ease::Linear)
              .SetTimeScale(0)
              .OnComplete([this] { routeDone_ = true; });
}

void TricycleManager::Start() {
  settingsOpenedHandler_ = SettingsController::SettingsOpened.Add([] { pause = Tricycle::pause = true; });
  settingsClosedHandler_ = SettingsController::SettingsClosed.Add([] { pause = Tricycle::pause = false; });
}

void TricycleManager::OnDestroy() {
  SettingsController::SettingsOpened.Remove(settingsOpenedHandler_);
  SettingsController::SettingsClosed.Remove(settingsClosedHandler_);
  // The tween's completion callback captures this manager, so the tween must not outlive it.
  route.Kill();
  // A panel open while the level goes away never reports its closing.
  pause = Tricycle::pause = false;
}

void TricycleManager::Update() {
  // Returning after a failure also keeps the time scale at the 0 set by the hit.
  if (pause || routeDone_ || hasFailed) return;
  if (++count <= kSkippedFrames) return;
  const float dt = eng::Time::DeltaTime();
  if (eng::Input::PointerHeld()) {
    // Refilled on every frame the pointer is held, which cancels the decay below and keeps the
    // drive full.
    _leftSwipe = _rightSwipe = 0.5f;
    GameLoop::HapticContinuos(true);
  }
  currentSpeed = SpeedFor(power, _leftSwipe, _rightSwipe);
  route.SetTimeScale(currentSpeed);
  _distanceTraveled += currentSpeed * dt;
  if (Tricycle* trike = tricycle.Get())
    if (eng::Object* crank = trike->pedal.Get()) crank->transform().Rotate({0, 0, currentSpeed * kPedalDegreesPerSpeed});
  // Once the pointer lifts, the drive shrinks by its own size per second: about 0.37 after one
  // second and 0.14 after two. At power 1 the coasting adds about one route second in all.
  _leftSwipe -= _leftSwipe * dt;
  _rightSwipe -= _rightSwipe * dt;
}

}  // namespace S
