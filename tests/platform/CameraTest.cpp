/*
 * Checks how a camera maps between the world, the viewport and screen pixels, in perspective and
 * orthographic projection, and which camera counts as the main one. A screen of 1000 by 2000
 * pixels is set before each test, and cameras are built as components on objects of a headless
 * world. The mapping tests turn points one way and back, or compare them with the raw matrices, so
 * an error in one direction shows as a mismatch. The main-camera test depends on the order in
 * which cameras are created, disabled and enabled.
 */
#include "platform/camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/Object.h"
#include "platform/engine/World.h"
#include "platform/input.h"
#include "support/HeadlessWorld.h"

namespace eng {
namespace {

using test::HeadlessWorld;

class CameraTest : public HeadlessWorld {
 protected:
  // The screen size is static state of Input that outlives a test, so TearDown replaces it for
  // whatever runs next.
  void SetUp() override { Input::SetScreenSize(1000, 2000); }
  void TearDown() override { Input::SetScreenSize(1242, 2688); }
  Camera* MakeCamera(const char* name, vec3 position, vec3 euler = vec3(0)) {
    Object* o = world.CreateObject(name);
    o->transform().SetPosition(position);
    o->transform().SetEulerAngles(euler);
    return o->AddComponent<Camera>();
  }
};

TEST_F(CameraTest, ScreenPointsRaysAndWorldPointsAgree) {
  Camera* camera = MakeCamera("Camera", vec3(1, 2, -10), vec3(10, 20, 0));
  camera->fieldOfView = 50;
  EXPECT_FLOAT_EQ(camera->aspect(), 0.5f);
  // The centre of the screen is straight ahead at any depth.
  vec3 ahead = camera->transform().position() + camera->transform().forward() * 7.0f;
  vec3 screen = camera->WorldToScreenPoint(ahead);
  EXPECT_NEAR(screen.x, 500, 1e-2f);
  EXPECT_NEAR(screen.y, 1000, 1e-2f);
  EXPECT_NEAR(screen.z, 7, 1e-4f);
  // Round trips through a table of screen points and depths.
  const vec3 points[] = {{0, 0, 1}, {1000, 2000, 3}, {250, 1500, 12.5f}, {999, 1, 100}};
  for (vec3 p : points) {
    vec3 world = camera->ScreenToWorldPoint(p);
    vec3 back = camera->WorldToScreenPoint(world);
    EXPECT_NEAR(glm::length(back - p), 0.0f, 2e-2f) << p.x << " " << p.y;
    Ray ray = camera->ScreenPointToRay(vec2(p));
    EXPECT_NEAR(glm::length(ray.direction), 1.0f, 1e-5f);
    // Since the direction has unit length, the dot product is the distance along the ray to the
    // spot nearest to world. If the ray passes through the point, that spot is the point itself.
    vec3 onRay = ray.origin + ray.direction * glm::dot(world - ray.origin, ray.direction);
    EXPECT_NEAR(glm::length(onRay - world), 0.0f, 1e-3f) << "the ray passes through the point";
    EXPECT_NEAR(camera->WorldToScreenPoint(ray.origin).z, camera->nearClipPlane, 1e-4f) << "rays start on the near plane";
  }
  // The top edge of the screen is half the vertical field of view up.
  Ray top = camera->ScreenPointToRay(vec2(500, 2000));
  float angle = glm::degrees(std::acos(glm::dot(top.direction, camera->transform().forward())));
  EXPECT_NEAR(angle, 25.0f, 1e-3f);
  // Pixels origin bottom-left: a point above the camera's axis is above the centre.
  EXPECT_GT(camera->WorldToScreenPoint(ahead + camera->transform().up()).y, 1000);
  EXPECT_GT(camera->WorldToScreenPoint(ahead + camera->transform().right()).x, 500);
}

TEST_F(CameraTest, TheProjectionMatrixMatchesTheViewportMapping) {
  Camera* camera = MakeCamera("Camera", vec3(0, 1, -5), vec3(0, -30, 0));
  vec3 p(2, 3, 4);
  vec4 clip = camera->ProjectionMatrix() * camera->ViewMatrix() * vec4(p, 1);
  // Dividing by w takes clip space to the range -1 to 1; the checks below map that to the
  // viewport's 0 to 1, so 0 becomes 0.5.
  vec3 ndc = vec3(clip) / clip.w;
  vec3 viewport = camera->WorldToViewportPoint(p);
  EXPECT_NEAR((ndc.x + 1) / 2, viewport.x, 1e-5f);
  EXPECT_NEAR((ndc.y + 1) / 2, viewport.y, 1e-5f);
  EXPECT_GT(ndc.z, -1.0f);
  EXPECT_LT(ndc.z, 1.0f);
  EXPECT_NEAR(clip.w, viewport.z, 1e-4f) << "clip w is the depth";

  camera->orthographic = true;
  camera->orthographicSize = 2;
  vec3 up = camera->ViewportToWorldPoint(vec3(0.5f, 1, 3));
  // orthographicSize is half the view's height: viewport y 1 lies 2 units above the axis, whatever
  // the depth.
  EXPECT_NEAR(glm::length(up - (camera->transform().position() + camera->transform().forward() * 3.0f)), 2.0f, 1e-5f);
  Ray ray = camera->ViewportPointToRay(vec2(0, 0));
  EXPECT_NEAR(glm::dot(ray.direction, camera->transform().forward()), 1.0f, 1e-6f) << "parallel rays";
  clip = camera->ProjectionMatrix() * camera->ViewMatrix() * vec4(p, 1);
  EXPECT_NEAR((clip.x / clip.w + 1) / 2, camera->WorldToViewportPoint(p).x, 1e-5f);
}

TEST_F(CameraTest, MainIsTheFirstEnabledMainCamera) {
  EXPECT_EQ(Camera::Main(), nullptr);
  Camera* overlay = MakeCamera("Overlay", vec3(0));
  overlay->isMain = false;
  EXPECT_EQ(Camera::Main(), nullptr);
  Camera* first = MakeCamera("First", vec3(0));
  Camera* second = MakeCamera("Second", vec3(0));
  EXPECT_EQ(Camera::Main(), first);
  first->SetEnabled(false);
  EXPECT_EQ(Camera::Main(), second);
  // Disabling took first out of the queue and enabling puts it in after second, so second keeps
  // the role.
  first->SetEnabled(true);
  EXPECT_EQ(Camera::Main(), second) << "re-enabled cameras queue behind";
  second->object().SetActive(false);
  EXPECT_EQ(Camera::Main(), first);
  // With first gone, second is still inactive and overlay has isMain off, so no camera is left to
  // return.
  world.Destroy(&first->object());
  Step();
  EXPECT_EQ(Camera::Main(), nullptr);
}

TEST_F(CameraTest, PointsBehindOrOnTheEyeDoNotBreakTheMapping) {
  Camera* camera = MakeCamera("Camera", vec3(0));
  vec3 behind = camera->WorldToScreenPoint(vec3(1, 1, -3));
  EXPECT_LT(behind.z, 0) << "depth says behind";
  // A point at the eye has depth 0, so a plain perspective division would give infinity or NaN.
  vec3 eye = camera->WorldToScreenPoint(vec3(0));
  EXPECT_TRUE(std::isfinite(eye.x) && std::isfinite(eye.y));
  camera->fieldOfView = 0;
  EXPECT_TRUE(std::isfinite(camera->ScreenPointToRay(vec2(3, 4)).direction.x));
}

}  // namespace
}  // namespace eng
