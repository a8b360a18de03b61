#include "game/story/levels/LevelCrawlingToMom.h"

#include <gtest/gtest.h>

#include "game/core/ProgressBar.h"
#include "game/story/ConfettiControl.h"
#include "tests/game/story/characters/BabyFixture.h"

namespace cradle::test {
namespace {

class CrawlLevelTest : public BabyFixture {
 protected:
  /// Boots the shipped level and plays `script` on it; the level's number.
  int32_t Play(const std::string& script) {
    LevelBase* level = Boot("LevelCrawlingToMom");
    EXPECT_NE(level, nullptr);
    if (!level) return -1;
    const int32_t number = level->level;
    eng::Ref<LevelBase> alive(level);
    world.AddStageHook(eng::Stage::EndOfFrame, [this, alive] {
      ProgressBar* bar = ProgressBar::Instance.Get();
      if (bar && alive.Get() && LevelBase::IsLevelPlayable) highestBar = std::max(highestBar, bar->targetRatio);
      if (!BabyCrawler::isGameEnd) babyCrawled = babyCrawled || (alive.Get() && crawledAt(*alive) > 0.05f);
      if (BabyCrawler::isGameEnd && !ended) ended = true, reachedMom = BabyCrawler::isSuccess;
    });
    PlaythroughRunner runner(world, pointer);
    PlaythroughRunner::Result played = runner.Run(Script(script), level);
    EXPECT_TRUE(played.ok) << played.message;
    return number;
  }
  static float crawledAt(LevelBase& level) {
    eng::Transform* baby = level.transform().FindChild("CrawlingBaby");
    return baby ? baby->position().z : 0;
  }
  float highestBar = 0;
  bool babyCrawled = false, ended = false, reachedMom = false;
};

// The shipped playthrough waits for the toy car to pass, crawls through, waits for the ball, and reaches
// Mom: a win paid like a level, with confetti, the bar full near the end of the way.
TEST_F(CrawlLevelTest, WaitingForTheToysToPassTheBabyReachesMomAndWins) {
  const int coinsBefore = GameLoop::CurrentCoin();
  const int confettiBefore = ConfettiControl::PlayCount;
  const int32_t number = Play("LevelCrawlingToMom");
  EXPECT_TRUE(babyCrawled);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(reachedMom);
  EXPECT_FLOAT_EQ(highestBar, 1.0f);
  EXPECT_EQ(GameLoop::CurrentCoin() - coinsBefore, number * 150 + 300);
  EXPECT_GT(ConfettiControl::PlayCount, confettiBefore);
}

// Crawling on without waiting runs into the ball: the baby falls and the failure screen comes up.
TEST_F(CrawlLevelTest, CrawlingIntoAToyIsAFallAndALoss) {
  const int coinsBefore = GameLoop::CurrentCoin();
  Play("lose/LevelCrawlingToMom");
  EXPECT_TRUE(ended);
  EXPECT_FALSE(reachedMom);
  EXPECT_LT(highestBar, 1.0f);
  EXPECT_EQ(GameLoop::CurrentCoin(), coinsBefore);
}

TEST(CrawlLevelBar, TheBarIsTheWayCoveredTimesElevenTenthsWithinZeroToOne) {
  const struct {
    float distance, start, ratio;
  } cases[] = {{4, 4, 0}, {2, 4, 0.55f}, {0.4f, 4, 0.99f}, {4.0f / 11, 4, 1}, {0, 4, 1}, {5, 4, 0}, {0, 0, 1}};
  for (const auto& c : cases)
    EXPECT_NEAR(LevelCrawlingToMom::BarRatio(c.distance, c.start), c.ratio, 1e-5f) << c.distance << " of " << c.start;
}

}  // namespace
}  // namespace cradle::test
