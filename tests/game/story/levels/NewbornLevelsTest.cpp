/*
 * Plays the naming level and the footprint level from boot to result, checking what completes
 * them, what they pay and what the player sees. The naming test taps a name button itself and
 * boots the level afresh for each answer. The footprint test runs the shipped script and gathers
 * its evidence from an end-of-frame hook. Both wait for LevelBase::IsLevelPlayable before acting
 * and compare the coins with a balance read beforehand.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/core/ProgressBar.h"
#include "game/core/UIManager.h"
#include "game/story/levels/Level15.h"
#include "game/story/levels/Level16.h"
#include "game/story/newborn/BabyFootprints.h"
#include "game/story/newborn/BabyNaming.h"
#include "platform/ui.h"
#include "tests/game/story/StoryLevelFixture.h"

namespace cradle::test {
namespace {

class NewbornLevelsTest : public StoryLevelFixture {
 protected:
  /// True when the screen point lies in the middle third of the portrait screen (both ways).
  static bool InMiddleThird(eng::vec2 p) {
    // On the 1242 by 2688 screen this is x from 414 to 828 and y from 896 to 1792, edges excluded.
    return p.x > 1242 / 3.0f && p.x < 1242 * 2 / 3.0f && p.y > 2688 / 3.0f && p.y < 2688 * 2 / 3.0f;
  }
};

TEST_F(NewbornLevelsTest, NamingTheBabyWinsWithTheRightNameAndWithAWrongOne) {
  for (bool pickRight : {true, false}) {
    SCOPED_TRACE(pickRight ? "right name" : "wrong name");
    GameLoop::Gender = EGenderState::Boy;
    LevelBase* level = Boot("Level15");
    ASSERT_NE(dynamic_cast<Level15*>(level), nullptr);
    ASSERT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 5));
    const int32_t number = level->level;
    const int coinsBefore = GameLoop::CurrentCoin();

    std::string pressed;
    // The test does not assume which button holds the right name: each flag is compared with
    // pickRight and the first match is pressed. If Name0 were correct, the two passes would press
    // Name0 and then Name1.
    for (int i = 0; i < 3 && pressed.empty(); ++i) {
      eng::Object* button = world.FindActive("Name" + std::to_string(i));
      ASSERT_NE(button, nullptr);
      if (button->GetComponent<MButtonNaming>()->isCorrectButton == pickRight) pressed = button->name();
    }
    eng::vec2 center;
    ASSERT_TRUE(eng::Ui::ScreenCenterOf(*world.FindActive(pressed), center));
    EXPECT_TRUE(InMiddleThird(center)) << pressed << " at " << center.x << ", " << center.y;
    ASSERT_TRUE(TapUi(pressed));
    ASSERT_TRUE(StepUntil([level] { return level->isCompleted; }, 3));
    EXPECT_TRUE(MBabyNamingManager::IsAnswered);
    EXPECT_EQ(MBabyNamingManager::IsItCorrect, pickRight);
    EXPECT_EQ(world.FindActive("Name0"), nullptr) << "the name board is put away";
    EXPECT_EQ(GameLoop::CurrentCoin() - coinsBefore, number * 150 + 300) << "a win either way";
    StepSeconds(0.6f);
    UIManager* ui = UIManager::Instance.Get();
    ASSERT_NE(ui, nullptr);
    EXPECT_TRUE(ui->success.Get() && ui->success.Get()->object().activeInHierarchy()) << "the success screen is up";
  }
}

TEST_F(NewbornLevelsTest, TheShippedFootprintPlayFillsThePaperAndWins) {
  LevelBase* level = Boot("Level16");
  ASSERT_NE(dynamic_cast<Level16*>(level), nullptr);
  ASSERT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 5));
  eng::Ref<MFeetPaper> paper(world.FindComponent<MFeetPaper>());
  ASSERT_NE(paper.Get(), nullptr);
  const int32_t needed = paper.Get()->numberOfPaintsForPass;
  const int32_t number = level->level;
  const int coinsBefore = GameLoop::CurrentCoin();
  // The level is gone (and its flags reset) once the script ends: watch it while it plays.
  float barAtSecondPrint = -1;
  int32_t prints = 0;
  bool completedBeforeResult = false;
  eng::Ref<LevelBase> levelRef(level);
  world.AddStageHook(eng::Stage::EndOfFrame, [&] {
    MFeetPaper* live = paper.Get();
    // Once the paper is destroyed the Ref gives null, and prints keeps its last value for the
    // check after the run.
    if (!live) return;
    prints = live->currentAmountOfPaints;
    if (ProgressBar* bar = ProgressBar::Instance.Get(); bar && barAtSecondPrint < 0 && prints == 2)
      barAtSecondPrint = bar->targetRatio;
    LevelBase* playing = levelRef.Get();
    // Set only if some frame ends with the game done and the level not yet completed; if both
    // changed within one frame it would stay false.
    if (playing && MBabyDragSelection::IsItCompleted && !playing->isCompleted) completedBeforeResult = true;
  });
  PlaythroughRunner runner(world, pointer);
  PlaythroughRunner::Result played = runner.Run(Script("Level16"), level);
  EXPECT_TRUE(played.ok) << played.message;
  EXPECT_EQ(prints, needed);
  EXPECT_TRUE(completedBeforeResult) << "the full paper ends the game before the result";
  // Two prints out of three: this expectation holds only while the shipped paper needs three.
  EXPECT_NEAR(barAtSecondPrint, 2.0f / 3.0f, 1e-4f);
  EXPECT_EQ(GameLoop::CurrentCoin() - coinsBefore, number * 150 + 300);
}

}  // namespace
}  // namespace cradle::test
