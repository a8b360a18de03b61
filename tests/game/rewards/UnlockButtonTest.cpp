#include "game/rewards/UnlockButton.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "game/rewards/UnlockableItem.h"
#include "platform/engine/Object.h"
#include "tests/game/rewards/RewardsFixture.h"

namespace cradle::test {
namespace {

// The shipped game scene opened in the baby room, on a real preference file.
class BabyRoomTest : public RewardsFixture {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "cradle-room-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    ASSERT_TRUE(eng::Prefs::Open(dir));
  }
  void TearDown() override {
    eng::Prefs::Close();
    std::filesystem::remove_all(dir);
  }

  void OpenRoom() {
    GameLoop::LoadToBabyRoom = true;
    LoadGameScene();
    ASSERT_TRUE(StepUntil([] { return UnlockableItemController::Instance.Get() != nullptr; }, 2));
    StepSeconds(0.5f);  // buttons take their items, the panel fades in
  }
  UnlockableItem* Item(const std::string& name) {
    for (auto& ref : UnlockableItemController::Instance->unlockableItems)
      if (ref && ref->object().name() == name) return ref.Get();
    return nullptr;
  }
  UnlockButton* Button(const std::string& name) {
    eng::Object* o = world.FindActive(name);
    return o ? o->GetComponent<UnlockButton>() : nullptr;
  }
  std::string CoinLabel() {
    eng::Object* label = world.FindPath("CoinCounter/CoinPill/Amount");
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
  EXPECT_EQ(GameLoop::CurrentCoin(), 700);
  EXPECT_EQ(CoinLabel(), "700");
  // The other coin button already offers the lamp, so this one moves on to the horse.
  EXPECT_EQ(Button("CoinButtonB")->OfferedItem(), Item("FloorLamp"));
  EXPECT_EQ(Button("CoinButtonA")->OfferedItem(), Item("RockingHorse"));

  // The program ends and starts again: the store is closed and read back from its file.
  eng::Prefs::Close();
  ResetRewardsState();
  ASSERT_TRUE(eng::Prefs::Open(dir));
  EXPECT_EQ(eng::Prefs::GetInt("Item_Crib"), 1);
  OpenRoom();
  EXPECT_TRUE(Item("Crib")->isOwned);
  EXPECT_TRUE(Item("Crib")->object().activeSelf());
  EXPECT_EQ(GameLoop::CurrentCoin(), 700);
  EXPECT_EQ(CoinLabel(), "700");
  // Neither coin button offers the crib again.
  EXPECT_EQ(Button("CoinButtonA")->OfferedItem(), Item("FloorLamp"));
  EXPECT_EQ(Button("CoinButtonB")->OfferedItem(), Item("RockingHorse"));
}

TEST_F(BabyRoomTest, TheBackButtonLeavesTheRoomForTheSavedLevel) {
  // Progress saved at the second level of the shipped list.
  eng::Prefs::SetInt(GameLoop::kKeyCurrentLevel, 1);
  OpenRoom();
  const std::string saved = GameLoop::Find()->LevelList.at(1)->object().name();
  ASSERT_TRUE(TapWidget("BackButton"));
  ASSERT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 5));
  EXPECT_FALSE(GameLoop::LoadToBabyRoom);
  EXPECT_EQ(UnlockableItemController::Instance.Get(), nullptr);
  LevelBase* live = world.FindComponent<LevelBase>();
  ASSERT_NE(live, nullptr);
  EXPECT_EQ(live->object().name(), saved);
  EXPECT_EQ(GameLoop::CurrentLevel, 1);
}

TEST_F(RewardsFixture, CoinLabelsFollowEveryCoinEvent) {
  GameLoop::SetCurrentCoin(42);
  eng::Object* o = world.CreateObject("Label");
  auto* text = o->AddComponent<eng::Text>();
  o->AddComponent<UICoinUpdater>();
  Step();
  EXPECT_EQ(text->text, "42");
  GameLoop::AddCoin(1350);
  EXPECT_EQ(text->text, "1392");
  ASSERT_TRUE(GameLoop::SpendCoin(392));
  EXPECT_EQ(text->text, "1000");
  // Hidden and shown again, it still follows the balance and registers only once.
  o->SetActive(false);
  o->SetActive(true);
  GameLoop::AddCoin(1);
  EXPECT_EQ(text->text, "1001");
  int handlers = 0;
  for (const auto& record : o->GetComponent<UICoinUpdater>()->eventList())
    if (record.name == Events::EventName::CoinEarned) ++handlers;
  EXPECT_EQ(handlers, 1);
}

}  // namespace
}  // namespace cradle::test
