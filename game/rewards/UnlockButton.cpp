/*
 * Keeps unlock buttons and coin labels in step with the room's items and the coin balance. After
 * its priority delay a button asks the UnlockableItemController for an item, and the controller
 * answers by calling SetButton; a click goes back to the controller, which unlocks the item and
 * supplies the next one the same way. The button remembers its item as an index into the
 * controller's list. Coin events make buttons recheck affordability and labels reread the balance.
 */
#include "game/rewards/UnlockButton.h"

#include <string>

#include "game/core/GameLoop.h"
#include "game/rewards/UnlockableItem.h"
#include "platform/engine/Object.h"

// ---- unlock buttons -------------------------------------------------------------------------------

void UnlockButton::Reflect(eng::Fields& f) {
  f("isActualRewarded", isActualRewarded);
  f("iconImage", iconImage);
  f("priority", priority);
}

void UnlockButton::OnEnable() {
  // Re-enabled after a hide: the bus registrations of the last showing were dropped with it.
  RemoveAllEvents();
  AddEvent(Events::EventName::CoinEarned, Bind(&UnlockButton::OnCoinEvent, "CoinCheck"));
  AddEvent(Events::EventName::CoinSpent, Bind(&UnlockButton::OnCoinEvent, "CoinCheck"));
}

void UnlockButton::Start() { StartRoutine(TakeItemAfterPriority()); }

eng::Routine UnlockButton::TakeItemAfterPriority() {
  // Items are handed out first come, first served, so waiting a different number of frames fixes
  // the order: priority 0 picks at once, and priority 2 picks two frames later from what is left.
  if (priority > 0) co_await eng::Wait::Frames(priority);
  UnlockableItemController* room = UnlockableItemController::Instance.Get();
  if (!room) {
    object().SetActive(false);
    co_return;
  }
  // A zero clickListener_ means nothing is attached yet, which keeps one click from being handled
  // twice if this runs again.
  if (auto* button = object().GetComponent<eng::Button>(); button && clickListener_ == 0)
    clickListener_ = button->AddListener([this] { UnlockClick(); });
  room->RefreshButton(this);
  CoinCheck();
}

void UnlockButton::OnCoinEvent(int32_t) { CoinCheck(); }

UnlockableItem* UnlockButton::OfferedItem() const {
  UnlockableItemController* room = UnlockableItemController::Instance.Get();
  // Covers the -1 of an empty button as well as an index beyond the list; an unset list entry also
  // comes back as null.
  if (!room || itemIndex < 0 || itemIndex >= static_cast<int32_t>(room->unlockableItems.size())) return nullptr;
  return room->unlockableItems[static_cast<size_t>(itemIndex)].Get();
}

void UnlockButton::UnlockClick() {
  // The method is also registered as a named action, which can call it without going through the
  // Button, so the clickable state is checked here too.
  if (!IsClickable()) return;
  if (UnlockableItemController* room = UnlockableItemController::Instance.Get()) room->TryOwnItem(this);
}

void UnlockButton::SetButton(UnlockableItem* item) {
  if (!item) {
    itemIndex = -1;
    object().SetActive(false);
    return;
  }
  itemIndex = item->index;
  // Marks the item as taken, so RefreshButton does not offer it to a second button.
  item->isUsedByButton = true;
  if (eng::Image* icon = iconImage.Get()) icon->sprite = item->icon;
  const bool rewarded = item->paymentType == PaymentType::Rewarded;
  eng::Transform* pay = transform().FindChild("Pay");
  eng::Transform* watchAd = transform().FindChild("WatchAd");
  if (pay) {
    pay->object().SetActive(!rewarded);
    // The price label is expected on the first child of "Pay"; without one the price is simply not
    // written.
    if (!rewarded && pay->ChildCount() > 0)
      if (auto* price = pay->Child(0)->object().GetComponent<eng::Text>()) price->text = std::to_string(item->requiredCoin);
  }
  if (watchAd) watchAd->object().SetActive(rewarded);
  CoinCheck();
}

// With a Button this returns what CoinCheck last stored. Without one, any offered item counts as
// clickable and the balance is left for SpendCoin to judge.
bool UnlockButton::IsClickable() const {
  auto* button = object().GetComponent<eng::Button>();
  return button ? button->interactable : OfferedItem() != nullptr;
}

// A button without an item is treated like one that costs too much: not interactable and dimmed.
// requiredCoin is compared for rewarded items as well as coin items. The opacity goes to the
// CanvasGroup if there is one, otherwise to the Image.
void UnlockButton::CoinCheck() {
  UnlockableItem* item = OfferedItem();
  const bool affordable = item && GameLoop::IsCoinEnough(item->requiredCoin);
  if (auto* button = object().GetComponent<eng::Button>()) button->interactable = affordable;
  const float alpha = affordable ? 1.0f : kUnaffordableAlpha;
  if (auto* group = object().GetComponent<eng::CanvasGroup>())
    group->alpha = alpha;
  else if (auto* image = object().GetComponent<eng::Image>())
    image->color.a = alpha;
}

// ---- coin labels ----------------------------------------------------------------------------------

void UICoinUpdater::OnEnable() {
  // Old registrations are dropped so that re-enabling does not register twice, and the balance is
  // shown right away because coin events may have passed while the label was disabled.
  RemoveAllEvents();
  AddEvent(Events::EventName::CoinEarned, Bind(&UICoinUpdater::OnCoinEvent, "ShowBalance"));
  AddEvent(Events::EventName::CoinSpent, Bind(&UICoinUpdater::OnCoinEvent, "ShowBalance"));
  ShowBalance();
}

void UICoinUpdater::OnCoinEvent(int32_t) { ShowBalance(); }

void UICoinUpdater::ShowBalance() {
  if (auto* label = object().GetComponent<eng::Text>()) label->text = std::to_string(GameLoop::CurrentCoin());
}
