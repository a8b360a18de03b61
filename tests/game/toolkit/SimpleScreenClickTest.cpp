/*
 * Exercises screen clicks, collider clicks, pointer relays and trigger zones by feeding simulated
 * input through stepped frames and counting the actions that run. Each test puts the component
 * under test in the world, binds its event to a counter action by name, and calls Step between
 * input and check so the frame loop can process the input. The fixture registers the action names
 * first, and the result of each binding is checked, so a failed binding is not mistaken for a
 * missed click.
 */
#include "game/toolkit/SimpleScreenClick.h"

#include <gtest/gtest.h>

#include "game/toolkit/OnMouseDownParentCarrier.h"
#include "game/toolkit/TouchController.h"
#include "game/toolkit/TriggerCheck.h"
#include "platform/camera.h"
#include "platform/engine/Actions.h"
#include "platform/physics.h"
#include "tests/game/core/CoreFixture.h"

namespace cradle::test {
namespace {

// Counts calls made through configured actions.
class Counter : public eng::Component {
 public:
  void Hit() { ++hits; }
  void Up() { ++ups; }
  int hits = 0;
  int ups = 0;
};

class SimpleScreenClickTest : public CoreFixture {
 protected:
  SimpleScreenClickTest() {
    eng::RegisterPhysicsComponents();
    eng::Actions::Register("ClickCounter.Hit", &Counter::Hit);
    eng::Actions::Register("ClickCounter.Up", &Counter::Up);
    eng::Object* cam = world.CreateObject("Main Camera");
    cam->AddComponent<eng::Camera>();
    cam->AddComponent<TouchController>();
    target = world.CreateObject("Target");
    target->transform().SetPosition({0, 0, 10});  // the screen centre, 10 units deep
    counter = target->AddComponent<Counter>();
  }
  SimpleScreenClick* AddClick(bool screenSpace) {
    auto* click = target->AddComponent<SimpleScreenClick>();
    click->checkWithScreenSpace = screenSpace;
    click->radiusInScreenPoint = 60;
    EXPECT_TRUE(click->m_OnClick.Add(target, "ClickCounter.Hit"));
    // Gives the new component a frame before the caller sends any input.
    Step();
    return click;
  }
  eng::Object* target = nullptr;
  Counter* counter = nullptr;
  const eng::vec2 centre{621, 1344};
};

TEST_F(SimpleScreenClickTest, PressInsideTheRadiusAndReleaseAnywhereClicksOnce) {
  SimpleScreenClick* click = AddClick(true);
  // No press has happened yet, so the expected pointer position is the origin. The target's depth
  // of 10 counts as a third coordinate: the length of (621, 1344, 10) is about 1480.6.
  EXPECT_NEAR(click->ScreenDistanceToPointer(), glm::length(eng::vec3(centre, 0) - eng::vec3(0, 0, 10)), 1.0f);
  pointer.Press(0, centre + eng::vec2(50, 0));  // sqrt(50^2 + 10^2) < 60
  Step();
  EXPECT_TRUE(click->isSelected);
  pointer.Drag(0, {100, 100}, 0.1f);  // released far away
  pointer.Release(0);
  Step(10);
  EXPECT_EQ(counter->hits, 1);
  EXPECT_FALSE(click->isSelected);
  Events::TouchEnd(0);  // a second release without a press runs nothing
  EXPECT_EQ(counter->hits, 1);
}

TEST_F(SimpleScreenClickTest, TheDepthCountsSoAPressJustInsideTheFlatRadiusMisses) {
  AddClick(true);
  pointer.Tap(0, centre + eng::vec2(59.5f, 0));  // flat 59.5 < 60, with depth 10 it is 60.3
  Step(3);
  EXPECT_EQ(counter->hits, 0);
  pointer.Tap(0, centre + eng::vec2(0, 200));
  Step(3);
  EXPECT_EQ(counter->hits, 0);
}

TEST_F(SimpleScreenClickTest, ColliderModeSelectsOnPointerDownOnTheCollider) {
  target->AddComponent<eng::BoxCollider>();
  SimpleScreenClick* click = AddClick(false);
  // AddClick sets the radius to 60 here too, but in this mode the collider decides.
  pointer.Tap(0, centre + eng::vec2(300, 0));  // off the box
  Step(3);
  EXPECT_EQ(counter->hits, 0);
  pointer.Tap(0, centre);
  Step(3);
  EXPECT_EQ(counter->hits, 1);
  EXPECT_FALSE(click->isSelected);
}

TEST_F(SimpleScreenClickTest, PointerRelayRunsDownAndUpActions) {
  target->AddComponent<eng::BoxCollider>();
  auto* relay = target->AddComponent<OnMouseDownParentCarrier>();
  ASSERT_TRUE(relay->onMouseDownEvent.Add(target, "ClickCounter.Hit"));
  ASSERT_TRUE(relay->onMouseUpEvent.Add(target, "ClickCounter.Up"));
  pointer.Press(0, centre);
  Step(2);
  // The down action has to run while the pointer is still held, and the up action must wait for
  // the release.
  EXPECT_EQ(counter->hits, 1);
  EXPECT_EQ(counter->ups, 0);
  pointer.Release(0);
  Step(2);
  EXPECT_EQ(counter->ups, 1);
}

TEST_F(SimpleScreenClickTest, TriggerCheckRunsOnlyForItsObject) {
  eng::Object* zone = world.CreateObject("Zone");
  zone->transform().SetPosition({0, 0, 0});
  auto* box = zone->AddComponent<eng::BoxCollider>();
  box->isTrigger = true;
  box->size = {2, 2, 2};
  auto* check = zone->AddComponent<TriggerCheck>();
  ASSERT_TRUE(check->onTriggerEnter.Add(target, "ClickCounter.Hit"));

  // The zone has no body of its own, so each mover carries one. It is kinematic, so that gravity
  // does not move it and it stays where the test puts it.
  auto makeMover = [&](const char* name, float x) {
    eng::Object* o = world.CreateObject(name);
    o->transform().SetPosition({x, 0, 0});
    o->AddComponent<eng::SphereCollider>();
    auto* body = o->AddComponent<eng::Rigidbody>();
    body->isKinematic = true;
    return o;
  };
  // The zone is 2 wide around the origin, so movers at x = 5 and x = -5 start outside and their
  // later move counts as an entry.
  eng::Object* stranger = makeMover("Stranger", 5);
  eng::Object* wanted = makeMover("Wanted", -5);
  check->checkObj = wanted;
  Step(2);
  stranger->transform().SetPosition({0, 0, 0});
  Step(5);
  EXPECT_EQ(counter->hits, 0);
  // The stranger is still inside, so the single hit comes from the wanted object's own entry.
  wanted->transform().SetPosition({0, 0, 0});
  Step(5);
  EXPECT_EQ(counter->hits, 1);
}

}  // namespace
}  // namespace cradle::test
