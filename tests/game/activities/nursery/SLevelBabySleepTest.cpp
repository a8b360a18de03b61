#include "game/activities/SLevelBabySleep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "game/core/GameLoop.h"
#include "game/core/Playthrough.h"
#include "game/core/ProgressBar.h"
#include "game/core/SettingsController.h"
#include "game/story/StoryRegistration.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/vcam.h"
#include "tests/game/activities/ActivityFixture.h"

namespace cradle::test {
namespace {

using S::BabySleepingControllerManager;

// The shipped night nursery under the shipped level-flow screens, seen through its own virtual camera.
class SLevelBabySleepTest : public ActivityFixture {
 protected:
  void SetUp() override {
    RegisterStoryComponents();  // the confetti
    GameLoop::SetSoundEnabled(true);
    levelObject = LoadShippedLevel("Levels/380_SLevelBabySleep");
    ASSERT_NE(levelObject, nullptr);
    level = levelObject->GetComponent<S::SLevelBabySleep>();
    ASSERT_NE(level, nullptr);
    level->level = 5;
    manager = level->babySleepingControllerManager.Get();
    ASSERT_NE(manager, nullptr);
    cradle = manager->cradle.Get();
    ASSERT_NE(cradle, nullptr);
    animator = manager->babySleepingAnimator.Get();
    ASSERT_NE(animator, nullptr);
    Step(3);
    StepSeconds(0.3f);
  }

  eng::vec2 Centre() { return ScreenOf(cradle->position()); }
  float Omega() const { return glm::length(cradle->angularVelocity()); }
  float TiltDegrees() const {
    const eng::vec3 up = cradle->rotation() * eng::vec3(0, 1, 0);
    return glm::degrees(std::acos(std::clamp(up.y, -1.0f, 1.0f)));
  }

  // Finger down at the cradle, then up to `swipes` strokes from side to side, `pixels` wide and `seconds`
  // long each, ended early once `done`; then the finger is lifted.
  void Rock(int swipes, float pixels, float seconds, const std::function<bool()>& done = [] { return false; }) {
    const eng::vec2 c = Centre();
    pointer.Press(0, c);
    Step(1);
    for (int i = 0; i < swipes && !done(); ++i) {
      const float side = (i % 2 == 0) ? 1.0f : -1.0f;
      pointer.Drag(0, c + eng::vec2(side * pixels / 2, 0), seconds);
      StepUntil([this, &done] { return pointer.IsIdle() || done(); }, seconds + 1);
    }
    pointer.Release(0);
    Step(1);
  }

  eng::Object* levelObject = nullptr;
  S::SLevelBabySleep* level = nullptr;
  BabySleepingControllerManager* manager = nullptr;
  eng::Rigidbody* cradle = nullptr;
  eng::Animator* animator = nullptr;
};

TEST_F(SLevelBabySleepTest, AFingerPushesAgainstItsMotionUpToTheStrongestPushOnAnyScreen) {
  const struct {
    float dx, screenHeight, torque;
  } cases[] = {
      {0, 2688, 0},      {300, 2688, -15},  {-300, 2688, 15}, {150, 2688, -7.5f},
      {900, 2688, -15},  {-5000, 2688, 15},
      // Half the screen: half the pixels for the same swipe.
      {75, 1344, -7.5f}, {150, 1344, -15}, {300, 1344, -15},
      // No screen size known: taken as reference pixels.
      {150, 0, -7.5f},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(BabySleepingControllerManager::TorqueFor(c.dx, c.screenHeight), c.torque)
        << c.dx << " px on " << c.screenHeight;
}

TEST_F(SLevelBabySleepTest, TheCradleHangsStillOnItsHingeAndSitsInTheMiddleThird) {
  const eng::vec3 hinge = cradle->position();
  StepSeconds(1);
  EXPECT_LT(Omega(), 0.01f);
  EXPECT_LT(glm::distance(cradle->position(), hinge), 0.01f);
  const eng::vec2 c = Centre();
  EXPECT_GT(c.x, 1242 / 3.0f);
  EXPECT_LT(c.x, 2 * 1242 / 3.0f);
  EXPECT_GT(c.y, 2688 / 3.0f);
  EXPECT_LT(c.y, 2 * 2688 / 3.0f);
  EXPECT_TRUE(animator->GetCurrentStateInfo(0).IsName("Laying"));
}

TEST_F(SLevelBabySleepTest, CalmRockingClosesTheEyesFillsTheBarAndWinsAfterTheLullaby) {
  float highest = 0;
  int frames = 0, lullabyFrames = 0;
  const int hook = world.AddStageHook(eng::Stage::EndOfFrame, [&] {
    highest = std::max(highest, Omega());
    ++frames;
    if (GameLoop::IsSoundPlaying()) ++lullabyFrames;
  });
  Rock(40, 400, 0.7f, [this] { return manager->completeRatio >= 1; });
  world.RemoveStageHook(hook);
  EXPECT_FALSE(manager->_hasWakeUpTriggerSet);
  EXPECT_LT(highest, BabySleepingControllerManager::kWakeSpeed);
  EXPECT_GE(manager->completeRatio, 1.0f);
  // 12.5 s inside the calm band; the swing passes below it at every turn.
  EXPECT_GT(frames / 60.0f, 12.5f);
  EXPECT_LT(frames / 60.0f, 22.0f);
  // The lullaby plays all along, restarted whenever it ends; it stops once the baby sleeps (the last frames).
  EXPECT_GE(lullabyFrames, frames - 4);
  EXPECT_FLOAT_EQ(animator->GetFloat("CloseEyes"), BabySleepingControllerManager::kMostClosed);
  auto* face = manager->babyFace.Get();
  ASSERT_NE(face, nullptr);
  EXPECT_FLOAT_EQ(face->GetBlendShapeWeight(manager->eyelidBlendShape), 95.0f);
  EXPECT_FALSE(GameLoop::IsSoundPlaying());
  ASSERT_TRUE(StepUntil([this] { return level->isCompleted; }, 3));
  EXPECT_FLOAT_EQ(ProgressBar::Instance->targetRatio, 1.0f);
}

TEST_F(SLevelBabySleepTest, AHardSwingWakesTheBabyLosesTheProgressAndOnlyLayingRockingCountsAgain) {
  Rock(20, 400, 0.7f, [this] { return manager->completeRatio >= 0.3f; });
  ASSERT_GE(manager->completeRatio, 0.3f);
  ASSERT_GT(manager->_nonDistrupedTime, 0.3f);

  // Strokes as long but nearly three times as wide push the swing past the calm band.
  Rock(6, 1100, 0.7f, [this] { return manager->_hasWakeUpTriggerSet; });
  EXPECT_TRUE(manager->_hasWakeUpTriggerSet);
  EXPECT_LT(manager->completeRatio, 0.05f);
  EXPECT_FLOAT_EQ(animator->GetFloat("CloseEyes"), manager->_nonDistrupedTime);
  EXPECT_TRUE(StepUntil([this] { return animator->GetCurrentStateInfo(0).IsName("WakeUp"); }, 0.5f));

  // Still swinging in the calm band while the baby cries: nothing counts until it lies down again.
  ASSERT_TRUE(StepUntil([this] { return Omega() > BabySleepingControllerManager::kCalmSpeed &&
                                        Omega() < BabySleepingControllerManager::kWakeSpeed; }, 3));
  if (animator->GetCurrentStateInfo(0).IsName("WakeUp")) {
    const float before = manager->completeRatio;
    Step(1);
    EXPECT_EQ(manager->completeRatio, before);
  }
  ASSERT_TRUE(StepUntil([this] { return animator->GetCurrentStateInfo(0).IsName("Laying"); }, 3));
  Rock(12, 400, 0.7f, [this] { return !manager->_hasWakeUpTriggerSet; });
  EXPECT_FALSE(manager->_hasWakeUpTriggerSet);  // re-armed by calm rocking
  EXPECT_GT(manager->completeRatio, 0.0f);
}

TEST_F(SLevelBabySleepTest, TiltedFifteenDegreesOrMoreTheCradleIgnoresTheFingerAndIsBraked) {
  // Thrown far by hand (no finger down): it swings past the brake tilt freely. The hinge is 0.45 above the
  // body's centre, which moves with the turn.
  cradle->SetAngularVelocity({0, 0, 3});
  cradle->SetVelocity(glm::cross(eng::vec3(0, 0, 3), eng::vec3(0, -0.45f, 0)));
  ASSERT_TRUE(StepUntil([this] { return TiltDegrees() > 20; }, 2));
  // A finger down and pushing the same way now only brakes it.
  const float spinning = Omega();
  const eng::vec2 c = Centre();
  pointer.Press(0, c);
  pointer.Drag(0, c + eng::vec2(-600, 0), 0.2f);
  StepSeconds(0.1f);
  EXPECT_LT(Omega(), spinning * 0.5f);
  pointer.Release(0);
  Step(1);
}

TEST_F(SLevelBabySleepTest, TheSettingsPanelStopsTheFingerAndTheLevelLeavesNoHandlerBehind) {
  const int openedWithLevel = SettingsController::SettingsOpened.Count();
  SettingsController::SettingsOpened.Raise();
  EXPECT_TRUE(BabySleepingControllerManager::pause);
  Rock(2, 800, 0.4f);
  EXPECT_LT(Omega(), 0.01f);
  SettingsController::SettingsClosed.Raise();
  Rock(2, 800, 0.4f);
  EXPECT_GT(Omega(), 0.05f);

  SettingsController::SettingsOpened.Raise();
  world.Destroy(levelObject);
  Step(2);
  EXPECT_EQ(SettingsController::SettingsOpened.Count(), openedWithLevel - 1);
  EXPECT_EQ(SettingsController::SettingsClosed.Count(), openedWithLevel - 1);
  EXPECT_FALSE(BabySleepingControllerManager::pause);
}

TEST_F(SLevelBabySleepTest, TheShippedPlaythroughWinsTheLevel) {
  PlaythroughScript script;
  std::string error;
  ASSERT_TRUE(PlaythroughScript::Load(std::string(CRADLE_SOURCE_DIR) + "/tests/playthrough/SLevelBabySleep.json",
                                      script, error))
      << error;
  EXPECT_EQ(script.templateName, "SLevelBabySleep");
  eng::Ref<BabySleepingControllerManager> alive(manager);
  float ratio = 0;
  const int hook = world.AddStageHook(eng::Stage::EndOfFrame, [&] {
    if (BabySleepingControllerManager* m = alive.Get()) ratio = m->completeRatio;
  });
  PlaythroughRunner runner(world, pointer);
  PlaythroughRunner::Result result = runner.Run(script, level);
  world.RemoveStageHook(hook);
  EXPECT_TRUE(result.ok) << result.message;
  EXPECT_GE(ratio, 1.0f);
}

}  // namespace
}  // namespace cradle::test
