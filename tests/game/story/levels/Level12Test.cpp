#include "game/story/levels/Level12.h"

#include <gtest/gtest.h>

#include "game/core/ProgressBar.h"
#include "game/core/UIManager.h"
#include "game/story/ConfettiControl.h"
#include "game/toolkit/BarController.h"
#include "tests/game/story/characters/BabyFixture.h"

namespace cradle::test {
namespace {

class Level12Test : public BabyFixture {};

// The shipped slap level played by its playthrough's taps: the bar fills with the points, and at 15 the
// power bar goes, confetti plays and the level is killed without a result screen or coins.
TEST_F(Level12Test, SlapsFillTheBarAndAtFifteenPointsTheLevelEndsWithConfettiAndNoResult) {
  LevelBase* level = Boot("Level12");
  ASSERT_NE(level, nullptr);
  EXPECT_TRUE(level->isCutscene);
  eng::Ref<LevelBase> alive(level);
  const int coinsBefore = GameLoop::CurrentCoin();
  const int confettiBefore = ConfettiControl::PlayCount;
  eng::Ref<BarController> power = BarController::Instance;
  ASSERT_TRUE(power);

  // Every frame of the play, the progress bar aims at the points counted so far (a frame late at most).
  int framesChecked = 0, behind = 0;
  float lastPoints = 0, pointsAtKill = 0;
  bool resultShown = false;
  world.AddStageHook(eng::Stage::EndOfFrame, [&] {
    ProgressBar* bar = ProgressBar::Instance.Get();
    if (alive.Get() && !alive->isKilled && bar && SlapControl::CurrentSlapPoint < Level12::kPointsToCry) {
      ++framesChecked;
      behind += bar->targetRatio != Level12::BarRatio(SlapControl::CurrentSlapPoint) &&
                bar->targetRatio != Level12::BarRatio(lastPoints);
    }
    if (alive.Get() && !alive->isKilled) pointsAtKill = SlapControl::CurrentSlapPoint;
    lastPoints = SlapControl::CurrentSlapPoint;
    if (UIManager* ui = UIManager::Instance.Get())
      resultShown = resultShown || (ui->success.Get() && ui->success->object().activeInHierarchy());
  });
  PlaythroughRunner runner(world, pointer);
  PlaythroughRunner::Result played = runner.Run(Script("Level12"), level);
  EXPECT_TRUE(played.ok) << played.message;
  EXPECT_GE(pointsAtKill, Level12::kPointsToCry);
  EXPECT_LT(pointsAtKill, Level12::kPointsToCry + 5) << "no slap counted after the one that made 15";
  EXPECT_GT(framesChecked, 200);
  EXPECT_EQ(behind, 0);
  EXPECT_TRUE(!alive.Get() || alive->isKilled);
  EXPECT_FALSE(resultShown);
  EXPECT_EQ(GameLoop::CurrentCoin(), coinsBefore);
  EXPECT_EQ(ConfettiControl::PlayCount, confettiBefore + 1);
  EXPECT_TRUE(!power.Get() || !power->object().activeInHierarchy()) << "the power bar goes with the last slap";
}

// A level without confetti still ends at fifteen points: the missing effect is named in the log.
TEST_F(Level12Test, WithoutConfettiTheLevelStillEndsAndSaysWhatWasMissing) {
  LevelBase* level = Boot("Level12");
  ASSERT_NE(level, nullptr);
  eng::Ref<LevelBase> alive(level);
  ConfettiControl* confetti = ConfettiControl::Instance.Get();
  ASSERT_NE(confetti, nullptr);
  confetti->object().SetActive(false);
  ConfettiControl::Instance.Reset();
  std::vector<std::string> lines;
  eng::SetLogSink([&](eng::LogLevel, const std::string& line) { lines.push_back(line); });
  PlaythroughRunner runner(world, pointer);
  PlaythroughRunner::Result played = runner.Run(Script("Level12"), level);
  eng::SetLogSink({});
  EXPECT_TRUE(played.ok) << played.message;
  EXPECT_TRUE(!alive.Get() || alive->isKilled);
  bool named = false;
  for (const std::string& line : lines) named = named || line.find("no confetti to play") != std::string::npos;
  EXPECT_TRUE(named);
}

TEST(Level12Bar, TheBarIsThePointsShareOfFifteenWithinZeroToOne) {
  const struct {
    float points, ratio;
  } cases[] = {{0, 0}, {6, 0.4f}, {14, 14.0f / 15}, {15, 1}, {19, 1}, {-3, 0}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(Level12::BarRatio(c.points), c.ratio) << c.points;
}

}  // namespace
}  // namespace cradle::test
