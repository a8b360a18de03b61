// The baby room's unlockable items: furniture and toys that appear once owned, bought with coins or
// with a rewarded advertisement. The controller reads ownership back when the room is made, hands the
// next items to the unlock buttons, pans the room camera slowly and turns it to each item as it unlocks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"
#include "platform/tween.h"

class UnlockButton;

/// How an item is unlocked.
enum class PaymentType : int32_t { Coin = 0, Rewarded = 1 };
ENG_ENUM_NAMES(PaymentType, Coin, Rewarded)

class UnlockableItem : public eng::Component {
 public:
  PaymentType paymentType = PaymentType::Coin;  ///< E: how the item is unlocked
  std::string icon;                             ///< E: sprite shown on the unlock button
  int32_t index = -1;                           ///< position in the controller's list, set at start
  bool isOwned = false;                         ///< owned (stored, or just unlocked)
  bool isUsedByButton = false;                  ///< a button offers it; no other button may
  int32_t requiredCoin = 0;                     ///< E: price in coins
  eng::Ref<eng::Object> disableIfOwned;         ///< E: hidden once owned (a placeholder)
  bool dontLookAt = false;                      ///< E: unlocking leaves the camera alone

  /// The camera turn of the last unlock (one room at a time).
  static eng::TweenHandle CurrentTween;

  /// The preference key of this item: "Item_" + object name.
  std::string PrefsKey() const;
  /// Takes list position `i` and reads ownership; an owned item is shown at once. True when owned.
  bool CheckAndSet(int32_t i);
  /// Stores and shows the item; with effects it pops into view after the camera has turned to it.
  void OwnIt(bool withEffects);

  void Reflect(eng::Fields& f) override;

 private:
  friend class UnlockableItemController;
  void Pop(int direction);
};

class UnlockableItemController : public eng::Component {
 public:
  /// The room shown last; reads null once destroyed.
  static eng::Ref<UnlockableItemController> Instance;
  /// Pan end points (Euler degrees).
  static constexpr eng::vec3 kFirstOrientation{21, 22, 0};
  static constexpr eng::vec3 kLastOrientation{21, 77, 0};

  eng::Ref<eng::Object> roomCam;          ///< E: the camera that pans and turns (unset: the main camera)
  eng::Ref<eng::Object> cameraAnchor;     ///< E: where the camera is put when the room opens (unset: left)
  eng::Ref<eng::Object> canvasObj;        ///< E: the room's panel, with a child "BottomText"
  eng::Ref<eng::Object> roomBtn;          ///< E: the button that opens the room (hidden in the room)
  std::vector<eng::Ref<UnlockableItem>> unlockableItems;  ///< E: all items, in offer order
  eng::Ref<eng::Object> settingsButton;   ///< E: hidden while the room exists
  eng::TweenHandle roomCamTween;          ///< the pan leg running now

  /// Gives `button` the first free item of its payment kind, or hides it when none is left.
  void RefreshButton(UnlockButton* button);
  /// Unlocks the button's item: a rewarded advertisement or a coin payment, then the next offer.
  void TryOwnItem(UnlockButton* button);
  /// Pans towards the first orientation for `dir` 1, towards the last otherwise, then back and forth.
  void BeginRoomCameraMovement(int dir);
  /// Stops the pan where it is.
  void StopRoomCameraMovement();
  /// Leaves the room for the saved level (the back button).
  void ReturnToGame();
  /// The room camera's transform (roomCam, else the main camera), or null.
  eng::Transform* RoomCamera() const;
  /// Seconds of a pan leg from Euler angles `from` to `to` (degrees): 15 x (2 tan a)^0.85.
  static float PanLegSeconds(eng::vec3 from, eng::vec3 to);

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void OnEnable() override;
  void OnDestroy() override;

 private:
  void Own(UnlockableItem* item, UnlockButton* button);
  int backKeyId_ = 0;
};
