/*
 * Runs the activity in two phases. Update owns the bottle while it is dragged: it picks it up,
 * follows the finger and, on release, either sends it home or hands it to PlaceAndHeatRoutine.
 * From then on the routines own it: HeaterRoutine turns the finger into temperature changes on the
 * BottleHeater, adds up heatingTime and finishes by setting hasFailed or hasSucceed. The warmer's
 * own Update must run alongside, because it advances the timer behind canExplode.
 */
#include "game/activities/heating/BottleHeaterManager.h"

#include <algorithm>

#include "game/activities/heating/BottleHeater.h"
#include "game/core/GameLoop.h"
#include "game/core/Localization.h"
#include "game/core/SettingsController.h"
#include "game/core/SimpleTextController.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Time.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/tween.h"

namespace S {

bool BottleHeaterManager::pause = false;

void BottleHeaterManager::Reflect(eng::Fields& f) {
  f("bottleHeater", bottleHeater);
  f("target", target);
  f("boilSound", boilSound);
  f("explosionSound", explosionSound);
  f("placementOffset", placementOffset);
}

void BottleHeaterManager::OnEnable() {
  _targetInBottleHeater = false;
  hasSucceed = false;
  hasFailed = false;
  // This position is the bottle's home, used for every return trip, so it has to be read before a
  // drag moves the bottle.
  if (eng::Object* bottle = target.Get()) _targetStartPos = bottle->transform().position();
}

void BottleHeaterManager::Start() {
  const std::string& where = object().name();
  if (!bottleHeater) ENG_LOG_ERROR("BottleHeaterManager %s: no bottleHeater set; the milk can never be warmed", where.c_str());
  if (!target) ENG_LOG_ERROR("BottleHeaterManager %s: no target (bottle) set; nothing can be dragged", where.c_str());
  renderCamera = eng::Camera::Main();
  settingsOpenedHandler_ = SettingsController::SettingsOpened.Add([] { pause = true; });
  settingsClosedHandler_ = SettingsController::SettingsClosed.Add([] { pause = false; });
}

void BottleHeaterManager::OnDestroy() {
  SettingsController::SettingsOpened.Remove(settingsOpenedHandler_);
  SettingsController::SettingsClosed.Remove(settingsClosedHandler_);
  // A panel open while the level goes away never reports its closing; the next level must not wait for it.
  pause = false;
}

void BottleHeaterManager::Update() {
  if (pause || _targetInBottleHeater) return;
  eng::Object* bottle = target.Get();
  if (!bottle) return;

  if (!_hasTargetSelected) {
    // Tried every frame while the finger is down, so sliding onto the bottle picks it up.
    if (eng::Input::PointerHeld() && IsPointerNearTarget()) {
      _hasTargetSelected = true;
      // A tween still running on the bottle would compete with FollowPointer for its position.
      eng::Tween::KillAll(bottle->transform());
      GameLoop::HapticSoft();
    }
    return;
  }
  if (eng::Input::PointerHeld()) {
    FollowPointer();
    return;
  }
  if (eng::Input::PointerUp()) {
    eng::Tween::KillAll(bottle->transform());
    if (glm::distance(bottle->transform().position(), PlacePosition()) < kPlaceDistance) {
      // Set before the routine starts, so Update stops touching the bottle and cannot start a
      // second routine.
      _targetInBottleHeater = true;
      StartRoutine(PlaceAndHeatRoutine());
    } else {
      // Stays selected: the next touch carries it on.
      eng::Tween::Move(bottle->transform(), _targetStartPos, kPlaceSeconds);
    }
  }
}

eng::Routine BottleHeaterManager::PlaceAndHeatRoutine() {
  if (eng::Object* bottle = target.Get()) eng::Tween::Move(bottle->transform(), PlacePosition(), kPlaceSeconds);
  // Waits exactly as long as the move, so the haptic and the tip come when the bottle has arrived.
  co_await eng::Wait::Seconds(kPlaceSeconds);
  GameLoop::HapticSoft();
  if (SimpleTextController* tip = SimpleTextController::Instance.Get())
    tip->ShowText(0, Localization::Localized("WARM_HOLD"), SimpleTextController::TextPosition::Bottom);
  co_await HeaterRoutine();
}

// Needs 0.95 / 0.1 = 9.5 s in the warm zone in total; time outside it pauses the progress but
// takes none away. Heating crosses the zone in about 0.5 s and cooling in about 1.3 s, so the
// player has to alternate. The upper part of the warm zone overlaps the danger zone: the milk
// warms there while the explosion timer already runs.
eng::Routine BottleHeaterManager::HeaterRoutine() {
  heatingTime = 0;
  while (true) {
    // Looked up again each frame, since the warmer may have gone away during the wait.
    BottleHeater* heater = bottleHeater.Get();
    if (!heater || heater->canExplode() || heatingTime >= kWarmEnough) break;
    if (boilSound && !GameLoop::IsSoundPlaying()) GameLoop::PlaySound(boilSound, 1, 1, false);
    const float dt = eng::Time::DeltaTime();
    if (eng::Input::PointerHeld())
      heater->SetTemperature(heater->currentTemperature() + dt * kHeatRate);
    else
      heater->SetTemperature(heater->currentTemperature() - dt * kCoolRate);
    if (BottleHeater::InWarmZone(heater->currentTemperature())) heatingTime += dt * kWarmingRate;
    co_await eng::Wait::NextFrame();
  }
  // Comes before the explosion sound, which a later stop could cut off.
  GameLoop::StopSound();

  BottleHeater* heater = bottleHeater.Get();
  if (!heater) co_return;  // reported at start; the level cannot end
  // Tested before success, so if the milk gets warm in the same frame as the limit is passed, the
  // explosion wins.
  if (heater->canExplode()) {
    if (explosionSound) GameLoop::PlaySound(explosionSound, 1, 1, false);
    heater->Explode();
    if (eng::Object* bottle = target.Get()) bottle->SetActive(false);
    GameLoop::HapticSoft();
    hasFailed = true;
    co_return;
  }
  if (eng::Object* bottle = target.Get()) {
    eng::Tween::Move(bottle->transform(), bottle->transform().position() + eng::vec3(0, kLiftHeight, 0), kLiftSeconds);
    co_await eng::Wait::Seconds(kLiftSeconds);
    // The handle is read again because the bottle may have vanished during the lift.
    if ((bottle = target.Get())) eng::Tween::Move(bottle->transform(), _targetStartPos, kLiftSeconds);
    co_await eng::Wait::Seconds(kLiftSeconds);
  }
  // Set only after both moves, about 2 s after the milk is warm, so whoever reads it finds the
  // bottle back home.
  hasSucceed = true;
}

eng::Camera* BottleHeaterManager::Camera() {
  if (!renderCamera) renderCamera = eng::Camera::Main();
  return renderCamera.Get();
}

bool BottleHeaterManager::IsPointerNearTarget() {
  eng::Camera* camera = Camera();
  eng::Object* bottle = target.Get();
  if (!camera || !bottle) return false;
  // The projected point keeps its depth, so the depth counts in the distance as well.
  const eng::vec3 projected = camera->WorldToScreenPoint(bottle->transform().position());
  // A finger 120 pixels across and 90 up from the bottle is 150 away, so it picks the bottle up.
  return glm::distance(projected, eng::vec3(eng::Input::PointerPosition(), 0)) < kSelectPixels;
}

void BottleHeaterManager::FollowPointer() {
  eng::Camera* camera = Camera();
  eng::Object* bottle = target.Get();
  if (!camera || !bottle) return;
  eng::RaycastHit hit;
  if (!eng::Physics::Raycast(camera->ScreenPointToRay(eng::Input::PointerPosition()), hit, kDragRayLength)) return;
  // A 0.02 s frame covers 7% of the gap. The clamp matters for frames longer than about 0.29 s,
  // which would otherwise carry the bottle past the finger.
  const float k = std::clamp(eng::Time::DeltaTime() * kFollowRate, 0.0f, 1.0f);
  eng::Transform& t = bottle->transform();
  t.SetPosition(t.position() + (hit.point + placementOffset - t.position()) * k);
}

eng::vec3 BottleHeaterManager::PlacePosition() const {
  if (const BottleHeater* heater = bottleHeater.Get()) {
    if (const eng::Object* place = heater->bottlePlacePosition.Get()) return place->transform().position();
    return heater->transform().position();
  }
  return _targetStartPos;
}

}  // namespace S
