#include "platform/vcam.h"

#include <gtest/gtest.h>

#include "platform/backend/headless/NullRenderer.h"
#include "platform/camera.h"
#include "platform/engine/Object.h"
#include "platform/render.h"
#include "support/HeadlessWorld.h"

namespace eng {
namespace {

// A main camera with a brain, and helpers to place virtual cameras.
class VcamTest : public test::HeadlessWorld {
 protected:
  void SetUp() override {
    Graphics::SetDevice(&device);
    Object* o = world.CreateObject("Main Camera");
    camera = o->AddComponent<Camera>();
    brain = o->AddComponent<CameraBrain>();
  }
  void TearDown() override { Graphics::SetDevice(nullptr); }

  VirtualCamera* AddVcam(const char* name, vec3 position, int priority, float fov = 60, bool active = true) {
    Object* o = world.CreateObject(name);
    o->transform().SetPosition(position);
    auto* v = o->AddComponent<VirtualCamera>();
    v->priority = priority;
    v->fieldOfView = fov;
    o->SetActive(active);
    return v;
  }
  vec3 CameraPosition() const { return camera->transform().position(); }

  NullRenderer device;
  Camera* camera = nullptr;
  CameraBrain* brain = nullptr;
};

TEST_F(VcamTest, TheHighestPriorityLiveCameraIsShownAndTheFirstIsACut) {
  AddVcam("Low", vec3(1, 0, 0), 5);
  VirtualCamera* high = AddVcam("High", vec3(0, 2, 0), 20, 40);
  AddVcam("Hidden", vec3(9, 9, 9), 99, 60, false);
  Step();
  EXPECT_EQ(brain->ActiveCamera(), high);
  EXPECT_FALSE(brain->IsBlending()) << "nothing was shown before, so no blend";
  EXPECT_NEAR(glm::distance(CameraPosition(), vec3(0, 2, 0)), 0.0f, 1e-5f);
  EXPECT_FLOAT_EQ(camera->fieldOfView, 40);
}

TEST_F(VcamTest, ActivatingAHigherCameraBlendsOverHalfASecondEasedInAndOut) {
  AddVcam("Room", vec3(0, 0, 0), 10, 60);
  Step();
  VirtualCamera* kitchen = AddVcam("VCam-Kitchen2", vec3(10, 0, 0), 30, 30, false);
  kitchen->object().SetActive(true);
  Step();
  EXPECT_TRUE(brain->IsBlending());
  StepSeconds(0.1f);
  float early = CameraPosition().x;
  StepSeconds(0.15f);
  float middle = CameraPosition().x;
  EXPECT_GT(early, 0.0f);
  EXPECT_LT(early, 2.0f) << "an eased start moves slowly";
  EXPECT_NEAR(middle, 5.0f, 1.5f);
  EXPECT_GT(camera->fieldOfView, 30.0f);
  EXPECT_LT(camera->fieldOfView, 60.0f);
  StepSeconds(0.3f);
  EXPECT_FALSE(brain->IsBlending());
  EXPECT_NEAR(CameraPosition().x, 10.0f, 1e-4f);
  EXPECT_FLOAT_EQ(camera->fieldOfView, 30);
  // Switching it off goes back to the room, blending again.
  kitchen->object().SetActive(false);
  Step(2);
  EXPECT_TRUE(brain->IsBlending());
  StepSeconds(0.6f);
  EXPECT_NEAR(CameraPosition().x, 0.0f, 1e-4f);
}

TEST_F(VcamTest, RaisingAPriorityTakesOverAndATieGoesToTheLatestActivated) {
  VirtualCamera* a = AddVcam("A", vec3(1, 0, 0), 10);
  VirtualCamera* b = AddVcam("B", vec3(2, 0, 0), 10);
  Step();
  EXPECT_EQ(brain->ActiveCamera(), b) << "same priority: the latest activated";
  a->priority = 45;
  Step();
  EXPECT_EQ(brain->ActiveCamera(), a);
  a->priority = 0;
  Step();
  EXPECT_EQ(brain->ActiveCamera(), b);
  a->object().SetActive(false);
  a->object().SetActive(true);
  a->priority = 10;
  Step();
  EXPECT_EQ(brain->ActiveCamera(), a) << "re-activation makes it the latest";
}

TEST_F(VcamTest, FindsCamerasByObjectNameActiveOrNot) {
  VirtualCamera* sit = AddVcam("VCam - ToiletSit", vec3(0), 10, 60, false);
  Object* level = world.CreateObject("Level");
  Object* child = world.CreateObject("VCam-Kitchen2", &level->transform());
  auto* kitchen = child->AddComponent<VirtualCamera>();
  level->SetActive(false);
  EXPECT_EQ(VirtualCamera::Find(world, "VCam - ToiletSit"), sit);
  EXPECT_EQ(VirtualCamera::Find(world, "VCam-Kitchen2"), kitchen);
  EXPECT_EQ(VirtualCamera::Find(world, "VCam-Nowhere"), nullptr);
}

TEST_F(VcamTest, LookAtTurnsTheCameraTowardsItsTarget) {
  Object* target = world.CreateObject("Baby");
  target->transform().SetPosition(vec3(5, 0, 0));
  VirtualCamera* v = AddVcam("Face", vec3(0), 10);
  v->lookAt = target;
  Step();
  EXPECT_NEAR(glm::dot(camera->transform().forward(), vec3(1, 0, 0)), 1.0f, 1e-4f);
}

TEST_F(VcamTest, WithoutLiveCamerasTheCameraStaysWhereItIs) {
  camera->transform().SetPosition(vec3(3, 4, 5));
  Step();
  EXPECT_EQ(brain->ActiveCamera(), nullptr);
  EXPECT_NEAR(glm::distance(CameraPosition(), vec3(3, 4, 5)), 0.0f, 1e-5f);
}

}  // namespace
}  // namespace eng
