// Cameras: where the scene is seen from. Converts between world points, screen pixels (origin
// bottom-left, y up, full screen of Input::ScreenWidth x ScreenHeight) and rays for picking;
// the renderer draws through the main camera's view and projection matrices.
#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"

namespace eng {

/// A half line: origin plus distance along a unit direction.
struct Ray {
  vec3 origin{0, 0, 0};
  vec3 direction{0, 0, 1};  ///< unit length
  /// The point `distance` units along the ray.
  vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

/// Which depth pictures a camera renders for effects that read them (a request; None is the default).
enum class DepthTextureMode { None = 0, Depth = 1, DepthNormals = 2, MotionVectors = 4 };
ENG_ENUM_NAMES(DepthTextureMode, None, Depth, DepthNormals, MotionVectors)

class Camera : public Component {
 public:
  float fieldOfView = 60;        ///< vertical, degrees (perspective)
  float nearClipPlane = 0.3f;    ///< world units in front of the camera
  float farClipPlane = 1000;     ///< world units in front of the camera
  bool orthographic = false;
  float orthographicSize = 5;    ///< half the view height in world units (orthographic)
  bool isMain = true;            ///< candidate for Camera::Main()
  Color backgroundColor{0.19f, 0.30f, 0.47f, 1};
  DepthTextureMode depthTextureMode = DepthTextureMode::None;

  /// The first enabled main camera of the current world (in the order they were enabled), or null.
  static Camera* Main();
  /// The same in `world`.
  static Camera* Main(World& world);

  /// Width over height of the screen.
  float aspect() const;
  /// World to view space: the camera at the origin looking along +Z, Y up (scale ignored).
  mat4 ViewMatrix() const;
  /// View space to OpenGL clip space (left-handed view, depth -1..1).
  mat4 ProjectionMatrix() const;

  /// Screen pixels (x, y) and depth in world units in front of the camera (z) of a world point.
  vec3 WorldToScreenPoint(vec3 worldPoint) const;
  /// Viewport position (0..1 across the screen, z depth in world units) of a world point.
  vec3 WorldToViewportPoint(vec3 worldPoint) const;
  /// The world point at screen pixels (x, y) and `z` world units in front of the camera.
  vec3 ScreenToWorldPoint(vec3 screenPoint) const;
  /// The world point at viewport (x, y) (0..1) and `z` world units in front of the camera.
  vec3 ViewportToWorldPoint(vec3 viewportPoint) const;
  /// The ray from the near plane through screen pixel (x, y).
  Ray ScreenPointToRay(vec2 screenPoint) const;
  /// The ray from the near plane through viewport point (x, y) (0..1).
  Ray ViewportPointToRay(vec2 viewportPoint) const;
  /// Screen pixels to viewport units (0..1).
  static vec2 ScreenToViewportPoint(vec2 screenPoint);

  void OnEnable() override;
  void OnDisable() override;
  void Reflect(Fields& fields) override;

 private:
  vec3 ViewportToView(vec3 viewportPoint) const;
};

/// Registers Camera with the content loader.
void RegisterCameraComponents();

}  // namespace eng
