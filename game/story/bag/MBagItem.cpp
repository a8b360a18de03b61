/*
 * Moves one bag item between the ground, the finger and a place in the bag, and keeps the place's
 * highlight and occupancy. An item's moves are tweens held in two handles, which are killed before
 * a new move begins. Dropping an item parents it to the place at once, but it counts as settled,
 * and raises its event, only when the move completes; taking out a settled item raises the
 * opposite event, which keeps listeners' counts balanced.
 */
#include "game/story/bag/MBagItem.h"

#include <algorithm>

#include "platform/engine/Object.h"
#include "platform/physics.h"
#include "platform/render.h"

StaticEvent<> MBagItem::OnSetIntoBag;
StaticEvent<> MBagItem::OnItemReclimbFromBag;

void MBagItem::Reflect(eng::Fields& f) {
  f("bagItemID", bagItemID);
  f("minYPosValue", minYPosValue);
  f("isCorrectItem", isCorrectItem);
}

void MBagItem::OnCreate() {
  eng::Transform& t = transform();
  // An item at the scene root has no parent; the empty reference later puts it back at the root.
  startParent = t.parent() ? &t.parent()->object() : nullptr;
  startPosition = t.position();
  startRotation = t.eulerAngles();
  bagItemState = EBagItemState::OnGround;
}

void MBagItem::StopMoves() {
  // Killed, not completed: a move into a place that is interrupted never reports its arrival.
  move_.Kill();
  turn_.Kill();
}

void MBagItem::StartDrag() {
  StopMoves();
  eng::Transform& t = transform();
  if (MBagItemPlace* place = bagItemPlace.Get()) {
    eng::Object* home = startParent.Get();
    // The item leaves the place before the turn below starts, so local rotation zero is meant
    // relative to its home parent and not to the bag.
    t.SetParent(home ? &home->transform() : nullptr);
    place->GetItemFromIt();
    bagItemPlace = nullptr;
    // Only an item that had arrived was counted as packed; one caught on its way in was not.
    if (settledInBag_) {
      settledInBag_ = false;
      OnItemReclimbFromBag.Raise();
    }
  }
  settledInBag_ = false;
  turn_ = eng::Tween::LocalRotate(t, eng::vec3(0, 0, 0), kGroundSeconds);
  bagItemState = EBagItemState::Dragging;
}

void MBagItem::DragToPosition(eng::vec3 newPos, float smoothness) {
  eng::Transform& t = transform();
  // The limit applies to the target, before the smoothing. From y = 1 towards y = -2 with a
  // minimum of 0 and a smoothness of 0.5, the item goes to y = 0.5.
  newPos.y = std::max(newPos.y, minYPosValue);
  const eng::vec3 from = t.position();
  t.SetPosition(from + (newPos - from) * std::clamp(smoothness, 0.0f, 1.0f));
}

void MBagItem::SetItemInToBag(MBagItemPlace& place) {
  StopMoves();
  eng::Transform& t = transform();
  t.SetParent(&place.transform());
  bagItemPlace = &place;
  settledInBag_ = false;
  move_ = eng::Tween::LocalMove(t, eng::vec3(0, 0, 0), kIntoBagSeconds).OnComplete([this] {
    // Set before the event is raised, so listeners already see the item as settled.
    settledInBag_ = true;
    OnSetIntoBag.Raise();
  });
  turn_ = eng::Tween::LocalRotate(t, eng::vec3(0, 0, 0), kIntoBagSeconds);
  bagItemState = EBagItemState::InBag;
}

void MBagItem::SetItemBagToGround() {
  StopMoves();
  eng::Transform& t = transform();
  // World-space tweens, matching the world pose saved in OnCreate. The parent is not touched here
  // because StartDrag has already restored it.
  move_ = eng::Tween::Move(t, startPosition, kGroundSeconds);
  turn_ = eng::Tween::Rotate(t, startRotation, kGroundSeconds);
  bagItemState = EBagItemState::OnGround;
}

// ---- places ----

void MBagItemPlace::Reflect(eng::Fields& f) {
  f("trueColor", trueColor);
  f("wrongColor", wrongColor);
  f("bagItemID", bagItemID);
  f("meshRenderer", meshRenderer);
  f("collider", collider);
}

void MBagItemPlace::OnCreate() {
  if (eng::MeshRenderer* highlight = meshRenderer.Get()) highlight->SetEnabled(false);
  isFull = false;
}

void MBagItemPlace::HoverItem(bool isRightItem) {
  eng::MeshRenderer* highlight = meshRenderer.Get();
  if (!highlight) return;
  highlight->SetEnabled(true);
  highlight->material().SetColor("_Color", isRightItem ? trueColor : wrongColor);
}

void MBagItemPlace::ExitHover() {
  if (eng::MeshRenderer* highlight = meshRenderer.Get()) highlight->SetEnabled(false);
}

void MBagItemPlace::SetItem() {
  if (eng::Collider* c = collider.Get()) c->SetEnabled(false);
  isFull = true;
  ExitHover();
}

void MBagItemPlace::GetItemFromIt() {
  if (eng::Collider* c = collider.Get()) c->SetEnabled(true);
  isFull = false;
}
