#include "game/toolkit/DragDrop.h"

#include <gtest/gtest.h>

#include "game/core/GameLoop.h"
#include "tests/fixtures/toolkit/ToolkitWorld.h"

namespace toolkittest {
namespace {

constexpr eng::vec3 kHome{0, 0.5f, 0};

class DragDropTest : public ToolkitWorld {
 protected:
  DragDropTest() {
    MakeTopDownCamera();
    MakeFloor();
    eng::Object* o = world.CreateObject("Headphone");
    o->transform().SetPosition(kHome);
    tool = o->AddComponent<DragDrop>();
    tool->positionOffset = {0, 0.5f, 0};
    Step();
  }
  eng::vec3 Position() const { return tool->transform().position(); }
  /// Grabs the object at its screen point, carries it to the floor point `to` and holds it there.
  void CarryTo(eng::vec3 to) {
    pointer.Press(0, Screen(Position()));
    pointer.Drag(0, Screen(to), 0.3f);
    pointer.Wait(0, 1.0f);
    Step(90);
    ASSERT_TRUE(tool->canMove);
  }
  eng::Object* MakeTarget(eng::vec3 at) {
    eng::Object* target = world.CreateObject("Belly");
    target->transform().SetPosition(at);
    tool->targetTransform = target;
    return target;
  }
  DragDrop* tool = nullptr;
};

TEST_F(DragDropTest, BecomesTheInstanceWhenEnabled) {
  EXPECT_EQ(DragDrop::Instance.Get(), tool);
  EXPECT_EQ(tool->lastTargetDropTime, DragDrop::kNotOnTarget);
  EXPECT_EQ(tool->defaultPosition, kHome);
}

// Grab radius = catchDistance x half the screen width: 108 px on a 1080-pixel-wide screen.
TEST_F(DragDropTest, GrabsOnlyWithinTheCatchRadius) {
  eng::Input::SetScreenSize(1080, 2688);
  struct Case {
    float pixelsAway;
    bool grabs;
  };
  for (Case c : {Case{100, true}, Case{120, false}, Case{-107, true}, Case{109, false}}) {
    SCOPED_TRACE(c.pixelsAway);
    tool->canMove = false;
    eng::vec2 at = Screen(Position()) + eng::vec2(0, c.pixelsAway);
    pointer.Press(0, at);
    Step(2);
    EXPECT_EQ(tool->canMove, c.grabs);
    EXPECT_NEAR(tool->screenInputOffset.y, c.pixelsAway, 0.5f);
    pointer.Release(0);
    Step(60);
  }
}

TEST_F(DragDropTest, SlidesOverTheSurfaceUnderTheFingerKeepingTheGrabOffset) {
  // Grab 40 px beside the object: the object keeps that offset from the finger.
  eng::vec2 grab = Screen(Position()) + eng::vec2(40, 0);
  pointer.Press(0, grab);
  pointer.Drag(0, Screen({1, 0, 1}) + eng::vec2(40, 0), 0.3f);
  pointer.Wait(0, 1.0f);
  Step(90);
  EXPECT_NEAR(Position().x, 1, 1e-3f);
  EXPECT_NEAR(Position().y, 0.5f, 1e-3f);  // floor height + positionOffset
  EXPECT_NEAR(Position().z, 1, 1e-3f);
  EXPECT_NEAR(glm::distance(tool->hitPoint, eng::vec3(1, 0, 1)), 0, 1e-3f);  // the floor point
}

TEST_F(DragDropTest, ClimbsOntoTheHighestOfTheThreeProbes) {
  MakeBlock("Step", {2.5f, 0.25f, 0}, {1, 0.5f, 4});  // top at 0.5, from x = 2 to 3
  tool->raycastOffset = {0.3f, 0, 0};
  // The finger is over the floor at x = 1.8, the probe 0.3 to the right already reaches the step.
  CarryTo({1.8f, 0, 0});
  EXPECT_NEAR(Position().x, 1.8f, 1e-3f);
  EXPECT_NEAR(Position().y, 1.0f, 1e-3f);
  // Without the side probes it would sit on the floor.
  tool->raycastOffset = {0, 0, 0};
  Step(60);
  EXPECT_NEAR(Position().y, 0.5f, 1e-3f);
}

TEST_F(DragDropTest, WithoutASurfaceUnderTheFingerItStaysWhereItIs) {
  // Only a small mat on layer 3 is a surface for it; past the mat's edge the finger is over nothing.
  eng::Object* mat = MakeBlock("Mat", {0, -0.5f, 0}, {2, 1, 2});
  mat->GetComponent<eng::BoxCollider>()->layer = eng::Layer{3};
  tool->layerMask = eng::LayerMask{1u << 3};
  CarryTo({0.5f, 0, 0});
  pointer.Drag(0, Screen({1.8f, 0, 0}), 0.2f);  // leaves the mat at x = 1
  pointer.Wait(0, 1);
  Step(20);
  eng::vec3 before = Position();
  EXPECT_LT(before.x, 1.05f) << "it followed only while the finger was over the mat";
  Step(40);
  EXPECT_TRUE(tool->canMove);
  EXPECT_NEAR(glm::distance(Position(), before), 0, 1e-4f);
}

TEST_F(DragDropTest, AReleaseNearTheTargetGlidesOntoItAndPlaysTheSoundOnce) {
  GameLoop::SetSoundEnabled(true);
  tool->audioClip = Tone(3);
  CarryTo({1, 0, 0});
  eng::Object* target = MakeTarget({1.15f, 0.5f, 0});  // 0.15 away, inside catchDistance 0.2
  pointer.Release(0);
  Step();
  float releasedAt = static_cast<float>(world.time().gameTime);
  EXPECT_TRUE(tool->dropTarget);
  EXPECT_NEAR(tool->lastTargetDropTime, releasedAt, 1.0f / 60 + 1e-4f);
  ASSERT_TRUE(GameLoop::IsSoundPlaying());
  Step(60);
  EXPECT_NEAR(glm::distance(Position(), target->transform().position()), 0, 1e-3f);
  EXPECT_TRUE(tool->dropTarget);
  EXPECT_FALSE(tool->canMove);
  // Played once: after a second the clip is a second in, not restarted by every step on the target.
  EXPECT_NEAR(GameLoop::SharedEmitter()->time(), 1.0f, 0.05f);
  EXPECT_NEAR(tool->lastTargetDropTime, releasedAt, 1.0f / 60 + 1e-4f);
  // A new grab clears dropTarget.
  pointer.Press(0, Screen(Position()));
  Step(3);
  EXPECT_FALSE(tool->dropTarget);
}

TEST_F(DragDropTest, AReleaseOutsideTheCatchDistanceGoesHome) {
  CarryTo({1, 0, 0});
  MakeTarget({1.25f, 0.5f, 0});  // 0.25 away
  tool->lastTargetDropTime = 7;
  pointer.Release(0);
  Step(90);
  EXPECT_NEAR(glm::distance(Position(), kHome), 0, 1e-3f);
  EXPECT_FALSE(tool->dropTarget);
  EXPECT_EQ(tool->lastTargetDropTime, DragDrop::kNotOnTarget);
}

TEST_F(DragDropTest, WithoutReturnBackAFarReleaseLeavesItWhereItIs) {
  MakeTarget({1, 0.5f, 0});
  CarryTo({1, 0, 0});
  pointer.Release(0);
  Step(30);
  ASSERT_TRUE(tool->dropTarget);
  float droppedAt = tool->lastTargetDropTime;
  ASSERT_LT(droppedAt, DragDrop::kNotOnTarget);

  tool->returnBack = false;
  CarryTo({-1, 0, 1});
  EXPECT_FALSE(tool->dropTarget);
  pointer.Release(0);
  Step(60);
  EXPECT_NEAR(glm::distance(Position(), eng::vec3(-1, 0.5f, 1)), 0, 1e-3f);
  EXPECT_FALSE(tool->dropTarget);
  EXPECT_TRUE(tool->drop);
  EXPECT_EQ(tool->lastTargetDropTime, droppedAt);
}

TEST_F(DragDropTest, EveryTouchPlaysTheImpactHapticsWhileEnabled) {
  GameLoop::SetHapticEnabled(true);
  Events::TouchBegin(3);
  Events::TouchEnd(3);
  EXPECT_EQ(eng::Haptics::Count(eng::HapticPreset::Rigid), 1);
  EXPECT_EQ(eng::Haptics::Count(eng::HapticPreset::Soft), 1);
  tool->SetEnabled(false);
  Events::TouchBegin(3);
  EXPECT_EQ(eng::Haptics::Count(eng::HapticPreset::Rigid), 1);
}

}  // namespace
}  // namespace toolkittest
