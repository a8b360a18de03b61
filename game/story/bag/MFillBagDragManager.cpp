/*
 * Runs the bag game from the first touch: press picks an item, holding drags it, and lifting drops
 * it into a matching free place or sends it home. Two counts run side by side: itemsInBag changes
 * at the drop or pick-up, while numberOfRemainingItems follows the items' events and so changes
 * when a move into a place has finished. When nothing remains, the content of itemsInBag decides
 * win or loss, and OnLevelIsDone carries the answer to the bag's animation and the camera.
 * selectionState guards every step, and its value None ends the game for good.
 */
#include "game/story/bag/MFillBagDragManager.h"

#include <algorithm>

#include "game/core/GameLoop.h"
#include "game/core/ProgressBar.h"
#include "game/core/SettingsController.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/input.h"
#include "platform/particles.h"
#include "platform/tween.h"

StaticEvent<bool> MFillBagDragManager::OnLevelIsDone;
bool MFillBagDragManager::IsItCompleted = false;
bool MFillBagDragManager::IsItCorrect = false;
bool MFillBagDragManager::pause = false;

void MFillBagDragManager::Reflect(eng::Fields& f) {
  f("maskBagPlace", maskBagPlace);
  f("totanNumberOfEmptyPlace", totanNumberOfEmptyPlace);
  f("itemDragDistance", itemDragDistance);
  f("dragSmoothness", dragSmoothness);
  f("placementOffset", placementOffset);
  f("itemPlaces", itemPlaces);
  f("confetti1", confetti1);
  f("confetti2", confetti2);
  f("audioClip", audioClip);
}

// Only reports; play goes on. The lookup skips unset places, whereas a required number above the
// places available could never be reached.
void MFillBagDragManager::ReportContentProblems() {
  const std::string& where = object().name();
  const int32_t places = static_cast<int32_t>(itemPlaces.size());
  if (totanNumberOfEmptyPlace > places)
    ENG_LOG_ERROR("MFillBagDragManager %s: totanNumberOfEmptyPlace is %d but itemPlaces has %d; the bag can never be "
                  "filled",
                  where.c_str(), totanNumberOfEmptyPlace, places);
  for (size_t i = 0; i < itemPlaces.size(); ++i)
    if (!itemPlaces[i]) ENG_LOG_ERROR("MFillBagDragManager %s: itemPlaces/%zu is not set; it is skipped", where.c_str(), i);
}

void MFillBagDragManager::OnCreate() {
  itemsInBag.clear();
  mainCamera = eng::Camera::Main();
  // The events are static and outlive this object, and the callbacks hold `this`. The ids are kept
  // so that OnDestroy can remove them; otherwise a later event would call into a destroyed
  // manager.
  intoBagId_ = MBagItem::OnSetIntoBag.Add([this] { OnSetIntoBag(); });
  outOfBagId_ = MBagItem::OnItemReclimbFromBag.Add([this] { OnItemReclimbFromBag(); });
  ReportContentProblems();
}

void MFillBagDragManager::Start() {
  selectionState = ESelectionState::Idle;
  numberOfRemainingItems = totanNumberOfEmptyPlace;
  // These callbacks change only the static flag, so they capture nothing.
  settingsOpenedId_ = SettingsController::SettingsOpened.Add([] { pause = true; });
  settingsClosedId_ = SettingsController::SettingsClosed.Add([] { pause = false; });
  if (totanNumberOfEmptyPlace <= 0) {
    // A bag with nothing to fill is packed already: decided at once, by the same rule as a full one.
    selectionState = ESelectionState::None;
    ShowProgress();
    // itemsInBag is still empty, so the check finds no wrong item and the level is won. MBag and
    // MFillBagCamera subscribe in OnCreate, so they can hear a result raised from Start.
    CheckIfAllItemsAreCorrect();
  }
}

void MFillBagDragManager::OnDestroy() {
  MBagItem::OnSetIntoBag.Remove(intoBagId_);
  MBagItem::OnItemReclimbFromBag.Remove(outOfBagId_);
  SettingsController::SettingsOpened.Remove(settingsOpenedId_);
  SettingsController::SettingsClosed.Remove(settingsClosedId_);
  // A panel open while the level goes away never reports its closing; the next bag must not wait for it.
  pause = false;
}

void MFillBagDragManager::Update() {
  if (pause || eng::Input::TouchCount() == 0) return;
  const eng::TouchPhase phase = eng::Input::GetTouch(0).phase;
  // Only the first touch is followed. Any phase other than the three tested here counts as letting
  // go, so a cancelled touch also drops the item.
  if (phase == eng::TouchPhase::Began) SelectItem();
  else if (phase == eng::TouchPhase::Moved || phase == eng::TouchPhase::Stationary) DragItem();
  else ReleaseItem();
}

eng::Camera* MFillBagDragManager::Camera() {
  // The camera is looked up again whenever the stored reference is empty, for instance when none
  // existed yet in OnCreate.
  if (!mainCamera) mainCamera = eng::Camera::Main();
  return mainCamera.Get();
}

eng::vec3 MFillBagDragManager::ItemScreenPoint(const MBagItem& item) {
  eng::Camera* camera = Camera();
  // Without a camera the zero point is only a filler: the place search returns null in that case
  // too.
  return camera ? camera->WorldToScreenPoint(item.transform().position()) : eng::vec3(0, 0, 0);
}

void MFillBagDragManager::SelectItem() {
  // This refuses a second item during a drag and any item once the result has been decided.
  if (selectionState != ESelectionState::Idle) return;
  eng::Camera* camera = Camera();
  if (!camera) return;
  eng::RaycastHit hit;
  if (!eng::Physics::Raycast(camera->ScreenPointToRay(eng::Input::GetTouch(0).position), hit) || !hit.object) return;
  // The collider may sit on a part of the item's model.
  MBagItem* item = hit.object->GetComponentInParent<MBagItem>();
  if (!item) return;
  currentBagItem = item;
  // A packed item leaves the list as soon as it is grabbed, so the final check does not judge it
  // by its old place. For an item from the ground nothing is removed.
  itemsInBag.erase(std::remove(itemsInBag.begin(), itemsInBag.end(), currentBagItem), itemsInBag.end());
  selectionState = ESelectionState::Dragging;
  // For a settled item this raises OnItemReclimbFromBag, which adds one to the remaining count.
  item->StartDrag();
}

void MFillBagDragManager::DragItem() {
  if (selectionState != ESelectionState::Dragging) return;
  MBagItem* item = currentBagItem.Get();
  eng::Camera* camera = Camera();
  if (!item || !camera) return;
  const eng::vec2 finger = eng::Input::GetTouch(0).position;
  // The finger's pixel is projected to a fixed depth in front of the camera, so the item moves in
  // a plane facing the camera. The offset is then added in world space.
  const eng::vec3 target = camera->ScreenToWorldPoint(eng::vec3(finger, itemDragDistance)) + placementOffset;
  item->DragToPosition(target, dragSmoothness);
  CheckItemPlaceHover();
}

void MFillBagDragManager::CheckItemPlaceHover() {
  // The old highlight is hidden before the search, so at most one place is lit and none stays lit
  // when the item moves out of reach.
  if (MBagItemPlace* shown = currentBagItemPlaceHover.Get()) shown->ExitHover();
  currentBagItemPlaceHover = nullptr;
  MBagItem* item = currentBagItem.Get();
  if (!item) return;
  MBagItemPlace* place = GetClosestItemPlaceViaScreenCoord(itemPlaces, ItemScreenPoint(*item), kPlaceReachPixels);
  if (!place) return;
  currentBagItemPlaceHover = place;
  // The condition is the one ReleaseItem applies, so the right colour appears exactly where a drop
  // would be accepted.
  place->HoverItem(!place->GetIsFull() && place->GetBagItemID() == item->GetBagItemID());
}

MBagItemPlace* MFillBagDragManager::GetClosestItemPlaceViaScreenCoord(
    const std::vector<eng::Ref<MBagItemPlace>>& places, eng::vec3 screenPoint, float maxDistThreshold) {
  eng::Camera* camera = Camera();
  if (!camera) return nullptr;
  MBagItemPlace* closest = nullptr;
  // The limit serves as the first best distance, so a place at or beyond it is not chosen. With a
  // limit of 100 and distances of 120, 60 and 60, the second place wins.
  float closestDistance = maxDistThreshold;
  for (const eng::Ref<MBagItemPlace>& ref : places) {
    MBagItemPlace* place = ref.Get();
    if (!place) continue;
    // Both points keep their depth as z, so a difference in depth adds to the distance on screen.
    const float d = glm::distance(camera->WorldToScreenPoint(place->transform().position()), screenPoint);
    // Strictly nearer only: of equally near places the first in order stays.
    if (d < closestDistance) {
      closestDistance = d;
      closest = place;
    }
  }
  return closest;
}

void MFillBagDragManager::ReleaseItem() {
  if (selectionState != ESelectionState::Dragging) return;
  MBagItem* item = currentBagItem.Get();
  // The item may have gone away during the drag. The state must still return to Idle, or no other
  // item could be picked up.
  if (!item) {
    SetItemBackToPosition();
    return;
  }
  MBagItemPlace* place = GetClosestItemPlaceViaScreenCoord(itemPlaces, ItemScreenPoint(*item), kPlaceReachPixels);
  // Only the nearest place is considered. If it is full or of another kind, the item goes home
  // even when a fitting place is also within reach.
  if (!place || place->GetIsFull() || place->GetBagItemID() != item->GetBagItemID()) {
    SetItemBackToPosition();
    return;
  }
  // Listed before currentBagItem is cleared below. The remaining count does not change yet; it
  // drops when the item arrives.
  itemsInBag.push_back(currentBagItem);
  item->SetItemInToBag(*place);
  // Marks the place full at the drop and not on arrival, so another item cannot be put there while
  // this one is still moving in.
  place->SetItem();
  if (MBagItemPlace* shown = currentBagItemPlaceHover.Get()) shown->ExitHover();
  currentBagItemPlaceHover = nullptr;
  selectionState = ESelectionState::Idle;
  currentBagItem = nullptr;
  GameLoop::HapticHeavy();
  if (audioClip) GameLoop::PlaySound(audioClip, 1, 1, false);
}

void MFillBagDragManager::SetItemBackToPosition() {
  if (MBagItem* item = currentBagItem.Get()) item->SetItemBagToGround();
  currentBagItem = nullptr;
  selectionState = ESelectionState::Idle;
  if (MBagItemPlace* shown = currentBagItemPlaceHover.Get()) shown->ExitHover();
  currentBagItemPlaceHover = nullptr;
}

// With four places and one still to fill, the ratio is 1 - 1/4 = 0.75. The clamp keeps the bar in
// range whatever the count.
void MFillBagDragManager::ShowProgress() {
  // With no place to fill the bag counts as full.
  const float ratio = totanNumberOfEmptyPlace > 0
                          ? 1.0f - static_cast<float>(numberOfRemainingItems) / static_cast<float>(totanNumberOfEmptyPlace)
                          : 1.0f;
  if (ProgressBar* bar = ProgressBar::Instance.Get()) bar->SetRatio(std::clamp(ratio, 0.0f, 1.0f));
}

void MFillBagDragManager::OnSetIntoBag() {
  numberOfRemainingItems -= 1;
  ShowProgress();
  // Entering None before the check makes the decision final: it cannot be taken twice, and the
  // touch handlers return early from then on.
  if (numberOfRemainingItems <= 0 && selectionState != ESelectionState::None) {
    selectionState = ESelectionState::None;
    CheckIfAllItemsAreCorrect();
  }
}

void MFillBagDragManager::OnItemReclimbFromBag() {
  numberOfRemainingItems += 1;
  ShowProgress();
}

void MFillBagDragManager::CheckIfAllItemsAreCorrect() {
  // An item that no longer exists counts as correct, so it cannot lose the level.
  const bool allCorrect = std::all_of(itemsInBag.begin(), itemsInBag.end(), [](const eng::Ref<MBagItem>& ref) {
    const MBagItem* item = ref.Get();
    return !item || item->IsCorrectItem();
  });
  // The listeners run before the two static flags are set, so a listener that reads them during
  // the call still sees the old values.
  OnLevelIsDone.Raise(allCorrect);
  IsItCompleted = true;
  IsItCorrect = allCorrect;
  // A loss ends here: the confetti and the success haptic belong to a win only.
  if (!allCorrect) return;
  if (eng::ParticleSystem* c = confetti1.Get()) c->Play();
  if (eng::ParticleSystem* c = confetti2.Get()) c->Play();
  GameLoop::HapticSuccess();
}

// ---- the bag and the camera ----

void MBag::Reflect(eng::Fields& f) { f("anim", anim); }

void MBag::OnCreate() {
  // The id is kept for OnDestroy because the static event outlives the bag and the callback holds
  // `this`.
  listenerId_ = MFillBagDragManager::OnLevelIsDone.Add([this](bool allCorrect) { OnLevelIsDone(allCorrect); });
}

void MBag::OnDestroy() { MFillBagDragManager::OnLevelIsDone.Remove(listenerId_); }

void MBag::OnLevelIsDone(bool areAllItemsCorrect) {
  // The strings must match trigger names in the bag's animator.
  if (eng::Animator* a = anim.Get()) a->SetTrigger(areAllItemsCorrect ? "Win" : "Lose");
}

void MFillBagCamera::Reflect(eng::Fields& f) {
  f("startLocalPosition", startLocalPosition);
  f("startLocalRotation", startLocalRotation);
  f("winLocalPosition", winLocalPosition);
  f("winLocalRotation", winLocalRotation);
}

void MFillBagCamera::OnCreate() {
  listenerId_ = MFillBagDragManager::OnLevelIsDone.Add([this](bool allCorrect) { OnLevelIsDone(allCorrect); });
}

void MFillBagCamera::Start() {
  // The starting pose comes from the content fields and replaces whatever local pose the camera
  // had in the scene.
  transform().SetLocalPosition(startLocalPosition);
  transform().SetLocalEulerAngles(startLocalRotation);
}

void MFillBagCamera::OnDestroy() { MFillBagDragManager::OnLevelIsDone.Remove(listenerId_); }

void MFillBagCamera::OnLevelIsDone(bool areAllItemsCorrect) {
  // After a loss the camera stays where it is; only a win moves and turns it to the winning pose,
  // with both tweens taking the same time so that they end together.
  if (!areAllItemsCorrect) return;
  eng::Tween::LocalMove(transform(), winLocalPosition, kWinMoveSeconds);
  eng::Tween::LocalRotate(transform(), winLocalRotation, kWinMoveSeconds);
}
