// What the bottle-making props share: the plane a carried prop moves on, the finger's distance to a
// prop on the screen, a sound played again only once the last play of it is over, and the pause while
// the settings panel is open.
#pragma once
#include <memory>

#include "platform/engine/Math.h"

namespace eng {
class AudioClip;
class Camera;
class Object;
}  // namespace eng

namespace S {

/// A plane through `point` facing along `normal`.
struct MovementPlane {
  eng::vec3 normal{0, 0, 1};
  eng::vec3 point{0, 0, 0};

  /// The plane of `controlPlane`: its forward axis as the normal, its position as a point (the world's
  /// xy plane without one).
  static MovementPlane Of(const eng::Object* controlPlane);
  /// Where the finger's ray through `camera` meets the plane; false when it runs alongside or away.
  bool FingerHit(const eng::Camera& camera, eng::vec3& hit) const;
};

/// Pixels from the finger to the screen point of `world` (the depth counts too; the finger's is 0).
float FingerDistance(const eng::Camera& camera, eng::vec3 world);

/// Plays `clip` at `at` unless its last play (at `lastStart`, game seconds) is still going; updates it.
void PlayUnlessPlaying(const std::shared_ptr<eng::AudioClip>& clip, eng::vec3 at, float& lastStart);

/// Holds a class-wide pause flag up while the settings panel is open.
class SettingsPause {
 public:
  /// From now on `flag` is set while the panel is open.
  void Listen(bool* flag);
  /// Stops listening and lowers the flag: a panel open while the level goes away never reports closing.
  void Stop();

 private:
  bool* flag_ = nullptr;
  int openedHandler_ = 0;
  int closedHandler_ = 0;
};

}  // namespace S
