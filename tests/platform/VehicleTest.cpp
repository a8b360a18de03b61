#include "platform/vehicle.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/Object.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "support/HeadlessWorld.h"

namespace eng {
namespace {

using test::HeadlessWorld;

// Notes the first time a car enters its trigger.
struct FinishLine : Component {
  bool crossed = false;
  void OnTrigger(const TriggerHit& hit) override {
    if (hit.other && hit.other->GetComponentInParent<CarController>()) crossed = true;
  }
};

// A flat ground and one toy car on it at the origin, facing +z, its origin at its wheels.
class VehicleTest : public HeadlessWorld {
 protected:
  void SetUp() override {
    Physics::ResetSettings();
    ground = Box("Ground", vec3(0, -0.5f, 0), vec3(60, 1, 60));
    car = world.CreateObject("Car");
    auto* box = car->AddComponent<BoxCollider>();
    box->size = vec3(0.6f, 0.4f, 1.0f);
    box->center = vec3(0, 0.2f, 0);
    box->friction = 0;
    body = car->AddComponent<Rigidbody>();
    body->mass = 5;
    controller = car->AddComponent<CarController>();
    controller->maxSpeed = 6;
  }
  void TearDown() override { Physics::ResetSettings(); }

  Object* Box(const char* name, vec3 position, vec3 size, bool trigger = false) {
    Object* o = world.CreateObject(name);
    o->transform().SetPosition(position);
    auto* box = o->AddComponent<BoxCollider>();
    box->size = size;
    box->isTrigger = trigger;
    return o;
  }
  float Heading() const {
    const vec3 f = car->transform().forward();
    return glm::degrees(std::atan2(f.x, f.z));
  }
  vec2 ScreenMiddle() const { return vec2(Input::ScreenWidth() * 0.5f, Input::ScreenHeight() * 0.3f); }

  Object* ground = nullptr;
  Object* car = nullptr;
  Rigidbody* body = nullptr;
  CarController* controller = nullptr;
};

// The garden-track shape in small: straight on, a right bend, straight to the line. One finger held
// down the whole way, dragged right for the bend and back for the straight.
TEST_F(VehicleTest, AScriptedHoldAndDragDrivesTheCarThroughABendToTheFinish) {
  Object* finish = Box("Finish", vec3(7, 0.5f, 6), vec3(1.5f, 1, 4), true);
  auto* line = finish->AddComponent<FinishLine>();
  const vec2 down = ScreenMiddle();
  const float fullSteer = controller->dragForFullSteer * Input::ScreenWidth();
  pointer.Press(0, down);
  pointer.Wait(0, 0.9f);
  pointer.Drag(0, down + vec2(fullSteer, 0), 0.15f);
  pointer.Wait(0, 0.55f);
  pointer.Drag(0, down, 0.15f);
  ASSERT_TRUE(StepUntil([&] { return line->crossed; }, 6)) << "car at " << car->transform().position().x << ", "
                                                             << car->transform().position().z << " heading "
                                                             << Heading();
  EXPECT_NEAR(Heading(), 90, 35) << "the car left the bend facing along the finish straight";
}

// Right drag turns right, left drag left, no drag holds the heading; the turn grows with the drag.
TEST_F(VehicleTest, SteeringFollowsTheDragDirectionAndSize) {
  const float width = float(Input::ScreenWidth());
  const struct {
    float dragShare;  // of the screen width
    float minTurn, maxTurn;  // degrees after the run
  } cases[] = {{0.2f, 60, 180}, {0.1f, 25, 100}, {0, -1, 1}, {-0.1f, -100, -25}, {-0.2f, -180, -60}};
  for (const auto& c : cases) {
    car->transform().SetPosition(vec3(0, 0, 0));
    car->transform().SetRotation(quat(1, 0, 0, 0));
    body->SetVelocity(vec3(0, 0, 0));
    body->SetAngularVelocity(vec3(0, 0, 0));
    pointer.Clear();
    Step(2);
    const vec2 down = ScreenMiddle();
    pointer.Press(0, down);
    pointer.Drag(0, down + vec2(c.dragShare * width, 0), 0.1f);
    pointer.Wait(0, 1.2f);
    pointer.Release(0);
    StepSeconds(1.5f);
    EXPECT_GE(Heading(), c.minTurn) << "drag " << c.dragShare;
    EXPECT_LE(Heading(), c.maxTurn) << "drag " << c.dragShare;
  }
  EXPECT_FLOAT_EQ(controller->SteerForDrag(width, width), 1);
  EXPECT_FLOAT_EQ(controller->SteerForDrag(-width, width), -1);
  EXPECT_FLOAT_EQ(controller->SteerForDrag(10, 0), 0) << "no screen: no steering rather than a division by zero";
}

// Held throttle for seconds on each ground: the car reaches the ground's top speed and never exceeds it;
// lifting the finger rolls it to a stop.
TEST_F(VehicleTest, TheSpeedLimitOfEachSurfaceHoldsAndTheCarRollsToAStop) {
  const struct {
    const char* ground;
    float speedMultiplier;
  } cases[] = {{"path", 1}, {"grass", 0.5f}, {"mud", 0.25f}};
  for (const auto& c : cases) {
    auto* surface = ground->GetComponent<DriveSurface>();
    if (!surface) surface = ground->AddComponent<DriveSurface>();
    surface->speed = c.speedMultiplier;
    car->transform().SetPosition(vec3(0, 0, -25));
    car->transform().SetRotation(quat(1, 0, 0, 0));
    body->SetVelocity(vec3(0, 0, 0));
    controller->readPointer = false;
    const float limit = controller->maxSpeed * c.speedMultiplier;
    float fastest = 0;
    for (int frame = 0; frame < 240; ++frame) {
      controller->SetInput(1, 0);
      Step();
      fastest = std::max(fastest, glm::length(body->velocity()));
    }
    EXPECT_LE(fastest, limit + 0.05f) << c.ground;
    EXPECT_GE(fastest, limit * 0.95f) << c.ground;
    controller->SetInput(0, 0);
    StepSeconds(3);
    EXPECT_LT(glm::length(body->velocity()), 0.05f) << c.ground << ": rolled to a stop";
  }
}

// At 10 frames (and physics steps) a second a car at full speed covers more than a wall's thickness
// plus its own length per step. A plain body at that speed passes through; the car stops at the wall.
TEST_F(VehicleTest, AFullSpeedCarAtTenFramesASecondDoesNotPassThroughAThinWall) {
  world.time().fixedDeltaTime = 0.1f;
  controller->maxSpeed = 14;
  controller->acceleration = 200;
  Box("Wall", vec3(0, 0.5f, 6), vec3(6, 1, 0.1f));

  Object* plain = world.CreateObject("PlainBox");
  plain->transform().SetPosition(vec3(3.5f, 0.21f, 1));
  plain->AddComponent<BoxCollider>()->size = vec3(0.6f, 0.4f, 1.0f);
  auto* plainBody = plain->AddComponent<Rigidbody>();
  plainBody->useGravity = false;
  Box("PlainWall", vec3(3.5f, 0.5f, 6), vec3(1, 1, 0.1f));

  // Both start where steps of 1.4 m put them just before the wall and next just past it.
  car->transform().SetPosition(vec3(0, 0, 1));
  controller->readPointer = false;
  float furthest = 0;
  for (int frame = 0; frame < 30; ++frame) {
    controller->SetInput(1, 0);
    plainBody->SetVelocity(vec3(0, 0, 14));
    world.Frame(0.1f);
    furthest = std::max(furthest, car->transform().position().z);
  }
  EXPECT_GT(plain->transform().position().z, 6.5f) << "the plain body should show that this step tunnels";
  EXPECT_LT(furthest, 6 - 0.05f - 0.5f + 0.05f) << "the car's nose stays in front of the wall";
  EXPECT_GT(furthest, 4.5f) << "the car drove up to the wall";
}

// The follow camera sits behind the car at its offset, turned with the car's heading.
TEST_F(VehicleTest, TheFollowCameraStaysBehindTheCarAsItTurns) {
  Object* cam = world.CreateObject("FollowCam");
  auto* follow = cam->AddComponent<FollowCamera>();
  follow->offset = vec3(0, 3, -4);
  follow->stiffness = 0;
  follow->target = Ref<Object>(car);
  car->transform().SetRotation(EulerToQuat(vec3(0, 90, 0)));
  Step();
  const vec3 fromCar = cam->transform().position() - car->transform().position();
  EXPECT_NEAR(fromCar.x, -4, 0.05f);
  EXPECT_NEAR(fromCar.y, 3, 0.05f);
  EXPECT_NEAR(fromCar.z, 0, 0.05f);
  EXPECT_GT(glm::dot(cam->transform().forward(), car->transform().forward()), 0.5f) << "looking the car's way";
}

}  // namespace
}  // namespace eng
