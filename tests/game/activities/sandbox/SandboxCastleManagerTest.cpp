/*
 * Drives the sandbox castle manager through its whole loop in a small scene built in code: grab
 * the shovel, dig, pour, carry the full bucket to a spot, turn it over, and raise the wall after
 * the last piece. Build must run first, as it creates the props and activates the root last, once
 * the manager's references are set. Helpers turn prop positions into screen pixels and hold the
 * finger down across steps, because lifting it drops what is carried. Waits are slightly longer
 * than the routines they cover; shorter ones look at a routine while it runs.
 */
#include "game/activities/sandbox/SandboxCastleManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/activities/sandbox/SandboxProps.h"
#include "game/core/SettingsController.h"
#include "game/toolkit/IKControl.h"
#include "platform/audio.h"
#include "platform/haptics.h"
#include "platform/input.h"
#include "platform/mesh.h"
#include "platform/render.h"
#include "platform/tween.h"
#include "support/AllocationCounter.h"
#include "tests/game/activities/ActivityFixture.h"

namespace cradle::test {
namespace {

using State = S::SandboxCastleManager::ManagerState;

// A flat sandbox seen straight from above: screen up is world +z, about 390 pixels per world unit on a
// 2688-pixel-high screen, so every prop sits far outside the others' reach.
class SandboxCastleManagerTest : public ActivityFixture {
 protected:
  // Called by each test that needs the full scene rather than from SetUp, so that a test can set
  // the screen size first. At most three targets are possible, as there are three spot positions
  // below.
  void Build(int targetCount = 2) {
    eng::Object* cam = world.CreateObject("Main Camera");
    cam->transform().SetPosition({0, 6, 0});
    cam->transform().SetEulerAngles({90, 0, 0});
    cam->AddComponent<eng::Camera>();
    LoadFlowScreens();

    eng::Object* ground = world.CreateObject("Ground");
    // The box is 0.1 high and centred at -0.05, so its top lies at y = 0, the height at which the
    // props rest.
    ground->transform().SetPosition({0, -0.05f, 0});
    ground->AddComponent<eng::BoxCollider>()->size = {20, 0.1f, 20};

    root = world.CreateObject("Sandbox");
    root->SetActive(false);  // the manager reads its scene when the level object is first shown
    manager = root->AddComponent<S::SandboxCastleManager>();
    // Keeps a carried prop 0.3 units above the ground point under the finger.
    manager->placementOffset = {0, 0.3f, 0};

    eng::Object* shovelObject = world.CreateObject("Shovel", &root->transform());
    shovelObject->transform().SetPosition({0, 0, -2});
    // An uneven yaw, so that a test can tell whether the shovel gets its own rotation back at
    // home.
    shovelObject->transform().SetEulerAngles({0, 20, 0});
    shovel = shovelObject->AddComponent<S::Shovel>();
    eng::Object* piece = world.CreateObject("SandPiece", &shovelObject->transform());
    piece->SetActive(false);
    shovel->sandPiece = piece;
    manager->shovel = shovel;

    eng::Object* bucketObject = world.CreateObject("Bucket", &root->transform());
    bucketObject->transform().SetPosition({1.2f, 0, 1});
    bucket = bucketObject->AddComponent<S::Bucket>();
    eng::Object* fill = world.CreateObject("Fill", &bucketObject->transform());
    // Height 0 and a disabled renderer are the look of an empty bucket.
    fill->transform().SetLocalScale({1, 0, 1});
    auto* fillRenderer = fill->AddComponent<eng::MeshRenderer>();
    fillRenderer->SetEnabled(false);
    bucket->sandFill = fillRenderer;
    manager->bucket = bucket;

    eng::Object* pile = world.CreateObject("SandPile", &root->transform());
    pile->transform().SetPosition({-1.2f, 0, 1});
    pileRenderer = pile->AddComponent<eng::SkinnedMeshRenderer>();
    auto mesh = std::make_shared<eng::Mesh>();
    mesh->positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    mesh->indices = {0, 1, 2};
    // The manager digs by raising the weight of shape 0, so the mesh needs at least one; four
    // scoops of 25 bring it to 100.
    mesh->blendShapes.push_back({"Dug", {{0, -1, 0}, {0, -1, 0}, {0, -1, 0}}, {}});
    mesh->MarkChanged();
    pileRenderer->SetSharedMesh(mesh);
    manager->sand = pileRenderer;
    eng::Object* point = world.CreateObject("SandPoint", &pile->transform());
    manager->sandPoint = point;

    const eng::vec3 spots[] = {{-1, 0, -0.5f}, {1, 0, -0.5f}, {0, 0, 2.5f}};
    for (int i = 0; i < targetCount; ++i) {
      eng::Object* spot = world.CreateObject("Spot" + std::to_string(i + 1), &root->transform());
      spot->transform().SetPosition(spots[i]);
      auto* target = spot->AddComponent<S::CastlePlaceTarget>();
      auto* hint = world.CreateObject("Hint", &spot->transform())->AddComponent<eng::MeshRenderer>();
      auto* real = world.CreateObject("Piece", &spot->transform())->AddComponent<eng::MeshRenderer>();
      hint->SetEnabled(true);  // the manager hides every hint when it starts
      real->SetEnabled(false);
      target->hintRenderer = hint;
      target->realPiece = real;
      // Filled in the same order as the manager's list, so index i means the same target in both.
      targets.push_back(target);
      manager->castlePlaceTargets.push_back(target);
    }

    wall = world.CreateObject("Wall", &root->transform());
    // The place the wall must end at; it is hidden at the start and later rises to this height
    // from below.
    wall->transform().SetPosition({0, 0, -0.5f});
    manager->closingWall = wall;

    ik = world.CreateObject("Kid", &root->transform())->AddComponent<IKControl>();
    manager->ikControl = ik;

    root->SetActive(true);
    Step(2);
  }

  // A fixed point, not the shovel's current position, so it still names the home place while the
  // shovel is carried.
  eng::vec2 ShovelHome() const { return ScreenOf(eng::vec3(0, 0, -2)); }
  eng::vec2 Pile() const { return ScreenOf(manager->sandPoint.Get()); }
  // Follows the bucket: after a carry this is where the bucket is now, not where it started.
  eng::vec2 BucketRim() const { return ScreenOf(&bucket->object()); }
  eng::vec2 Spot(int i) const { return ScreenOf(&targets[static_cast<size_t>(i)]->object()); }

  // One scoop from the pile into the bucket, with the finger kept down; waits out both routines.
  void Scoop() {
    // The dig and the pour start by the finger arriving with the shovel held, so the caller must
    // have grabbed it with Press before.
    DragTo(Pile());
    StepSeconds(1.1f);
    DragTo(BucketRim());
    StepSeconds(1.1f);
  }
  // Two scoops, then the full bucket carried to spot `i` and turned over; the finger is lifted at the end.
  void BuildPiece(int i) {
    // Needs the shovel at home and the bucket empty, which the last wait below restores for the
    // next call.
    Press(ShovelHome());
    Scoop();
    Scoop();
    DragTo(Spot(i), 0.6f);
    StepSeconds(2.6f);
    Release();
    StepSeconds(1.1f);  // the shovel and the bucket are home again
  }

  // Filled by Build and null before it; the objects belong to the world.
  eng::Object* root = nullptr;
  S::SandboxCastleManager* manager = nullptr;
  S::Shovel* shovel = nullptr;
  S::Bucket* bucket = nullptr;
  eng::SkinnedMeshRenderer* pileRenderer = nullptr;
  std::vector<S::CastlePlaceTarget*> targets;
  eng::Object* wall = nullptr;
  IKControl* ik = nullptr;
};

TEST_F(SandboxCastleManagerTest, StartsWaitingForTheShovelWithTheWallAndHintsHidden) {
  Build();
  EXPECT_EQ(manager->_managerState, State::FILL_BUCKET);
  EXPECT_EQ(TopText(), "GRAB SHOVEL");
  EXPECT_FALSE(wall->activeSelf());
  for (S::CastlePlaceTarget* t : targets) EXPECT_FALSE(t->hintRenderer->Enabled());
  EXPECT_EQ(manager->completeRatio, 0.0f);
}

TEST_F(SandboxCastleManagerTest, TwoScoopsFillTheBucketAndTurningItOverBuildsAPiece) {
  Build();
  Press(ShovelHome());
  EXPECT_EQ(TopText(), "DIG SAND");
  EXPECT_EQ(ik->lookObj.Get(), &shovel->object());

  DragTo(Pile());
  StepSeconds(1.1f);
  EXPECT_TRUE(shovel->hasGrabbedSandPiece());
  // A dig adds 0.1 to the ratio and 25 to the pile's blend shape; the pour further down adds
  // another 0.1 but does not touch the pile.
  EXPECT_FLOAT_EQ(manager->completeRatio, 0.1f);
  EXPECT_FLOAT_EQ(pileRenderer->GetBlendShapeWeight(0), 25);
  EXPECT_EQ(TopText(), "PUT IT INTO BUCKET");

  DragTo(BucketRim());
  StepSeconds(1.1f);
  EXPECT_FALSE(shovel->hasGrabbedSandPiece());
  EXPECT_FLOAT_EQ(bucket->currentFill(), 0.5f);
  EXPECT_TRUE(bucket->sandFill->Enabled());
  EXPECT_FLOAT_EQ(manager->completeRatio, 0.2f);
  EXPECT_EQ(manager->_managerState, State::FILL_BUCKET);
  EXPECT_EQ(TopText(), "DIG SAND");
  for (S::CastlePlaceTarget* t : targets) EXPECT_FALSE(t->hintRenderer->Enabled()) << "hints wait for a full bucket";

  // The second scoop brings the fill from 0.5 to 1, which is what switches the manager to the
  // place step.
  Scoop();
  EXPECT_FLOAT_EQ(bucket->currentFill(), 1.0f);
  EXPECT_EQ(manager->_managerState, State::PLACE_BUCKET);
  EXPECT_FALSE(manager->_hasGrabbedShovel) << "the full bucket drops the shovel";
  for (S::CastlePlaceTarget* t : targets) EXPECT_TRUE(t->hintRenderer->Enabled());
  // The finger is still on the bucket, so the next frame picks the bucket up.
  EXPECT_TRUE(manager->_hasGrabbedBucket);
  EXPECT_EQ(TopText(), "PLACE THE BUCKET");
  EXPECT_EQ(ik->lookObj.Get(), &bucket->object());

  DragTo(Spot(0), 0.6f);
  StepSeconds(2.6f);
  EXPECT_TRUE(targets[0]->hasPlaced());
  EXPECT_FALSE(targets[1]->hasPlaced());
  EXPECT_FALSE(targets[0]->hintRenderer->Enabled());
  EXPECT_FALSE(targets[1]->hintRenderer->Enabled()) << "hints go again once a piece stands";
  EXPECT_FLOAT_EQ(bucket->currentFill(), 0.0f);
  EXPECT_FALSE(bucket->sandFill->Enabled());
  // Four steps of 0.1 from digging and pouring plus 0.1 for the placed piece make 0.5, half of a
  // castle with two spots.
  EXPECT_FLOAT_EQ(manager->completeRatio, 0.5f);
  EXPECT_EQ(manager->_managerState, State::FILL_BUCKET);
  EXPECT_EQ(TopText(), "GRAB SHOVEL");
  EXPECT_FALSE(manager->_hasGrabbedBucket);
}

TEST_F(SandboxCastleManagerTest, TheLastPieceRaisesTheWallAndEndsAtExactlyOne) {
  Build();
  BuildPiece(0);
  BuildPiece(1);
  EXPECT_TRUE(targets[1]->hasPlaced());
  EXPECT_EQ(manager->_managerState, State::FINISHED);
  // Ten additions of 0.1 in single precision reach 1 on the last piece already; the finish sets it exactly.
  EXPECT_GE(manager->completeRatio, 1.0f);
  // Two pieces take four scoops, and 4 * 25 = 100 digs the pile out completely.
  EXPECT_FLOAT_EQ(pileRenderer->GetBlendShapeWeight(0), 100);
  EXPECT_TRUE(wall->activeSelf());
  EXPECT_NEAR(wall->transform().position().y, 0.0f, 1e-4f);
  EXPECT_EQ(manager->completeRatio, 1.0f);
}

TEST_F(SandboxCastleManagerTest, TheWallRisesFromOneUnitBelowItsPlace) {
  Build();
  BuildPiece(0);
  Press(ShovelHome());
  Scoop();
  Scoop();
  DragTo(Spot(1), 0.6f);
  // The place routine runs 2.5 s; the wall then starts one unit down and rises over 0.5 s.
  ASSERT_TRUE(StepUntil([this] { return wall->activeSelf(); }, 4));
  // The first frames of the rise may already have passed, so the check allows a little above the
  // start height of -1.
  EXPECT_LT(wall->transform().position().y, -0.8f);
  // Half of the rise time. Only the range between -1 and 0 is checked, so the easing of the
  // movement stays free.
  StepSeconds(0.25f);
  const float halfway = wall->transform().position().y;
  EXPECT_GT(halfway, -1.0f);
  EXPECT_LT(halfway, 0.0f);
  // Together 0.65 s, past the 0.5 s of the rise.
  StepSeconds(0.4f);
  EXPECT_NEAR(wall->transform().position().y, 0.0f, 1e-4f);
}

TEST_F(SandboxCastleManagerTest, APressAwayFromTheShovelDoesNothingButSlidingOntoItGrabsIt) {
  Build();
  // Both haptic settings are shared state: the pulse has to be enabled, and counts left from
  // before would spoil the comparison.
  GameLoop::isHapticEnabledCached = true;
  eng::Haptics::ResetCounts();
  // 400 pixels is well outside the reach of 100. The finger stays down, so the slide that follows
  // is the same touch and not a new press.
  Press(ShovelHome() + eng::vec2(0, 400));
  StepSeconds(0.3f);
  EXPECT_FALSE(manager->_hasGrabbedShovel);
  EXPECT_EQ(TopText(), "GRAB SHOVEL");
  EXPECT_EQ(eng::Haptics::Count(eng::HapticPreset::Soft), 0);

  DragTo(ShovelHome(), 0.3f);
  EXPECT_TRUE(manager->_hasGrabbedShovel);
  EXPECT_EQ(TopText(), "DIG SAND");
  // Exactly one pulse for the grab, although the finger has been down for many frames.
  EXPECT_EQ(eng::Haptics::Count(eng::HapticPreset::Soft), 1);
}

TEST_F(SandboxCastleManagerTest, TheCarriedShovelFollowsTheFingerAboveTheSurface) {
  Build();
  Press(ShovelHome());
  const eng::vec2 away = ShovelHome() + eng::vec2(300, 200);
  DragTo(away, 0.2f);
  // Gives the shovel time to catch up with the finger, as the position is compared to within 0.002
  // units.
  StepSeconds(2);
  // Held placementOffset (0.3 units) above the ground point under the finger.
  const eng::Ray ray = eng::Camera::Main()->ScreenPointToRay(away);
  // The ray meets the plane y = 0 where origin.y + t * direction.y = 0. From a camera 6 units up,
  // a ray straight down gives t = -6 / -1 = 6.
  const eng::vec3 ground = ray.GetPoint(-ray.origin.y / ray.direction.y);
  EXPECT_NEAR(glm::distance(shovel->transform().position(), ground + eng::vec3(0, 0.3f, 0)), 0.0f, 2e-3f);
}

TEST_F(SandboxCastleManagerTest, CarryingAPropAllocatesNothingPerFrame) {
  Build();
  Press(ShovelHome());
  DragTo(ShovelHome() + eng::vec2(200, 300), 0.2f);
  ASSERT_TRUE(manager->_hasGrabbedShovel);
  manager->Update();  // the first ray may size the physics query storage
  const long before = eng::test::AllocationCount();
  // Update is called directly, so allocations of the engine's frame step and of the pointer script
  // stay out of the count.
  for (int i = 0; i < 30; ++i) manager->Update();
  EXPECT_EQ(eng::test::AllocationCount() - before, 0);
  // Guards the measurement: had the shovel been dropped, the loop would not have measured the
  // carrying.
  EXPECT_TRUE(manager->_hasGrabbedShovel);
}

TEST_F(SandboxCastleManagerTest, ReleasingDuringADigDropsTheShovelOnlyOnceTheDigHasEnded) {
  Build();
  Press(ShovelHome());
  DragTo(Pile());
  StepSeconds(0.3f);  // the dig has begun and runs 1 s
  Release();
  StepSeconds(0.3f);
  EXPECT_TRUE(manager->_hasGrabbedShovel) << "the dig blocks the step";
  // By now about 1.2 s have passed since the dig began, so its 1 s is over and the release takes
  // effect; at the check before, only about 0.6 s had passed.
  StepSeconds(0.6f);
  EXPECT_FALSE(manager->_hasGrabbedShovel);
  EXPECT_TRUE(shovel->hasGrabbedSandPiece()) << "the scoop stays on the blade";
  StepSeconds(1.1f);
  EXPECT_NEAR(glm::distance(shovel->transform().position(), eng::vec3(0, 0, -2)), 0.0f, 1e-4f);
  EXPECT_NEAR(shovel->transform().eulerAngles().y, 20.0f, 0.01f) << "home with its own rotation";
}

TEST_F(SandboxCastleManagerTest, AReleasedBucketGoesHomeUprightAndKeepsItsSand) {
  Build();
  Press(ShovelHome());
  Scoop();
  Scoop();
  ASSERT_TRUE(manager->_hasGrabbedBucket);
  // Leaves the bucket clear of both spots: at 390 pixels per unit it ends near x 0.56, z 0.62,
  // more than 400 pixels from the nearer spot, so no placing starts.
  DragTo(BucketRim() + eng::vec2(-250, -150), 0.3f);
  Release();
  StepSeconds(1.1f);
  EXPECT_FALSE(manager->_hasGrabbedBucket);
  // A full bucket keeps the manager in the place step; the player does not have to dig again.
  EXPECT_EQ(manager->_managerState, State::PLACE_BUCKET);
  EXPECT_FLOAT_EQ(bucket->currentFill(), 1.0f);
  EXPECT_NEAR(glm::distance(bucket->transform().position(), eng::vec3(1.2f, 0, 1)), 0.0f, 1e-4f);
  // Upright: the open end (local -y) up, forward along the world's right.
  EXPECT_NEAR(glm::distance(bucket->transform().up(), eng::vec3(0, -1, 0)), 0.0f, 1e-3f);
  EXPECT_NEAR(glm::distance(bucket->transform().forward(), eng::vec3(1, 0, 0)), 0.0f, 1e-3f);
  // Picking it up again and carrying it on places the piece.
  Press(BucketRim());
  DragTo(Spot(1), 0.6f);
  StepSeconds(2.6f);
  EXPECT_TRUE(targets[1]->hasPlaced());
}

TEST_F(SandboxCastleManagerTest, NothingMovesWhileTheSettingsPanelIsOpen) {
  Build();
  // Raised before the press, so the finger goes down while the manager is blocked and must still
  // count after the panel closes.
  SettingsController::SettingsOpened.Raise();
  Press(ShovelHome());
  StepSeconds(0.2f);
  EXPECT_FALSE(manager->_hasGrabbedShovel);
  SettingsController::SettingsClosed.Raise();
  Step(2);
  EXPECT_TRUE(manager->_hasGrabbedShovel) << "the finger still held is picked up once the panel closes";
}

// Uses its own scene instead of Build: no props, no flow screens and one empty target entry. Each
// gap must be logged once, not per frame, and the manager must stay in its first step.
TEST_F(SandboxCastleManagerTest, MissingPropsAreNamedAndTheSceneStillRuns) {
  eng::Object* cam = world.CreateObject("Main Camera");
  cam->AddComponent<eng::Camera>();
  eng::Object* level = world.CreateObject("BrokenSandbox");
  level->SetActive(false);
  auto* broken = level->AddComponent<S::SandboxCastleManager>();
  broken->castlePlaceTargets.push_back(eng::Ref<S::CastlePlaceTarget>());
  level->SetActive(true);
  // A finger held near the middle of the screen makes the manager run its touch handling without
  // any props.
  Press({600, 1300});
  StepSeconds(0.5f);
  Release();
  for (const char* field : {"no shovel set", "no bucket set", "no sandPoint set", "castlePlaceTargets/0 is not set"})
    EXPECT_EQ(LogCount(std::string("SandboxCastleManager BrokenSandbox: ") + field), 1) << field;
  EXPECT_EQ(broken->_managerState, State::FILL_BUCKET);
}

// Reach is 100 pixels on a 2688-pixel-high screen; the fill step scales it with the screen height, the
// place step with its inverse, so on short screens shovel and bucket are harder to pick and spots easier to hit.
struct ReachCase {
  int screenHeight;
  // Used twice: sideways from the shovel for the grab, and upwards from the spot for the placing.
  float pixelsAway;
  bool grabsShovel;
  bool placesBucket;
};

class SandboxReachTest : public SandboxCastleManagerTest, public testing::WithParamInterface<ReachCase> {};

// Tries one distance against both steps. On a 1344-pixel-high screen the scale is 0.5, so the
// shovel is grabbed within 100 * 0.5 = 50 pixels and the bucket placed within 100 / 0.5 = 200.
TEST_P(SandboxReachTest, ReachScalesWithTheScreenHeight) {
  const ReachCase c = GetParam();
  // Set before Build so the scene starts on this screen. The width keeps the proportions: 1344 *
  // 1242 / 2688 = 621.
  eng::Input::SetScreenSize(c.screenHeight * 1242 / 2688, c.screenHeight);
  Build();
  Press(ShovelHome() + eng::vec2(c.pixelsAway, 0));
  EXPECT_EQ(manager->_hasGrabbedShovel, c.grabsShovel);
  Release();

  // Pressed again right on the shovel, because the place step has to be reached even in the cases
  // where the first press missed.
  Press(ShovelHome());
  Scoop();
  Scoop();
  ASSERT_TRUE(manager->_hasGrabbedBucket);
  DragTo(Spot(0) + eng::vec2(0, c.pixelsAway), 0.4f);
  StepSeconds(0.2f);
  // The routine runs 2.5 s, so shortly after the drag it is still going if the spot was hit.
  EXPECT_EQ(manager->_bucketPlaceRoutine.IsRunning(), c.placesBucket);
}

// The distances lie on both sides of each limit: 90 and 110 around 100 at full height, 45 and 60
// around the grab limit of 50, 190 and 210 around the place limit of 200 at half height.
INSTANTIATE_TEST_SUITE_P(Screens, SandboxReachTest,
                         testing::Values(ReachCase{2688, 90, true, true}, ReachCase{2688, 110, false, false},
                                         ReachCase{1344, 45, true, true}, ReachCase{1344, 60, false, true},
                                         ReachCase{1344, 190, false, true}, ReachCase{1344, 210, false, false}));

}  // namespace
}  // namespace cradle::test
