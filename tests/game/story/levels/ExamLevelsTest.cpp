#include "game/story/levels/ExamLevels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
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
      // The screen shows the scan of that sex alone.
      const char* pictures[] = {"ScanStill/Girl", "ScanStill/Boy", "ScanStill/None"};
      for (int p = 0; p < 3; ++p) EXPECT_EQ(level->object().Find(pictures[p])->activeSelf(), p == static_cast<int>(sex));
      EXPECT_EQ(Answer(pressed), right);
      EXPECT_TRUE(PlaythroughRunner::CheckCondition(right ? "SuccessShown" : "FailShown", nullptr));
      EXPECT_FLOAT_EQ(Bar(), 1);
      EXPECT_EQ(GameLoop::CurrentCoin() - coinsBefore, right ? number * 150 + 300 : 0);
    }
  }
}

// The shipped scripts: the win script taps the right answer and the lose script a wrong one, whichever
// sex the run's seed gave the baby.
TEST_F(Level5Test, TheShippedScriptsWinAndLoseWhateverTheSex) {
  PlaythroughScript lose;
  std::string error;
  ASSERT_TRUE(PlaythroughScript::Load(std::string(CRADLE_SOURCE_DIR) + "/tests/playthrough/lose/Level5.json", lose,
                                      error))
      << error;
  for (EGenderState sex : {EGenderState::Girl, EGenderState::Boy, EGenderState::Strange}) {
    SCOPED_TRACE(static_cast<int>(sex));
    PlaythroughRunner runner(world, pointer);
    LevelBase* level = Play(sex, true);
    ASSERT_NE(level, nullptr);
    PlaythroughRunner::Result won = runner.Run(Script("Level5"), level);
    EXPECT_TRUE(won.ok) << won.message;
    EXPECT_EQ(GameLoop::CurrentLevelAttemptCount, 1);

    level = Play(sex, true);
    ASSERT_NE(level, nullptr);
    const int32_t attempts = GameLoop::CurrentLevelAttemptCount;
    PlaythroughRunner::Result lost = runner.Run(lose, level);
    EXPECT_TRUE(lost.ok) << lost.message;
    EXPECT_EQ(GameLoop::CurrentLevelAttemptCount, attempts + 1) << "a lost try counts";
  }
}

TEST_F(Level5Test, WithoutTheGelAnyAnswerCountsAsRight) {
  ASSERT_NE(Play(EGenderState::Boy, false), nullptr);
  EXPECT_TRUE(Answer(0));
}

}  // namespace
}  // namespace cradle::test


namespace cradle::test {
namespace {

// Level6: the stethoscope dragged over the belly by one finger while the pulse display reads out.
class Level6Test : public ExamLevelTest {
 protected:
  void SetUp() override {
    GameRandom::Seed(7);
    level = Boot("Level6");
    ASSERT_NE(level, nullptr);
    ASSERT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 5));
    StepSeconds(1.8f);  // the hand hint comes and goes; a and b are drawn
    six = static_cast<Level6*>(level);
    tool = Aligner::Instance.Get();
    ASSERT_NE(tool, nullptr);
    target = Belly("SteteskopTarget");
    ASSERT_NE(target, nullptr);
  }
  /// A belly point `dz` towards Mom's head from the target, on the screen.
  eng::vec2 BellyScreen(float dz) {
    const eng::vec3 p = target->position() + eng::vec3(0, 0, dz);
    return eng::vec2(eng::Camera::Main(world)->WorldToScreenPoint(p));
  }
  std::string Reading() { return six->pulseText->text; }
  float Speed() { return six->pulseAnimator->GetFloat("Speed"); }
  float Heart() { return six->fillHeart->fillAmount; }

  LevelBase* level = nullptr;
  Level6* six = nullptr;
  Aligner* tool = nullptr;
  eng::Transform* target = nullptr;
};

TEST_F(Level6Test, HeldOnTheTargetForTwoAndAHalfSecondsItWins) {
  const int coinsBefore = GameLoop::CurrentCoin();
  const int32_t number = level->level;
  EXPECT_EQ(Reading(), "--");
  EXPECT_FLOAT_EQ(Heart(), 0);
  pointer.Press(0, BellyScreen(0.15f));
  pointer.Drag(0, BellyScreen(0), 0.3f);
  StepSeconds(1.0f);
  EXPECT_LT(tool->GetDistanceToTarget(), tool->maxDistanceToTarget);
  EXPECT_FLOAT_EQ(Heart(), 1);
  EXPECT_TRUE(Reading() == "96" || Reading() == "97") << Reading();
  EXPECT_NEAR(Speed(), 0.7f, 1e-5f);
  EXPECT_NEAR(Bar(), tool->totalTimeCloseToTarget / Level6::kListenSeconds, 0.02f);
  EXPECT_FALSE(level->isCompleted);

  ASSERT_TRUE(StepUntil([this] { return level->isCompleted; }, 3));
  EXPECT_GE(tool->totalTimeCloseToTarget, Level6::kListenSeconds);
  EXPECT_LT(tool->totalTimeCloseToTarget, Level6::kListenSeconds + 0.2f);
  EXPECT_FLOAT_EQ(Bar(), 1);
  EXPECT_EQ(GameLoop::CurrentCoin() - coinsBefore, number * 150 + 300);
}

TEST_F(Level6Test, AwayFromTheTargetTheReadoutIsDashesAndTheHeartFallsWithDistance) {
  pointer.Press(0, BellyScreen(-0.2f));
  StepSeconds(0.5f);
  const float distance = tool->GetDistanceToTarget();
  ASSERT_GT(distance, tool->maxDistanceToTarget);
  const float heart = std::pow(tool->maxDistanceToTarget / distance, 0.75f);
  EXPECT_EQ(Reading(), "--");
  EXPECT_NEAR(Heart(), heart, 0.01f);
  EXPECT_NEAR(Speed(), std::pow(0.7f * heart, 4.0f), 0.01f);
  EXPECT_FLOAT_EQ(tool->totalTimeCloseToTarget, 0);
  pointer.Release(0);
  StepSeconds(0.1f);
  EXPECT_FLOAT_EQ(Heart(), 0) << "no finger, no heart";
}

// Near the target, each 90-frame cycle shows "97" on the frames strictly between b and a and "96" on the
// others; a and b are drawn again at position 60, so the window moves from one cycle to the next.
TEST_F(Level6Test, ThePulseReadoutFollowsItsWindowInEveryCycle) {
  auto position = [] { return eng::Time::FrameCount() % Level6::kPulseCycle; };
  // Two whole windows (positions 0 to 60 of two cycles) near the target, away in between: 2.1 s of the 2.5.
  std::vector<std::vector<int64_t>> windows;  // per cycle watched: the positions that read "97"
  pointer.Press(0, BellyScreen(-0.2f));
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(StepUntil([&] { return position() == 80; }, 3));
    pointer.MoveTo(0, BellyScreen(0));
    ASSERT_TRUE(StepUntil([&] { return position() == 0; }, 1));
    ASSERT_LT(tool->GetDistanceToTarget(), tool->maxDistanceToTarget);
    std::vector<int64_t> high;
    while (position() <= Level6::kRedrawAt) {
      EXPECT_LT(tool->GetDistanceToTarget(), tool->maxDistanceToTarget);
      if (Reading() == "97") high.push_back(position());
      else EXPECT_EQ(Reading(), "96") << position();
      Step();
    }
    windows.push_back(high);
    pointer.MoveTo(0, BellyScreen(-0.2f));
    StepSeconds(0.2f);
    EXPECT_EQ(Reading(), "--");
  }
  EXPECT_FALSE(level->isCompleted);
  for (const std::vector<int64_t>& high : windows) {
    // One run of consecutive positions strictly inside (b, a), b in 0..14 and a in 15..54.
    ASSERT_FALSE(high.empty());
    for (size_t i = 1; i < high.size(); ++i) EXPECT_EQ(high[i], high[i - 1] + 1);
    EXPECT_GE(high.front(), Level6::kLowMin + 1);
    EXPECT_LE(high.front(), Level6::kLowMax + 1);
    EXPECT_GE(high.back(), Level6::kHighMin - 1);
    EXPECT_LE(high.back(), Level6::kHighMax - 1);
  }
  EXPECT_NE(windows[0], windows[1]) << "the window is drawn anew between cycles";
}

// Level7: the headphones dragged from the couch onto the belly.
class Level7Test : public ExamLevelTest {
 protected:
  void SetUp() override {
    level = Boot("Level7");
    ASSERT_NE(level, nullptr);
    ASSERT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 5));
    StepSeconds(0.3f);
    drag = DragDrop::Instance.Get();
    ASSERT_NE(drag, nullptr);
    music = level->object().Find("MusicParticle");
    ASSERT_NE(music, nullptr);
    target = Belly("HeadphoneTarget");
    ASSERT_NE(target, nullptr);
  }
  void DropOnTheBelly() {
    pointer.Press(0, ScreenOf(drag->transform()));
    pointer.Drag(0, ScreenOf(*target), 0.5f);
    pointer.Release(0);
    StepUntil([this] { return drag->dropTarget; }, 2);
  }
  float Now() { return static_cast<float>(eng::Time::GameTime()); }

  LevelBase* level = nullptr;
  DragDrop* drag = nullptr;
  eng::Object* music = nullptr;
  eng::Transform* target = nullptr;
};

TEST_F(Level7Test, OnTheBellyTheMusicPlaysAndThreeSecondsWin) {
  StepSeconds(0.5f);
  EXPECT_FLOAT_EQ(Bar(), 0) << "before the first drop the bar stays empty";
  EXPECT_FALSE(music->activeSelf());
  DropOnTheBelly();
  ASSERT_TRUE(drag->dropTarget);
  const float dropped = drag->lastTargetDropTime;
  Step();
  EXPECT_TRUE(music->activeSelf());
  StepSeconds(1.5f);
  EXPECT_NEAR(Bar(), (Now() - dropped) / 3, 0.02f);
  EXPECT_FALSE(level->isCompleted);
  ASSERT_TRUE(StepUntil([this] { return level->isCompleted; }, 2));
  EXPECT_NEAR(Now() - dropped, Level7::kListenSeconds, 0.05f);
}

TEST_F(Level7Test, PickingThemUpAgainKeepsTheCountButAReleaseAwayStartsOver) {
  DropOnTheBelly();
  const float dropped = drag->lastTargetDropTime;
  StepSeconds(1.0f);
  // Picked up and held: the music stops, the three seconds still run from the drop.
  pointer.Press(0, ScreenOf(drag->transform()));
  StepSeconds(0.3f);
  EXPECT_TRUE(drag->canMove);
  EXPECT_FALSE(music->activeSelf());
  ASSERT_TRUE(StepUntil([this] { return level->isCompleted; }, 3));
  EXPECT_NEAR(Now() - dropped, Level7::kListenSeconds, 0.05f);
}

TEST_F(Level7Test, ReleasedAwayFromTheBellyTheBarEmptiesUntilTheNextDrop) {
  DropOnTheBelly();
  StepSeconds(1.5f);
  EXPECT_GT(Bar(), 0.4f);
  // Carried off to the foot of the couch and let go: home they go, the count is gone.
  pointer.Press(0, ScreenOf(drag->transform()));
  pointer.Drag(0, ScreenOf(drag->transform()) - eng::vec2(0, 500), 0.4f);
  pointer.Release(0);
  StepSeconds(1.0f);
  EXPECT_FALSE(drag->dropTarget);
  EXPECT_EQ(drag->lastTargetDropTime, kNever);
  EXPECT_FLOAT_EQ(Bar(), 0);
  EXPECT_FALSE(music->activeSelf());
  StepSeconds(2.0f);
  EXPECT_FALSE(level->isCompleted);
  DropOnTheBelly();
  const float dropped = drag->lastTargetDropTime;
  ASSERT_TRUE(StepUntil([this] { return level->isCompleted; }, 4));
  EXPECT_NEAR(Now() - dropped, Level7::kListenSeconds, 0.05f);
}

}  // namespace
}  // namespace cradle::test
