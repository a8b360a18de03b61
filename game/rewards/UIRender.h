// 3-D models shown inside the interface: a render camera films whatever lies under its origin into
// a picture that a RawImage shows, placing itself at origin + offset every frame; the model turns
// slowly about its own axes.
#pragma once
#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/ui.h"

namespace eng {
class RenderTexture;
}

class UIRenderCamera : public eng::Component {
 public:
  eng::Ref<eng::Object> origin;       ///< E: where models are placed and what the camera looks at
  eng::vec3 offset{0, 0, -3};         ///< camera position relative to the origin
  eng::Ref<eng::RawImage> targetImage;  ///< E: shows the picture
  int32_t resolution = 512;           ///< E: picture size in pixels (square)

  /// The picture (made when the component is created), or null.
  const std::shared_ptr<eng::RenderTexture>& Picture() const { return picture_; }
  /// True when a model lies under the origin (only then is a picture rendered).
  bool HasModel() const;

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void LateUpdate() override;

 private:
  std::shared_ptr<eng::RenderTexture> picture_;
};

class UIRenderObject : public eng::Component {
 public:
  eng::vec3 cameraOffset{0, 0.4f, -3};  ///< E: where the camera sits relative to the origin for this model
  eng::vec3 objectRotation{0, 40, 0};   ///< E: turn about its own axes, degrees per second

  void Reflect(eng::Fields& f) override;
  void Update() override;
};
