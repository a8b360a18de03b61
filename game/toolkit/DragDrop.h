// The level's one draggable object: grabbed near its screen point, slid over the scene's surfaces in
// the physics steps, and on release glided onto the target (when close enough) or back home.
// Levels set `targetTransform` and read `dropTarget` and `lastTargetDropTime`.
#pragma once
#include <limits>
#include <memory>

#include "game/core/MKBase.h"
#include "platform/engine/Math.h"
#include "platform/physics.h"

namespace eng {
class AudioClip;
class Camera;
}

class DragDrop : public MKBase {
 public:
  static constexpr float kNotOnTarget = std::numeric_limits<float>::max();
  /// Easing rate towards the surface point, the target or home, per second of physics time.
  static constexpr float kFollowRate = 16;
  /// Longest probe ray from the camera, world units.
  static constexpr float kProbeDistance = 100;

  /// The enabled drag tool (last enabled wins; cleared before every scene reload).
  static eng::Ref<DragDrop> Instance;

  float catchDistance = 0.2f;              ///< E: grab radius (fraction of half the screen width); snap distance (world units)
  eng::vec3 hitPoint{0, 0, 0};             ///< surface point under the finger
  eng::vec3 positionOffset{0, 0, 0};       ///< E: offset above the surface point
  eng::Ref<eng::Object> targetTransform;   ///< the drop target, set by the level
  eng::vec3 defaultPosition{0, 0, 0};      ///< world position at creation: home for returns
  eng::vec3 raycastOffset{0, 0, 0};        ///< E: sideways offset of the two extra surface probes
  eng::Ref<eng::Camera> mainCam;           ///< the main camera, taken at start
  bool canMove = false;                    ///< grabbed
  bool drop = false;                       ///< the release has been handled
  float lastTargetDropTime = kNotOnTarget; ///< game seconds of the last drop on the target; kNotOnTarget otherwise
  bool dropTarget = false;                 ///< lies on the target
  bool returnBack = true;                  ///< E: a release away from the target sends it home
  eng::LayerMask layerMask;                ///< E: surfaces it slides on
  eng::vec3 screenInputOffset{0, 0, 0};    ///< pointer minus the object's screen point at the grab (pixels)
  std::shared_ptr<eng::AudioClip> audioClip;  ///< E: played when it reaches the target

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void OnEnable() override;
  void Start() override;
  void Update() override;
  void PhysicsStep() override;

 private:
  eng::Camera* Cam();
  void Drag(eng::Camera& cam);
  void Settle();
  void EaseTowards(eng::vec3 point, float factor);
  void OnTouchBegin(int32_t finger);
  void OnTouchEnd(int32_t finger);
};
