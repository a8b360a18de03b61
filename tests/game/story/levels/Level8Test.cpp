#include "game/story/levels/Level8.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "game/core/ProgressBar.h"
#include "game/core/TimeCounterUI.h"
#include "game/story/instruments/BloodPressure.h"
#include "tests/game/story/StoryLevelFixture.h"

namespace cradle::test {
namespace {

// The shipped blood pressure level, played by squeezing the bulb.
class Level8Test : public StoryLevelFixture {
 protected:
  void SetUp() override {
    level = Boot("Level8");
    ASSERT_NE(level, nullptr);
    alive = level;
    number = level->level;
    // The bar must never be asked to go past full, whatever the countdown reads.
    world.AddStageHook(eng::Stage::EndOfFrame, [this] {
      if (ProgressBar* bar = ProgressBar::Instance.Get()) highestBar = std::max(highestBar, bar->targetRatio);
    });
    ASSERT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 5));
    meter = BloodPressure::Instance.Get();
    ASSERT_NE(meter, nullptr);
  }
  void Squeeze() {
    pointer.Tap(0, OnScreen(meter->transform()));
    Step(3);
  }
  LevelBase* level = nullptr;
  eng::Ref<LevelBase> alive;
  int32_t number = 0;
  BloodPressure* meter = nullptr;
  float highestBar = 0;
};

TEST(Level8Bar, TheCountdownBarStaysWithinEmptyAndFull) {
  struct Case {
    float current, total, bar;
  };
  const float total = 4.0f / 12;
  for (Case c : {Case{total, total, 0.09f}, Case{total / 2, total, 0.59f}, Case{0.02f, total, 1},
                 Case{0, total, 1}, Case{0.5f, total, 0}, Case{0, 0, 1}, Case{0.1f, 0, 1}}) {
    SCOPED_TRACE(testing::Message() << c.current << " of " << c.total);
    EXPECT_NEAR(Level8::BarRatio(c.current, c.total), c.bar, 0.001f);
  }
}

TEST_F(Level8Test, PumpingIntoTheGreenAndHoldingItThereWins) {
  eng::Transform* needle = level->transform().Find("BloodPressureKit/GaugeStand/Gauge/Needle");
  ASSERT_NE(needle, nullptr);
  EXPECT_EQ(meter->UIArrow.Get(), &needle->object());
  EXPECT_TRUE(level->transform().Find("BloodPressureKit/Cuff")->object().activeInHierarchy());  // shown by TS1
  const int coins = GameLoop::CurrentCoin();
  PlaythroughRunner runner(world, pointer);
  PlaythroughRunner::Result played = runner.Run(Script("Level8"), level);
  ASSERT_TRUE(played.ok) << played.message;
  EXPECT_EQ(GameLoop::CurrentCoin() - coins, number * 150 + 300);
  EXPECT_LE(highestBar, 1.0f);
  EXPECT_GT(highestBar, 0.99f);
}

TEST_F(Level8Test, BurstingTheCuffLosesTheLevel) {
  PlaythroughScript script = Script("lose/Level8");
  script.steps.resize(script.steps.size() - 2);  // stop at the failure screen
  PlaythroughRunner runner(world, pointer);
  PlaythroughRunner::Result played = runner.Run(script, level);
  ASSERT_TRUE(played.ok) << played.message;
  ASSERT_NE(alive.Get(), nullptr);
  EXPECT_TRUE(alive.Get()->isCompleted);
  EXPECT_TRUE(meter->isExploded);
  EXPECT_FALSE(meter->object().activeSelf());
  EXPECT_EQ(GameLoop::CurrentCoin(), 0);
  EXPECT_LE(highestBar, 1.0f);
}

TEST_F(Level8Test, AHighReadingPausesTheCountdownAndTheNextRightOneResumesIt) {
  TimeCounterUI* timer = TimeCounterUI::Instance.Get();
  ASSERT_NE(timer, nullptr);
  // Up into the green, one squeeze at a time, until the count runs.
  while (!timer->IsActive()) {
    Squeeze();
    StepSeconds(0.9f);
  }
  // Quick squeezes above the band: the count stops where it is.
  while (meter->rate < 0.82f) {
    Squeeze();
    StepSeconds(0.2f);
  }
  Squeeze();
  const float pausedAt = timer->currentTime;
  ASSERT_GT(pausedAt, Level8::kEndTime);
  StepSeconds(2);
  EXPECT_EQ(timer->currentTime, pausedAt);
  EXPECT_FALSE(alive.Get()->isCompleted);
  // Back in the green, one more squeeze: the count goes on and the level is won.
  ASSERT_TRUE(StepUntil([this] { return meter->rate < 0.76f; }, 5));
  Squeeze();
  StepSeconds(0.5f);
  EXPECT_LT(timer->currentTime, pausedAt);
  ASSERT_TRUE(StepUntil([this] { return alive.Get() && alive.Get()->isCompleted; }, 5));
  EXPECT_EQ(GameLoop::CurrentCoin(), number * 150 + 300);
}

}  // namespace
}  // namespace cradle::test
