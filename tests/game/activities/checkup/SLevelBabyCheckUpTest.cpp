#include "game/activities/SLevelBabyCheckUp.h"

#include <gtest/gtest.h>

#include "game/activities/ActivityRegistration.h"
#include "game/core/ProgressBar.h"
#include "game/core/SimpleTextController.h"
#include "platform/ui.h"
#include "platform/vcam.h"
#include "tests/game/story/StoryLevelFixture.h"

namespace cradle::test {
namespace {

// The shipped check-up level booted in the game scene and played with one finger.
class SLevelBabyCheckUpTest : public StoryLevelFixture {
 protected:
  SLevelBabyCheckUpTest() { RegisterActivityComponents(); }
  void SetUp() override {
    LevelBase* booted = Boot("SLevelBabyCheckUp");
    ASSERT_NE(booted, nullptr);
    level = dynamic_cast<S::SLevelBabyCheckUp*>(booted);
    ASSERT_NE(level, nullptr);
    alive = level;
    heart = level->heartBeat.Get();
    temperature = level->checkTemperature.Get();
    ASSERT_NE(heart, nullptr);
    ASSERT_NE(temperature, nullptr);
  }
  eng::Transform& Point(const char* name) { return *level->transform().Find(name); }
  float Bar() { return ProgressBar::Instance.Get()->targetRatio; }
  /// Waits until the step's camera has taken over the view, so the finger aims through it.
  void WaitForView(eng::VirtualCamera* view) {
    ASSERT_TRUE(StepUntil([&] { return view->priority == 45; }, 3));
    StepSeconds(0.8f);  // the blend
  }

  S::SLevelBabyCheckUp* level = nullptr;
  eng::Ref<LevelBase> alive;
  S::HeartBeat* heart = nullptr;
  S::CheckTemperature* temperature = nullptr;
};

TEST_F(SLevelBabyCheckUpTest, TheHeartThenTheTemperatureAreCheckedByHoldingEachInstrumentOnTheBaby) {
  EXPECT_FALSE(heart->object().activeSelf());
  EXPECT_FALSE(temperature->object().activeSelf());
  ASSERT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 3));
  EXPECT_FLOAT_EQ(Bar(), 0);
  EXPECT_EQ(TipText(SimpleTextController::TextPosition::Bottom), "Check Heart Beat");
  WaitForView(heart->virtualCamera.Get());
  EXPECT_TRUE(heart->stethoscope->activeSelf());

  // A finger on the feet draws the stethoscope there: no pulse, no progress.
  const eng::vec3 feet = Point("ChestPoint").position() + eng::vec3(0, -0.03f, -0.35f);
  pointer.Press(0, eng::vec2(eng::Camera::Main(world)->WorldToScreenPoint(feet)));
  StepSeconds(1.5f);
  EXPECT_EQ(heart->pulseText->text, "--");
  EXPECT_FLOAT_EQ(heart->completeRatio, 0);
  EXPECT_NEAR(Bar(), 0.3f, 1e-4f);

  // Slid onto the chest, the pulse reads and the bar fills the first third from 0.3.
  pointer.Drag(0, OnScreen(Point("ChestPoint")), 0.3f);
  StepSeconds(2.5f);
  const std::string pulse = heart->pulseText->text;
  EXPECT_TRUE(pulse == "96" || pulse == "97") << pulse;
  EXPECT_GT(heart->completeRatio, 0.2f);
  EXPECT_NEAR(Bar(), heart->completeRatio / 3 + 0.3f, 0.01f);
  pointer.Release(0);
  ASSERT_TRUE(StepUntil([this] { return !heart->object().activeSelf(); }, 5));
  EXPECT_GE(heart->completeRatio, 1);
  EXPECT_EQ(heart->virtualCamera->priority, 0);

  // The thermometer under the arm fills the second third from 0.6 and the level is won.
  WaitForView(temperature->virtualCamera.Get());
  EXPECT_EQ(TipText(SimpleTextController::TextPosition::Bottom), "Check Temperature");
  EXPECT_TRUE(temperature->hinter->activeSelf());
  EXPECT_NEAR(Bar(), 0.6f, 1e-4f);
  pointer.Press(0, OnScreen(Point("ArmPoint")));
  StepSeconds(2);
  EXPECT_NEAR(Bar(), temperature->completeRatio / 3 + 0.6f, 0.01f);
  ASSERT_TRUE(StepUntil([this] { return !temperature->object().activeSelf(); }, 5));
  pointer.Release(0);
  EXPECT_FALSE(temperature->hinter->activeSelf());
  EXPECT_FLOAT_EQ(Bar(), 1);
  EXPECT_FALSE(level->vaccine->object().activeSelf());  // this level's set-up leaves the vaccine out
  ASSERT_TRUE(StepUntil([this] { return alive.Get() && alive.Get()->isCompleted; }, 3));
}

TEST_F(SLevelBabyCheckUpTest, TheShippedPlaythroughWinsAndPaysTheLevel) {
  const int coinsBefore = GameLoop::CurrentCoin();
  PlaythroughRunner runner(world, pointer);
  PlaythroughRunner::Result played = runner.Run(Script("SLevelBabyCheckUp"), level);
  EXPECT_TRUE(played.ok) << played.message;
  EXPECT_GT(GameLoop::CurrentCoin(), coinsBefore);
  EXPECT_EQ(LogCount("step is skipped"), 0);
}

}  // namespace
}  // namespace cradle::test
