/*
 * Tests the baby walker activity at two levels: its static speed and push rules with plain
 * numbers, and the shipped level driven by a simulated pointer. In the level tests a drag moves
 * the baby's hand, the hand ahead of the handle pushes the walker, and the distance travelled
 * feeds the completion ratio and the progress bar. Pushing over the speed limit for too long
 * disables the controller until the baby stands up again. The last test replays the shipped script
 * and samples the controller at the end of each frame.
 */
#include <gtest/gtest.h>

#include "game/activities/ActivityRegistration.h"
#include "game/activities/walker/BabyWalkerController.h"
#include "game/activities/walker/SLevelBabyWalker.h"
#include "game/core/ProgressBar.h"
#include "game/core/SettingsController.h"
#include "game/toolkit/IKControl.h"
#include "platform/animation.h"
#include "platform/ik.h"
#include "platform/engine/Time.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "tests/game/story/StoryLevelFixture.h"

namespace cradle::test {
namespace {

using S::BabyWalkerController;

TEST(BabyWalkerRules, OnlySpeedAboveTheLimitForMoreThanTwoSecondsSitsTheBabyDown) {
  const struct {
    const char* what;
    float speed, seconds;
    bool sits;
  } cases[] = {
      {"exactly at the limit, for long", 0.17f, 10, false},
      {"under the limit", 0.1f, 10, false},
      {"over it for two seconds", 0.18f, 2.0f - 0.01f, false},
      {"over it for a little more", 0.18f, 2.1f, true},
      {"standing still", 0, 10, false},
  };
  const float dt = 0.02f;
  for (const auto& c : cases) {
    // The timer belongs to the caller and is passed by reference, so it carries the time over the
    // limit from one step to the next. Each case needs a fresh one.
    float timer = 0;
    bool sat = false;
    // Adding 0.5 before the cast rounds to the nearest step count, so 2.1 / 0.02 gives 105 steps
    // despite float error. The call stands left of the || so that it still runs, and advances the
    // timer, after the baby has sat down.
    for (int step = 0; step < int(c.seconds / dt + 0.5f); ++step) sat = BabyWalkerController::AdvanceOverSpeed(timer, c.speed, dt) || sat;
    EXPECT_EQ(sat, c.sits) << c.what;
  }
  // One slow step in between starts the count again.
  float timer = 1.9f;
  // The speed is exactly the limit, which counts as slow: 1.9 s of gathered time drops to 0
  // instead of growing to 1.92.
  EXPECT_FALSE(BabyWalkerController::AdvanceOverSpeed(timer, 0.17f, dt));
  EXPECT_FLOAT_EQ(timer, 0);
}

TEST(BabyWalkerRules, TheWalkerIsPushedOnlyByAHandAheadOfTheHandleWhileTheBabyWalks) {
  const eng::vec3 handle{0, 0.3f, 0}, forward{1, 0, 0};
  const struct {
    const char* what;
    float pushSpeed;
    eng::vec3 hand;
    float push;
  } cases[] = {
      // 0.008 * 50 * r(0.1) * 0.05 ahead
      {"ahead", 0.008f, {0.05f, 0.3f, 0}, 0.002f},
      {"ahead and to the side: only forward counts", 0.008f, {0.05f, 0.35f, 0.04f}, 0.002f},
      {"on the handle", 0.008f, {0, 0.3f, 0}, 0},
      {"behind", 0.008f, {-0.05f, 0.3f, 0}, 0},
      {"ahead while idle", 0, {0.05f, 0.3f, 0}, 0},
  };
  // The tolerance has to be far below the 0.002 push, or a result of zero would pass for the cases
  // that should move.
  for (const auto& c : cases)
    EXPECT_NEAR(BabyWalkerController::PushDistance(c.pushSpeed, handle, forward, 0.1f, c.hand), c.push, 1e-6f) << c.what;
}

// The shipped walker level booted in the game scene, played with one finger.
class BabyWalkerTest : public StoryLevelFixture {
 protected:
  // Runs before SetUp, so the activity components are registered by the time the level is booted.
  BabyWalkerTest() { RegisterActivityComponents(); }
  void SetUp() override {
    // A fatal assertion here ends SetUp and googletest then skips the test body, so the tests can
    // use these pointers without checking them again.
    LevelBase* booted = Boot("SLevelBabyWalker");
    ASSERT_NE(booted, nullptr);
    level = dynamic_cast<S::SLevelBabyWalker*>(booted);
    ASSERT_NE(level, nullptr);
    walker = level->babyWalkerController.Get();
    ASSERT_NE(walker, nullptr);
    ASSERT_NE(walker->babyIk.Get(), nullptr);
    ASSERT_NE(walker->babyWalkingAnimator.Get(), nullptr);
    ASSERT_NE(walker->babyWalkerHolder.Get(), nullptr);
    ASSERT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 3));
  }
  float Bar() { return ProgressBar::Instance.Get()->targetRatio; }
  float WalkerX() { return walker->babyWalkerHolder->transform().position().x; }
  bool Walking() { return walker->babyWalkingAnimator->GetBool("Walk"); }
  // Projected anew on each call, because the handle's place on screen can change as the walker
  // rolls.
  eng::vec2 Handle() { return OnScreen(walker->rightHandIKLimiter->transform()); }

  S::SLevelBabyWalker* level = nullptr;
  BabyWalkerController* walker = nullptr;
};

TEST_F(BabyWalkerTest, AHandPushedAheadRollsTheWalkerForwardAndTheBarFollowsTheDistance) {
  EXPECT_FALSE(Walking());
  EXPECT_FALSE(walker->babyIk->ikActive);
  const float startX = WalkerX();
  StepSeconds(1);
  EXPECT_FLOAT_EQ(WalkerX(), startX) << "nothing moves before the finger";

  // Starts 200 pixels left of the handle; the 400 pixel drag then ends 200 pixels to its right,
  // which is ahead of it.
  const eng::vec2 from = Handle() - eng::vec2(200, 0);
  pointer.Press(0, from);
  // Two frames last about 0.033 s, longer than one 0.02 s physics step, so at least one step has
  // seen the press before the state is read.
  Step(2);
  EXPECT_TRUE(Walking());
  EXPECT_TRUE(walker->babyIk->ikActive);
  pointer.Drag(0, from + eng::vec2(400, 0), 0.3f);
  StepSeconds(3);
  const float walked = WalkerX() - startX;
  EXPECT_GT(walked, 0.2f) << "the walker rolls along the room's x, screen right";
  EXPECT_LE(walker->babySpeed(), BabyWalkerController::kSpeedLimit) << "a moderate push stays under the limit";
  EXPECT_NEAR(walker->_travelDistance, walked, 0.05f);
  EXPECT_NEAR(Bar(), walker->completeRatio(), 0.02f);
  EXPECT_NEAR(walker->completeRatio(), walker->_travelDistance / BabyWalkerController::kWinDistance, 1e-5f);

  // Releasing stops the baby: no more pushes, the walker stays where it rolled to.
  pointer.Release(0);
  Step(2);
  EXPECT_FALSE(Walking());
  EXPECT_FALSE(walker->babyIk->ikActive);
  // Leaves a second for leftover motion to die down before the resting position is taken; the next
  // second must not change it.
  StepSeconds(1);
  const float stoppedX = WalkerX();
  StepSeconds(1);
  EXPECT_FLOAT_EQ(WalkerX(), stoppedX);
}

TEST_F(BabyWalkerTest, AQuickTapBetweenPhysicsStepsNeverLeavesTheBabyWalking) {
  // Frames of 1/60 s and steps of 0.02 s: some frames run no step. Whatever frame the tap falls on, the
  // next step sees its press and its release.
  for (int phase = 0; phase < 4; ++phase) {
    Step(phase);
    pointer.Press(0, Handle());
    // The press lasts a single frame, shorter than a physics step. The three frames after the
    // release span 0.05 s, enough for at least two steps.
    Step(1);
    pointer.Release(0);
    Step(3);
    EXPECT_FALSE(Walking()) << "phase " << phase;
    EXPECT_FALSE(walker->babyIk->ikActive) << "phase " << phase;
  }
}

TEST_F(BabyWalkerTest, PushingTooFastSitsTheBabyDownLimpUntilItStandsUpAgain) {
  eng::PuppetMaster* puppet = walker->babyPuppet.Get();
  ASSERT_NE(puppet, nullptr);
  // Only the finger's motion counts, so it starts at the left edge to leave room for a long swipe.
  pointer.Press(0, {300, Handle().y});
  StepSeconds(0.1f);
  pointer.Drag(0, {800, Handle().y}, 0.6f);  // the hand at the front of its sphere
  // The wait must exceed the two seconds of overspeed that sit the baby down, plus the time the
  // walker needs to get up to speed.
  ASSERT_TRUE(StepUntil([this] { return walker->_disable; }, 6));
  EXPECT_FALSE(Walking());
  EXPECT_FALSE(walker->babyIk->ikActive);
  float lowest = 1;
  bool stoodUp = StepUntil(
      [&] {
        // The pin weight is sampled inside the wait condition because it is back at its standing
        // value by the time the wait ends; checking only afterwards would miss the slump.
        lowest = std::min(lowest, puppet->pinWeight);
        return !walker->_disable;
      },
      8);
  ASSERT_TRUE(stoodUp);
  EXPECT_FLOAT_EQ(lowest, BabyWalkerController::kSlumpedPin);
  EXPECT_FLOAT_EQ(puppet->pinWeight, BabyWalkerController::kStandingPin);
  EXPECT_FLOAT_EQ(walker->_babyWalkerHolderSpeed, 0);
  // Seated, it does not roll even though the finger is still down and ahead.
  EXPECT_TRUE(eng::Input::PointerHeld());
}

TEST_F(BabyWalkerTest, NothingMovesWhileTheSettingsPanelIsOpen) {
  const eng::vec2 from = Handle() - eng::vec2(200, 0);
  pointer.Press(0, from);
  Step(2);
  pointer.Drag(0, from + eng::vec2(400, 0), 0.3f);
  StepSeconds(1);
  SettingsController::SettingsOpened.Raise();
  ASSERT_TRUE(BabyWalkerController::pause);
  // Lets any remaining movement settle, so that the position taken next is the paused one.
  StepSeconds(0.2f);
  const float x = WalkerX();
  StepSeconds(1);
  EXPECT_FLOAT_EQ(WalkerX(), x);
  // The finger has been down since before the pause, so the walker must roll on without a new
  // press.
  SettingsController::SettingsClosed.Raise();
  StepSeconds(1);
  EXPECT_GT(WalkerX(), x);
}

TEST_F(BabyWalkerTest, TheShippedScriptWalksTheWholeWayAndWins) {
  // The hook may still fire after the level has been destroyed, so it goes through a reference
  // that can be tested for null instead of the raw pointer.
  eng::Ref<BabyWalkerController> watched(walker);
  // The negative times mean "not seen yet", so only the first press and the first full ratio are
  // recorded. slowest keeps its huge start value unless some frame finds the controller disabled,
  // which sets it to 0 for good.
  float ratio = 0, slowest = 1e9f, start = -1, won = -1;
  const int hook = world.AddStageHook(eng::Stage::EndOfFrame, [&] {
    BabyWalkerController* w = watched.Get();
    if (!w) return;
    if (start < 0 && eng::Input::PointerHeld()) start = float(eng::Time::GameTime());
    ratio = w->completeRatio();
    if (won < 0 && ratio >= 1) won = float(eng::Time::GameTime());
    if (w->_disable) slowest = 0;
  });
  PlaythroughRunner runner(world, pointer);
  PlaythroughRunner::Result result = runner.Run(Script("SLevelBabyWalker"), level);
  EXPECT_TRUE(result.ok) << result.message;
  // The hook captures locals by reference and has to be gone before they leave scope.
  world.RemoveStageHook(hook);
  EXPECT_FLOAT_EQ(ratio, 1);
  EXPECT_GT(slowest, 0) << "the script's push never sits the baby down";
  // 1.5 units at under 0.17 units per second take longer than nine seconds.
  EXPECT_GT(won - start, BabyWalkerController::kWinDistance / BabyWalkerController::kSpeedLimit);
}

}  // namespace
}  // namespace cradle::test
