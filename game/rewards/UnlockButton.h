// The baby room's unlock buttons and coin labels. A button offers one item at a time (a coin price or
// a rewarded advertisement), is clickable only while the balance covers the price, and takes the next
// item after each unlock; a coin label shows the balance and follows every coin event.
#pragma once
#include <cstdint>

#include "game/core/MKBase.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/tween.h"
#include "platform/ui.h"

class UnlockableItem;

class UnlockButton : public MKBase {
 public:
  /// Opacity of a button whose item the balance does not cover (128 / 255).
  static constexpr float kUnaffordableAlpha = 128.0f / 255.0f;

  bool isActualRewarded = false;     ///< E: offers rewarded items instead of coin items
  int32_t itemIndex = -1;            ///< the offered item's list position (-1: none)
  eng::Ref<eng::Image> iconImage;    ///< E: shows the item's icon
  int32_t priority = 0;              ///< E: frames to wait before taking an item (lower takes first)

  /// The button's click: unlocks the offered item through the room's controller.
  void UnlockClick();
  /// Offers `item` (null hides the button).
  void SetButton(UnlockableItem* item);
  /// Clickable at full opacity when the balance covers the price, else not clickable at half opacity.
  void CoinCheck();
  /// The offered item, or null.
  UnlockableItem* OfferedItem() const;
  /// Whether the button can be clicked now.
  bool IsClickable() const;

  void Reflect(eng::Fields& f) override;
  void OnEnable() override;
  void Start() override;

 private:
  void OnCoinEvent(int32_t coins);
  eng::Routine TakeItemAfterPriority();
  int clickListener_ = 0;
};

class UICoinUpdater : public MKBase {
 public:
  float countSeconds = 0.6f;   ///< E: the shown number runs to a new balance in this long (real time)
  float popScale = 1.25f;      ///< E: the counter (this label's parent) swells to this when it arrives
  int32_t flyingCoins = 6;     ///< E: coins that fly from an open reward to the counter on a win

  /// Shows the balance at once as a plain decimal number on the Text of this object.
  void ShowBalance();
  /// The number on show now (it runs behind the balance while counting).
  int64_t ShownCoins() const { return shown_; }

  void OnEnable() override;
  void Reflect(eng::Fields& f) override;

 private:
  void OnCoinEvent(int32_t coins);
  eng::Routine CountToBalance();
  void ShowNumber(int64_t coins);
  float FlyCoinsFromReward();
  void Pop();
  int64_t shown_ = 0;
  float countProgress_ = 0;
  eng::TweenHandle count_, pop_;
  eng::RoutineHandle counting_;
};
