/*
 * Runs a camera brain in a headless world and checks what the main camera shows: which virtual
 * camera wins by priority and activation, how the view moves between them, and how it returns to
 * its own pose once none is live. Each test places cameras, steps the world so the brain can write
 * to the main camera, then reads back position, field of view and blend state. The step in between
 * matters, because a changed priority or activation shows up in the camera after it.
 */
#include "platform/vcam.h"

#include <gtest/gtest.h>

#include "platform/backend/headless/NullRenderer.h"
#include "platform/camera.h"
#include "platform/engine/Object.h"
#include "platform/render.h"
#include "support/AllocationCounter.h"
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

  // The object is switched on or off last, with no step in between, so the brain gets no frame in
  // which a camera asked for as inactive is live.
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
  float DistanceTo(vec3 p) const { return glm::distance(CameraPosition(), p); }
  // Places the main camera the way a level's own code would.
  void PlaceCamera(vec3 position, float fov) {
    camera->transform().SetPositionAndRotation(position, quat(1, 0, 0, 0));
    camera->fieldOfView = fov;
  }

  NullRenderer device;
  Camera* camera = nullptr;
  CameraBrain* brain = nullptr;
};

TEST_F(VcamTest, TheHighestPriorityLiveCameraIsShownAndTheFirstIsACut) {
  AddVcam("Low", vec3(1, 0, 0), 5);
  VirtualCamera* high = AddVcam("High", vec3(0, 2, 0), 20, 40);
  // Priority 99 would win if inactive cameras counted; the expected winner at 20 shows that they
  // don't.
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
  // At 0.1 s of a 0.5 s move an even blend would have covered about 2 of the 10 units, so staying
  // below 2 shows the slow start. At 0.25 s a symmetrical ease is near 5, and the tolerance leaves
  // room for the frame that began the blend.
  StepSeconds(0.1f);
  float early = CameraPosition().x;
  StepSeconds(0.15f);
  float middle = CameraPosition().x;
  EXPECT_GT(early, 0.0f);
  EXPECT_LT(early, 2.0f) << "an eased start moves slowly";
  EXPECT_NEAR(middle, 5.0f, 1.5f);
  EXPECT_GT(camera->fieldOfView, 30.0f);
  EXPECT_LT(camera->fieldOfView, 60.0f);
  // 0.1 + 0.15 + 0.3 is 0.55 s, past the half second, so the move must have landed.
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
  // B has kept priority 10 throughout, so dropping A to 0 hands the view back without touching B.
  a->priority = 0;
  Step();
  EXPECT_EQ(brain->ActiveCamera(), b);
  // A is switched off and on while its priority is still 0 and raised to 10 afterwards, so the tie
  // with B is settled by A's newer activation.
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
  // The child itself is not switched off, so this covers a camera hidden through its parent, while
  // `sit` above is inactive on its own object.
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
  // The target lies straight along x from the camera at the origin. Both vectors have length 1, so
  // a dot product of 1 means they point the same way.
  EXPECT_NEAR(glm::dot(camera->transform().forward(), vec3(1, 0, 0)), 1.0f, 1e-4f);
}

TEST_F(VcamTest, WithoutLiveCamerasTheCameraStaysWhereItIs) {
  camera->transform().SetPosition(vec3(3, 4, 5));
  Step();
  EXPECT_EQ(brain->ActiveCamera(), nullptr);
  EXPECT_NEAR(glm::distance(CameraPosition(), vec3(3, 4, 5)), 0.0f, 1e-5f);
}

// The ways the last live virtual camera can go: each must bring the camera back to its own pose.
TEST_F(VcamTest, WhenTheLastLiveCameraGoesTheCameraBlendsBackToItsOwnPose) {
  struct Case {
    const char* how;
    // A lambda without captures converts to this plain function pointer, so each way of leaving
    // must reach the object, world or parent through the camera it is given.
    void (*leave)(VirtualCamera*);
  };
  const Case cases[] = {
      {"object deactivated", [](VirtualCamera* v) { v->object().SetActive(false); }},
      {"component disabled", [](VirtualCamera* v) { v->SetEnabled(false); }},
      {"object destroyed", [](VirtualCamera* v) { v->object().world().Destroy(&v->object()); }},
      {"parent level hidden", [](VirtualCamera* v) { v->transform().parent()->object().SetActive(false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // Placed and stepped while no virtual camera is live, which makes this the pose the brain has
    // to come back to.
    PlaceCamera(vec3(0, 1, -10), 60);
    Step();
    Object* level = world.CreateObject("Level");
    Object* o = world.CreateObject("VCam-Kitchen", &level->transform());
    o->transform().SetPosition(vec3(8, 3, 2));
    auto* v = o->AddComponent<VirtualCamera>();
    v->fieldOfView = 30;
    Step();
    // Going live from the camera's own pose is a cut, so a single step already puts the camera on
    // the virtual one. Without that starting point the distances below would prove nothing.
    ASSERT_EQ(brain->ActiveCamera(), v);
    ASSERT_NEAR(DistanceTo(vec3(8, 3, 2)), 0.0f, 1e-4f);

    // One of the cases destroys v's object, so nothing after this call goes through `v`.
    c.leave(v);
    Step(3);
    EXPECT_EQ(brain->ActiveCamera(), nullptr);
    EXPECT_TRUE(brain->IsBlending()) << "going home is a blend, not a cut";
    // Home and the virtual camera are sqrt(64 + 4 + 144), about 14.56, apart. More than 0.5 from
    // home and less than 14.56 from the start means the camera has left but not arrived.
    EXPECT_GT(DistanceTo(vec3(0, 1, -10)), 0.5f);
    EXPECT_LT(DistanceTo(vec3(8, 3, 2)), glm::distance(vec3(8, 3, 2), vec3(0, 1, -10)));
    StepSeconds(0.6f);
    EXPECT_FALSE(brain->IsBlending());
    EXPECT_NEAR(DistanceTo(vec3(0, 1, -10)), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::dot(camera->transform().forward(), vec3(0, 0, 1)), 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(camera->fieldOfView, 60);
    // Removes what this round built, so the next one starts with no virtual camera of its own and
    // can set a home pose again.
    world.Destroy(level);
    Step();
  }
}

TEST_F(VcamTest, APoseGameCodeSetsWhileNoCameraIsLiveBecomesTheHomePose) {
  PlaceCamera(vec3(0, 1, -10), 60);
  Step();
  PlaceCamera(vec3(-4, 2, -6), 45);  // the next level frames its own view
  Step();
  VirtualCamera* v = AddVcam("VCam-Close", vec3(5, 5, 5), 10, 30);
  Step();
  EXPECT_NEAR(DistanceTo(vec3(5, 5, 5)), 0.0f, 1e-4f);
  PlaceCamera(vec3(100, 0, 0), 90);  // overridden while a virtual camera is live, and not remembered
  Step();
  EXPECT_NEAR(DistanceTo(vec3(5, 5, 5)), 0.0f, 1e-4f);
  v->object().SetActive(false);
  StepSeconds(0.7f);
  EXPECT_NEAR(DistanceTo(vec3(-4, 2, -6)), 0.0f, 1e-4f);
  EXPECT_FLOAT_EQ(camera->fieldOfView, 45);
  vec3 home;
  quat rotation;
  float fov = 0;
  // The remembered pose is the second placement, with its 45 degree view, and not the 90 degree
  // one written while a virtual camera was live.
  brain->GetHomePose(home, rotation, fov);
  EXPECT_NEAR(glm::distance(home, vec3(-4, 2, -6)), 0.0f, 1e-5f);
  EXPECT_FLOAT_EQ(fov, 45);
}

TEST_F(VcamTest, GameCodePlacingTheCameraDuringTheBlendHomeWins) {
  PlaceCamera(vec3(0, 1, -10), 60);
  Step();
  VirtualCamera* v = AddVcam("VCam", vec3(10, 0, 0), 10, 30);
  Step();
  v->object().SetActive(false);
  Step(5);
  // The new placement has to interrupt a running move, so the test stops here if the blend is
  // already over.
  ASSERT_TRUE(brain->IsBlending());
  PlaceCamera(vec3(0, 7, 0), 50);
  Step();
  EXPECT_FALSE(brain->IsBlending());
  // Longer than a whole half-second blend, so any pull towards the old home pose would show in the
  // position by now.
  StepSeconds(0.6f);
  EXPECT_NEAR(DistanceTo(vec3(0, 7, 0)), 0.0f, 1e-4f) << "the brain no longer pulls it anywhere";
  EXPECT_FLOAT_EQ(camera->fieldOfView, 50);
}

TEST_F(VcamTest, ACameraGoingLiveDuringTheBlendHomeBlendsFromWhereTheCameraIs) {
  PlaceCamera(vec3(0, 0, 0), 60);
  Step();
  VirtualCamera* first = AddVcam("First", vec3(10, 0, 0), 10);
  Step();
  first->object().SetActive(false);
  // Half of the half-second way back from x = 10 to x = 0. The wide bounds below only make sure
  // that the camera is well between the two.
  StepSeconds(0.25f);
  float midway = CameraPosition().x;
  ASSERT_GT(midway, 1.0f);
  ASSERT_LT(midway, 9.0f);
  AddVcam("Second", vec3(0, 10, 0), 10);
  Step();
  EXPECT_TRUE(brain->IsBlending()) << "no jump from the middle of a move";
  // A cut to Second would put x at 0, and a blend restarted from First would begin near 10. With
  // midway between 1 and 9, staying within 0.5 of it rules out both.
  EXPECT_NEAR(CameraPosition().x, midway, 0.5f);
  StepSeconds(0.6f);
  EXPECT_NEAR(DistanceTo(vec3(0, 10, 0)), 0.0f, 1e-4f);
}

TEST_F(VcamTest, WithoutABlendTimeTheCameraCutsHome) {
  // With no blend time the first step after the switch-off must already show the home pose and
  // report no blend.
  brain->defaultBlend = 0;
  PlaceCamera(vec3(1, 2, 3), 70);
  Step();
  VirtualCamera* v = AddVcam("VCam", vec3(9, 9, 9), 10, 20);
  Step();
  v->object().SetActive(false);
  Step();
  EXPECT_FALSE(brain->IsBlending());
  EXPECT_NEAR(DistanceTo(vec3(1, 2, 3)), 0.0f, 1e-4f);
  EXPECT_FLOAT_EQ(camera->fieldOfView, 70);
}

TEST_F(VcamTest, DrivingTheCameraAllocatesNothing) {
  VirtualCamera* a = AddVcam("A", vec3(1, 0, 0), 10);
  VirtualCamera* b = AddVcam("B", vec3(5, 0, 0), 20, 40);
  // Runs before counting starts, so work done once for the first frame isn't held against the
  // brain.
  Step();
  long allocations = 0;
  auto applyFrames = [&] {  // only the brain's own work is counted, not the activations
    long before = test::AllocationCount();
    // Apply is called directly and not through a world step, which keeps allocations by the rest
    // of the frame out of the count.
    for (int f = 0; f < 5; ++f) brain->Apply();
    allocations += test::AllocationCount() - before;
  };
  // Each round goes through three changes: from B to A, from A to home and from home back to B.
  // Repeating them also catches storage that grows a little with each change.
  for (int i = 0; i < 3; ++i) {
    b->object().SetActive(false);  // blend to A
    applyFrames();
    a->object().SetActive(false);  // blend home
    applyFrames();
    a->object().SetActive(true);
    b->object().SetActive(true);
    applyFrames();
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(brain->ActiveCamera(), b);
}

}  // namespace
}  // namespace eng
