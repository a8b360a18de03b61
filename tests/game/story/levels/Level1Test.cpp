/*
 * Plays the first level in a booted world and checks how a finger moving over the belly changes
 * Mom::CurrentWeight, with the level won once it reaches Level1::kOpenWeight. Each test begins
 * with Start(), which fills level_ and returns the belly's screen point. Finger actions are queued
 * on pointer and play out as the world is stepped, so a reading belongs after a step. The swipe
 * direction is taken from the level's TshirtOpener instead of being written down here.
 */
#include "game/story/levels/Level1.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/core/ProgressBar.h"
#include "game/story/ConfettiControl.h"
#include "game/story/characters/Mom.h"
#include "game/story/characters/TshirtOpener.h"
#include "game/story/levels/StorySteps.h"
#include "game/toolkit/TutorialHandArrow.h"
#include "platform/ui.h"
#include "support/AllocationCounter.h"
#include "tests/game/story/StoryLevelFixture.h"

namespace cradle::test {
namespace {

class Level1Test : public StoryLevelFixture {
 protected:
  /// Boots the first check-up and waits until it takes touches; the belly's screen point.
  eng::vec2 Start() {
    level_ = Boot("Level1");
    // These are EXPECTs because gtest's fatal checks need a void function; a test goes on after a
    // failure here, and without a belly point it gets the screen's centre (1242 / 2, 2688 / 2).
    EXPECT_NE(level_, nullptr);
    EXPECT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 5));
    eng::Transform* belly = StorySteps::BellyPoint("BellyCenter");
    EXPECT_NE(belly, nullptr);
    return belly ? OnScreen(*belly) : eng::vec2(621, 1344);
  }
  LevelBase* level_ = nullptr;
};

TEST_F(Level1Test, TheShippedSwipeOpensTheTshirtStepByStepAndWins) {
  const eng::vec2 belly = Start();
  ASSERT_NE(level_, nullptr);
  // The belly is in the middle third of the portrait screen, where a thumb swipes.
  EXPECT_GT(belly.x, 1242 / 3.0f);
  EXPECT_LT(belly.x, 1242 * 2 / 3.0f);
  EXPECT_GT(belly.y, 2688 / 3.0f);
  EXPECT_LT(belly.y, 2688 * 2 / 3.0f);
  const int32_t number = level_->level;
  const int coinsBefore = GameLoop::CurrentCoin();
  const int confettiBefore = ConfettiControl::PlayCount;

  int swipeFrames = 0;
  float previous = Mom::CurrentWeight, biggestStep = 0, barAtOpen = -1;
  world.AddStageHook(eng::Stage::EndOfFrame, [&] {
    // previous still holds the last frame's weight, so the frame that crosses kOpenWeight counts
    // and later growth does not; it may be overwritten only after both comparisons.
    if (Mom::CurrentWeight > previous && previous < Level1::kOpenWeight) ++swipeFrames;
    biggestStep = std::max(biggestStep, Mom::CurrentWeight - previous);
    previous = Mom::CurrentWeight;
    if (ProgressBar* bar = ProgressBar::Instance.Get(); bar && barAtOpen < 0 && Mom::CurrentWeight >= 40)
      barAtOpen = bar->targetRatio;
  });
  PlaythroughRunner runner(world, pointer);
  PlaythroughRunner::Result played = runner.Run(Script("Level1"), level_);
  EXPECT_TRUE(played.ok) << played.message;
  // Each frame of swiping adds at most 2.5, so 0 to 80 takes at least 32 frames.
  EXPECT_LE(biggestStep, 2.5f + 1e-4f);
  EXPECT_GE(swipeFrames, 32);
  EXPECT_GE(Mom::CurrentWeight, Level1::kOpenWeight);
  // The sample comes from the first frame at 40 or more; with steps of at most 2.5 that is below
  // 42.5, and 42.5 / 80 = 0.53 fits the tolerance.
  EXPECT_NEAR(barAtOpen, 0.5f, 0.04f) << "the bar shows the weight out of 80";
  EXPECT_EQ(GameLoop::CurrentCoin() - coinsBefore, number * 150 + 300);
  EXPECT_EQ(ConfettiControl::PlayCount, confettiBefore + 1);
}

TEST_F(Level1Test, OnlyASwipeAlongTheShirtMovesItAndAStillFingerStopsIt) {
  const eng::vec2 belly = Start();
  ASSERT_NE(level_, nullptr);
  Mom* mom = Mom::Instance.Get();
  ASSERT_NE(mom, nullptr);
  const eng::vec2 up = level_->object().GetComponent<TshirtOpener>()->requiredDir;
  // A quarter turn of up: (-0.6, 0.8) would give (0.8, 0.6), and their dot product is -0.48 + 0.48
  // = 0.
  const eng::vec2 across(up.y, -up.x);
  auto swipe = [&](eng::vec2 direction) {
    const float before = Mom::CurrentWeight;
    pointer.Press(0, belly);
    pointer.Drag(0, belly + direction * 300.0f, 0.25f);
    pointer.Release(0);
    StepSeconds(0.4f);
    return Mom::CurrentWeight - before;
  };
  // A short stroke, then the finger rests: the shirt coasts while the stroke's speed dies away, then stops.
  pointer.Press(0, belly);
  pointer.Drag(0, belly + up * 12.0f, 0.05f);
  // The finger rests for 3 seconds, so both readings below, about 1.2 and 2.7 seconds in, are
  // taken while it is still down.
  pointer.Wait(0, 3);
  StepSeconds(1.2f);
  const float resting = Mom::CurrentWeight;
  EXPECT_GT(resting, 2.5f);
  EXPECT_LT(resting, Level1::kOpenWeight);
  StepSeconds(1.5f);
  EXPECT_LT(Mom::CurrentWeight - resting, 0.5f) << "a still finger barely moves it";
  pointer.Release(0);
  StepSeconds(0.3f);

  // The weight carries over between swipes: pulling down first leaves room for the upward swipe to
  // stay under kOpenWeight.
  EXPECT_LT(swipe(-up), -30) << "down and to the right pulls it down";
  EXPECT_GT(swipe(up), 30) << "up and to the left opens it";
  EXPECT_NEAR(swipe(across), 0, 0.05f) << "across the shirt does nothing";
  EXPECT_LT(Mom::CurrentWeight, Level1::kOpenWeight);
  EXPECT_TRUE(LevelBase::IsLevelPlayable) << "below 80 the level goes on";
}

TEST_F(Level1Test, TheHandHintStrokesUpTheBellyTheWayTheSwipeGoes) {
  const eng::vec2 belly = Start();
  ASSERT_NE(TutorialHandArrow::Instance.Get(), nullptr);
  const eng::RectTransform* hand = TutorialHandArrow::Instance->object().GetComponent<eng::RectTransform>();
  ASSERT_NE(hand, nullptr);
  auto handAt = [hand] { return hand->ScreenRect().center(); };
  ASSERT_TRUE(StepUntil([&] { return glm::distance(handAt(), belly) < 8; }, 2)) << "the stroke starts on the belly";
  const eng::vec2 from = handAt();
  StepSeconds(0.6f);
  const eng::vec2 moved = handAt() - from;
  const eng::vec2 up = level_->object().GetComponent<TshirtOpener>()->requiredDir;
  EXPECT_GT(glm::length(moved), 100);
  // Between unit vectors, a dot product above 0.99 means they differ by less than about 8 degrees.
  EXPECT_GT(glm::dot(glm::normalize(moved), up), 0.99f);
}

TEST_F(Level1Test, SteadyFramesAllocateNothingWhileMomBlinksAndTheFingerSwipes) {
  const eng::vec2 belly = Start();
  // Sixty frames pass first so that allocations made while the level settles stay out of the
  // count.
  Step(60);
  long before = eng::test::AllocationCount();
  Step(240);  // several blinks
  EXPECT_EQ(eng::test::AllocationCount() - before, 0) << "idle";
  // Swiping down keeps the shirt shut, so the level goes on and every frame takes a swipe step.
  const eng::vec2 down = -level_->object().GetComponent<TshirtOpener>()->requiredDir;
  pointer.Press(0, belly);
  pointer.Drag(0, belly + down * 400.0f, 4);
  // Queuing the gesture may itself allocate, so the baseline is read again only after the swipe
  // has had ten frames.
  Step(10);
  before = eng::test::AllocationCount();
  Step(200);
  EXPECT_EQ(eng::test::AllocationCount() - before, 0) << "swiping";
  EXPECT_TRUE(LevelBase::IsLevelPlayable);
}

}  // namespace
}  // namespace cradle::test
