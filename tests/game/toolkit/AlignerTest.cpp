/*
 * Checks the Aligner tool, the AlignPoint list it takes its orientation from, and the baker that
 * refits a mesh collider to an animated body. FindBestLocation is called directly on placed
 * points, while the tool is driven by a scripted pointer over a floor seen from above and read
 * after a set number of frames, 60 to the second. PointList is static, so one set of points must
 * be destroyed and a frame stepped before the next is placed.
 */
#include "game/toolkit/Aligner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/core/GameLoop.h"
#include "game/toolkit/AlignPoint.h"
#include "game/toolkit/MeshColliderBaker.h"
#include "game/toolkit/SceneBehaviours.h"
#include "platform/haptics.h"
#include "platform/mesh.h"
#include "platform/render.h"
#include "tests/fixtures/toolkit/ToolkitWorld.h"

namespace toolkittest {
namespace {

// Asserted before the angle is compared, so that a NaN from blending points at zero distance shows
// up as such and not as a wrong angle.
bool IsFinite(eng::quat q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }
float AngleBetween(eng::quat a, eng::quat b) { return glm::degrees(glm::angle(glm::normalize(glm::inverse(a) * b))); }

class AlignerTest : public ToolkitWorld {
 protected:
  eng::Object* Point(eng::vec3 at, eng::vec3 euler) {
    eng::Object* o = world.CreateObject("P");
    o->transform().SetPosition(at);
    o->transform().SetEulerAngles(euler);
    o->AddComponent<AlignPoint>();
    return o;
  }
};

// FindBestLocation over point sets of every size, including the degenerate ones.
TEST_F(AlignerTest, FindBestLocationUsesThePointsThatExist) {
  const eng::vec3 p{0, 0, 0};
  const eng::vec3 e1{0, 10, 0}, e2{0, 80, 0}, e3{30, 0, 0}, e4{0, 0, 45};
  struct Case {
    const char* name;
    std::vector<std::pair<eng::vec3, eng::vec3>> points;  // position, Euler degrees
    eng::vec3 position;
    eng::quat rotation;
  };
  const eng::quat q1 = eng::EulerToQuat(e1), q2 = eng::EulerToQuat(e2), q3 = eng::EulerToQuat(e3);
  // The expected position is the mean of up to three nearest points, and with three the rotation
  // lies one third of the way from the second nearest to the third. Distances 1, 2 and 3 give x =
  // (1 + 0 + 3) / 3 = 4/3 and z = 2/3. The nearest point's rotation counts only when it is alone.
  // In the last case the distances 1, 1, 2, 2 keep the first three listed.
  const Case cases[] = {
      {"no points", {}, p, eng::quat(1, 0, 0, 0)},
      {"one point", {{{1, 0, 0}, e1}}, {1, 0, 0}, q1},
      {"two points take the second's rotation", {{{1, 0, 0}, e1}, {{0, 2, 0}, e2}}, {0.5f, 1, 0}, q2},
      {"two points at zero distance", {{p, e1}, {p, e2}}, p, q2},
      {"one point under p of three", {{p, e1}, {{0, 0, 2}, e2}, {{3, 0, 0}, e3}}, {1, 0, 2.0f / 3}, glm::slerp(q2, q3, 1.0f / 3)},
      {"three at 1, 2, 3", {{{3, 0, 0}, e3}, {{1, 0, 0}, e1}, {{0, 0, 2}, e2}}, {4.0f / 3, 0, 2.0f / 3},
       glm::slerp(q2, q3, 1.0f / 3)},
      {"the fourth point is left out, ties go to the earlier",
       {{{0, 1, 0}, e1}, {{0, -1, 0}, e2}, {{0, 0, 2}, e3}, {{0, 0, -2}, e4}}, {0, 0, 2.0f / 3},
       glm::slerp(q2, q3, 1.0f / 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<eng::Object*> made;
    for (const auto& [at, euler] : c.points) made.push_back(Point(at, euler));
    ASSERT_EQ(AlignPoint::PointList.size(), c.points.size());
    Location l = Aligner::FindBestLocation(p);
    EXPECT_NEAR(glm::distance(l.position, c.position), 0, 1e-4f);
    ASSERT_TRUE(IsFinite(l.rotation));
    EXPECT_LT(AngleBetween(l.rotation, c.rotation), 0.05f);
    for (eng::Object* o : made) world.Destroy(o);
    Step();
    EXPECT_TRUE(AlignPoint::PointList.empty()) << "destroyed points leave the list";
  }
}

TEST_F(AlignerTest, APointIsListedOnceAndLeavesTheListWhenDisabled) {
  eng::Object* o = Point({0, 0, 0}, {0, 0, 0});
  auto* point = o->GetComponent<AlignPoint>();
  point->OnEnable();  // a second enable notice must not list it twice
  EXPECT_EQ(AlignPoint::PointList.size(), 1u);
  o->SetActive(false);
  EXPECT_TRUE(AlignPoint::PointList.empty());
  o->SetActive(true);
  EXPECT_EQ(AlignPoint::PointList.size(), 1u);
}

TEST_F(AlignerTest, TheCreatorMakesOnePointPerVertexFacingAlongItsNormal) {
  eng::Object* body = world.CreateObject("Belly");
  body->transform().SetPosition({0, 1, 0});
  body->AddComponent<eng::MeshRenderer>()->SetMesh(eng::Meshes::Plane(1));
  auto* creator = body->AddComponent<AlignPointCreator>();
  creator->transformParent = body;
  Step(2);
  const auto& mesh = *body->GetComponent<eng::MeshRenderer>()->mesh;
  ASSERT_EQ(AlignPoint::PointList.size(), mesh.positions.size());
  eng::Object* first = body->Find("AlignPoint-0");
  ASSERT_NE(first, nullptr);
  // The body stands at y = 1 without rotation or scaling, so each point lies at its vertex plus
  // that offset.
  EXPECT_NEAR(glm::distance(first->transform().position(), mesh.positions[0] + eng::vec3(0, 1, 0)), 0, 1e-5f);
  EXPECT_NEAR(glm::dot(first->transform().forward(), eng::vec3(0, 1, 0)), 1, 1e-4f) << "faces the plane's normal";
  EXPECT_NEAR(first->transform().localEulerAngles().z, 0, 1e-3f);
}

class AlignerToolTest : public AlignerTest {
 protected:
  AlignerToolTest() {
    MakeTopDownCamera();
    MakeFloor();
    GameLoop::SetHapticEnabled(true);
    eng::Object* o = world.CreateObject("Probe");
    o->transform().SetLocalScale({1, 1, 1});
    o->AddComponent<eng::SphereCollider>();
    tool = o->AddComponent<Aligner>();
    // Offset and scale are set before the first step. By its end the tool is at scale 0 with its
    // collider off, which is the state the tests start from.
    tool->positionOffset = {0, 0.1f, 0};
    Step();
  }
  float ScaleX() const { return tool->transform().localScale().x; }
  Aligner* tool = nullptr;
};

TEST_F(AlignerToolTest, GrowsInAQuarterSecondOfHoldingAndShrinksAwayAfterRelease) {
  EXPECT_EQ(Aligner::Instance.Get(), tool);
  EXPECT_EQ(ScaleX(), 0.0f) << "invisible until held";
  EXPECT_FALSE(tool->object().GetComponent<eng::SphereCollider>()->Enabled()) << "its own collider is off";
  pointer.Press(0, Screen({0, 0, 0}));
  pointer.Wait(0, 1);
  Step(8);  // 4 per second from 0: 8 frames give 0.533
  EXPECT_NEAR(ScaleX(), 8 * 4.0f / 60, 1e-4f);
  // Sixteen frames of growth would reach 16 * 4 / 60 = 1.067, so a scale of exactly 1 shows the
  // clamp.
  Step(8);
  EXPECT_TRUE(tool->isActive);
  EXPECT_EQ(ScaleX(), 1.0f) << "full size after 0.25 s, never above";
  EXPECT_NEAR(tool->transform().position().y, 0.1f, 0.05f) << "on the floor plus the offset";
  EXPECT_EQ(tool->lastHitName, "Floor");
  // Clear drops the rest of the one-second wait, so the release comes now and not after it.
  pointer.Clear();
  pointer.Release(0);
  Step(8);
  EXPECT_FALSE(tool->isActive);
  // Seven frames of shrinking from 1 leave 0.533. The tolerance is about one frame's 0.067, for
  // the frame in which the release is noticed.
  EXPECT_NEAR(ScaleX(), 1 - 7 * 4.0f / 60, 0.07f);
  Step(15);
  EXPECT_EQ(ScaleX(), 0.0f);
}

TEST_F(AlignerToolTest, APressOnTheInterfaceDoesNotPickItUp) {
  eng::Input::SetBlockingUiQuery([](int, glm::vec2) { return true; });
  pointer.Press(0, Screen({0, 0, 0}));
  pointer.Wait(0, 1);
  // Full size takes 15 frames, so a scale of 0 after 20 means that the press was refused.
  Step(20);
  EXPECT_FALSE(tool->isActive);
  EXPECT_EQ(ScaleX(), 0.0f);
  // The query is set on Input and not on this test's world, so left in place it would go on
  // blocking presses in later tests.
  eng::Input::SetBlockingUiQuery({});
}

TEST_F(AlignerToolTest, CloseTimeRestartsOnEnableButMovementTimeDoesNot) {
  eng::Object* spot = world.CreateObject("Spot");
  spot->transform().SetPosition({1, 0.1f, 0});
  tool->targetTransform = spot;
  tool->maxDistanceToTarget = 0.3f;
  // The 90 frames are 0.5 s of dragging and 1 s of holding. Counting the hold as movement would
  // give about 1.5, above the 1.2 limit, while the close time needs the hold to pass 0.8. The
  // spot's height of 0.1 equals the tool's offset, so the distance can drop to nearly 0.
  pointer.Press(0, Screen({0, 0, 0}));
  pointer.Drag(0, Screen({1, 0, 0}), 0.5f);
  pointer.Wait(0, 1);
  Step(90);
  EXPECT_GT(tool->totalMovementTime, 0.3f);
  EXPECT_LT(tool->totalMovementTime, 1.2f) << "holding still adds no movement time";
  EXPECT_GT(tool->totalTimeCloseToTarget, 0.8f);
  EXPECT_LT(tool->GetDistanceToTarget(), 0.05f);
  float moved = tool->totalMovementTime;
  tool->SetEnabled(false);
  tool->SetEnabled(true);
  EXPECT_EQ(tool->totalTimeCloseToTarget, 0.0f);
  EXPECT_EQ(tool->totalMovementTime, moved);
}

TEST_F(AlignerToolTest, TakesTheOrientationOfThePointsAroundTheHit) {
  // All three points share one yaw, so any blend of them is still 90 degrees. The expected product
  // has the offset on the right, which applies it in the points' frame and not the world's.
  for (eng::vec3 at : {eng::vec3(0.9f, 0, 0), eng::vec3(1.1f, 0, 0), eng::vec3(1, 0, 0.2f)}) Point(at, {0, 90, 0});
  tool->rotationOffset = {0, 0, 30};
  pointer.Press(0, Screen({1, 0, 0}));
  pointer.Wait(0, 2);
  Step(90);
  EXPECT_LT(AngleBetween(tool->transform().rotation(), eng::EulerToQuat({0, 90, 0}) * eng::EulerToQuat({0, 0, 30})), 0.5f);
}

TEST_F(AlignerToolTest, RubbingSoundPlaysWhileMovingAndStopsAQuarterSecondAfterTheLastTick) {
  // The sound follows the drag tick, which is counted whatever the vibration switch says.
  for (bool vibration : {true, false}) {
    SCOPED_TRACE(vibration ? "vibration on" : "vibration off");
    GameLoop::SetHapticEnabled(vibration);
    GameLoop::SetSoundEnabled(true);
    eng::Haptics::ResetCounts();
    tool->audioClip = Tone(5);
    pointer.Press(0, Screen({0, 0, 0}));
    pointer.Wait(0, 0.5f);
    Step(30);
    EXPECT_FALSE(GameLoop::IsSoundPlaying()) << "holding still plays nothing";
    // The drag lasts the 30 frames stepped below, and then the pointer stays down without moving,
    // so the sound has to stop while the tool is still held.
    pointer.Drag(0, Screen({1.5f, 0, 0}), 0.5f);
    pointer.Wait(0, 2);
    Step(30);
    ASSERT_TRUE(GameLoop::IsSoundPlaying());
    double lastTick = tool->lastSoundPlay;
    ASSERT_TRUE(StepUntil([] { return !GameLoop::IsSoundPlaying(); }, 2));
    EXPECT_NEAR(world.time().gameTime - lastTick, 0.25, 2.0 / 60);
    if (vibration) EXPECT_GT(eng::Haptics::Count(eng::HapticPreset::Light), 0);
    else EXPECT_EQ(eng::Haptics::TotalCount(), 0) << "no vibration with the switch off";
    pointer.Clear();
    pointer.Release(0);
    Step(30);
  }
}

TEST_F(AlignerToolTest, SetDisabledSwitchesOffConnectedScriptsAndGivesTheColliderBack) {
  eng::Object* other = world.CreateObject("Gel");
  auto* connected = other->AddComponent<RotateObject>();
  tool->connectedScripts.push_back(connected);
  tool->SetDisabled();
  EXPECT_FALSE(connected->Enabled());
  EXPECT_FALSE(tool->Enabled());
  EXPECT_TRUE(tool->object().GetComponent<eng::SphereCollider>()->Enabled());
}

// A skinned body whose top rises 1 unit at blend-shape weight 100; the collider must follow the shape.
TEST_F(AlignerTest, TheColliderBakerKeepsTheColliderOnTheAnimatedShape) {
  MakeTopDownCamera();
  eng::Object* body = world.CreateObject("Body");
  // Copies the plane, so that the added shape stays off the mesh Plane returned. Each vertex moves
  // by (0, 1, 0) at weight 100, which lifts the whole surface from 0 to 1.
  auto mesh = std::make_shared<eng::Mesh>(*eng::Meshes::Plane(1));
  mesh->blendShapes.push_back({"Rise", std::vector<eng::vec3>(mesh->positions.size(), eng::vec3(0, 1, 0)), {}});
  mesh->MarkChanged();
  auto* skinned = body->AddComponent<eng::SkinnedMeshRenderer>();
  skinned->SetSharedMesh(mesh);
  body->AddComponent<eng::MeshCollider>()->SetMesh(*mesh);
  auto* baker = body->AddComponent<MeshColliderBaker>();
  baker->updateFrequency = 3;
  Step(1);
  auto surfaceHeight = [&] {
    eng::RaycastHit hit;
    eng::Ray down{{0.1f, 5, 0.1f}, {0, -1, 0}};
    // A miss gives -99, which is near neither expected height.
    return eng::Physics::Raycast(down, hit) ? hit.point.y : -99.0f;
  };
  EXPECT_NEAR(surfaceHeight(), 0, 1e-4f);
  skinned->SetBlendShapeWeight(0, 100);
  Step(4);
  EXPECT_NEAR(surfaceHeight(), 1, 1e-4f);
  int bakes = baker->bakeCount();
  EXPECT_GE(bakes, 1);
  Step(9);
  EXPECT_EQ(baker->bakeCount(), bakes + 3) << "one bake every 3 frames";
  baker->SetEnabled(false);
  Step(6);
  // Nine enabled frames would normally bring three more bakes; the count below must not move.
  baker->SetEnabled(true);
  Step(9);
  EXPECT_EQ(baker->bakeCount(), bakes + 3) << "a disabled baker stops for good";
}

TEST_F(AlignerTest, ABakerForPointerInputBakesOnlyWhileThePointerIsHeld) {
  eng::Object* body = world.CreateObject("Body");
  body->AddComponent<eng::SkinnedMeshRenderer>()->SetSharedMesh(std::make_shared<eng::Mesh>(*eng::Meshes::Plane(1)));
  body->AddComponent<eng::MeshCollider>();
  auto* baker = body->AddComponent<MeshColliderBaker>();
  baker->workOnlyOnPointerInput = true;
  baker->updateFrequency = 0;  // bad content: taken as 1
  Step(10);
  EXPECT_EQ(baker->bakeCount(), 0);
  EXPECT_EQ(baker->updateFrequency, 1);
  // The hold lasts 10 frames at one bake each. The range of 8 to 11 leaves room for the frames in
  // which the press and the release are noticed.
  pointer.Hold(0, {100, 100}, 10.0f / 60);
  Step(12);
  EXPECT_GE(baker->bakeCount(), 8);
  EXPECT_LE(baker->bakeCount(), 11);
}

}  // namespace
}  // namespace toolkittest
