/*
 * Plays the block-spelling level through simulated touches. Load boots the level and collects its
 * blocks, Begin waits until the game has drawn a word, and Put drags a block onto one of the four
 * stands. The tests read the bar, which follows the share of occupied stands, and the result,
 * which is settled when the fourth stand fills; level completion and the result panel come after
 * that. Load and Begin are separate so that a test can swap the word list in between.
 */
#include "game/story/toys/LevelBabyPlay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/SettingsController.h"
#include "game/core/UIManager.h"
#include "game/story/toys/BabyBlocks.h"
#include "platform/text_mesh.h"
#include "tests/game/story/StoryLevelFixture.h"

namespace cradle::test {
namespace {

using M::EPieceState;
using M::BabyBlocks::Block;
using M::BabyBlocks::BlockStand;
using M::BabyBlocks::DragManager;
using M::BabyBlocks::EBlockID;
using M::BabyBlocks::MiniGameManager;

class LevelBabyBlockTest : public StoryLevelFixture {
 protected:
  void Load() {
    level_ = Boot("LevelBabyBlock");
    ASSERT_NE(level_, nullptr);
    game_ = level_->object().GetComponent<MiniGameManager>();
    ASSERT_NE(game_, nullptr);
    // Load can run several times in one test, and the old pointers belong to the earlier level.
    blocks_.clear();
    level_->object().GetComponentsInChildren(blocks_);
    ASSERT_EQ(game_->blockStands.size(), 4u);
  }
  /// Waits until this level's game has begun (the word is drawn then).
  void Begin() {
    ASSERT_TRUE(StepUntil([this] { return game_->dragManager->dragState != DragManager::EDragState::None; }, 5));
  }
  void Start() {
    Load();
    Begin();
  }
  /// A lying block with `letter` (any lying block when `letter` is null).
  Block* Lying(const EBlockID* letter) {
    // Blocks already on a stand are skipped, so a word that uses a letter twice gets a second
    // block for it. Null means that no fitting block is left lying.
    for (Block* b : blocks_)
      if (b->state == EPieceState::Idle && (!letter || b->GetBlockID() == *letter)) return b;
    return nullptr;
  }
  EBlockID Wanted(size_t stand) { return game_->WantedName()->blockID.at(stand); }
  /// Drags `block` onto stand `stand` and lets go.
  void Put(Block& block, size_t stand) {
    eng::Transform* seat = level_->transform().Find("Stands/Stand" + std::to_string(stand) + "/Seat");
    ASSERT_NE(seat, nullptr);
    // The gesture is a press, half a second of dragging, a short hold and the release. The 0.4 s
    // after the pointer goes idle gives the block time to settle before a test reads its state.
    pointer.Press(0, OnScreen(block.transform()));
    pointer.Drag(0, OnScreen(*seat), 0.5f);
    pointer.Wait(0, 0.2f);
    pointer.Release(0);
    ASSERT_TRUE(StepUntil([this] { return pointer.IsIdle(); }, 3));
    StepSeconds(0.4f);
  }
  void PutLetter(EBlockID letter, size_t stand) {
    Block* b = Lying(&letter);
    ASSERT_NE(b, nullptr) << "no lying block " << static_cast<int>(letter);
    Put(*b, stand);
  }
  LevelBase* level_ = nullptr;
  MiniGameManager* game_ = nullptr;
  std::vector<Block*> blocks_;
};

TEST_F(LevelBabyBlockTest, TheBalloonShowsTheWordTheBarFillsByStandsAndTheSpelledWordWins) {
  Start();
  ASSERT_NE(game_->WantedName(), nullptr);
  std::string word;
  for (const std::string& c : game_->WantedName()->letterChar) word += c;
  EXPECT_EQ(game_->txtBalloon->text, word);
  const float bars[] = {0.25f, 0.5f, 0.75f, 1.0f};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_FALSE(game_->finishedLevel) << "decided only by the last stand";
    PutLetter(Wanted(i), i);
    EXPECT_FLOAT_EQ(game_->GetFillRate(), bars[i]);
  }
  EXPECT_TRUE(game_->finishedLevel);
  EXPECT_TRUE(game_->finishedLevelSuccessfully);
  ASSERT_TRUE(StepUntil([this] { return level_->isCompleted; }, 3));
  EXPECT_TRUE(UIManager::Instance->success->object().activeInHierarchy());
}

TEST_F(LevelBabyBlockTest, TheRightLettersInTheWrongOrderLose) {
  Start();
  ASSERT_NE(Wanted(0), Wanted(1)) << "every shipped word starts with two different letters";
  // Only the first two letters trade places, and all four stands still fill, so the loss comes
  // from the order alone. Two equal letters here would spell the word after all, hence the check
  // above.
  PutLetter(Wanted(1), 0);
  PutLetter(Wanted(0), 1);
  PutLetter(Wanted(2), 2);
  PutLetter(Wanted(3), 3);
  EXPECT_TRUE(game_->finishedLevel);
  EXPECT_FALSE(game_->finishedLevelSuccessfully);
  ASSERT_TRUE(StepUntil([this] { return level_->isCompleted; }, 3));
  EXPECT_TRUE(UIManager::Instance->fail->object().activeInHierarchy());
}

TEST_F(LevelBabyBlockTest, ABlockMovedToAnotherStandFreesItsOldOneWhoseLetterIsThenOverwritten) {
  Start();
  const EBlockID second = Wanted(1);
  Block* moved = Lying(&second);
  ASSERT_NE(moved, nullptr);
  Put(*moved, 0);
  ASSERT_EQ(moved->state, EPieceState::InStand);
  EXPECT_FLOAT_EQ(game_->GetFillRate(), 0.25f);
  Put(*moved, 1);
  EXPECT_TRUE(game_->blockStands[0]->isEmpty);
  EXPECT_FALSE(game_->blockStands[1]->isEmpty);
  EXPECT_EQ(moved->currentBlockStand.Get(), game_->blockStands[1].Get());
  // One stand was left and one taken, so the bar stays at 1 of 4.
  EXPECT_FLOAT_EQ(game_->GetFillRate(), 0.25f);
  // The second letter already sits on stand 1. These puts must replace what stand 0 remembered of
  // it, or the word would read wrong.
  PutLetter(Wanted(0), 0);
  PutLetter(Wanted(2), 2);
  PutLetter(Wanted(3), 3);
  EXPECT_TRUE(game_->finishedLevelSuccessfully);
}

TEST_F(LevelBabyBlockTest, WordsThatCannotBeSpelledOnTheRowLoseWithoutReadingPastThem) {
  struct Case {
    const char* what;
    std::vector<M::BabyBlocks::Letter> words;
    const char* log;
  } cases[] = {{"a word shorter than the row", {{{"B", "A"}, {EBlockID::B, EBlockID::A}}}, ""},
               {"no words at all", {}, "no words to spell"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Load();
    // The list has to change before Begin, because the word is drawn there. The loop below takes
    // any lying block instead of asking Wanted, whose at() throws beyond the end of a two-letter
    // word.
    game_->wantedNames = c.words;
    Begin();
    if (*c.log) EXPECT_EQ(LogCount(c.log), 1);
    for (size_t i = 0; i < 4; ++i) {
      Block* b = Lying(nullptr);
      ASSERT_NE(b, nullptr);
      Put(*b, i);
    }
    EXPECT_TRUE(game_->finishedLevel);
    EXPECT_FALSE(game_->finishedLevelSuccessfully);
    ASSERT_TRUE(StepUntil([this] { return level_->isCompleted; }, 3));
  }
}

TEST_F(LevelBabyBlockTest, TheOpenSettingsPanelHoldsTheBlocksAndARestartedLevelIsNotPaused) {
  Start();
  SettingsController::SettingsOpened.Raise();
  EXPECT_TRUE(DragManager::pause);
  Block* b = Lying(nullptr);
  ASSERT_NE(b, nullptr);
  // The same drag is made twice: while paused it leaves the block lying and the bar at 0, and
  // after the panel closes it lands.
  Put(*b, 0);
  EXPECT_EQ(b->state, EPieceState::Idle);
  EXPECT_FLOAT_EQ(game_->GetFillRate(), 0);
  SettingsController::SettingsClosed.Raise();
  Put(*b, 0);
  EXPECT_EQ(b->state, EPieceState::InStand);

  // Gone with the panel open, the drag manager takes its handlers with it, and the next play of the
  // level is not paused and takes touches.
  const int opened = SettingsController::SettingsOpened.Count();
  const int closed = SettingsController::SettingsClosed.Count();
  // Pauses again, so that the false flag after the destruction shows that the pause went away with
  // the manager.
  SettingsController::SettingsOpened.Raise();
  world.Destroy(game_->dragManager.Get());
  Step(2);
  EXPECT_EQ(SettingsController::SettingsOpened.Count(), opened - 1);
  EXPECT_EQ(SettingsController::SettingsClosed.Count(), closed - 1);
  EXPECT_FALSE(DragManager::pause);
  Load();
  EXPECT_FALSE(DragManager::pause);
  Begin();
  PutLetter(Wanted(0), 0);
  EXPECT_FLOAT_EQ(game_->GetFillRate(), 0.25f);
}

}  // namespace
}  // namespace cradle::test
