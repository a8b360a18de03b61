/*
 * Drives the purchase buttons and the coin counters. A button waits its turn, asks the room's
 * controller for an item and then checks the price again on coin events; a click goes back to the
 * controller, which answers by calling SetButton with the next item or with null. A counter
 * listens to the same two events but keeps its own displayed number, so it can run from the old
 * balance to the new one. The controller must exist by the time a button asks, or the button hides
 * itself.
 */
#include "game/rewards/UnlockButton.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "game/core/GameLoop.h"
#include "game/core/UIManager.h"
#include "game/rewards/UnlockableItem.h"
#include "platform/engine/Object.h"
#include "platform/engine/World.h"
#include "platform/tween.h"
#include "platform/ui.h"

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

// Buttons of one kind compete for the same list, so the wait decides who gets which item. With
// priorities 0 and 1, the first button claims the first free item and the second, one frame later,
// claims the next.
eng::Routine UnlockButton::TakeItemAfterPriority() {
  if (priority > 0) co_await eng::Wait::Frames(priority);
  UnlockableItemController* room = UnlockableItemController::Instance.Get();
  if (!room) {
    object().SetActive(false);
    co_return;
  }
  // The clickListener_ test keeps a repeated run from adding a second listener, which would handle
  // each click twice.
  if (auto* button = object().GetComponent<eng::Button>(); button && clickListener_ == 0)
    clickListener_ = button->AddListener([this] { UnlockClick(); });
  room->RefreshButton(this);
  CoinCheck();
}

void UnlockButton::OnCoinEvent(int32_t) { CoinCheck(); }

UnlockableItem* UnlockButton::OfferedItem() const {
  UnlockableItemController* room = UnlockableItemController::Instance.Get();
  // A position outside the list, including -1 for no offer, gives null, which CoinCheck and the
  // controller's TryOwnItem both take as nothing to sell.
  if (!room || itemIndex < 0 || itemIndex >= static_cast<int32_t>(room->unlockableItems.size())) return nullptr;
  return room->unlockableItems[static_cast<size_t>(itemIndex)].Get();
}

void UnlockButton::UnlockClick() {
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
  // RefreshButton skips items by this flag; without it two buttons could offer the same item.
  item->isUsedByButton = true;
  if (eng::Image* icon = iconImage.Get()) icon->sprite = item->icon;
  const bool rewarded = item->paymentType == PaymentType::Rewarded;
  eng::Transform* pay = transform().FindChild("Pay");
  eng::Transform* watchAd = transform().FindChild("WatchAd");
  if (pay) {
    pay->object().SetActive(!rewarded);
    if (!rewarded && pay->ChildCount() > 0)
      if (auto* price = pay->Child(0)->object().GetComponent<eng::Text>()) price->text = std::to_string(item->requiredCoin);
  }
  if (watchAd) watchAd->object().SetActive(rewarded);
  CoinCheck();
}

bool UnlockButton::IsClickable() const {
  auto* button = object().GetComponent<eng::Button>();
  return button ? button->interactable : OfferedItem() != nullptr;
}

void UnlockButton::CoinCheck() {
  UnlockableItem* item = OfferedItem();
  // Having no offer counts as not affordable, so a button without an item is dimmed and cannot be
  // clicked.
  const bool affordable = item && GameLoop::IsCoinEnough(item->requiredCoin);
  if (auto* button = object().GetComponent<eng::Button>()) button->interactable = affordable;
  const float alpha = affordable ? 1.0f : kUnaffordableAlpha;
  if (auto* group = object().GetComponent<eng::CanvasGroup>())
    group->alpha = alpha;
  else if (auto* image = object().GetComponent<eng::Image>())
    image->color.a = alpha;
}

// ---- coin labels ----------------------------------------------------------------------------------

void UICoinUpdater::Reflect(eng::Fields& f) {
  MKBase::Reflect(f);
  f("countSeconds", countSeconds);
  f("popScale", popScale);
  f("flyingCoins", flyingCoins);
}

void UICoinUpdater::OnEnable() {
  RemoveAllEvents();
  AddEvent(Events::EventName::CoinEarned, Bind(&UICoinUpdater::OnCoinEvent, "ShowBalance"));
  AddEvent(Events::EventName::CoinSpent, Bind(&UICoinUpdater::OnCoinEvent, "ShowBalance"));
  ShowBalance();
}

void UICoinUpdater::ShowBalance() {
  // A running count would overwrite the balance on its next step, so it is stopped first.
  count_.Kill();
  ShowNumber(GameLoop::CurrentCoin());
}

void UICoinUpdater::ShowNumber(int64_t coins) {
  shown_ = coins;
  if (auto* label = object().GetComponent<eng::Text>()) label->text = std::to_string(coins);
}

// Coins won or spent are seen: the number runs from what is shown to the new balance (after the
// flying coins land, on a win with its reward on screen) and the counter pops when it gets there.
void UICoinUpdater::OnCoinEvent(int32_t) {
  // A level pays before its success screen opens: look for the reward on screen a frame later.
  if (counting_.IsRunning()) StopRoutine(counting_);
  // Restarting the routine makes several coin events in one frame end in a single count to the
  // final balance.
  counting_ = StartRoutine(CountToBalance());
}

eng::Routine UICoinUpdater::CountToBalance() {
  co_await eng::Wait::NextFrame();
  // Both ends are read after the wait, and shown_ may be in the middle of a count. A count from
  // 100 to 150 that has reached 130 when the balance becomes 200 carries on from 130 to 200
  // without a jump.
  const int64_t from = shown_, to = GameLoop::CurrentCoin();
  count_.Kill();
  if (from == to) co_return;
  const float delay = to > from ? FlyCoinsFromReward() : 0.0f;
  countProgress_ = 0;
  // The tween runs a fraction from 0 to 1 and the number is worked out from it in double
  // precision: from 100 to 150, a fraction of 0.5 shows 125, and 1 gives exactly the new balance.
  count_ = eng::Tween::To(
               this, [this] { return countProgress_; },
               [this, from, to](float t) {
                 countProgress_ = t;
                 ShowNumber(from + static_cast<int64_t>(std::llround(static_cast<double>(to - from) * t)));
               },
               1.0f, std::max(countSeconds, 0.01f))
               .SetDelay(delay)
               .SetUnscaled()
               .OnComplete([this] { Pop(); });
}

void UICoinUpdater::Pop() {
  eng::Transform* counter = transform().parent();
  if (!counter) return;
  pop_.Kill();
  // A pop killed halfway leaves the counter enlarged, and the next one would swell from there and
  // return to that size. Starting again from 1 prevents this; the two yoyo loops then take 0.12 s
  // up and 0.12 s back.
  counter->SetLocalScale(eng::vec3(1));
  pop_ = eng::Tween::Scale(*counter, popScale, 0.12f).SetLoops(2, eng::LoopType::Yoyo).SetUnscaled();
}

// Copies of the counter's coin icon start on the reward's coin of an open success screen and fly to
// the counter's icon, a few hundredths of a second apart; returns when the first lands (0: none flew).
float UICoinUpdater::FlyCoinsFromReward() {
  constexpr float kFlight = 0.5f, kGap = 0.06f;
  UIManager* screen = UIManager::Instance.Get();
  eng::CanvasGroup* success = screen ? screen->success.Get() : nullptr;
  eng::Text* reward = screen ? screen->rewardText.Get() : nullptr;
  eng::Transform* pill = transform().parent();
  eng::Transform* icon = pill ? pill->FindChild("Coin") : nullptr;
  // Each missing piece leads to 0, so the count starts without a delay.
  if (!success || !success->object().activeInHierarchy() || !reward || !icon || flyingCoins <= 0) return 0;
  eng::Transform* rewardBox = reward->transform().parent();
  eng::Transform* rewardCoin = rewardBox ? rewardBox->FindChild("Coin") : nullptr;
  auto* from = (rewardCoin ? rewardCoin : &reward->transform())->object().GetComponent<eng::RectTransform>();
  auto* to = icon->object().GetComponent<eng::RectTransform>();
  const eng::Image* look = icon->object().GetComponent<eng::Image>();
  if (!from || !to || !look) return 0;
  const eng::UiRect target = to->ScreenRect();
  // Converts screen pixels to the icon's own units: an icon 50 units wide that covers 100 pixels
  // gives 0.5, so a reward 400 pixels away starts 200 units away. The lower limit avoids a
  // division by zero.
  const float unitsPerPixel = to->sizeDelta.x / std::max(target.size().x, 1e-3f);
  const eng::vec2 start = (from->ScreenRect().center() - target.center()) * unitsPerPixel;
  for (int i = 0; i < std::min(flyingCoins, 12); ++i) {
    eng::Object* coin = world().CreateObject("FlyingCoin", icon);
    auto* rect = coin->AddComponent<eng::RectTransform>();
    rect->sizeDelta = to->sizeDelta;
    // Spreads the starting points without random numbers, by -30 to 29 across and -20 to 19 up or
    // down: coin 0 gets (-30, -20), coin 1 gets (7, 13).
    rect->anchoredPosition = start + eng::vec2(static_cast<float>((i * 37) % 60 - 30), static_cast<float>((i * 53) % 40 - 20));
    auto* image = coin->AddComponent<eng::Image>();
    image->color = look->color;
    image->sprite = look->sprite;
    image->cornerRadius = look->cornerRadius;
    image->raycastTarget = false;
    eng::Ref<eng::Object> flying(coin);
    // The coins are children of the icon, so position 0 is their goal. Coin i leaves i x 0.06 s
    // late; the last of six lands after 0.8 s, while the count already starts at 0.5 s.
    eng::Tween::To(rect, [rect] { return rect->anchoredPosition; }, [rect](eng::vec2 p) { rect->anchoredPosition = p; },
                   eng::vec2(0), kFlight)
        .SetDelay(kGap * static_cast<float>(i))
        .SetEase(eng::Ease::InQuad)
        .SetUnscaled()
        .OnComplete([flying] {
          if (eng::Object* done = flying.Get()) done->world().Destroy(done);
        });
  }
  return kFlight;
}
