/*
 * Plays the bag-packing level from its shipped template: the layout of items and places, one
 * winning and one losing script, and the tip text in two languages. Each test calls Start, which
 * boots the level and waits until it can be played. The bag's result is held in static flags that
 * the next level clears, so the tests that need it copy it at the end of each frame while a script
 * runs.
 */
#include "game/story/levels/Level17.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/Localization.h"
#include "game/core/UIManager.h"
#include "game/story/bag/MFillBagDragManager.h"
#include "tests/game/story/StoryLevelFixture.h"

namespace cradle::test {
namespace {

class Level17Test : public StoryLevelFixture {
 protected:
  // The ASSERT macros need a function that returns void, so the level is handed over in level_
  // instead of being returned.
  void Start() {
    level_ = Boot("Level17");
    ASSERT_NE(level_, nullptr);
    ASSERT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 5));
  }
  PlaythroughScript LoseScript() {
    PlaythroughScript script;
    std::string error;
    EXPECT_TRUE(PlaythroughScript::Load(std::string(CRADLE_SOURCE_DIR) + "/tests/playthrough/lose/Level17.json",
                                        script, error))
        << error;
    return script;
  }
  /// Keeps the bag's result as it stood when it was decided (the next level clears it).
  void WatchTheResult() {
    // Frames without a finished bag are skipped, so once decided_ is set it stays set, and
    // correct_ keeps the last value seen before the flags were cleared.
    world.AddStageHook(eng::Stage::EndOfFrame, [this] {
      if (!MFillBagDragManager::IsItCompleted) return;
      decided_ = true;
      correct_ = MFillBagDragManager::IsItCorrect;
    });
  }
  LevelBase* level_ = nullptr;
  bool decided_ = false;
  bool correct_ = false;
};

TEST_F(Level17Test, EveryItemAndPlaceIsOnScreenClearOfTheBarAndTheTipAndTheBagTakesFiveOfTenItems) {
  Start();
  std::vector<MBagItem*> items;
  level_->object().GetComponentsInChildren(items);
  ASSERT_EQ(items.size(), 10u);
  int belonging = 0;
  int perKind[5] = {0, 0, 0, 0, 0};
  for (MBagItem* item : items) {
    belonging += item->IsCorrectItem() ? 1 : 0;
    // The kind serves directly as the index, so its values have to lie in 0 to 4.
    ++perKind[static_cast<int>(item->GetBagItemID())];
  }
  EXPECT_EQ(belonging, 5);
  for (int n : perKind) EXPECT_EQ(n, 2) << "one that belongs and one that does not, of every kind";

  MFillBagDragManager* manager = level_->object().GetComponent<MFillBagDragManager>();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->totanNumberOfEmptyPlace, 5);
  ASSERT_EQ(manager->itemPlaces.size(), 5u);
  // On a 2688-pixel-high screen the bar and the level label take the top 10 %, the tip text the bottom
  // 25 %: every item and place lies between, inside the width.
  std::vector<const eng::Transform*> targets;
  for (MBagItem* item : items) targets.push_back(&item->transform());
  for (const eng::Ref<MBagItemPlace>& place : manager->itemPlaces) targets.push_back(&place->transform());
  // Screen y grows upwards here: the allowed band runs from 2688 * 0.25 = 672, above the tip, to
  // 2688 * 0.9 = 2419.2, below the bar. Across, a margin of 100 leaves 100 to 1142.
  for (const eng::Transform* t : targets) {
    SCOPED_TRACE(t->object().name());
    const eng::vec2 p = OnScreen(*t);
    EXPECT_GT(p.x, 100);
    EXPECT_LT(p.x, 1242 - 100);
    EXPECT_GT(p.y, 2688 * 0.25f);
    EXPECT_LT(p.y, 2688 * 0.9f);
  }
}

TEST_F(Level17Test, TheShippedPackingWinsAndPaysTheLevelsCoins) {
  Start();
  const int32_t number = level_->level;
  const int coinsBefore = GameLoop::CurrentCoin();
  // The hook sees only frames stepped after it is added, so it has to be in place before the
  // runner starts.
  WatchTheResult();
  PlaythroughRunner runner(world, pointer);
  PlaythroughRunner::Result played = runner.Run(Script("Level17"), level_);
  EXPECT_TRUE(played.ok) << played.message;
  EXPECT_TRUE(decided_ && correct_);
  EXPECT_EQ(GameLoop::CurrentCoin() - coinsBefore, number * 150 + 300);
}

TEST_F(Level17Test, ASodaCanInTheBottlesPlaceLosesTheLevelOnceTheBagIsFull) {
  Start();
  const int attemptsBefore = GameLoop::CurrentLevelAttemptCount;
  bool failShownBeforeFull = false;
  world.AddStageHook(eng::Stage::EndOfFrame, [&] {
    UIManager* ui = UIManager::Instance.Get();
    // One frame with the fail panel visible while the bag is still unfinished is enough to set the
    // flag, and nothing resets it.
    if (ui && ui->fail && ui->fail->object().activeInHierarchy() && !MFillBagDragManager::IsItCompleted)
      failShownBeforeFull = true;
  });
  WatchTheResult();
  PlaythroughRunner runner(world, pointer);
  PlaythroughRunner::Result played = runner.Run(LoseScript(), level_);
  EXPECT_TRUE(played.ok) << played.message;
  // This check gives the next one its meaning, as correct_ is also false when no result was ever
  // seen.
  EXPECT_TRUE(decided_);
  EXPECT_FALSE(correct_);
  EXPECT_FALSE(failShownBeforeFull);
  EXPECT_EQ(GameLoop::CurrentLevelAttemptCount, attemptsBefore + 1) << "the loss counts an attempt";
}

TEST_F(Level17Test, TheTipTextComesFromTheLabelTableInTheDevicesLanguage) {
  struct Case {
    Localization::Language language;
    const char* text;
  } cases[] = {{Localization::Language::English, "PACK WHAT THE BABY NEEDS"},
               {Localization::Language::German, "PACK EIN, WAS DAS BABY BRAUCHT"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Set before Start, so that the level already comes up in this language.
    Localization::SetLanguageOverride(c.language);
    Start();
    StepSeconds(0.4f);
    EXPECT_EQ(TipText(SimpleTextController::TextPosition::Bottom), c.text);
  }
  // The override is not tied to the fixture and would otherwise carry over into tests that run
  // later in the same process.
  Localization::SetLanguageOverride(std::nullopt);
}

}  // namespace
}  // namespace cradle::test
