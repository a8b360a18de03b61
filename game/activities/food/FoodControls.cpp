/*
 * Gives the draggable props their shared geometry, sound gating and pause handling. A control
 * plane is read once into a MovementPlane, which then turns the pointer's screen position into a
 * world point. SettingsPause ties a caller's flag to the settings panel's events; the flag must
 * outlive the listening, since the handlers write through its pointer until Stop.
 */
#include "game/activities/food/FoodControls.h"

#include <cmath>

#include "game/core/GameLoop.h"
#include "game/core/SettingsController.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/engine/Object.h"
#include "platform/engine/Time.h"
#include "platform/input.h"

namespace S {

MovementPlane MovementPlane::Of(const eng::Object* controlPlane) {
  if (!controlPlane) return MovementPlane{};
  return MovementPlane{controlPlane->transform().forward(), controlPlane->transform().position()};
}

bool MovementPlane::FingerHit(const eng::Camera& camera, eng::vec3& hit) const {
  const eng::Ray ray = camera.ScreenPointToRay(eng::Input::PointerPosition());
  const float facing = glm::dot(normal, ray.direction);
  if (std::abs(facing) < 1e-6f) return false;
  // Solves for the ray's length to the plane. With normal (0,0,1), point (0,0,0), origin (0,0,-10)
  // and direction (0,0,1), facing is 1 and the distance 10. The check above keeps a nearly
  // parallel ray from dividing by almost 0.
  const float distance = glm::dot(normal, point - ray.origin) / facing;
  if (distance < 0) return false;
  hit = ray.GetPoint(distance);
  return true;
}

float FingerDistance(const eng::Camera& camera, eng::vec3 world) {
  return glm::distance(camera.WorldToScreenPoint(world), eng::vec3(eng::Input::PointerPosition(), 0));
}

void PlayUnlessPlaying(const std::shared_ptr<eng::AudioClip>& clip, eng::vec3 at, float& lastStart) {
  if (!clip) return;
  const float now = static_cast<float>(eng::Time::GameTime());
  // A 2-second clip started at 10 is held back up to and including 12.
  if (now - lastStart <= clip->length()) return;
  lastStart = now;
  GameLoop::PlaySound(clip, at, 0.5f, 1, false);
}

void SettingsPause::Listen(bool* flag) {
  // Drops earlier handlers first, so listening twice leaves one pair and lowers the old flag.
  Stop();
  flag_ = flag;
  openedHandler_ = SettingsController::SettingsOpened.Add([flag] { *flag = true; });
  closedHandler_ = SettingsController::SettingsClosed.Add([flag] { *flag = false; });
}

void SettingsPause::Stop() {
  SettingsController::SettingsOpened.Remove(openedHandler_);
  SettingsController::SettingsClosed.Remove(closedHandler_);
  openedHandler_ = closedHandler_ = 0;
  if (flag_) *flag_ = false;
  flag_ = nullptr;
}

}  // namespace S
