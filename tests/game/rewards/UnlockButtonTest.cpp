/*
 * Checks that coin purchases in the baby room survive a restart, that the back button returns to
 * the saved level, and how the coin counter follows the balance. The room tests open a preference
 * store in a directory of their own, so closing and reopening it stands in for ending and
 * restarting the program. Saved values are set before OpenRoom, which loads the scene and waits
 * for the room's controller. The counter tests use the plain fixture and also look at the number
 * while it is still behind the balance.
 */
#include "game/rewards/UnlockButton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdlib.h>
#include <string>
#include <vector>

#include "game/core/UIManager.h"
#include "game/rewards/UnlockableItem.h"
#include "game/toolkit/BarController.h"
#include "platform/engine/Object.h"
#include "platform/ui.h"
#include "tests/game/rewards/RewardsFixture.h"

namespace cradle::test {
namespace {

// The shipped game scene opened in the baby room, on a real preference file.
class BabyRoomTest : public RewardsFixture {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "cradle-room-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so it needs the string's own writable buffer. The new
    // directory keeps one test's saved values from reaching another.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    ASSERT_TRUE(eng::Prefs::Open(dir));
  }
  void TearDown() override {
    // The store is closed before its directory is deleted from under it.
    eng::Prefs::Close();
    std::filesystem::remove_all(dir);
  }

  void OpenRoom() {
    // The flag has to be set before the load, which is when the choice between room and level is
    // made.
    GameLoop::LoadToBabyRoom = true;
    LoadGameScene();
    ASSERT_TRUE(StepUntil([] { return UnlockableItemController::Instance.Get() != nullptr; }, 2));
    StepSeconds(0.5f);  // buttons take their items, the panel fades in
  }
  UnlockableItem* Item(const std::string& name) {
    // Goes through the controller's list, so a locked item is found even though its object is
    // inactive. Empty references are skipped.
    for (auto& ref : UnlockableItemController::Instance->unlockableItems)
      if (ref && ref->object().name() == name) return ref.Get();
    return nullptr;
  }
  UnlockButton* Button(const std::string& name) {
    eng::Object* o = world.FindActive(name);
    // Null for a button that is missing and for one that is hidden.
    return o ? o->GetComponent<UnlockButton>() : nullptr;
  }
  std::string CoinLabel() {
    eng::Object* label = world.FindPath("CoinCounter/CoinPill/Amount");
    // The placeholder text makes a missing label fail the comparison with a readable message.
    return label ? label->GetComponent<eng::Text>()->text : "<none>";
  }

  std::string dir;
};

TEST_F(BabyRoomTest, AnItemBoughtWithCoinsStaysBoughtAfterARestart) {
  GameLoop::SetCurrentCoin(1000);
  OpenRoom();
  UnlockButton* button = Button("CoinButtonA");
  ASSERT_NE(button, nullptr);
  ASSERT_EQ(button->OfferedItem(), Item("Crib"));
  EXPECT_FALSE(Item("Crib")->object().activeSelf());
  EXPECT_EQ(CoinLabel(), "1000");
  EXPECT_FALSE(world.FindPath("LevelFlowCanvas/RoomButton")->activeSelf());

  ASSERT_TRUE(TapWidget("CoinButtonA"));  // a real touch on the button
  StepSeconds(1.0f);
  EXPECT_TRUE(Item("Crib")->isOwned);
  EXPECT_NEAR(Item("Crib")->transform().localScale().x, 1.0f, 1e-4f);
  EXPECT_FALSE(world.FindPath("BabyRoom/Items/CribSpot")->activeSelf());
  // The crib costs 300: 1000 - 300 = 700.
  EXPECT_EQ(GameLoop::CurrentCoin(), 700);
  EXPECT_EQ(CoinLabel(), "700");
  // The other coin button already offers the lamp, so this one moves on to the horse.
  EXPECT_EQ(Button("CoinButtonB")->OfferedItem(), Item("FloorLamp"));
  EXPECT_EQ(Button("CoinButtonA")->OfferedItem(), Item("RockingHorse"));

  // The program ends and starts again: the store is closed and read back from its file.
  eng::Prefs::Close();
  ResetRewardsState();
  ASSERT_TRUE(eng::Prefs::Open(dir));
  // Read from the reopened store before the room loads, so the 1 was saved by the purchase.
  EXPECT_EQ(eng::Prefs::GetInt("Item_Crib"), 1);
  OpenRoom();
  EXPECT_TRUE(Item("Crib")->isOwned);
  EXPECT_TRUE(Item("Crib")->object().activeSelf());
  EXPECT_EQ(GameLoop::CurrentCoin(), 700);
  EXPECT_EQ(CoinLabel(), "700");
  // Neither coin button offers the crib again.
  EXPECT_EQ(Button("CoinButtonA")->OfferedItem(), Item("FloorLamp"));
  // The offers are swapped compared with before the restart: both buttons now choose afresh, so A
  // takes the lamp, the first item left, and B the horse.
  EXPECT_EQ(Button("CoinButtonB")->OfferedItem(), Item("RockingHorse"));
}

TEST_F(BabyRoomTest, TheBackButtonLeavesTheRoomForTheSavedLevel) {
  // Progress saved at the third playable level of the shipped list (past the VIP level and its gate).
  eng::Prefs::SetInt(GameLoop::kKeyCurrentLevel, 2);
  OpenRoom();
  const GameLoop* loop = GameLoop::Find();
  // The saved number counts playable levels from 0, while the list holds the cutscenes as well:
  // with a cutsceneCount of 2, the entry would be 4. The name is copied now, so nothing from the
  // old scene is needed after the tap.
  const std::string saved = loop->LevelList.at(2 + loop->cutsceneCount)->object().name();
  ASSERT_TRUE(TapWidget("BackButton"));
  ASSERT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 5));
  EXPECT_FALSE(GameLoop::LoadToBabyRoom);
  EXPECT_EQ(UnlockableItemController::Instance.Get(), nullptr);
  LevelBase* live = world.FindComponent<LevelBase>();
  ASSERT_NE(live, nullptr);
  EXPECT_EQ(live->object().name(), saved);
  EXPECT_EQ(GameLoop::CurrentLevel, 2);
}

TEST_F(RewardsFixture, CoinLabelsCountToEveryNewBalanceAndPop) {
  GameLoop::SetCurrentCoin(42);
  eng::Object* pill = world.CreateObject("Pill");
  // The label is a child of the pill because the pop scales the parent, which is what the test
  // measures.
  eng::Object* o = world.CreateObject("Label", &pill->transform());
  auto* text = o->AddComponent<eng::Text>();
  auto* counter = o->AddComponent<UICoinUpdater>();
  Step();
  EXPECT_EQ(text->text, "42");
  struct Case {
    const char* what;
    std::function<void()> change;
    // The cases build on each other, so their order matters: 42 + 1350 = 1392, then 1392 - 392 =
    // 1000.
    int64_t balance;
  } cases[] = {
      {"earned", [] { GameLoop::AddCoin(1350); }, 1392},
      {"spent", [] { ASSERT_TRUE(GameLoop::SpendCoin(392)); }, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int64_t before = counter->ShownCoins();
    c.change();
    // Halfway through the count the label must show neither the old nor the new balance.
    StepSeconds(counter->countSeconds / 2);
    const int64_t midway = counter->ShownCoins();
    EXPECT_NE(midway, before) << "the number is on its way";
    EXPECT_NE(midway, c.balance);
    EXPECT_EQ(text->text, std::to_string(midway));
    float largest = 1;
    // The pop is brief, so the largest scale is kept over all 40 frames, which also cover the rest
    // of the count.
    for (int i = 0; i < 40; ++i) {
      Step();
      largest = std::max(largest, pill->transform().localScale().x);
    }
    EXPECT_EQ(text->text, std::to_string(c.balance));
    EXPECT_GT(largest, 1.15f) << "the counter pops when it arrives";
    EXPECT_FLOAT_EQ(pill->transform().localScale().x, 1.0f);
  }
  // Hidden and shown again, it shows the balance at once and registers only once.
  o->SetActive(false);
  o->SetActive(true);
  EXPECT_EQ(text->text, "1000");
  int handlers = 0;
  // Two records for the same event would mean that hiding and showing had left the old handler in
  // place.
  for (const auto& record : counter->eventList())
    if (record.name == Events::EventName::CoinEarned) ++handlers;
  EXPECT_EQ(handlers, 1);
}

TEST_F(RewardsFixture, AWinsCoinsFlyFromTheRewardToTheCounterBeforeItCounts) {
  LoadGameScene();
  ASSERT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 10));
  UICoinUpdater* counter = world.FindComponent<UICoinUpdater>();
  ASSERT_NE(counter, nullptr);
  const int64_t before = counter->ShownCoins();
  // What a level's end does: pay, then open the success screen.
  BarController::BaseCoin = 450;
  GameLoop::AddCoin(450);
  UIManager::Instance.Get()->ShowSuccess(false, false);
  Step(2);
  auto flying = [this] {
    int n = 0;
    // Searches below every root, so the count does not depend on where the coins are attached.
    for (eng::Object* root : world.Roots()) {
      std::vector<eng::Image*> images;
      root->GetComponentsInChildren<eng::Image>(images);
      for (eng::Image* image : images)
        if (image->object().name() == "FlyingCoin") ++n;
    }
    return n;
  };
  EXPECT_EQ(flying(), counter->flyingCoins);
  // The balance is already 450 higher, but the label holds the old number until the coins land.
  EXPECT_EQ(counter->ShownCoins(), before) << "the number waits for the coins";
  StepSeconds(1.5f);
  EXPECT_EQ(flying(), 0) << "landed coins are gone";
  EXPECT_EQ(counter->ShownCoins(), before + 450);
}

}  // namespace
}  // namespace cradle::test
