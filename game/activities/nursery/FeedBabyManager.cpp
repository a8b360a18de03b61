/*
 * Carries a bottle under the finger, points its teat at the baby's mouth and drains it while the
 * teat is in reach. Update settles grabbing and release first; then Carry moves and turns the
 * bottle, and Drink tests the pose that Carry left. Draining reports back through the bottle's
 * onMilkFillChanged callback, which updates completeRatio. OnEnable records the resting pose and
 * installs that callback, and both release and OnDisable bring the bottle back to that pose.
 */
#include "game/activities/nursery/FeedBabyManager.h"

#include <algorithm>
#include <cmath>

#include "game/activities/food/Bottle.h"
#include "game/activities/nursery/SBaby.h"
#include "game/core/GameLoop.h"
#include "platform/audio.h"
#include "game/core/SettingsController.h"
#include "platform/camera.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Time.h"
#include "platform/input.h"
#include "platform/tween.h"
#include "platform/vcam.h"

namespace S {

bool FeedBabyManager::pause = false;

bool FeedBabyManager::CanDrink(eng::vec3 bottlePosition, eng::vec3 bottleUp, eng::vec3 mouth) {
  // Measures the angle between the bottle's up axis and straight down. An up axis of (0.6, -0.8,
  // 0) gives a cosine of 0.8 and about 37 degrees, which passes; a level bottle gives 90 and
  // fails.
  const float cosine = std::clamp(glm::dot(glm::normalize(bottleUp), eng::vec3(0, -1, 0)), -1.0f, 1.0f);
  const float a = glm::degrees(std::acos(cosine));
  if (!(a > 0 && a < 90)) return false;
  // With that axis and the bottle at (0, 1, 0) the teat is at (0.18, 0.76, 0). A mouth at (0.2,
  // 0.7, 0) is about 0.06 away, inside the reach of 0.1.
  const eng::vec3 teat = bottlePosition + glm::normalize(bottleUp) * kTeatDistance;
  return glm::distance(teat, mouth) < kMouthReach;
}

eng::quat FeedBabyManager::TeatTowards(eng::vec3 bottlePosition, eng::quat bottleRotation, eng::vec3 mouth) {
  const eng::vec3 toMouth = mouth - bottlePosition;
  if (glm::length(toMouth) < 1e-5f) return bottleRotation;  // on the mouth: no direction to turn to
  // After the quarter turn below, the bottle's forward axis is the look turn's down. Taking the
  // opposite of the current forward axis as up therefore keeps the bottle's roll, so it does not
  // spin about its length from frame to frame.
  const eng::vec3 up = -(bottleRotation * eng::vec3(0, 0, 1));
  // The look turn points the forward axis at the mouth; a quarter turn about its right axis brings up there.
  return eng::LookRotation(glm::normalize(toMouth), up) * glm::angleAxis(glm::radians(90.0f), eng::vec3(1, 0, 0));
}

void FeedBabyManager::Reflect(eng::Fields& f) {
  f("sBaby", sBaby);
  f("bottle", bottle);
  f("feedCamera", feedCamera);
  f("feedBabySound", feedBabySound);
  f("drinkSpeed", drinkSpeed);
  f("placementOffset", placementOffset);
  f("carrySurfaces", carrySurfaces);
}

void FeedBabyManager::OnEnable() {
  if (Bottle* b = bottle.Get()) {
    _bottleStartPos = b->transform().position();
    _bottleStartRot = b->transform().rotation();
    b->onMilkFillChanged = [this](float level) { OnMilkFillChanged(level); };
  }
  if (eng::VirtualCamera* cam = feedCamera.Get())
    cam->priority = kFeedCameraPriority;
  else
    ENG_LOG_INFO("FeedBabyManager %s: no feedCamera set; the level's own view stays", object().name().c_str());
  if (SBaby* baby = sBaby.Get())
    if (Bottle* b = bottle.Get()) baby->LookAt(&b->object());
}

void FeedBabyManager::OnDisable() {
  if (Bottle* b = bottle.Get()) {
    // A return tween still running would go on moving the bottle after the pose is restored.
    eng::Tween::KillAll(b->transform());
    b->transform().SetPosition(_bottleStartPos);
    b->transform().SetRotation(_bottleStartRot);
  }
  if (eng::VirtualCamera* cam = feedCamera.Get()) cam->priority = 0;
  _hasGrabbedBottle = false;
}

void FeedBabyManager::Start() {
  const std::string& where = object().name();
  if (!bottle) ENG_LOG_ERROR("FeedBabyManager %s: no bottle set; there is nothing to feed with", where.c_str());
  if (!sBaby) ENG_LOG_ERROR("FeedBabyManager %s: no sBaby set; there is no one to feed", where.c_str());
  renderCamera = eng::Camera::Main();
  settingsOpenedHandler_ = SettingsController::SettingsOpened.Add([] { pause = true; });
  settingsClosedHandler_ = SettingsController::SettingsClosed.Add([] { pause = false; });
}

void FeedBabyManager::OnDestroy() {
  SettingsController::SettingsOpened.Remove(settingsOpenedHandler_);
  SettingsController::SettingsClosed.Remove(settingsClosedHandler_);
  // The callback captures this manager, so a bottle that outlives it must not keep the callback.
  if (Bottle* b = bottle.Get()) b->onMilkFillChanged = nullptr;
  // A panel open while the level goes away never reports its closing; the next level must not wait for it.
  pause = false;
}

void FeedBabyManager::OnMilkFillChanged(float level) {
  // The level the milk is heading to, reported at once: the fill itself eases there over a few frames, so
  // reading it right after a decrease would lag behind, and never reach empty once it is hidden.
  const Bottle* b = bottle.Get();
  const FillMesh* mesh = b ? b->fillMesh.Get() : nullptr;
  // Without a usable mesh height the level is read as a share of 1. With a full height of 0.8, a
  // level of 0.2 gives a ratio of 0.75.
  const float full = mesh && mesh->_startYSize > 0 ? mesh->_startYSize : 1.0f;
  completeRatio = std::clamp(1 - level / full, 0.0f, 1.0f);
}

void FeedBabyManager::Update() {
  if (pause) return;
  Bottle* b = bottle.Get();
  if (!b) return;

  if (eng::Input::PointerHeld()) {
    // Tested on each held frame until the grab, so a finger that slides into range takes the
    // bottle too.
    if (!_hasGrabbedBottle && IsPointerNearBottle()) {
      _hasGrabbedBottle = true;
      // Stops a return that is still under way, which would pull against Carry.
      eng::Tween::KillAll(b->transform());
    }
  } else if (_hasGrabbedBottle) {
    _hasGrabbedBottle = false;
    GameLoop::StopSound();
    eng::Tween::Move(b->transform(), _bottleStartPos, kReturnSeconds);
    eng::Tween::Rotate(b->transform(), _bottleStartRot, kReturnSeconds);
  }
  if (!_hasGrabbedBottle) return;
  Carry();
  Drink();
}

eng::Camera* FeedBabyManager::Camera() {
  // Looks the main camera up again when the one found earlier is gone or there was none yet.
  if (!renderCamera) renderCamera = eng::Camera::Main();
  return renderCamera.Get();
}

bool FeedBabyManager::IsPointerNearBottle() {
  eng::Camera* camera = Camera();
  const Bottle* b = bottle.Get();
  if (!camera || !b) return false;
  // The projected point keeps its depth, so the depth counts in the distance as well.
  const eng::vec3 projected = camera->WorldToScreenPoint(b->transform().position());
  return glm::distance(projected, eng::vec3(eng::Input::PointerPosition(), 0)) < kGrabPixels;
}

void FeedBabyManager::Carry() {
  eng::Camera* camera = Camera();
  Bottle* b = bottle.Get();
  if (!camera || !b) return;
  eng::Transform& t = b->transform();
  eng::RaycastHit hit;
  if (eng::Physics::Raycast(camera->ScreenPointToRay(eng::Input::PointerPosition()), hit, eng::Physics::kInfinity,
                            carrySurfaces)) {
    // At 60 frames per second this covers about 6% of the remaining way. The clamp matters for
    // frames longer than about 0.29 s, which would otherwise carry the bottle past the finger.
    const float k = std::clamp(eng::Time::DeltaTime() * kFollowRate, 0.0f, 1.0f);
    t.SetPosition(t.position() + (hit.point + placementOffset - t.position()) * k);
  }
  const SBaby* baby = sBaby.Get();
  // Turning comes after the move so that the teat is aimed from the new position; it happens even
  // when the ray meets no surface.
  if (const eng::Object* mouth = baby ? baby->mouth.Get() : nullptr)
    t.SetRotation(TeatTowards(t.position(), t.rotation(), mouth->transform().position()));
}

void FeedBabyManager::Drink() {
  Bottle* b = bottle.Get();
  const SBaby* baby = sBaby.Get();
  const eng::Object* mouth = baby ? baby->mouth.Get() : nullptr;
  if (!b || !mouth) return;
  const eng::Transform& t = b->transform();
  if (!CanDrink(t.position(), t.up(), mouth->transform().position())) {
    // Drinking stops as soon as the pose no longer fits, and the sound must not outlast it.
    GameLoop::StopSound();
    return;
  }
  if (b->currentMilk() <= 0) {
    completeRatio = 1;  // drunk up: whatever the last report said
    return;
  }
  b->DecreaseMilk(drinkSpeed);  // reports the new level to OnMilkFillChanged
  // The ratio already includes this frame's sip, so the sip that empties the bottle does not start
  // the sound again.
  if (feedBabySound && !GameLoop::IsSoundPlaying() && completeRatio < 1) GameLoop::PlaySound(feedBabySound, 1, 1, false);
  GameLoop::HapticContinuos(true);
}

}  // namespace S
