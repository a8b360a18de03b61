/*
 * Checks the swing activity: two tests of the push and speed rules on plain numbers, then the
 * level tests, which run once for each shipped swing level listed at the end. SetUp loads the
 * level and keeps its manager and the rigidbody of the seat. Flick moves the simulated finger, the
 * manager turns upward movement into a push, and the tests read the seat's speed and
 * completeRatio. Progress depends on the speed lying inside minMaxSpeed, not on the flick itself.
 */
#include "game/activities/swing/BabySwingManager.h"

#include <gtest/gtest.h>

#include "game/activities/swing/SLevelSwing.h"
#include "game/core/ProgressBar.h"
#include "game/story/StoryRegistration.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "tests/game/activities/ActivityFixture.h"

namespace cradle::test {
namespace {

using S::BabySwingManager;

TEST(BabySwingRules, OnlyUpwardMovesPushAndNoFlickPushesHarderThanTheCap) {
  const struct {
    float deltaY;
    int screenHeight;
    float push;
  } cases[] = {
      {100, 2688, 100},    // reference screen: pixels are reference pixels
      {50, 1344, 100},     // half-height screen: every pixel counts twice
      {-200, 2688, 0},     // downward never pushes
      {0, 2688, 0},
      {300, 2688, 300},    // the cap itself
      {1000, 2688, 300},   // one long flick pushes no harder than the cap
      {200, 1344, 300},
      {100, 0, 0},         // no screen yet
  };
  // Pixels are scaled by 2688 / screenHeight before the cap applies: 200 on a screen 1344 high
  // become 400 and are cut to 300. A height of 0 gives no push instead of a division by zero.
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(BabySwingManager::PushStrength(c.deltaY, c.screenHeight), c.push)
        << c.deltaY << " px on " << c.screenHeight;
}

TEST(BabySwingRules, OnlySpeedsStrictlyInsideTheBandCount) {
  BabySwingManager m;
  m.minMaxSpeed = {0.6f, 2.8f};
  const struct {
    float speed;
    bool counts;
  } cases[] = {{0, false}, {0.6f, false}, {0.61f, true}, {2.0f, true}, {2.79f, true}, {2.8f, false}, {5, false}};
  for (const auto& c : cases) EXPECT_EQ(m.InBand(c.speed), c.counts) << c.speed;
}

// A shipped swing level under the shipped level-flow screens, pushed by a scripted finger.
class SwingLevelTest : public ActivityFixture, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    RegisterStoryComponents();
    levelObject = LoadShippedLevel(GetParam());
    ASSERT_NE(levelObject, nullptr);
    level = levelObject->GetComponent<S::SLevelBabySwing>();
    ASSERT_NE(level, nullptr);
    manager = level->babySwingManager.Get();
    ASSERT_NE(manager, nullptr);
    seat = manager->swingRb.Get();
    ASSERT_NE(seat, nullptr);
    Step(3);
    // Time passes before the first flick so that speeds measured later come from the finger and
    // not from the level starting up.
    StepSeconds(0.5f);
  }

  float SeatSpeed() const { return glm::length(seat->velocity()); }

  // One quick stroke of `pixels` (up when positive) in the lower middle of the screen.
  void Flick(float pixels) {
    const eng::vec2 from(eng::Input::ScreenWidth() * 0.5f, eng::Input::ScreenHeight() * 0.35f);
    Press(from);
    DragTo(from + eng::vec2(0, pixels), 0.12f);
    Release();
  }

  eng::Object* levelObject = nullptr;
  S::SLevelBabySwing* level = nullptr;
  BabySwingManager* manager = nullptr;
  eng::Rigidbody* seat = nullptr;
};

TEST_P(SwingLevelTest, AnUpwardFlickSetsTheSwingGoingAndADownwardOneLeavesItStill) {
  // The downward flick has to come first, while the seat is at rest; after an upward one the seat
  // would still be moving and the check for stillness could not hold.
  Flick(-eng::Input::ScreenHeight() * 0.3f);
  StepSeconds(0.2f);
  EXPECT_LT(SeatSpeed(), 0.01f);
  Flick(eng::Input::ScreenHeight() * 0.3f);
  EXPECT_GT(SeatSpeed(), 0.3f);
}

TEST_P(SwingLevelTest, RhythmicFlicksFillTheBarAndWin) {
  // The count of 30 only keeps the loop finite if the bar never fills; normally the ratio ends it.
  for (int i = 0; i < 30 && manager->completeRatio < 1; ++i) {
    Flick(eng::Input::ScreenHeight() * 0.3f);
    StepSeconds(1.0f);
  }
  EXPECT_FLOAT_EQ(manager->completeRatio, 1);
  EXPECT_FALSE(manager->tutorial->activeSelf());
  StepSeconds(3.5f);
  EXPECT_TRUE(level->isCompleted);
}

TEST_P(SwingLevelTest, SwingingFasterThanTheBandMakesNoProgress) {
  // The band is moved below the speed that a flick gives: the seat goes faster than 0.3, well
  // above the upper end of 0.1.
  manager->minMaxSpeed = {0.05f, 0.1f};
  Flick(eng::Input::ScreenHeight() * 0.3f);
  ASSERT_GT(SeatSpeed(), 0.3f);
  const float before = manager->completeRatio;
  StepSeconds(0.1f);
  EXPECT_FLOAT_EQ(manager->completeRatio, before);
}

TEST_P(SwingLevelTest, NothingIsPushedOrCountedWhileTheSettingsPanelIsOpen) {
  Flick(eng::Input::ScreenHeight() * 0.3f);
  SettingsController::SettingsOpened.Raise();
  const float ratio = manager->completeRatio;
  // Stopping the seat by hand makes sure the speed checked at the end is not left over from the
  // first flick.
  seat->SetVelocity({0, 0, 0});
  Flick(eng::Input::ScreenHeight() * 0.3f);
  EXPECT_FLOAT_EQ(manager->completeRatio, ratio);
  SettingsController::SettingsClosed.Raise();
  Flick(eng::Input::ScreenHeight() * 0.3f);
  EXPECT_GT(SeatSpeed(), 0.3f);
}

TEST_P(SwingLevelTest, TheLevelTakesItsPanelHandlersAlongWhenItGoes) {
  ExpectLevelGoneWithoutSettingsHandlers(levelObject, SettingsController::SettingsOpened.Count(),
                                         BabySwingManager::pause);
}

INSTANTIATE_TEST_SUITE_P(ShippedSwings, SwingLevelTest,
                         ::testing::Values("Levels/470_SLevelBabySwing", "Levels/530_SLevelKidSwing"));

}  // namespace
}  // namespace cradle::test
