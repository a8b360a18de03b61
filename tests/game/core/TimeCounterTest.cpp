/*
 * Follows the countdown dial from start to hiding, with time expressed as a share of a full turn
 * of 12 seconds. SetTimer sets the total and the time left, the filler and hand show them, and at
 * zero the dial waits 0.1 s and shrinks. Having been started is remembered after that, so a new
 * count needs the force flag.
 */
#include "game/core/TimeCounterUI.h"

#include <gtest/gtest.h>

#include "fixtures/ui/FlowWorld.h"

namespace {

class TimeCounterTest : public flowtest::FlowWorld {
 protected:
  void SetUp() override {
    FlowWorld::SetUp();
    ASSERT_NE(Load("Prefabs/UI/LevelFlowCanvas"), nullptr);
    dial = TimeCounterUI::Instance.Get();
    ASSERT_NE(dial, nullptr);
  }
  // The scale is taken from the first child, since that is the part that grows and shrinks, not
  // the object holding the component.
  float DialScale() const { return dial->transform().Child(0)->localScale().x; }
  float HandAngle() const { return dial->arrow->transform().localEulerAngles().z; }

  TimeCounterUI* dial = nullptr;
};

TEST_F(TimeCounterTest, AFourSecondCountRunsAThirdOfTheDial) {
  EXPECT_FALSE(dial->IsActive());
  dial->SetTimer(4, false);
  EXPECT_TRUE(dial->IsActive());
  // 4 s of 12 is a third of the dial.
  EXPECT_NEAR(dial->GetTotalTime(), 1.0f / 3.0f, 1e-6f);
  EXPECT_NEAR(dial->fillerImage->fillAmount, 1.0f / 3.0f, 1e-6f);
  // The angle is read back in the range 0 to 360, so -120 appears as 240.
  EXPECT_NEAR(HandAngle(), 360.0f - 120.0f, 1e-2f) << "the hand turns -120 degrees";
  StepSeconds(0.3f);
  EXPECT_FLOAT_EQ(DialScale(), 1.0f);
  StepSeconds(1.7f);
  EXPECT_NEAR(dial->GetTimeLeft(), 1.0f / 6.0f, 0.01f) << "half the time left after 2 s";
  StepSeconds(2.05f);
  EXPECT_FLOAT_EQ(dial->GetTimeLeft(), 0.0f);
  // 4.05 s after the start the count is over but the 0.1 s pause is not, so the dial is still full
  // size. At 4.45 s both the pause and the 0.25 s shrink have passed.
  EXPECT_FLOAT_EQ(DialScale(), 1.0f);
  StepSeconds(0.4f);
  EXPECT_FLOAT_EQ(DialScale(), 0.0f) << "hidden 0.1 s after zero, over 0.25 s";
  EXPECT_TRUE(dial->IsActive()) << "still counts as started";
}

TEST_F(TimeCounterTest, ASecondStartIsIgnoredUnlessForced) {
  dial->SetTimer(4, false);
  StepSeconds(1);
  float left = dial->GetTimeLeft();
  dial->SetTimer(4, false);
  EXPECT_FLOAT_EQ(dial->GetTimeLeft(), left);
  StepSeconds(4);
  dial->SetTimer(8, false);
  EXPECT_FLOAT_EQ(dial->GetTimeLeft(), 0.0f) << "ignored after the count ended too";

  dial->SetTimer(0, true);
  EXPECT_FLOAT_EQ(dial->GetTimeLeft(), 0.0f);
  EXPECT_FLOAT_EQ(dial->fillerImage->fillAmount, 0.0f);
  StepSeconds(0.45f);
  EXPECT_FLOAT_EQ(DialScale(), 0.0f) << "an empty dial hides itself 0.1 s later";
}

TEST_F(TimeCounterTest, PauseHoldsTheDialWhereItIs) {
  dial->SetTimer(6, false);
  StepSeconds(1);
  dial->Pause();
  float left = dial->GetTimeLeft();
  StepSeconds(3);
  EXPECT_FLOAT_EQ(dial->GetTimeLeft(), left);
  EXPECT_TRUE(dial->IsActive());
  EXPECT_FLOAT_EQ(DialScale(), 1.0f);
  // Resumed, it goes on from there at the same pace, and a second resume changes nothing.
  dial->Resume();
  dial->Resume();
  StepSeconds(1.2f);
  // 1.2 s take 1.2 / 12 = 0.1 off the dial. A second Resume that started another tween could
  // change this pace.
  EXPECT_NEAR(dial->GetTimeLeft(), left - 1.2f / 12, 0.005f);
  EXPECT_NEAR(dial->GetTotalTime(), 0.5f, 1e-6f);
  StepSeconds(5);
  EXPECT_FLOAT_EQ(dial->GetTimeLeft(), 0.0f);
  // Resume must not bring back a finished count, nor disturb the hiding that is due at the end.
  dial->Resume();  // a count that ran out stays out
  StepSeconds(0.5f);
  EXPECT_FLOAT_EQ(dial->GetTimeLeft(), 0.0f);
  EXPECT_FLOAT_EQ(DialScale(), 0.0f);
}

TEST_F(TimeCounterTest, ResumeBeforeAnyCountStartsNothing) {
  dial->Resume();
  StepSeconds(0.5f);
  EXPECT_FALSE(dial->IsActive());
  EXPECT_FLOAT_EQ(DialScale(), 0.0f);
}

TEST_F(TimeCounterTest, BadTimesCountAsZero) {
  dial->SetTimer(-5, true);
  EXPECT_FLOAT_EQ(dial->GetTotalTime(), 0.0f);
  // Every comparison with NaN is false, so a plain check for negative values would let it through
  // into the fill and the hand angle.
  dial->SetTimer(NAN, true);
  EXPECT_FLOAT_EQ(dial->GetTotalTime(), 0.0f);
}

}  // namespace
