/*
 * Checks the breath bar's ranges on their own, then plays the candle level by holding and lifting
 * a finger. How long the finger stays down decides the blow: too short is weak and counts toward a
 * loss, a hold that ends in the green wins, and too long loses at once. A loss runs in slow motion
 * that changes the global clock, so the tests check that time scale and physics step return to
 * normal, even when the level is destroyed halfway.
 */
#include "game/activities/party/SLevelBirthDay.h"

#include <gtest/gtest.h>

#include "game/activities/ActivityRegistration.h"
#include "game/toolkit/IKControl.h"
#include "platform/engine/Time.h"
#include "platform/ui.h"
#include "tests/game/story/StoryLevelFixture.h"

namespace cradle::test {
namespace {

using S::BirthDayManager;
using S::BreathBar;

TEST(BreathBarRules, TheMarkerIsClampedToTheBarAndBothGreenEndsCountAsGreen) {
  eng::World world;
  eng::Object* o = world.CreateObject("Bar");
  BreathBar* bar = o->AddComponent<BreathBar>();
  eng::RectTransform* marker = o->AddComponent<eng::RectTransform>();
  marker->anchoredPosition = {0, 42};
  bar->barPosition = eng::Ref<eng::RectTransform>(marker);
  bar->barRange = {0, 100};
  bar->greenRange = {25, 75};
  // With a bar from 0 to 100, a ratio of 0.125 puts the marker at 12.5. At 25 and 75 two answers
  // are true at once, so code choosing an outcome has to ask for green first.
  const struct {
    float ratio, x;
    bool green, below, above;
  } cases[] = {
      {0, 0, false, true, false},         {0.125f, 12.5f, false, true, false},
      {0.25f, 25, true, true, false},     // the low end is green (checked first), not weak
      {0.5f, 50, true, false, false},
      {0.75f, 75, true, false, true},     // the high end is green too
      {0.875f, 87.5f, false, false, true}, {2, 100, false, false, true},  // held past the end stays at the end
      {-1, 0, false, true, false},
  };
  for (const auto& c : cases) {
    bar->SetBar(c.ratio);
    EXPECT_FLOAT_EQ(marker->anchoredPosition.x, c.x) << c.ratio;
    EXPECT_FLOAT_EQ(marker->anchoredPosition.y, 42) << "the height is kept";
    EXPECT_EQ(bar->isBarGreen(), c.green) << c.ratio;
    EXPECT_EQ(bar->isBarSmallerGreen(), c.below) << c.ratio;
    EXPECT_EQ(bar->isBarLargerGreen(), c.above) << c.ratio;
  }
  bar->barRange = {30, 30};  // a bar whose ends are one point
  // The range has no length, so the marker's share of it cannot be found by division; the ratio
  // reads 0 and the marker stays at 30.
  bar->SetBar(0.7f);
  EXPECT_FLOAT_EQ(bar->barRatio(), 0);
  EXPECT_FLOAT_EQ(marker->anchoredPosition.x, 30);
}

// The shipped candle level booted in the game scene, blown through a held finger.
class BirthDayCandlesTest : public StoryLevelFixture {
 protected:
  BirthDayCandlesTest() { RegisterActivityComponents(); }
  // The clock settings are global, so they are put back here even when a test stops early;
  // otherwise slow motion or long physics steps would carry over into the next test.
  ~BirthDayCandlesTest() override {
    eng::Time::SetTimeScale(1);
    eng::Time::SetFixedDeltaTime(0.02f);
  }

  void BootCandles() {
    LevelBase* booted = Boot("SLevelBirthDay");
    ASSERT_NE(booted, nullptr);
    level = dynamic_cast<S::SLevelBirthDay*>(booted);
    ASSERT_NE(level, nullptr);
    manager = level->birthDayManager.Get();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 3));
  }
  /// Holds a finger down for `seconds` and lets go.
  void Blow(float seconds) {
    pointer.Press(0, {621, 1400});
    StepSeconds(seconds);
    pointer.Release(0);
    // The release takes effect in a physics step, so a few frames pass before the result is read.
    Step(3);
  }
  bool AnyFlameLit() {
    for (const eng::Ref<eng::Object>& f : manager->candleLights)
      if (f && f->activeSelf()) return true;
    return false;
  }

  S::SLevelBirthDay* level = nullptr;
  BirthDayManager* manager = nullptr;
};

TEST_F(BirthDayCandlesTest, ABreathInTheGreenBlowsTheCandlesOutAndLeansTheKid) {
  BootCandles();
  pointer.Press(0, {621, 1400});
  StepSeconds(0.8f);
  EXPECT_LT(manager->kid->spineRotation.x, -10) << "the kid leans back while breathing in";
  // Together the two waits make one hold of 1.5 s, which ends in the green.
  StepSeconds(0.7f);
  pointer.Release(0);
  ASSERT_TRUE(StepUntil([this] { return manager->hasSucceed; }, 0.5f));
  EXPECT_FALSE(manager->hasFailed);
  EXPECT_FALSE(manager->breathBar->object().activeSelf());
  ASSERT_TRUE(StepUntil([this] { return !AnyFlameLit(); }, 1));
  EXPECT_EQ(manager->_failCount, 0);
}

TEST_F(BirthDayCandlesTest, ThreeWeakBlowsOrOneTooStrongLoseInSlowMotionThatEnds) {
  const struct {
    const char* what;
    int blows;
    float seconds;
    int weak;
  } cases[] = {
      {"three weak blows", 3, 0.3f, 3},
      {"one too strong", 1, 2.6f, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BootCandles();
    for (int i = 0; i < c.blows; ++i) {
      EXPECT_FALSE(manager->hasFailed) << "blow " << i;
      Blow(c.seconds);
      // A new press must wait until the last blow is over. After the final blow there is no wait,
      // as the loss has to show straight away.
      if (i + 1 < c.blows) ASSERT_TRUE(StepUntil([this] { return !manager->IsBlowing(); }, 3));
    }
    EXPECT_TRUE(manager->hasFailed);
    EXPECT_EQ(manager->_failCount, c.weak);
    EXPECT_TRUE(AnyFlameLit());
    ASSERT_TRUE(StepUntil([this] { return level->InSlowMotion(); }, 1));
    EXPECT_FLOAT_EQ(eng::Time::TimeScale(), S::SLevelBirthDay::kSlowTimeScale);
    ASSERT_TRUE(StepUntil([this] { return !level->InSlowMotion(); }, 3));
    EXPECT_FLOAT_EQ(eng::Time::TimeScale(), 1);
    EXPECT_FLOAT_EQ(eng::Time::FixedDeltaTime(), 0.02f);
    ASSERT_TRUE(StepUntil([this] { return level->isCompleted; }, 5));
    // Each case boots its own level, so the old one is cleared away first.
    world.Destroy(&level->object());
    Step(2);
  }
}

TEST_F(BirthDayCandlesTest, ALevelSkippedDuringTheSlowMotionLeavesTheClockNormal) {
  BootCandles();
  Blow(2.6f);
  ASSERT_TRUE(StepUntil([this] { return level->InSlowMotion(); }, 1));
  world.Destroy(&level->object());
  Step(2);
  EXPECT_FLOAT_EQ(eng::Time::TimeScale(), 1);
  EXPECT_FLOAT_EQ(eng::Time::FixedDeltaTime(), 0.02f);
}

TEST_F(BirthDayCandlesTest, AReleaseInAFrameWithoutAPhysicsStepIsSeenByTheNextStep) {
  BootCandles();
  // Long physics steps: most frames run none, so the release lands between two steps.
  eng::Time::SetFixedDeltaTime(0.1f);
  pointer.Press(0, {621, 1400});
  StepSeconds(0.3f);
  pointer.Release(0);
  Step(1);
  // Two and a half physics steps of 0.1 s fit into this time, so at least one runs after the
  // release and can notice it.
  StepSeconds(0.25f);
  EXPECT_EQ(manager->_failCount, 1) << "the weak blow was counted";
  EXPECT_TRUE(manager->IsBlowing());
}

}  // namespace
}  // namespace cradle::test
