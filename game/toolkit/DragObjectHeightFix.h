// Keeps a carried object above the surface below it: each physics step a sphere is cast down from
// `origin` and the object's height eases to the surface plus `distance`, never below a floor height.
#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/physics.h"

class DragObjectHeightFix : public eng::Component {
 public:
  /// Radius of the probe sphere, world units.
  static constexpr float kProbeRadius = 0.3f;
  /// Easing rate of the height, per second of physics time.
  static constexpr float kHeightRate = 10;

  eng::vec3 direction{0, -1, 0};          ///< probe direction (world)
  float distance = 0.2f;                  ///< height kept above the surface, world units
  eng::Ref<eng::Object> origin;           ///< where the probe starts; its own object when none
  eng::vec3 defaultPosition{0, 0, 0};     ///< E: its y is the lowest height allowed
  eng::LayerMask layerMask;               ///< kept for content; the probe hits every layer

  void Reflect(eng::Fields& f) override;
  void PhysicsStep() override;

 private:
  bool warnedDirection_ = false;
};
