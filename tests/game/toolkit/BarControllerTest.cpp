/*
 * Tests the reward bar, where a needle sweeps back and forth and the place where it stops decides
 * the coin multiplier. StopBar slows the needle down, reports an early result on standstill and a
 * late one after a pulse, and stores a speed level that ResetBar reads for the next sweep. The
 * static helpers ResultFor, NeedlePlace and EaseCoin are checked directly with tables of values.
 * The other tests build a small canvas and step frames, often with the needle nearly still so that
 * the result is known beforehand.
 */
#include "game/toolkit/BarController.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fixtures/ui/FlowWorld.h"
#include "game/toolkit/UIAnimations.h"
#include "platform/engine/Time.h"
#include "platform/prefs.h"

namespace {

using eng::Object;

class BarControllerTest : public flowtest::FlowWorld {
 protected:
  // A bar with a needle and a claim button whose child is the "GET" label, built hidden so that the
  // references are in place when the bar is created.
  BarController* MakeBar(bool withLabel = true) {
    Object* canvas = world.CreateObject("Canvas");
    canvas->AddComponent<eng::Canvas>();
    Object* holder = world.CreateObject("Holder", &canvas->transform());
    holder->SetActive(false);
    Object* bar = world.CreateObject("Bar", &holder->transform());
    bar->AddComponent<eng::RectTransform>()->sizeDelta = {900, 110};
    // Starts away from 1 so that the stop test can see ResetBar bring the bar back to full
    // opacity.
    bar->AddComponent<eng::CanvasGroup>()->alpha = 0.3f;
    auto* controller = bar->AddComponent<BarController>();
    Object* needle = world.CreateObject("Needle", &bar->transform());
    controller->needle = needle->AddComponent<eng::RectTransform>();
    needle->AddComponent<eng::Image>();
    button = world.CreateObject("ClaimButton", &holder->transform());
    button->AddComponent<eng::RectTransform>();
    button->AddComponent<eng::Image>();
    claim = button->AddComponent<eng::Button>();
    auto* group = button->AddComponent<eng::CanvasGroup>();
    group->alpha = 0.6f;
    // The group is off at first, so its 0.6 alpha dims the button only after StopBar switches it
    // on.
    group->SetEnabled(false);
    pulse = button->AddComponent<UIIdlePulse>();
    Object* label = world.CreateObject("CoinText", &button->transform());
    label->AddComponent<eng::RectTransform>();
    if (withLabel) controller->coinText = label->AddComponent<eng::Text>();
    controller->isMain = true;
    holder->SetActive(true);
    return controller;
  }
  // Runs frames until the stopped bar reports its late result (or `seconds` pass).
  bool StepUntilLate(float seconds) {
    return StepUntil([&] { return lateResult != 0; }, seconds);
  }

  Object* button = nullptr;
  eng::Button* claim = nullptr;
  UIIdlePulse* pulse = nullptr;
  // Zero means "not reported yet"; it cannot be confused with a result, since the multipliers run
  // from 2 to 5.
  int32_t lateResult = 0;
  int32_t preResult = 0;
};

TEST_F(BarControllerTest, TheNeedlePositionGivesTheMultiplier) {
  struct Case {
    double t;
    int32_t result;
  } cases[] = {
      {0.25, 5}, {0.75, 5}, {0.1, 3}, {0.6, 3}, {0.5, 2}, {0.0, 2}, {0.99, 2},
      {0.37, 4},   // v = 0.52
      {0.12, 3},   // v = 0.48
      {3.25, 5},   // completed cycles do not matter
      {7.6, 3},
  };
  // One cycle is a sweep to the right and back, and whole cycles drop out, so 7.6 counts as 0.6.
  // The v in the table is 0 at either edge and 1 in the middle: t = 0.37 puts the needle at 0.74
  // of the bar, 0.26 from the right edge, and twice that is 0.52, just inside the zone for 4.
  for (const Case& c : cases) EXPECT_EQ(BarController::ResultFor(c.t), c.result) << "t = " << c.t;
  EXPECT_FLOAT_EQ(BarController::NeedlePlace(0.25), 0.5f) << "the best zone is the middle of each sweep";
  EXPECT_FLOAT_EQ(BarController::NeedlePlace(0.75), 0.5f);
  EXPECT_FLOAT_EQ(BarController::NeedlePlace(0.0), 0.0f);
  EXPECT_FLOAT_EQ(BarController::NeedlePlace(0.5), 1.0f);
}

TEST_F(BarControllerTest, SweepSpeedFollowsTheStoredSpeedLevel) {
  BarController* bar = MakeBar();
  EXPECT_EQ(eng::Prefs::GetInt("BarSpeedLevel", 99), 0) << "a new bar stores level 0";
  EXPECT_FLOAT_EQ(bar->currentBarSpeed, 1.5f);
  struct Case {
    int32_t level;
    float speed;
  } cases[] = {{2, 1.65f}, {-10, 0.75f}, {0, 1.5f}, {-3, 1.275f}};
  // Each level changes the base speed of 1.5 by 5 percent: level 2 gives 1.5 * 1.10 = 1.65 and
  // level -10 gives 1.5 * 0.5 = 0.75.
  for (const Case& c : cases) {
    eng::Prefs::SetInt("BarSpeedLevel", c.level);
    // The stored level takes effect here; writing the preference alone does not change a running
    // bar.
    bar->ResetBar();
    EXPECT_NEAR(bar->currentBarSpeed, c.speed, 1e-5f) << "level " << c.level;
    EXPECT_FLOAT_EQ(bar->currentMaxSpeed, bar->currentBarSpeed);
    EXPECT_EQ(bar->barSpeedLevelCurrent, c.level);
  }
}

TEST_F(BarControllerTest, StoredSpeedLevelNeverGoesBelowMinusTen) {
  BarController* bar = MakeBar();
  eng::Prefs::SetInt("BarSpeedLevel", -9);
  // One call lowers the level by one step even with an argument of 0, so -9 becomes -10, and the
  // next call finds the limit.
  bar->DecreaseSpeedLevel(0);
  EXPECT_EQ(eng::Prefs::GetInt("BarSpeedLevel"), -10);
  bar->DecreaseSpeedLevel(123);
  EXPECT_EQ(eng::Prefs::GetInt("BarSpeedLevel"), -10);
  bar->IncreaseSpeedLevel(-50);
  EXPECT_EQ(eng::Prefs::GetInt("BarSpeedLevel"), -9) << "the argument is ignored";
}

TEST_F(BarControllerTest, StoppingTakesAQuarterSecondThenPulsesAndReports) {
  BarController* bar = MakeBar();
  bar->SetSweepPosition(0.25);  // middle of the bar: multiplier 5
  bar->currentBarSpeed = 0.001f; // barely moving, so it rests in the best zone
  bar->StopBar([&](int32_t r) { lateResult = r; }, [&](int32_t r) { preResult = r; });
  EXPECT_TRUE(bar->slowDown);
  EXPECT_FALSE(claim->interactable);
  EXPECT_FALSE(pulse->Enabled());
  EXPECT_TRUE(button->GetComponent<eng::CanvasGroup>()->Enabled()) << "the dimming group is switched on";

  // The two waits bracket the stop: still slowing at 0.2 s, at rest by 0.3 s.
  StepSeconds(0.2f);
  EXPECT_TRUE(bar->slowDown);
  StepSeconds(0.1f);
  EXPECT_FALSE(bar->slowDown) << "stopped 0.25 s after StopBar";
  EXPECT_EQ(preResult, 5);
  EXPECT_EQ(lateResult, 0) << "the late step waits for the pulse";
  EXPECT_EQ(eng::Prefs::GetInt("BarSpeedLevel"), 1) << "a stop on 5 makes the next bar faster";
  ASSERT_TRUE(StepUntilLate(1.0f));
  EXPECT_EQ(lateResult, 5);
  EXPECT_NEAR(bar->needle->transform().localScale().x, 1.0f, 1e-4f) << "the pulse ends at rest";

  bar->ResetBar();
  EXPECT_TRUE(claim->interactable);
  EXPECT_TRUE(pulse->Enabled());
  EXPECT_FALSE(button->GetComponent<eng::CanvasGroup>()->Enabled());
  EXPECT_FLOAT_EQ(bar->object().GetComponent<eng::CanvasGroup>()->alpha, 1.0f);
  // The stop on 5 stored level 1, so the reset bar runs at 1.5 * 1.05 = 1.575.
  EXPECT_NEAR(bar->currentBarSpeed, 1.575f, 1e-5f);
}

TEST_F(BarControllerTest, AStopOnTwoAtLevelMinusTenStaysAtMinusTen) {
  BarController* bar = MakeBar();
  // Starting at the lowest level shows that a stop in the worst zone cannot push the stored value
  // below it.
  eng::Prefs::SetInt("BarSpeedLevel", -10);
  bar->ResetBar();
  bar->SetSweepPosition(0.5);  // right edge: multiplier 2
  bar->currentBarSpeed = 0.0001f;
  bar->StopBar([&](int32_t r) { lateResult = r; }, nullptr);
  ASSERT_TRUE(StepUntilLate(2.0f));
  EXPECT_EQ(lateResult, 2);
  EXPECT_EQ(eng::Prefs::GetInt("BarSpeedLevel"), -10);
}

TEST_F(BarControllerTest, TheBarDoesNotSlowDownWhileTimeStands) {
  BarController* bar = MakeBar();
  // Frames still run during the second stepped below, but scaled time does not advance, so neither
  // the slowdown nor its end may happen.
  eng::Time::SetTimeScale(0);
  bar->StopBar([&](int32_t r) { lateResult = r; }, nullptr);
  StepSeconds(1.0f);
  EXPECT_TRUE(bar->slowDown);
  EXPECT_FLOAT_EQ(bar->currentBarSpeed, 1.5f);
  // With time running again the same stop must finish, which shows that it was held and not lost.
  eng::Time::SetTimeScale(1);
  EXPECT_TRUE(StepUntilLate(2.0f));
}

TEST_F(BarControllerTest, LabelCountsFromTwiceTheRewardTowardsTheMultipliedReward) {
  // Must be set before the bar is created, because the label's starting amount of 2 * 1350 = 2700
  // is taken then.
  BarController::BaseCoin = 1350;
  BarController* bar = MakeBar();
  EXPECT_EQ(bar->currentCoin, 2700);
  bar->SetSweepPosition(0.25);
  bar->currentBarSpeed = 0;  // hold the needle on 5
  StepSeconds(1.0f);
  EXPECT_EQ(bar->currentCoin, 1350 * 5);
  EXPECT_EQ(bar->coinText->text, "GET 6750");
}

// The label's easing must land on the amount at any frame rate; rounding a one-coin step used to
// leave it a few coins short above 64 frames a second.
TEST_F(BarControllerTest, LabelEasingReachesTheAmountAtAnyFrameRate) {
  for (float fps : {20.0f, 30.0f, 60.0f, 90.0f, 120.0f, 144.0f, 240.0f, 1000.0f}) {
    // The pairs cover counting up and down over a long way, and the one-coin steps where rounding
    // could stall the count.
    for (auto [from, to] : {std::pair{2700, 6750}, std::pair{6750, 2700}, std::pair{0, 1}, std::pair{1, 0}}) {
      int32_t coin = from;
      int frames = 0;
      // The frame limit turns a count that never arrives into a failed check instead of an endless
      // loop.
      while (coin != to && frames < 100000) {
        coin = BarController::EaseCoin(coin, to, 1.0f / fps);
        ++frames;
      }
      EXPECT_EQ(coin, to) << fps << " fps from " << from;
      EXPECT_LT(frames / fps, 1.0f) << "counting takes well under a second at " << fps << " fps";
    }
  }
  EXPECT_EQ(BarController::EaseCoin(100, 200, 0), 100) << "a paused frame moves nothing";
  EXPECT_EQ(BarController::EaseCoin(100, 200, NAN), 100);
  // The target is built in 64 bits, as five times INT32_MAX does not fit in 32; the result must
  // stop at the largest int32_t and not wrap round.
  EXPECT_EQ(BarController::EaseCoin(0, int64_t{INT32_MAX} * 5, 1), INT32_MAX) << "huge rewards saturate";
}

TEST_F(BarControllerTest, ABarWithoutItsLabelHidesItself) {
  BarController* bar = MakeBar(false);
  EXPECT_FALSE(bar->object().activeSelf());
}

TEST_F(BarControllerTest, OnlyTheMainBarIsTheInstance) {
  BarController* main = MakeBar();
  EXPECT_EQ(BarController::Instance.Get(), main);
  world.Destroy(&main->object());
  Step();
  // Instance is a reference that yields null once its bar is destroyed, so callers can test it
  // instead of holding a dangling pointer.
  EXPECT_EQ(BarController::Instance.Get(), nullptr) << "a destroyed bar is not reachable";
}

}  // namespace
