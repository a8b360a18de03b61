/*
 * Drives the touch and drag components on a top-down camera with simulated fingers, and checks
 * where a carried object ends up. The fixture places one drop area at x = 2 and one draggable cube
 * above the origin. Gestures are queued on the pointer and play out only as the world steps, so a
 * test queues, steps, and then reads the cube's position, the area's list and the tool's
 * selection. The last test leaves the fingers out and moves an object directly to check the height
 * correction.
 */
#include "game/toolkit/DragAndDrop.h"

#include <gtest/gtest.h>

#include "game/toolkit/DragAndDropObject.h"
#include "game/toolkit/DragObjectHeightFix.h"
#include "game/toolkit/DropArea.h"
#include "game/toolkit/TouchController.h"
#include "tests/fixtures/toolkit/ToolkitWorld.h"

namespace toolkittest {
namespace {

constexpr eng::vec3 kHome{0, 0.5f, 0};
constexpr eng::vec3 kBasket{2, 0, 0};

class DragAndDropTest : public ToolkitWorld {
 protected:
  DragAndDropTest() {
    // The basket's collider is put on layer 8 further down; the two numbers have to match for the
    // layer name to lead to that collider.
    eng::Physics::SetLayerName(8, DropArea::kLayerName);
    MakeTopDownCamera();
    camera->object().AddComponent<TouchController>();
    camera->object().AddComponent<DragAndDrop>();
    tool = camera->object().GetComponent<DragAndDrop>();
    eng::Object* basket = MakeBlock("Basket", kBasket, {1.5f, 0.2f, 1.5f});
    basket->GetComponent<eng::BoxCollider>()->layer = eng::Layer{8};
    area = basket->AddComponent<DropArea>();
    cube = world.CreateObject("Cube");
    cube->transform().SetPosition(kHome);
    cube->AddComponent<eng::BoxCollider>()->size = {0.5f, 0.5f, 0.5f};
    item = cube->AddComponent<DragAndDropObject>();
    // One step after everything is added, so the components have begun running before a test sends
    // its first press.
    Step();
  }
  /// Presses at `from`, drags to `to` (world points seen from above) and lets go there.
  void Carry(eng::vec3 from, eng::vec3 to) {
    pointer.Press(0, Screen(from));
    pointer.Drag(0, Screen(to), 0.4f);
    pointer.Wait(0, 0.3f);
    pointer.Release(0);
    // The gesture takes 0.7 s of world time, so the helper steps until the queue has run dry. A
    // failed ASSERT here leaves only this helper, not the test that called it.
    ASSERT_TRUE(StepUntil([&] { return pointer.IsIdle(); }));
    // Sixty steps are one second, which gives a return home time to finish before the caller looks
    // at the position.
    Step(60);
  }
  eng::vec3 CubePosition() const { return cube->transform().position(); }

  DragAndDrop* tool = nullptr;
  DropArea* area = nullptr;
  eng::Object* cube = nullptr;
  DragAndDropObject* item = nullptr;
};

TEST_F(DragAndDropTest, AReleaseOverADropAreaFilesTheObjectWhereItWasCarried) {
  pointer.Press(0, Screen(kHome));
  Step(2);
  EXPECT_EQ(tool->selectedObject.Get(), item);
  EXPECT_TRUE(item->isSelected);
  pointer.Drag(0, Screen(kBasket), 0.4f);
  pointer.Wait(0, 0.3f);
  // The drag and the wait take 0.7 s, or 42 steps; 45 steps let the finger arrive while it is
  // still down, since no release is queued yet.
  Step(45);
  EXPECT_NEAR(CubePosition().x, kBasket.x, 0.05f) << "the held object follows the finger";
  EXPECT_NEAR(CubePosition().y, kHome.y, 1e-3f) << "at the depth it was picked at";
  pointer.Release(0);
  Step(40);
  ASSERT_EQ(area->droppedObjects.size(), 1u);
  EXPECT_EQ(area->droppedObjects[0].Get(), item);
  EXPECT_FALSE(item->isSelected);
  EXPECT_FALSE(tool->selectedObject);
  EXPECT_NEAR(CubePosition().x, kBasket.x, 0.05f) << "filed objects stay";

  // Picking it up again takes it out of the area; a release elsewhere sends it home.
  Carry(CubePosition(), {-1, 0, 1});
  EXPECT_TRUE(area->droppedObjects.empty());
  // Compared exactly, not with a tolerance: the return has to end on the stored home position
  // itself.
  EXPECT_EQ(CubePosition(), kHome);
}

TEST_F(DragAndDropTest, AnObjectIsFiledOnceAndDisabledObjectsAreNotPicked) {
  // Adding and removing are each done twice, so a second call has to leave the list as the first
  // one did.
  area->AddObject(item);
  area->AddObject(item);
  EXPECT_EQ(area->droppedObjects.size(), 1u);
  area->RemoveObject(item);
  area->RemoveObject(item);
  EXPECT_TRUE(area->droppedObjects.empty());

  item->SetEnabled(false);
  // The whole gesture runs over the disabled cube and ends on the basket, so a pick made by
  // mistake would show in the selection, the area's list or the position.
  Carry(kHome, kBasket);
  EXPECT_FALSE(tool->selectedObject);
  EXPECT_TRUE(area->droppedObjects.empty());
  EXPECT_EQ(CubePosition(), kHome);
}

TEST_F(DragAndDropTest, WithoutReturnBackAReleaseAwayFromAnAreaLeavesItThere) {
  item->returnBack = false;
  Carry(kHome, {-1, 0, 1});
  EXPECT_NEAR(CubePosition().x, -1, 0.05f);
  EXPECT_NEAR(CubePosition().z, 1, 0.05f);
}

TEST_F(DragAndDropTest, APartFilesItsParentButStillSendsItHome) {
  eng::Object* handle = world.CreateObject("Handle", &cube->transform());
  // The handle's box reaches from x = 0.45 to 0.75 while the cube's ends at 0.25, so a press on
  // the handle's centre meets the part and not its parent.
  handle->transform().SetLocalPosition({0.6f, 0, 0});
  handle->AddComponent<eng::BoxCollider>()->size = {0.3f, 0.3f, 0.3f};
  auto* part = handle->AddComponent<DragAndDropObject>();
  part->parent = item;
  Step();
  EXPECT_EQ(part->GetRealObject(), item);
  EXPECT_EQ(part->GetName(), "Cube");
  EXPECT_EQ(part->GetPosition(), kHome);
  Carry(handle->transform().position(), kBasket);
  ASSERT_EQ(area->droppedObjects.size(), 1u);
  EXPECT_EQ(area->droppedObjects[0].Get(), item) << "the real object is filed";
  EXPECT_EQ(CubePosition(), kHome) << "a part always releases its parent with returnBack";
}

TEST_F(DragAndDropTest, ABodyIsHeldKinematicAndGetsItsStateBackAtHome) {
  auto* body = cube->AddComponent<eng::Rigidbody>();
  body->useGravity = false;
  // The fixture has already stepped once, before this body and flag existed, which is why Start is
  // called by hand below.
  item->useRigidbody = true;
  item->onDragAngles = {0, 45, 0};
  item->Start();  // takes the body now that it exists
  ASSERT_TRUE(item->rb);
  pointer.Press(0, Screen(kHome));
  pointer.Drag(0, Screen({1, 0, -1}), 0.3f);
  pointer.Wait(0, 1);
  // The queue holds 1.3 s of dragging and waiting; after 60 steps only 1 s has passed, so the
  // checks below see the object while it is still held.
  Step(60);
  EXPECT_TRUE(body->isKinematic);
  EXPECT_NEAR(CubePosition().x, 1, 0.05f);
  EXPECT_NEAR(cube->transform().eulerAngles().y, 45, 1) << "turned to onDragAngles while held";
  // Drops what is left of the wait, so that the release is handled within the next two steps and
  // the return can be caught while it runs.
  pointer.Clear();
  pointer.Release(0);
  Step(2);
  EXPECT_TRUE(item->currentReturnCo.IsRunning());
  ASSERT_TRUE(StepUntil([&] { return !item->currentReturnCo.IsRunning(); }, 5));
  EXPECT_EQ(CubePosition(), kHome);
  EXPECT_FALSE(body->isKinematic);
}

TEST_F(DragAndDropTest, HeightFixKeepsACarriedObjectAboveTheSurface) {
  MakeFloor();
  MakeBlock("Box", {0, 0.5f, 3}, {1, 1, 1});  // top at 1
  eng::Object* carried = world.CreateObject("Carried");
  carried->transform().SetPosition({0, 2, 3});
  // The probe starts above the object: a sweep does not report what it starts inside.
  eng::Object* probe = world.CreateObject("Probe", &carried->transform());
  probe->transform().SetLocalPosition({0, 1, 0});
  auto* fix = carried->AddComponent<DragObjectHeightFix>();
  // The carried object should rest at the surface under the probe plus the distance: the box top
  // at 1 plus 0.2 gives 1.2.
  fix->origin = probe;
  fix->distance = 0.2f;
  // Its y is the lowest height allowed: over the floor the surface rule gives 0 + 0.2 = 0.2, which
  // is less than 0.5, so 0.5 is used.
  fix->defaultPosition = {0, 0.5f, 0};
  StepSeconds(2);
  EXPECT_NEAR(carried->transform().position().y, 1.2f, 1e-3f);
  EXPECT_EQ(carried->transform().position().z, 3.0f) << "only the height changes";
  carried->transform().SetPosition({0, 2, -3});  // over the floor: the lowest height allowed wins
  StepSeconds(2);
  EXPECT_NEAR(carried->transform().position().y, 0.5f, 1e-3f);
}

}  // namespace
}  // namespace toolkittest
