#include "game/activities/playroom/BabyPoolManager.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/core/GameLoop.h"
#include "game/core/GameRandom.h"
#include "game/core/SettingsController.h"
#include "platform/haptics.h"
#include "platform/physics.h"
#include "platform/tween.h"
#include "tests/game/activities/ActivityFixture.h"

namespace cradle::test {
namespace {

using S::BabyPoolManager;

// A pool seen straight from above: screen up is world +z. The ground's top is y = 0; the baby starts a
// unit below it (a tap on it then lands on the ground) and stands clear of it once surfaced.
class BabyPoolManagerTest : public ActivityFixture {
 protected:
  static constexpr eng::vec3 kBabyStart{0, -1, 0};
  static constexpr eng::vec3 kSlideStart{-3, 0, 3};

  void Build(int slidePoints = 17, bool withPath = true) {
    eng::Object* cam = world.CreateObject("Main Camera");
    cam->transform().SetPosition({0, 8, 0});
    cam->transform().SetEulerAngles({90, 0, 0});
    cam->AddComponent<eng::Camera>();

    eng::Object* ground = world.CreateObject("Ground");
    ground->transform().SetPosition({0, -0.05f, 0});
    ground->AddComponent<eng::BoxCollider>()->size = {20, 0.1f, 20};

    root = world.CreateObject("PoolLevel");
    root->SetActive(false);  // the manager reads its scene when the level object is first shown
    manager = root->AddComponent<BabyPoolManager>();
    manager->randVectorRange = {0.5f, 0.4f};

    baby = KinematicBody("Baby", kBabyStart);
    auto* capsule = baby->object().AddComponent<eng::CapsuleCollider>();
    capsule->radius = 0.3f;
    capsule->height = 1;
    capsule->center = {0, 0.5f, 0};
    manager->babyRb = baby;

    slider = KinematicBody("BabySlide", kSlideStart);
    slider->object().AddComponent<eng::SphereCollider>()->radius = 0.2f;
    manager->babySlideRb = slider;

    if (withPath) {
      path = world.CreateObject("SlidePath", &root->transform());
      // Points 0.6 apart along x: a tenth of a second each at the slide's speed.
      for (int i = 0; i < slidePoints; ++i)
        world.CreateObject("P" + std::to_string(i), &path->transform())
            ->transform()
            .SetPosition(kSlideStart + eng::vec3(0.6f * static_cast<float>(i + 1), 0, 0));
      manager->pathRoot = path;
    }

    splash = KinematicBody("Splash", {3, 3, 3});
    splashCollider = splash->object().AddComponent<eng::SphereCollider>();
    splashCollider->radius = 0.4f;
    manager->explodeCollider = splashCollider;

    root->SetActive(true);
    Step(2);
  }

  eng::Rigidbody* KinematicBody(const char* name, eng::vec3 at) {
    eng::Object* o = world.CreateObject(name, &root->transform());
    o->transform().SetPosition(at);
    auto* body = o->AddComponent<eng::Rigidbody>();
    body->isKinematic = true;
    body->useGravity = false;
    return body;
  }

  eng::vec3 BabyAt() const { return baby->transform().position(); }
  // The middle of the baby's body, where a finger would tap it.
  eng::vec2 BabyChest() const { return ScreenOf(BabyAt() + eng::vec3(0, 0.5f, 0)); }
  // Waits until the baby is catchable and stands most of its rise out of the pool.
  bool WaitForBabyUp() {
    return StepUntil([this] { return manager->_canBabyClicked && BabyAt().y > kBabyStart.y + 0.7f; }, 15);
  }
  void Tap(eng::vec2 at) {
    pointer.Press(0, at);
    Step(2);
    pointer.Release(0);
    Step(1);
  }
  // Seconds of the whole slide: the 2 s wait and 0.1 s per point.
  static float SlideEnds(int points) { return BabyPoolManager::kSlideDelay + 0.1f * static_cast<float>(points); }

  eng::Object* root = nullptr;
  eng::Object* path = nullptr;
  BabyPoolManager* manager = nullptr;
  eng::Rigidbody* baby = nullptr;
  eng::Rigidbody* slider = nullptr;
  eng::Rigidbody* splash = nullptr;
  eng::SphereCollider* splashCollider = nullptr;
};

TEST_F(BabyPoolManagerTest, TheBabySlidesThePathInOrderAfterTwoSecondsAndThenStartsSurfacing) {
  Build();
  EXPECT_EQ(splash->transform().position(), BabyPoolManager::kParkedSplash);
  // Slider x along the path: still at the top during the wait, then 6 units a second, point by point.
  const struct {
    float at, x;
  } cases[] = {{1.9f, -3}, {2.25f, -1.5f}, {2.85f, 2.1f}, {SlideEnds(17) + 0.1f, -3 + 0.6f * 17}};
  float now = 0.0333f;  // the two frames of Build
  for (const auto& c : cases) {
    StepSeconds(c.at - now);
    now = c.at;
    EXPECT_NEAR(slider->transform().position().x, c.x, 0.12f) << "at " << c.at << " s";
  }
  // The last point reached, the pool baby moves (to its first spot under the balls).
  EXPECT_TRUE(StepUntil([this] { return eng::Tween::IsTweening(baby->transform()); }, 0.2f));
  EXPECT_FALSE(manager->_canBabyClicked) << "under the balls the baby cannot be caught";
}

TEST_F(BabyPoolManagerTest, WithoutSlidePointsTheBabyGoesStraightToTheSurfacingLoop) {
  for (bool withPath : {true, false}) {
    SCOPED_TRACE(withPath ? "empty path" : "no path");
    Build(0, withPath);
    StepSeconds(BabyPoolManager::kSlideDelay + 0.05f);
    EXPECT_EQ(slider->transform().position(), kSlideStart);
    EXPECT_TRUE(eng::Tween::IsTweening(baby->transform()));
    EXPECT_GE(LogCount("the slide has no points"), 1);
    EXPECT_FALSE(std::isnan(manager->completeRatio()));
    world.Destroy(root);
    Step(2);
  }
}

TEST_F(BabyPoolManagerTest, SurfacingSpotsStayWithinTheRangeAroundTheStartAtItsHeight) {
  Build();
  GameRandom::Seed(11);
  bool left = false, right = false;
  for (int i = 0; i < 200; ++i) {
    const eng::vec3 spot = manager->PickSurfacingSpot();
    EXPECT_LE(std::abs(spot.x - kBabyStart.x), 0.5f);
    EXPECT_LE(std::abs(spot.z - kBabyStart.z), 0.4f);
    EXPECT_EQ(spot.y, kBabyStart.y);
    left |= spot.x < -0.25f;
    right |= spot.x > 0.25f;
  }
  EXPECT_TRUE(left && right) << "the spots spread over the range";
  manager->randVectorRange = {0, 0};
  EXPECT_EQ(manager->PickSurfacingSpot(), kBabyStart);
}

TEST_F(BabyPoolManagerTest, TapsThatMissTheBabySplashTheBallsForOneFrame) {
  Build();
  StepSeconds(1);
  // During the slide, and on the baby while it is under the balls: only the ground is hit.
  for (eng::vec3 target : {eng::vec3(1.5f, 0, -1), BabyAt()}) {
    pointer.Press(0, ScreenOf(target));
    ASSERT_TRUE(StepUntil([this] { return splash->transform().position() != BabyPoolManager::kParkedSplash; }, 0.2f));
    EXPECT_NEAR(glm::distance(splash->transform().position(), eng::vec3(target.x, 0, target.z)), 0, 0.02f);
    Step(1);
    EXPECT_EQ(splash->transform().position(), BabyPoolManager::kParkedSplash);
    pointer.Release(0);
    Step(1);
  }
  EXPECT_EQ(manager->_babyClickCount, 0);
  EXPECT_FLOAT_EQ(manager->completeRatio(), 0);
}

TEST_F(BabyPoolManagerTest, EachCatchThrowsTheBabyThreeUnitsUpAndBackAndFourCatchesComplete) {
  GameLoop::SetHapticEnabled(true);
  Build();
  eng::Haptics::ResetCounts();
  for (int catches = 1; catches <= BabyPoolManager::kCatchesToWin; ++catches) {
    SCOPED_TRACE(catches);
    ASSERT_TRUE(WaitForBabyUp());
    const eng::vec3 caughtAt = BabyAt();
    Tap(BabyChest());
    EXPECT_EQ(manager->_babyClickCount, catches);
    EXPECT_FLOAT_EQ(manager->completeRatio(), 0.25f * static_cast<float>(catches));
    EXPECT_TRUE(manager->_isPlayingJumpAnim);
    EXPECT_FALSE(manager->_canBabyClicked);
    EXPECT_EQ(eng::Haptics::Count(eng::HapticPreset::Soft), catches);

    // A second tap in the air is not a catch.
    Tap(BabyChest());
    EXPECT_EQ(manager->_babyClickCount, catches);

    ASSERT_TRUE(StepUntil([this] { return !manager->_isPlayingJumpAnim; }, 1));
    EXPECT_NEAR(BabyAt().y, caughtAt.y + BabyPoolManager::kJumpHeight, 0.05f) << "the top of the jump";
    StepSeconds(BabyPoolManager::kJumpSeconds + 0.05f);
    EXPECT_NEAR(BabyAt().y, kBabyStart.y, 1e-3f) << "back under the balls where it was caught";
    EXPECT_NEAR(BabyAt().x, caughtAt.x, 1e-3f);
  }
  EXPECT_FLOAT_EQ(manager->completeRatio(), 1);
}

TEST_F(BabyPoolManagerTest, ACatchInterruptsTheRiseAndTheLoopWaitsForTheJumpBeforeItGoesOn) {
  Build();
  // Early in the rise: the baby is catchable but still partly under the ground it rises through.
  ASSERT_TRUE(StepUntil([this] { return manager->_canBabyClicked && BabyAt().y > kBabyStart.y + 0.35f; }, 15));
  const float risingAt = BabyAt().y;
  Tap(BabyChest());
  ASSERT_EQ(manager->_babyClickCount, 1);
  StepSeconds(1.1f);
  // Landed after the jump: the rise that was cut off does not resume; the loop sinks it (already down)
  // and then picks a new spot.
  EXPECT_NEAR(BabyAt().y, kBabyStart.y, 1e-3f);
  EXPECT_LT(BabyAt().y, risingAt);
  EXPECT_TRUE(WaitForBabyUp()) << "the loop goes on after the catch";
}

TEST_F(BabyPoolManagerTest, TheOpenSettingsPanelIgnoresTapsAndTheManagerLeavesNoHandlerBehind) {
  const int openedBefore = SettingsController::SettingsOpened.Count();
  Build();
  EXPECT_EQ(SettingsController::SettingsOpened.Count(), openedBefore + 1);
  ASSERT_TRUE(WaitForBabyUp());
  SettingsController::SettingsOpened.Raise();
  EXPECT_TRUE(BabyPoolManager::pause);
  Tap(BabyChest());
  EXPECT_EQ(manager->_babyClickCount, 0);
  SettingsController::SettingsClosed.Raise();
  ASSERT_TRUE(WaitForBabyUp());
  Tap(BabyChest());
  EXPECT_EQ(manager->_babyClickCount, 1);

  // Gone while the panel is open: no handler left, and the next pool is not paused.
  StepSeconds(1.2f);
  SettingsController::SettingsOpened.Raise();
  world.Destroy(root);
  Step(2);
  EXPECT_EQ(SettingsController::SettingsOpened.Count(), openedBefore);
  EXPECT_EQ(SettingsController::SettingsClosed.Count(), openedBefore);
  EXPECT_FALSE(BabyPoolManager::pause);
}

TEST_F(BabyPoolManagerTest, APoolStartedWhileTheSettingsWereOpenTakesTaps) {
  BabyPoolManager::pause = true;
  GameLoop::ResetPerLevelState();
  EXPECT_FALSE(BabyPoolManager::pause);
}

}  // namespace
}  // namespace cradle::test
