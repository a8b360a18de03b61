/*
 * Converts between world, view, viewport and screen coordinates for a camera, and keeps a
 * per-world list of enabled cameras from which Main picks. World points go through the inverse of
 * the camera's rotation and position into view space, then are scaled by the field of view or the
 * orthographic size. ViewportToView is the way back, shared by the point and ray conversions.
 * Pixel sizes come from Input at each call, so results follow a resized screen.
 */
#include "platform/camera.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/World.h"
#include "platform/input.h"

namespace eng {
namespace {

// The enabled cameras of one world, in the order they were enabled.
struct CameraList {
  explicit CameraList(World&) { cameras.reserve(8); }
  std::vector<Camera*> cameras;
};

// Points this close to the eye plane are treated as just in front of it, so nothing divides by zero.
constexpr float kMinDepth = 1e-6f;

// Keeps the sign, so a point just behind the eye stays behind it; exactly 0 becomes +0.000001.
float SafeDepth(float z) {
  if (std::fabs(z) >= kMinDepth) return z;
  return z < 0 ? -kMinDepth : kMinDepth;
}

}  // namespace

Camera* Camera::Main() {
  World* world = World::CurrentOrNull();
  return world ? Main(*world) : nullptr;
}

Camera* Camera::Main(World& world) {
  CameraList* list = world.FindModule<CameraList>();
  // A world without a camera list simply has no main camera; looking one up does not need the list
  // to exist.
  if (!list) return nullptr;
  for (Camera* camera : list->cameras)
    if (camera->isMain) return camera;
  return nullptr;
}

void Camera::OnEnable() { world().Module<CameraList>().cameras.push_back(this); }

void Camera::OnDisable() {
  auto& cameras = world().Module<CameraList>().cameras;
  // std::remove keeps the order of the others, so Main still finds the camera that was enabled
  // first among those left.
  cameras.erase(std::remove(cameras.begin(), cameras.end(), this), cameras.end());
}

float Camera::aspect() const {
  return static_cast<float>(Input::ScreenWidth()) / static_cast<float>(std::max(1, Input::ScreenHeight()));
}

mat4 Camera::ViewMatrix() const {
  mat4 pose = glm::translate(mat4(1.0f), transform().position()) * glm::mat4_cast(transform().rotation());
  return glm::inverse(pose);
}

mat4 Camera::ProjectionMatrix() const {
  // The limits keep the near plane above zero and the far plane beyond it, since the projection
  // divides by their distance: near 0 and far 0 become 0.0001 and 0.0011.
  float nearPlane = std::max(nearClipPlane, 1e-4f);
  float farPlane = std::max(farClipPlane, nearPlane + 1e-3f);
  if (orthographic) {
    float halfHeight = orthographicSize;
    float halfWidth = halfHeight * aspect();
    return glm::orthoLH_NO(-halfWidth, halfWidth, -halfHeight, halfHeight, nearPlane, farPlane);
  }
  float fov = std::clamp(fieldOfView, 0.01f, 179.0f);
  return glm::perspectiveLH_NO(glm::radians(fov), aspect(), nearPlane, farPlane);
}

// With a 90 degree field of view and aspect 1, tanHalf is 1, so a point at view (5, 0, 10) gives
// ndc (0.5, 0) and viewport (0.75, 0.5, 10). The returned z is the unaltered view depth: negative
// means behind the camera, where the perspective division also mirrors x and y.
vec3 Camera::WorldToViewportPoint(vec3 worldPoint) const {
  vec3 view = glm::inverse(transform().rotation()) * (worldPoint - transform().position());
  vec2 ndc;
  if (orthographic) {
    ndc = vec2(view.x / (orthographicSize * aspect()), view.y / orthographicSize);
  } else {
    float tanHalf = std::tan(glm::radians(std::clamp(fieldOfView, 0.01f, 179.0f)) * 0.5f);
    float z = SafeDepth(view.z);
    ndc = vec2(view.x / (z * tanHalf * aspect()), view.y / (z * tanHalf));
  }
  return vec3((ndc + 1.0f) * 0.5f, view.z);
}

vec3 Camera::WorldToScreenPoint(vec3 worldPoint) const {
  vec3 v = WorldToViewportPoint(worldPoint);
  return vec3(v.x * static_cast<float>(Input::ScreenWidth()), v.y * static_cast<float>(Input::ScreenHeight()), v.z);
}

// Viewport (x, y in 0..1, z depth) to a point in view space.
vec3 Camera::ViewportToView(vec3 viewportPoint) const {
  // Undoes WorldToViewportPoint: with the same 90 degrees and aspect 1, viewport (0.75, 0.5, 10)
  // gives ndc (0.5, 0) and view (5, 0, 10).
  vec2 ndc = vec2(viewportPoint) * 2.0f - 1.0f;
  float z = viewportPoint.z;
  if (orthographic) return vec3(ndc.x * orthographicSize * aspect(), ndc.y * orthographicSize, z);
  float tanHalf = std::tan(glm::radians(std::clamp(fieldOfView, 0.01f, 179.0f)) * 0.5f);
  return vec3(ndc.x * tanHalf * aspect() * z, ndc.y * tanHalf * z, z);
}

vec3 Camera::ViewportToWorldPoint(vec3 viewportPoint) const {
  return transform().position() + transform().rotation() * ViewportToView(viewportPoint);
}

vec3 Camera::ScreenToWorldPoint(vec3 screenPoint) const {
  vec2 viewport = ScreenToViewportPoint(vec2(screenPoint));
  return ViewportToWorldPoint(vec3(viewport, screenPoint.z));
}

Ray Camera::ViewportPointToRay(vec2 viewportPoint) const {
  vec3 onNear = ViewportToView(vec3(viewportPoint, nearClipPlane));
  // Orthographic rays all run parallel to the view axis. In perspective the eye is the origin of
  // view space, so the point on the near plane is itself the direction.
  vec3 direction = orthographic ? vec3(0, 0, 1) : glm::normalize(onNear);
  quat rotation = transform().rotation();
  return Ray{transform().position() + rotation * onNear, glm::normalize(rotation * direction)};
}

Ray Camera::ScreenPointToRay(vec2 screenPoint) const { return ViewportPointToRay(ScreenToViewportPoint(screenPoint)); }

vec2 Camera::ScreenToViewportPoint(vec2 screenPoint) {
  return vec2(screenPoint.x / static_cast<float>(std::max(1, Input::ScreenWidth())),
              screenPoint.y / static_cast<float>(std::max(1, Input::ScreenHeight())));
}

void Camera::Reflect(Fields& f) {
  f("fieldOfView", fieldOfView);
  f("nearClipPlane", nearClipPlane);
  f("farClipPlane", farClipPlane);
  f("orthographic", orthographic);
  f("orthographicSize", orthographicSize);
  f("isMain", isMain);
  f("backgroundColor", backgroundColor);
  f("depthTextureMode", depthTextureMode);
}

void RegisterCameraComponents() { ComponentTypes::Register<Camera>("Camera"); }

}  // namespace eng
