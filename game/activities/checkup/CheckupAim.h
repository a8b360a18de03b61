// What the three check-up instruments share: the screen scale of their thresholds, aiming an instrument
// at the scene point under the held finger, the on-screen distance to the target, the wandering readout
// and the pause while the settings panel is open.
#pragma once
#include <cstdint>

#include "platform/engine/Math.h"

namespace eng {
class Camera;
class Transform;
class VirtualCamera;
}  // namespace eng

namespace S {

/// Thresholds are tuned on a 2688-pixel-high screen: k = 2688 / screen height (1 when the height is unknown).
float CheckupScreenScale();

/// Where the finger points in the scene: the pointer plus `inputOffset` (2688-reference pixels) cast
/// through `camera`. False when the ray hits nothing or there is no camera.
bool CheckupAimHit(const eng::Camera* camera, eng::vec3 inputOffset, eng::vec3& point, eng::vec3& normal);

/// Moves `instrument` a share clamp(dt * 3.5, 0, 1) of the way to `point`.
void CheckupGlide(eng::Transform& instrument, eng::vec3 point, float dt);

/// Distance of two world points on screen: x, y in pixels and the depth difference.
float CheckupScreenDistance(const eng::Camera* camera, eng::vec3 a, eng::vec3 b);

/// Sets a step's view camera priority when it is set (45 shows it, 0 hands the view back).
void CheckupCameraPriority(eng::VirtualCamera* camera, int priority);

/// The readout's window of frames: `frame` mod 90 inside (rnd2, rnd1) reads one value, outside the other.
struct ReadoutWindow {
  float rnd1 = 0, rnd2 = 0;
  /// New window from the game's random service: rnd1 in 15..54, rnd2 in 0..14.
  void Draw();
  /// True inside the window; at frame 60 of each 90 (always outside) a new window is drawn.
  bool InsideAndAdvance(int64_t frame);
};

/// Subscribes a class-wide pause flag to the settings panel (opened sets it, closed clears it) and
/// removes both subscriptions when destroyed, so a reloaded level is not notified twice.
class SettingsPauseLink {
 public:
  explicit SettingsPauseLink(bool& pause) : pause_(pause) {}
  ~SettingsPauseLink() { Unsubscribe(); }
  SettingsPauseLink(const SettingsPauseLink&) = delete;
  SettingsPauseLink& operator=(const SettingsPauseLink&) = delete;
  void Subscribe();
  void Unsubscribe();

 private:
  bool& pause_;
  int opened_ = -1, closed_ = -1;
};

}  // namespace S
