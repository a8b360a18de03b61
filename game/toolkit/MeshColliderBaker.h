// Keeps a body's mesh collider in step with its animated (skinned) shape, so that the finger's ray
// hits the surface that is drawn. Re-bakes every `updateFrequency` frames.
#pragma once
#include <cstdint>

#include "platform/engine/Component.h"
#include "platform/engine/Routine.h"
#include "platform/mesh.h"

class MeshColliderBaker : public eng::Component {
 public:
  bool workOnlyOnPointerInput = false;  ///< E: bake only while the primary pointer is held
  int32_t updateFrequency = 1;          ///< E: frames between bakes (at least 1)

  /// Bakes the skinned shape into the mesh collider now; false without either of them.
  bool Bake();
  /// Bakes done so far.
  int bakeCount() const { return bakeCount_; }

  void Reflect(eng::Fields& f) override;
  void Start() override;

 private:
  eng::Routine Refresh();
  eng::BakedMesh baked_;  // reused so steady frames do not allocate
  int bakeCount_ = 0;
};
