// A liquid inside a container: a mesh whose height (the object's vertical scale) is the fill level. A
// change eases there over kTweenSeconds; a new change starts from where the previous one had got to.
// While the container tilts, the liquid's top is bent so that its surface stays level with the world.
// Make the mesh with its bottom at y 0 so that it fills upwards.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"

namespace eng {
class Mesh;
class MeshRenderer;
}  // namespace eng

class FillMesh : public eng::Component {
 public:
  /// Seconds a change of the level takes.
  static constexpr float kTweenSeconds = 0.1f;

  /// Called with the new fill level at every change (as reported by SetFill, IncreaseFill, DecreaseFill).
  std::function<void(float)> onFillChanged;

  // ---- set on the level (E) ----
  float minScale = 0.05f;        ///< E: the lowest visible level; below it the liquid is hidden
  bool keepSurfaceLevel = true;  ///< E: bend the liquid's top so that it stays level when tilted

  // ---- run time ----
  float _startYSize = 1;  ///< the vertical scale when created: a ratio of 1

  /// The fill level: the vertical scale now (mid-way through a change, where it has got to).
  float GetFill() const;
  /// The fill level over the level it was created with (over 1 when it was created empty).
  float ratio() const;
  /// Fills to `target`, kept within minScale..1; at minScale or below (within 0.01) the liquid hides.
  void SetFill(float target);
  /// Raises the level by `amount` from where it is now, without an upper bound.
  void IncreaseFill(float amount);
  /// Lowers the level by `amount`; below minScale it empties and hides. Nothing happens when empty.
  void DecreaseFill(float amount);
  /// True while a change of the level is under way.
  bool IsChanging() const { return tweenSeconds_ < kTweenSeconds; }

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void Update() override;
  void LateUpdate() override;

 private:
  void StartChange(float to, bool hideAtEnd);
  void Report(float level);
  void ShowLiquid(bool shown);
  void LevelSurface();

  eng::Ref<eng::MeshRenderer> renderer_;
  float tweenFrom_ = 0;
  float tweenTo_ = 0;
  float tweenSeconds_ = kTweenSeconds;  // kTweenSeconds: no change under way
  bool hideAtEnd_ = false;

  // The surface: this object's own copy of the mesh, its top vertices and their rest heights.
  std::shared_ptr<eng::Mesh> surfaceMesh_;
  std::vector<int> topVertices_;
  float meshBottom_ = 0;
  float meshTop_ = 0;
  eng::vec3 lastUpAxis_{0, 0, 0};  // the world-height row of the last matrix the surface was bent for
};
