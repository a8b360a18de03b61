/*
 * Checks how a room offers its items, takes payment, records ownership and moves its camera. Each
 * test fills an inactive room with items and buttons, and Open then activates it, so the setup is
 * complete before the controller starts. From there a click leads through the button and
 * controller to the item, which is saved under "Item_" plus its object's name. The balance, the
 * saved keys, the controller's Instance and the current camera turn are shared state, reached
 * without going through the room's objects.
 */
#include "game/rewards/UnlockableItem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/rewards/UnlockButton.h"
#include "platform/engine/Object.h"
#include "platform/tween.h"
#include "support/KillingVfs.h"
#include "tests/game/rewards/RewardsFixture.h"

namespace cradle::test {
namespace {

// A room built in code: a camera, items under "Items" and unlock buttons with "Pay" and "WatchAd".
class RoomTest : public RewardsFixture {
 protected:
  // An aggregate, so tests can write items as brace lists. The last field may be left out, which
  // gives an item that the camera turns to.
  struct ItemSpec {
    const char* name;
    PaymentType pay;
    int32_t price;
    eng::vec3 position;
    bool dontLookAt = false;
  };

  void SetUp() override {
    camera = world.CreateObject("RoomCam");
    camera->transform().SetPosition(eng::vec3(-3, 3, -3));
    camera->transform().SetEulerAngles(eng::vec3(21, 40, 0));
    room = world.CreateObject("Room");
    // Deactivated before the controller is added, because a controller on an active object takes
    // over Instance at once, and here the item list is still empty.
    room->SetActive(false);
    controller = room->AddComponent<UnlockableItemController>();
    controller->roomCam = camera;
  }

  UnlockableItem* AddItem(const ItemSpec& spec) {
    // The name matters beyond the hierarchy: "A" is saved as "Item_A", and it is also the source
    // named in an advertisement request.
    eng::Object* o = world.CreateObject(spec.name, &room->transform());
    o->transform().SetPosition(spec.position);
    o->SetActive(false);  // locked items are hidden by the room's content
    auto* item = o->AddComponent<UnlockableItem>();
    item->paymentType = spec.pay;
    item->requiredCoin = spec.price;
    item->dontLookAt = spec.dontLookAt;
    item->icon = std::string(spec.name) + "Icon";
    // The order of the AddItem calls becomes the items' index and the order in which they are
    // offered.
    controller->unlockableItems.push_back(item);
    return item;
  }

  UnlockButton* AddButton(const char* name, bool rewarded, int32_t priority) {
    eng::Object* o = world.CreateObject(name);
    o->AddComponent<eng::Button>();
    o->AddComponent<eng::CanvasGroup>();
    auto* button = o->AddComponent<UnlockButton>();
    button->isActualRewarded = rewarded;
    button->priority = priority;
    // The button shows one of "Pay" and "WatchAd" and hides the other, depending on how its item
    // is paid for.
    eng::Object* pay = world.CreateObject("Pay", &o->transform());
    world.CreateObject("Price", &pay->transform())->AddComponent<eng::Text>();
    world.CreateObject("WatchAd", &o->transform());
    eng::Object* icon = world.CreateObject("Icon", &o->transform());
    button->iconImage = icon->AddComponent<eng::Image>();
    return button;
  }

  static std::string PriceText(UnlockButton* button) {
    // Relies on AddButton making the price label the first child of "Pay".
    return button->transform().FindChild("Pay")->Child(0)->object().GetComponent<eng::Text>()->text;
  }
  static float Alpha(UnlockButton* button) { return button->object().GetComponent<eng::CanvasGroup>()->alpha; }

  // Opens the room and lets every button take its item.
  void Open() {
    room->SetActive(true);
    // The buttons do not have their items at the moment of activation, so a few frames pass before
    // a test reads the offers.
    Step(4);
  }

  eng::Object* camera = nullptr;
  eng::Object* room = nullptr;
  UnlockableItemController* controller = nullptr;
};

TEST_F(RoomTest, ButtonsTakeItemsOfTheirPaymentKindInListOrderLowerPriorityFirst) {
  UnlockableItem* a = AddItem({"A", PaymentType::Coin, 100, {0, 0, 3}});
  UnlockableItem* b = AddItem({"B", PaymentType::Rewarded, 0, {1, 0, 3}});
  UnlockableItem* c = AddItem({"C", PaymentType::Coin, 200, {2, 0, 3}});
  // Created in the "wrong" order: the priority, not the creation order, decides who takes A.
  UnlockButton* second = AddButton("Second", false, 1);
  UnlockButton* first = AddButton("First", false, 0);
  UnlockButton* rewarded = AddButton("Rewarded", true, 0);
  Open();
  EXPECT_EQ(first->OfferedItem(), a);
  // B comes before C in the list, but it is paid for with an advertisement, so a coin button
  // passes over it.
  EXPECT_EQ(second->OfferedItem(), c);
  EXPECT_EQ(rewarded->OfferedItem(), b);
  EXPECT_EQ(PriceText(first), "100");
  EXPECT_TRUE(first->transform().FindChild("Pay")->object().activeSelf());
  EXPECT_FALSE(first->transform().FindChild("WatchAd")->object().activeSelf());
  EXPECT_FALSE(rewarded->transform().FindChild("Pay")->object().activeSelf());
  EXPECT_TRUE(rewarded->transform().FindChild("WatchAd")->object().activeSelf());
  EXPECT_EQ(first->iconImage->sprite, "AIcon");
  EXPECT_EQ(rewarded->iconImage->sprite, "BIcon");
}

TEST_F(RoomTest, CoinCheckFollowsTheBalanceAndBuyingSpendsExactlyThePrice) {
  GameLoop::SetCurrentCoin(300);
  UnlockableItem* a = AddItem({"A", PaymentType::Coin, 300, {0, 0, 3}});
  AddItem({"C", PaymentType::Coin, 300, {2, 0, 3}});
  AddItem({"D", PaymentType::Coin, 50, {2, 0, 4}});
  UnlockButton* buyer = AddButton("Buyer", false, 0);
  UnlockButton* other = AddButton("Other", false, 1);
  Open();
  ASSERT_TRUE(buyer->IsClickable());  // a balance of exactly the price is enough
  ASSERT_TRUE(other->IsClickable());
  EXPECT_FLOAT_EQ(Alpha(other), 1.0f);

  buyer->object().GetComponent<eng::Button>()->Click();
  // 300 - 300 = 0, so the whole balance goes and nothing below zero is possible.
  EXPECT_EQ(GameLoop::CurrentCoin(), 0);
  EXPECT_TRUE(a->isOwned);
  EXPECT_EQ(eng::Prefs::GetInt("Item_A"), 1);
  // CoinSpent made the other button check again; the buyer moved on to the next item.
  EXPECT_FALSE(other->IsClickable());
  // An offer that cannot be paid for stays visible but is dimmed to about half, 128 / 255 = 0.50.
  EXPECT_FLOAT_EQ(Alpha(other), 128.0f / 255.0f);
  // C is next in the list, but the other button is already offering it, so the buyer goes on to D.
  EXPECT_EQ(buyer->OfferedItem()->object().name(), "D");
  EXPECT_EQ(PriceText(buyer), "50");
  EXPECT_FALSE(buyer->IsClickable());

  // 60 coins cover D at 50 but not C at 300, so just one of the two buttons comes back.
  GameLoop::AddCoin(60);  // CoinEarned re-checks every button
  EXPECT_TRUE(buyer->IsClickable());
  EXPECT_FALSE(other->IsClickable());
}

TEST_F(RoomTest, AKillAtAnyWriteOfAPurchaseLeavesTheCoinsOrTheItem) {
  GameLoop::SetCurrentCoin(500);  // the button checks the balance when the room opens
  AddItem({"A", PaymentType::Coin, 300, {0, 0, 3}});
  UnlockButton* buyer = AddButton("Buyer", false, 0);
  Open();
  ASSERT_TRUE(buyer->IsClickable());
  // The first function puts the balance back to 500, the second makes the purchase, and the third
  // judges what is left in the store.
  KillAtEveryWrite([] { GameLoop::SetCurrentCoin(500); },
                   [buyer] { buyer->object().GetComponent<eng::Button>()->Click(); },
                   [](bool killed) {
                     const int32_t coins = GameLoop::CurrentCoin();
                     const int32_t owned = eng::Prefs::GetInt("Item_A", 0);
                     // 500 - 300 = 200. Coins gone without the item, or the item owned with all
                     // 500 coins left, would mean that the purchase was saved in parts.
                     const bool bought = coins == 200 && owned == 1;
                     EXPECT_TRUE(bought || (coins == 500 && owned == 0)) << "coins " << coins << ", owned " << owned;
                     // A run that was not interrupted has no excuse: the purchase must be
                     // complete.
                     EXPECT_TRUE(killed || bought);
                   });
}

TEST_F(RoomTest, ARefusedCoinPurchaseChangesNothing) {
  GameLoop::SetCurrentCoin(100);
  UnlockableItem* a = AddItem({"A", PaymentType::Coin, 300, {0, 0, 3}});
  UnlockButton* button = AddButton("Buyer", false, 0);
  Open();
  // With 100 coins against a price of 300 the button would not accept a click, so this call shows
  // that the controller checks the balance itself.
  controller->TryOwnItem(button);  // straight past the click guard
  EXPECT_FALSE(a->isOwned);
  EXPECT_EQ(GameLoop::CurrentCoin(), 100);
  EXPECT_EQ(button->OfferedItem(), a);
  // Not even a 0 is written for a refused purchase.
  EXPECT_FALSE(eng::Prefs::HasKey("Item_A"));
}

TEST_F(RoomTest, RewardedItemsUnlockOnlyWhenTheAdvertisementPays) {
  UnlockableItem* b = AddItem({"Teddy", PaymentType::Rewarded, 0, {1, 0, 3}});
  UnlockableItem* e = AddItem({"Balloons", PaymentType::Rewarded, 0, {2, 0, 3}});
  UnlockButton* button = AddButton("Rewarded", true, 0);
  Open();
  button->object().GetComponent<eng::Button>()->Click();
  ASSERT_EQ(ads.size(), 1u);
  EXPECT_EQ(ads[0].src, "Teddy");  // the item object's name
  AnswerAd(false);
  EXPECT_FALSE(b->isOwned);
  // A declined advertisement keeps the offer, so the same button can ask for the same item again.
  EXPECT_EQ(button->OfferedItem(), b);

  button->object().GetComponent<eng::Button>()->Click();
  AnswerAd(true);
  EXPECT_TRUE(b->isOwned);
  EXPECT_TRUE(b->object().activeSelf());
  EXPECT_EQ(button->OfferedItem(), e);

  // A late answer for an item that is already owned does not own it twice or move the offer on.
  button->object().GetComponent<eng::Button>()->Click();
  // Both clicks come before any answer, so two requests for Balloons are open. The first answer
  // makes it owned and the second finds it owned already.
  button->object().GetComponent<eng::Button>()->Click();
  AnswerAd(true);
  AnswerAd(true);
  EXPECT_TRUE(e->isOwned);
  EXPECT_FALSE(button->object().activeSelf());  // nothing left to offer: the button hides
}

TEST_F(RoomTest, ItemsOwnedBeforeTheRoomAreShownAtOnceAndNeverOffered) {
  // Saved before the room opens, because that is when the items learn whether they are owned.
  eng::Prefs::SetInt("Item_A", 1);
  eng::Object* placeholder = world.CreateObject("Placeholder");
  UnlockableItem* a = AddItem({"A", PaymentType::Coin, 100, {0, 0, 3}});
  a->disableIfOwned = placeholder;
  UnlockableItem* c = AddItem({"C", PaymentType::Coin, 200, {2, 0, 3}});
  UnlockButton* button = AddButton("Buyer", false, 0);
  Open();
  EXPECT_TRUE(a->isOwned);
  EXPECT_TRUE(a->object().activeSelf());
  // A pop would start from a smaller scale, so full size this soon after opening shows that none
  // was played.
  EXPECT_EQ(a->transform().localScale(), eng::vec3(1));  // no pop
  EXPECT_FALSE(placeholder->activeSelf());
  // The index is the place in the whole list, owned items included, so C keeps 1 although it is
  // the first item offered.
  EXPECT_EQ(a->index, 0);
  EXPECT_EQ(c->index, 1);
  EXPECT_EQ(button->OfferedItem(), c);
}

TEST_F(RoomTest, AnItemWithoutLookAtPopsFromPointEightAndLeavesThePanRunning) {
  GameLoop::SetCurrentCoin(1000);
  // The final true is dontLookAt.
  UnlockableItem* blocks = AddItem({"Blocks", PaymentType::Coin, 100, {0, 0, 3}, true});
  UnlockButton* button = AddButton("Buyer", false, 0);
  Open();
  ASSERT_TRUE(controller->roomCamTween.IsActive());
  // Keeps the handle from before the click. Comparing it later tells a pan that kept running from
  // one that was stopped and started again.
  const eng::TweenHandle pan = controller->roomCamTween;
  button->object().GetComponent<eng::Button>()->Click();
  // Read before any frame has passed, so this is the scale at which the pop starts.
  EXPECT_NEAR(blocks->transform().localScale().x, 0.8f, 1e-4f);
  EXPECT_FALSE(UnlockableItem::CurrentTween.IsActive());  // no turn
  StepSeconds(0.3f);
  EXPECT_NEAR(blocks->transform().localScale().x, 1.0f, 1e-4f);
  EXPECT_TRUE(controller->roomCamTween == pan);
  EXPECT_TRUE(pan.IsActive());
}

TEST_F(RoomTest, UnlockingTurnsTheCameraToTheItemThenPopsAndPansOn) {
  GameLoop::SetCurrentCoin(1000);
  UnlockableItem* crib = AddItem({"Crib", PaymentType::Coin, 100, {3, 0, 1}});
  UnlockButton* button = AddButton("Buyer", false, 0);
  Open();
  button->object().GetComponent<eng::Button>()->Click();
  // An item that the camera turns to stays at scale 0 during the turn, and is therefore invisible
  // until its pop.
  EXPECT_EQ(crib->transform().localScale(), eng::vec3(0));
  EXPECT_FALSE(controller->roomCamTween.IsActive());  // the pan stops for the turn
  EXPECT_TRUE(UnlockableItem::CurrentTween.IsActive());
  StepSeconds(0.6f);
  // The camera looks at the item (yaw of the direction from the camera) and the item has popped in.
  const eng::vec3 toItem = crib->transform().position() - camera->transform().position();
  // Only the horizontal direction counts. From (-3, 3, -3) to (3, 0, 1) it is x = 6, z = 4, and
  // atan2(6, 4) is about 56.3 degrees. Adding 360 before fmod brings negative angles into the same
  // range, so -10 becomes 350 on both sides.
  const float lookYaw = std::fmod(glm::degrees(std::atan2(toItem.x, toItem.z)) + 360.0f, 360.0f);
  const float yaw = std::fmod(camera->transform().eulerAngles().y + 360.0f, 360.0f);
  // The pan is running again by now, so the yaw may have moved slightly away from the item.
  EXPECT_NEAR(yaw, lookYaw, 2.0f);
  EXPECT_NEAR(crib->transform().localScale().x, 1.0f, 1e-4f);
  EXPECT_TRUE(controller->roomCamTween.IsActive());  // the pan goes on
}

TEST_F(RoomTest, AnUnlockDuringThePreviousTurnStillPopsThePreviousItem) {
  GameLoop::SetCurrentCoin(1000);
  UnlockableItem* first = AddItem({"First", PaymentType::Coin, 100, {3, 0, 1}});
  UnlockableItem* second = AddItem({"Second", PaymentType::Coin, 100, {-1, 0, 4}});
  UnlockButton* button = AddButton("Buyer", false, 0);
  Open();
  button->object().GetComponent<eng::Button>()->Click();
  Step(3);  // the first turn is under way
  ASSERT_TRUE(UnlockableItem::CurrentTween.IsActive());
  // This click interrupts the first turn while the first item is still at scale 0. Without its own
  // pop it would be owned but stay invisible.
  button->object().GetComponent<eng::Button>()->Click();
  StepSeconds(0.8f);
  EXPECT_NEAR(first->transform().localScale().x, 1.0f, 1e-4f);
  EXPECT_NEAR(second->transform().localScale().x, 1.0f, 1e-4f);
  EXPECT_TRUE(controller->roomCamTween.IsActive());
}

TEST(PanLegSecondsTest, FollowsTheAngleBetweenTheEulerVectors) {
  const eng::vec3 first = UnlockableItemController::kFirstOrientation;
  const eng::vec3 last = UnlockableItemController::kLastOrientation;
  // From one end to the other (about 28.4 degrees apart) a leg takes about 16 s.
  EXPECT_NEAR(UnlockableItemController::PanLegSeconds(first, last), 16.0f, 0.1f);
  EXPECT_NEAR(UnlockableItemController::PanLegSeconds(last, first), 16.0f, 0.1f);
  // No angle to cover means a leg of no length, which callers must be able to handle.
  EXPECT_FLOAT_EQ(UnlockableItemController::PanLegSeconds(last, last), 0.0f);
  // Degenerate inputs give a finite leg, never NaN.
  for (eng::vec3 from : {eng::vec3(0), eng::vec3(0, 359.9f, 0), eng::vec3(300, 0, 0)}) {
    // A zero vector has no direction, so the angle to it would come out as NaN if it were
    // normalised without a check.
    float seconds = UnlockableItemController::PanLegSeconds(from, first);
    EXPECT_TRUE(std::isfinite(seconds)) << from.x << "," << from.y;
    EXPECT_GE(seconds, 0.0f);
  }
}

TEST_F(RoomTest, OpeningTheRoomHidesTheRoomButtonAndSettingsAndStopsPlay) {
  eng::Object* roomButton = world.CreateObject("RoomButton");
  eng::Object* settings = world.CreateObject("SettingsButton");
  // Both references are set while the room is still inactive, because the objects are hidden when
  // it opens.
  controller->roomBtn = roomButton;
  controller->settingsButton = settings;
  // Raised by hand first, so that finding them false afterwards shows that the room cleared them.
  LevelBase::IsLevelPlayable = true;
  LevelBase::IsLevelSkippable = true;
  Open();
  EXPECT_FALSE(roomButton->activeSelf());
  EXPECT_FALSE(settings->activeSelf());
  EXPECT_FALSE(LevelBase::IsLevelPlayable);
  EXPECT_FALSE(LevelBase::IsLevelSkippable);
  EXPECT_EQ(UnlockableItemController::Instance.Get(), controller);
}

TEST_F(RoomTest, AnOlderRoomBeingDestroyedLeavesTheNewerInstance) {
  Open();
  eng::Object* newer = world.CreateObject("NewerRoom");
  auto* newController = newer->AddComponent<UnlockableItemController>();
  // This holds before any frame has run: on an active object the controller becomes the instance
  // as soon as it is added.
  ASSERT_EQ(UnlockableItemController::Instance.Get(), newController);
  world.Destroy(room);
  // The frame lets the old room's teardown run. Its controller may clear Instance only if it is
  // still the one stored there, otherwise the newer room would lose its own.
  Step();
  EXPECT_EQ(UnlockableItemController::Instance.Get(), newController);
}

}  // namespace
}  // namespace cradle::test
