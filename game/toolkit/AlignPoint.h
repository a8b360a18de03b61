// The point cloud a surface tool (Aligner) takes its orientation from: AlignPointCreator makes one
// AlignPoint per vertex of a body's current shape, facing along the vertex normal; every enabled point
// is listed in AlignPoint::PointList.
#pragma once
#include <vector>

#include "game/core/MKBase.h"
#include "platform/engine/Routine.h"

class AlignPoint : public MKBase {
 public:
  /// Transforms of every enabled point, in the order they were enabled.
  static std::vector<eng::Transform*> PointList;
  bool isSelected = false;  ///< kept for content; nothing reads it

  void Reflect(eng::Fields&) override {}
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void Unlist();
};

class AlignPointCreator : public eng::Component {
 public:
  eng::Ref<eng::Object> transformParent;  ///< E: the normals are turned into this object's space
  float delay = 0;                        ///< E: seconds to wait before the points are made

  /// Makes the points now from the body's current shape (skinned or plain mesh on this object or below).
  /// Returns how many were made.
  int CreatePoints();

  void Reflect(eng::Fields& f) override;
  void Start() override;

 private:
  eng::Routine CreateAfterDelay();
};
