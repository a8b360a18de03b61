#include "game/story/levels/ExamLevels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/core/GameRandom.h"
#include "game/core/ProgressBar.h"
#include "game/story/LiquidParticle.h"
#include "game/story/characters/Mom.h"
#include "game/story/choices/QuestionButtons.h"
#include "game/story/levels/StorySteps.h"
#include "game/toolkit/Aligner.h"
#include "game/toolkit/DragDrop.h"
#include "platform/animation.h"
#include "platform/engine/Object.h"
#include "platform/engine/Time.h"
#include "platform/ui.h"
#include "tests/game/story/StoryLevelFixture.h"

namespace cradle::test {
namespace {

constexpr float kNever = std::numeric_limits<float>::max();

// ---- the rules with numbers --------------------------------------------------------------------------

TEST(Level6Rules, TheHeartGaugeRisesAsTheStethoscopeNearsItsTarget) {
  struct Case {
    float maxDistance, distance;
    bool held;
    float heart;
  } cases[] = {
      {0.1f, 0.4f, true, std::pow(0.25f, 0.75f)},
      {0.1f, 0.2f, true, std::pow(0.5f, 0.75f)},
      {0.1f, 0.1f, true, 1},
      {0.1f, 0.05f, true, 1},   // nearer than "near" is capped
      {0.1f, 0.0f, true, 1},    // on the target itself
      {0.0f, 0.0f, true, 1},    // 0 / 0: still full, not NaN
      {0.0f, 0.3f, true, 0},    // nothing counts as near
      {0.1f, 0.05f, false, 0},  // no finger: no heart
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.maxDistance) + " / " + std::to_string(c.distance) + (c.held ? " held" : " not held"));
    const float heart = Level6::HeartValue(c.maxDistance, c.distance, c.held);
    EXPECT_FALSE(std::isnan(heart));
    EXPECT_NEAR(heart, c.heart, 1e-5f);
  }
}

TEST(Level6Rules, TheHighPulseShowsStrictlyInsideItsWindowOfEachCycle) {
  struct Case {
    int64_t frame;
    int32_t a, b;
    bool high;
  } cases[] = {
      {5, 20, 5, false},  {6, 20, 5, true},   {19, 20, 5, true},  {20, 20, 5, false},
      {95, 20, 5, false}, {96, 20, 5, true},  {109, 20, 5, true}, {110, 20, 5, false},
      {0, 15, 0, false},  {1, 15, 0, true},   {14, 15, 0, true},  {60, 54, 14, false},
      {53, 54, 14, true}, {180 + 53, 54, 14, true}, {15, 15, 14, false},  // a window with no frame in it
  };
  for (const Case& c : cases)
    EXPECT_EQ(Level6::ShowsHighPulse(c.frame, c.a, c.b), c.high) << "frame " << c.frame << " a " << c.a << " b " << c.b;
}

TEST(Level7Rules, TheBarCountsThreeSecondsFromTheDropAndStaysInsideTheBar) {
  struct Case {
    float now, dropped, ratio;
  } cases[] = {
      {10, kNever, 0},  // before the first drop: about -1e38 unclamped
      {0, kNever, 0},   {10, 10, 0}, {10, 8.5f, 0.5f}, {10, 7, 1}, {10, 4, 1}, {10, 11, 0},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(Level7::ListenRatio(c.now, c.dropped), c.ratio) << c.now << " " << c.dropped;
}

// ---- the levels, played by touches in the shipped game scene ------------------------------------------

class ExamLevelTest : public StoryLevelFixture {
 protected:
  /// A finger on the screen point of `t`, moved there over `seconds` from wherever it was pressed.
  eng::vec2 ScreenOf(const eng::Transform& t) { return OnScreen(t); }
  float Bar() { return ProgressBar::Instance ? ProgressBar::Instance->targetRatio : -1; }
  eng::Transform* Belly(const char* point) { return StorySteps::BellyPoint(point); }
};

// Level5: the answer buttons over the clinic; the scan decided the sex before.
class Level5Test : public ExamLevelTest {
 protected:
  /// Boots at Level5 after the scan decided `sex`; `withGel`: the gel the levels before left on the belly
  /// (without it the level counts any answer right).
  LevelBase* Play(EGenderState sex, bool withGel) {
    GameLoop::Gender = sex;
    GameLoop::StartTemplate = "Level5";
    if (!world.LoadSceneNow(1)) return nullptr;
    if (withGel) {
      eng::Object* gel = world.CreateObject("GelLeftOver");
      gel->AddComponent<eng::ParticleSystem>();
      gel->AddComponent<LiquidParticle>();
    }
    StepUntil([this] { return world.FindComponent<Level5>() != nullptr; }, 3);
    LevelBase* level = world.FindComponent<Level5>();
    EXPECT_NE(level, nullptr);
    EXPECT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 5));
    StepSeconds(0.5f);
    return level;
  }
  void TapAnswer(int index) {
    QuestionButtons* q = QuestionButtons::Instance.Get();
    eng::Object* button = q ? q->ButtonAt(index) : nullptr;
    ASSERT_NE(button, nullptr);
    eng::vec2 center;
    ASSERT_TRUE(eng::Ui::ScreenCenterOf(*button, center));
    pointer.Tap(0, center);
  }
  /// Taps `pressed` and waits for the result panel; true for a win.
  bool Answer(int pressed) {
    TapAnswer(pressed);
    StepUntil([] { return PlaythroughRunner::CheckCondition("SuccessShown", nullptr) ||
                          PlaythroughRunner::CheckCondition("FailShown", nullptr); }, 5);
    return PlaythroughRunner::CheckCondition("SuccessShown", nullptr);
  }
};

TEST_F(Level5Test, EachSexHasItsButtonAndOnlyThatOneWins) {
  for (EGenderState sex : {EGenderState::Girl, EGenderState::Boy, EGenderState::Strange}) {
    for (int pressed = 0; pressed < 3; ++pressed) {
      SCOPED_TRACE("sex " + std::to_string(static_cast<int>(sex)) + ", pressed " + std::to_string(pressed));
      LevelBase* level = Play(sex, true);
      ASSERT_NE(level, nullptr);
      const int coinsBefore = GameLoop::CurrentCoin();
      const int32_t number = level->level;
      const bool right = pressed == static_cast<int>(sex);
      EXPECT_EQ(Answer(pressed), right);
      EXPECT_TRUE(PlaythroughRunner::CheckCondition(right ? "SuccessShown" : "FailShown", nullptr));
      EXPECT_FLOAT_EQ(Bar(), 1);
      EXPECT_EQ(GameLoop::CurrentCoin() - coinsBefore, right ? number * 150 + 300 : 0);
    }
  }
}

TEST_F(Level5Test, WithoutTheGelAnyAnswerCountsAsRight) {
  ASSERT_NE(Play(EGenderState::Boy, false), nullptr);
  EXPECT_TRUE(Answer(0));
}

}  // namespace
}  // namespace cradle::test

