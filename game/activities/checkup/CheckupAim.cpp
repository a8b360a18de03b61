/*
 * Holds the per-frame helpers and two small state holders that the instrument steps call. A step
 * aims with a raycast through the camera, glides its instrument towards the hit, then compares two
 * world points on screen. The pause link connects a flag owned by the caller to the settings
 * events.
 */
#include "game/activities/checkup/CheckupAim.h"

#include <algorithm>

#include "game/core/GameRandom.h"
#include "game/core/SettingsController.h"
#include "platform/camera.h"
#include "platform/engine/Object.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/vcam.h"

namespace S {

namespace {
constexpr float kReferenceHeight = 2688;
constexpr float kGlideRate = 3.5f;    // share of the way per second
constexpr float kRayLength = 1000;    // far beyond any scene
}  // namespace

float CheckupScreenScale() {
  const int height = eng::Input::ScreenHeight();
  return height > 0 ? kReferenceHeight / static_cast<float>(height) : 1.0f;
}

bool CheckupAimHit(const eng::Camera* camera, eng::vec3 inputOffset, eng::vec3& point, eng::vec3& normal) {
  if (!camera) return false;
  const eng::vec2 aim = eng::Input::PointerPosition() + eng::vec2(inputOffset) * CheckupScreenScale();
  eng::RaycastHit hit;
  if (!eng::Physics::Raycast(camera->ScreenPointToRay(aim), hit, kRayLength)) return false;
  point = hit.point;
  normal = hit.normal;
  return true;
}

void CheckupGlide(eng::Transform& instrument, eng::vec3 point, float dt) {
  const eng::vec3 from = instrument.position();
  // At dt 0.02 this covers 0.07 of the remaining way; from dt 0.286 up the clamp holds it at the
  // full way, so a long frame cannot overshoot.
  instrument.SetPosition(from + (point - from) * std::clamp(dt * kGlideRate, 0.0f, 1.0f));
}

float CheckupScreenDistance(const eng::Camera* camera, eng::vec3 a, eng::vec3 b) {
  if (!camera) return 1e9f;  // no camera: never near
  return glm::length(camera->WorldToScreenPoint(a) - camera->WorldToScreenPoint(b));
}

void CheckupCameraPriority(eng::VirtualCamera* camera, int priority) {
  if (camera) camera->priority = priority;
}

void ReadoutWindow::Draw() {
  rnd1 = static_cast<float>(GameRandom::RangeInclusive(15, 54));
  rnd2 = static_cast<float>(GameRandom::RangeInclusive(0, 14));
}

// With rnd1 = 40 and rnd2 = 10, remainders 11 to 39 are inside. The redraw at 60 cannot cut a
// window short, since rnd1 is at most 54.
bool ReadoutWindow::InsideAndAdvance(int64_t frame) {
  const float f = static_cast<float>(frame % 90);
  const bool inside = rnd1 > f && rnd2 < f;
  if (frame % 90 == 60) Draw();
  return inside;
}

void SettingsPauseLink::Subscribe() {
  // Steps subscribe on each enable but unsubscribe only on destroy, so the old pair must go first
  // or handlers would pile up.
  Unsubscribe();
  bool* pause = &pause_;
  opened_ = SettingsController::SettingsOpened.Add([pause] { *pause = true; });
  closed_ = SettingsController::SettingsClosed.Add([pause] { *pause = false; });
}

void SettingsPauseLink::Unsubscribe() {
  if (opened_ >= 0) SettingsController::SettingsOpened.Remove(opened_);
  if (closed_ >= 0) SettingsController::SettingsClosed.Remove(closed_);
  // -1 marks no subscription, which makes a repeated call harmless.
  opened_ = closed_ = -1;
}

}  // namespace S
