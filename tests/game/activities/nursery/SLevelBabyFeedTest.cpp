/*
 * Plays the baby-feeding level with simulated finger input and checks the grab, the drinking, the
 * bottle's way back and the win. The fixture loads the nursery and keeps pointers to the manager,
 * the bottle and the baby, along with the bottle's resting place. Two tests call the manager's
 * static geometry functions directly and need no finger. The feeding tests carry the bottle to the
 * mouth with FeedUntil, step the world and read the manager's progress, which runs from 0 to 1 as
 * the bottle empties.
 */
#include "game/activities/SLevelBabyFeed.h"

#include <gtest/gtest.h>

#include <string>

#include "game/activities/food/Bottle.h"
#include "game/activities/nursery/SBaby.h"
#include "game/core/GameLoop.h"
#include "game/core/Playthrough.h"
#include "game/core/ProgressBar.h"
#include "game/core/SettingsController.h"
#include "game/story/StoryRegistration.h"
#include "game/toolkit/IKControl.h"
#include "platform/audio.h"
#include "platform/vcam.h"
#include "tests/game/activities/ActivityFixture.h"

namespace cradle::test {
namespace {

using S::FeedBabyManager;

// The shipped nursery's feeding corner under the shipped level-flow screens.
class SLevelBabyFeedTest : public ActivityFixture {
 protected:
  void SetUp() override {
    RegisterStoryComponents();  // the confetti
    GameLoop::SetSoundEnabled(true);
    levelObject = LoadShippedLevel("Levels/370_SLevelBabyFeed");
    ASSERT_NE(levelObject, nullptr);
    level = levelObject->GetComponent<S::SLevelBabyFeed>();
    ASSERT_NE(level, nullptr);
    level->level = 5;
    manager = level->feedBabyManager.Get();
    ASSERT_NE(manager, nullptr);
    bottle = manager->bottle.Get();
    ASSERT_NE(bottle, nullptr);
    baby = manager->sBaby.Get();
    ASSERT_NE(baby, nullptr);
    ASSERT_NE(baby->mouth.Get(), nullptr);
    Step(3);
    StepSeconds(0.3f);
    home = bottle->transform().position();
  }

  eng::vec2 Mouth() { return ScreenOf(baby->mouth.Get()); }

  // Finger on the bottle, carried to the mouth and held there until `done` or `seconds` pass.
  bool FeedUntil(const std::function<bool()>& done, float seconds) {
    Press(ScreenOf(bottle->transform().position()));
    EXPECT_TRUE(manager->_hasGrabbedBottle);
    DragTo(Mouth(), 0.4f);
    // The finger stays down when this returns, so the caller can check the state during the hold
    // and releases it afterwards.
    return StepUntil(done, seconds);
  }

  eng::Object* levelObject = nullptr;
  S::SLevelBabyFeed* level = nullptr;
  FeedBabyManager* manager = nullptr;
  S::Bottle* bottle = nullptr;
  S::SBaby* baby = nullptr;
  eng::vec3 home{0, 0, 0};
};

TEST_F(SLevelBabyFeedTest, OnlyABottleTippedBelowTheHorizontalWithItsTeatAtTheMouthFeeds) {
  const eng::vec3 mouth{0, 1, 0};
  const float t = FeedBabyManager::kTeatDistance;
  const eng::vec3 tipped45 = glm::normalize(eng::vec3(0, -1, 1));
  // The teat lies kTeatDistance along the bottle's up axis, so mouth minus up times that distance
  // puts it exactly on the mouth. Angles count from straight down: up (0, -0.02, 1) is about 89
  // degrees and still feeds, while 90 and exactly 0 do not. The 0.09 and 0.11 offsets bracket the
  // allowed gap between teat and mouth.
  const struct {
    const char* what;
    eng::vec3 position, up;
    bool drinks;
  } cases[] = {
      {"tipped 45 degrees, teat on the mouth", mouth - tipped45 * t, tipped45, true},
      {"tipped 45 degrees, teat 0.09 off", mouth - tipped45 * t + eng::vec3(0.09f, 0, 0), tipped45, true},
      {"tipped 45 degrees, teat 0.11 off", mouth - tipped45 * t + eng::vec3(0.11f, 0, 0), tipped45, false},
      {"almost level (89 degrees)", mouth - glm::normalize(eng::vec3(0, -0.02f, 1)) * t,
       glm::normalize(eng::vec3(0, -0.02f, 1)), true},
      {"level (90 degrees)", mouth - eng::vec3(0, 0, 1) * t, eng::vec3(0, 0, 1), false},
      {"upright, teat on the mouth", mouth - eng::vec3(0, 1, 0) * t, eng::vec3(0, 1, 0), false},
      {"straight down (0 degrees)", mouth - eng::vec3(0, -1, 0) * t, eng::vec3(0, -1, 0), false},
  };
  for (const auto& c : cases) EXPECT_EQ(FeedBabyManager::CanDrink(c.position, c.up, mouth), c.drinks) << c.what;
}

TEST_F(SLevelBabyFeedTest, TheTurnPointsTheTeatAtTheMouthFromAnywhere) {
  const eng::vec3 mouth{0.1f, 0.9f, 0};
  // The third start is straight above the mouth, so the up axis has to turn from (0, 1, 0) to (0,
  // -1, 0). The two are opposite, which leaves the axis of a shortest rotation undefined and makes
  // this the special case of the four.
  const eng::vec3 from[] = {{0.3f, 1.2f, -0.2f}, {-0.4f, 1.0f, 0.1f}, {0.1f, 1.4f, 0}, {0.1f, 0.5f, -0.3f}};
  for (eng::vec3 p : from) {
    const eng::quat q = FeedBabyManager::TeatTowards(p, eng::quat(1, 0, 0, 0), mouth);
    const eng::vec3 up = q * eng::vec3(0, 1, 0);
    // Both vectors have length 1, so a dot product of 1 means the same direction; the tolerance of
    // 1e-4 allows a little under one degree.
    EXPECT_NEAR(glm::dot(up, glm::normalize(mouth - p)), 1.0f, 1e-4f) << p.x << "," << p.y << "," << p.z;
  }
}

TEST_F(SLevelBabyFeedTest, TheFeedingViewIsOnTheBabyWatchesTheBottleAndBothSitInTheMiddle) {
  auto* cam = manager->feedCamera.Get();
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->priority, FeedBabyManager::kFeedCameraPriority);
  IKControl* ik = baby->ikControl.Get();
  ASSERT_NE(ik, nullptr);
  EXPECT_TRUE(ik->ikActive);
  EXPECT_EQ(ik->lookObj.Get(), &bottle->object());
  for (eng::vec2 p : {Mouth(), ScreenOf(home)}) {
    EXPECT_GT(p.x, 150);
    EXPECT_LT(p.x, 1242 - 150);
    EXPECT_GT(p.y, 2688 / 3.0f);
    EXPECT_LT(p.y, 2 * 2688 / 3.0f);
  }
  // A finger on the baby's face does not take the bottle.
  EXPECT_GT(glm::distance(Mouth(), ScreenOf(home)), FeedBabyManager::kGrabPixels);
}

TEST_F(SLevelBabyFeedTest, HeldToTheMouthTheBabyDrinksAFixedSipEveryFrameAndTheLevelIsWon) {
  EXPECT_FLOAT_EQ(manager->completeRatio, 0.0f);
  ASSERT_TRUE(FeedUntil([this] { return manager->completeRatio > 0; }, 2));
  EXPECT_TRUE(GameLoop::IsSoundPlaying());
  // A sip a frame whatever the frame time: half the bottle takes half as many frames at twice the sip.
  auto framesToDrink = [this](float amount) {
    int frames = 0;
    const float start = manager->completeRatio;
    // The frame cap ends the loop if drinking stalls, so a broken level fails the checks and does
    // not hang.
    while (manager->completeRatio < start + amount && frames < 3000) {
      Step(1);
      ++frames;
    }
    return frames;
  };
  // Both runs drink 0.3 and together stay well below a full bottle, so neither is cut short by
  // completion. The frame counts are whole numbers, hence the tolerance of 0.1 on the expected
  // half.
  const int slow = framesToDrink(0.3f);
  manager->drinkSpeed *= 2;
  const int fast = framesToDrink(0.3f);
  EXPECT_NEAR(float(fast) / float(slow), 0.5f, 0.1f) << slow << " and " << fast << " frames";
  ASSERT_TRUE(StepUntil([this] { return manager->hasCompleted(); }, 10));
  EXPECT_FLOAT_EQ(manager->completeRatio, 1.0f);
  ASSERT_TRUE(StepUntil([this] { return level->isCompleted; }, 2));
  EXPECT_FLOAT_EQ(ProgressBar::Instance->targetRatio, 1.0f);
  Release();
}

TEST_F(SLevelBabyFeedTest, TheLastSipCompletesAtOnceWhileTheMilkIsStillEasingDown) {
  // Nearly empty with a big sip: one sip takes the level below the lowest visible fill, which empties the
  // bottle while the fill takes a few frames more to get there.
  manager->drinkSpeed = 0.1f;
  bottle->SetMilk(0.1f);
  StepSeconds(0.2f);
  // Progress is one minus the milk: 0.1 left reads as 0.9. The wait for more than 0.95 below
  // therefore ends on the first sip.
  ASSERT_NEAR(manager->completeRatio, 0.9f, 1e-5f);
  ASSERT_TRUE(FeedUntil([this] { return manager->completeRatio > 0.95f; }, 2));
  EXPECT_FLOAT_EQ(manager->completeRatio, 1.0f);
  EXPECT_TRUE(manager->hasCompleted());
  EXPECT_GT(bottle->currentMilk(), 0.0f);  // the fill itself has not got there yet
  Release();
}

TEST_F(SLevelBabyFeedTest, LetGoTheBottleGoesBackInHalfASecondAndTheSoundStops) {
  const eng::quat upright = bottle->transform().rotation();
  ASSERT_TRUE(FeedUntil([this] { return manager->completeRatio > 0.1f; }, 2));
  const float drunk = manager->completeRatio;
  Release();
  EXPECT_FALSE(manager->_hasGrabbedBottle);
  EXPECT_FALSE(GameLoop::IsSoundPlaying());
  StepSeconds(FeedBabyManager::kReturnSeconds + 0.05f);
  EXPECT_LT(glm::distance(bottle->transform().position(), home), 1e-3f);
  // A quaternion and its negative describe the same rotation, so the sign of the dot product is
  // dropped.
  EXPECT_NEAR(std::abs(glm::dot(bottle->transform().rotation(), upright)), 1.0f, 1e-4f);
  EXPECT_FLOAT_EQ(manager->completeRatio, drunk);
  // A finger far from the bottle takes nothing.
  Press(Mouth());
  EXPECT_FALSE(manager->_hasGrabbedBottle);
  Release();
}

TEST_F(SLevelBabyFeedTest, SwitchedOffTheBottleIsBackAtOnceAndTheViewGoesBack) {
  ASSERT_TRUE(FeedUntil([this] { return manager->completeRatio > 0.05f; }, 2));
  manager->SetEnabled(false);
  // No frame is stepped after the switch-off, so the bottle must be put back inside that call and
  // not by the half-second return.
  EXPECT_LT(glm::distance(bottle->transform().position(), home), 1e-4f);
  EXPECT_EQ(manager->feedCamera->priority, 0);
  Release();
}

TEST_F(SLevelBabyFeedTest, TheSettingsPanelStopsFeedingAndTheLevelLeavesNoHandlerBehind) {
  const int openedWithLevel = SettingsController::SettingsOpened.Count();
  SettingsController::SettingsOpened.Raise();
  EXPECT_TRUE(FeedBabyManager::pause);
  Press(ScreenOf(home));
  EXPECT_FALSE(manager->_hasGrabbedBottle);
  SettingsController::SettingsClosed.Raise();
  Step(2);
  // The press made under the open panel is still held, so the bottle is taken without a new touch
  // once the pause ends.
  EXPECT_TRUE(manager->_hasGrabbedBottle);
  Release();

  SettingsController::SettingsOpened.Raise();
  world.Destroy(levelObject);
  Step(2);
  // The first count included this level's handler, so exactly one fewer must remain.
  EXPECT_EQ(SettingsController::SettingsOpened.Count(), openedWithLevel - 1);
  EXPECT_EQ(SettingsController::SettingsClosed.Count(), openedWithLevel - 1);
  EXPECT_FALSE(FeedBabyManager::pause);
}

TEST_F(SLevelBabyFeedTest, TheShippedPlaythroughWinsTheLevel) {
  PlaythroughScript script;
  std::string error;
  ASSERT_TRUE(PlaythroughScript::Load(std::string(CRADLE_SOURCE_DIR) + "/tests/playthrough/SLevelBabyFeed.json",
                                      script, error))
      << error;
  EXPECT_EQ(script.templateName, "SLevelBabyFeed");
  eng::Ref<FeedBabyManager> alive(manager);
  bool done = false;
  const int hook = world.AddStageHook(eng::Stage::EndOfFrame, [&] {
    // The manager may be destroyed during the run, so the hook goes through a Ref and leaves the
    // last value in done when there is nothing left to read.
    if (FeedBabyManager* m = alive.Get()) done = m->hasCompleted();
  });
  PlaythroughRunner runner(world, pointer);
  PlaythroughRunner::Result result = runner.Run(script, level);
  world.RemoveStageHook(hook);
  EXPECT_TRUE(result.ok) << result.message;
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace cradle::test
