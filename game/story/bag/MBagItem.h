// The passive pieces of the hospital-bag game: the items the player drags (each of one kind, belonging in
// the bag or not) and the empty places in the bag (each shaped for one kind). The drag manager moves
// them; an item tells the level when it has settled into a place or been taken out of one.
#pragma once
#include <cstdint>

#include "game/story/newborn/StaticEvent.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"
#include "platform/tween.h"

namespace eng {
class Collider;
class MeshRenderer;
}  // namespace eng

class MBagItemPlace;

/// The kind of an item or a place: an item fits only a place of its own kind.
enum class EBagItemID : int32_t { Pos1 = 0, Pos2 = 1, Pos3 = 2, Pos4 = 3, Pos5 = 4 };
ENG_ENUM_NAMES(EBagItemID, Pos1, Pos2, Pos3, Pos4, Pos5)

class MBagItem : public eng::Component {
 public:
  /// Where an item is.
  enum class EBagItemState : int32_t { OnGround = 0, Dragging = 1, InBag = 2 };
  ENG_ENUM_NAMES_IN_CLASS(EBagItemState, OnGround, Dragging, InBag)

  /// Seconds of the move into a place (and of the turn that goes with it).
  static constexpr float kIntoBagSeconds = 0.25f;
  /// Seconds of the way home, and of the turn upright when picked up.
  static constexpr float kGroundSeconds = 0.5f;

  /// Raised when an item has finished moving into a place.
  static StaticEvent<> OnSetIntoBag;
  /// Raised when an item that had settled in a place is taken out of it.
  static StaticEvent<> OnItemReclimbFromBag;

  EBagItemID bagItemID = EBagItemID::Pos1;  ///< E: the item's kind
  float minYPosValue = 0;                   ///< E: lowest world height it may be dragged to
  bool isCorrectItem = false;               ///< E: it belongs in the bag

  eng::Ref<eng::Object> startParent;        ///< parent when the level woke up
  eng::vec3 startPosition{0, 0, 0};         ///< world position when the level woke up
  eng::vec3 startRotation{0, 0, 0};         ///< world Euler angles (degrees, each 0..360) then
  eng::Ref<MBagItemPlace> bagItemPlace;     ///< the place that holds it, or none
  EBagItemState bagItemState = EBagItemState::OnGround;

  /// Picked up: out of its place if it is in one (raising OnItemReclimbFromBag when it had settled
  /// there), any move it was making stopped where it is, turned upright over 0.5 s.
  void StartDrag();
  /// Moves clamp(smoothness, 0, 1) of the way to `newPos`, never below minYPosValue.
  void DragToPosition(eng::vec3 newPos, float smoothness);
  /// Parents the item to `place` and moves it in over 0.25 s; OnSetIntoBag follows when it arrives.
  void SetItemInToBag(MBagItemPlace& place);
  /// Sends the item home (start position and rotation) over 0.5 s.
  void SetItemBagToGround();
  /// True while it lies on the ground.
  bool CanItemBeDragged() const { return bagItemState == EBagItemState::OnGround; }
  EBagItemID GetBagItemID() const { return bagItemID; }
  bool IsCorrectItem() const { return isCorrectItem; }
  /// True once its move into a place has completed (it counts as packed).
  bool HasSettledInBag() const { return settledInBag_; }

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;

 private:
  void StopMoves();
  eng::TweenHandle move_;
  eng::TweenHandle turn_;
  bool settledInBag_ = false;
};

class MBagItemPlace : public eng::Component {
 public:
  eng::Color trueColor{0.4f, 0.9f, 0.5f, 1};   ///< E: highlight over a free place of the dragged item's kind
  eng::Color wrongColor{0.95f, 0.35f, 0.35f, 1};  ///< E: highlight over a full place or one of another kind
  EBagItemID bagItemID = EBagItemID::Pos1;     ///< E: the kind it holds
  eng::Ref<eng::MeshRenderer> meshRenderer;    ///< E: the highlight, hidden at start
  eng::Ref<eng::Collider> collider;            ///< E: off while full, so a packed item can be touched
  bool isFull = false;

  /// Shows the highlight in trueColor (`isRightItem`) or wrongColor.
  void HoverItem(bool isRightItem);
  /// Hides the highlight.
  void ExitHover();
  /// An item was dropped in: full, collider off, highlight hidden.
  void SetItem();
  /// The item was taken out: free, collider on.
  void GetItemFromIt();
  EBagItemID GetBagItemID() const { return bagItemID; }
  bool GetIsFull() const { return isFull; }

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
};
