/*
 * Saves and shows what the player has unlocked, and moves the room camera around it. On creation
 * the controller gives the items their list positions and reveals those stored as owned; on
 * enabling it clears other interface parts away and starts a pan that swings between two
 * orientations. A click leads through TryOwnItem, Own and OwnIt to Pop: the pan stops, the camera
 * turns to the item, the item grows to full size and the pan resumes. The pan (roomCamTween) and
 * the turn (CurrentTween) rotate the same camera, so the pan must be stopped before a turn begins.
 */
#include "game/rewards/UnlockableItem.h"

#include <algorithm>
#include <cmath>

#include "game/core/BackKey.h"
#include "game/core/GameLoop.h"
#include "game/core/LevelBase.h"
#include "game/core/ProgressBar.h"
#include "game/core/SimpleTextController.h"
#include "game/core/UIManager.h"
#include "game/rewards/UnlockButton.h"
#include "game/toolkit/TutorialHandArrow.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/World.h"
#include "platform/particles.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "platform/vcam.h"

eng::TweenHandle UnlockableItem::CurrentTween;
eng::Ref<UnlockableItemController> UnlockableItemController::Instance;

namespace {

// The item the running camera turn leads to: its pop is owed when the turn is cut short.
eng::Ref<UnlockableItem> g_turnTarget;

float Wrap360(float degrees) {
  // fmod keeps the sign of its input, so angles below -360 need the second step: -30 becomes 330
  // at once, while -400 first gives -40 and then 320.
  float wrapped = std::fmod(degrees + 360.0f, 360.0f);
  return wrapped < 0 ? wrapped + 360.0f : wrapped;
}

eng::vec3 Wrap360(eng::vec3 euler) { return {Wrap360(euler.x), Wrap360(euler.y), Wrap360(euler.z)}; }

void SetGroupOrTextAlpha(eng::Object& object, float alpha) {
  if (auto* group = object.GetComponent<eng::CanvasGroup>())
    group->alpha = alpha;
  else if (auto* text = object.GetComponent<eng::Text>())
    text->color.a = alpha;
}

eng::TweenHandle FadeTo(eng::Object& object, float to, float seconds) {
  if (auto* group = object.GetComponent<eng::CanvasGroup>())
    return eng::Tween::To(group, [group] { return group->alpha; }, [group](float a) { group->alpha = a; }, to, seconds);
  if (auto* text = object.GetComponent<eng::Text>())
    return eng::Tween::To(text, [text] { return text->color.a; }, [text](float a) { text->color.a = a; }, to, seconds);
  return {};
}

}  // namespace

// ---- items ----------------------------------------------------------------------------------------

void UnlockableItem::Reflect(eng::Fields& f) {
  f("paymentType", paymentType);
  f("icon", icon);
  f("requiredCoin", requiredCoin);
  f("disableIfOwned", disableIfOwned);
  f("dontLookAt", dontLookAt);
}

// Ownership hangs on the object's name: renaming an object loses its stored state, and two items
// with the same name would share it.
std::string UnlockableItem::PrefsKey() const { return std::string(GameLoop::kKeyItemPrefix) + object().name(); }

bool UnlockableItem::CheckAndSet(int32_t i) {
  index = i;
  if (eng::Prefs::GetInt(PrefsKey(), 0) == 1) OwnIt(false);
  return isOwned;
}

void UnlockableItem::OwnIt(bool withEffects) {
  // Ownership is stored before the effects start, so a turn or pop that never finishes does not
  // cost the player the item.
  eng::Prefs::SetInt(PrefsKey(), 1);
  isOwned = true;
  if (eng::Object* placeholder = disableIfOwned.Get()) placeholder->SetActive(false);
  object().SetActive(true);
  if (!withEffects) return;

  UnlockableItemController* room = UnlockableItemController::Instance.Get();
  eng::Transform* cam = room ? room->RoomCamera() : nullptr;
  // The item stays invisible at scale 0 until Pop grows it, so each path below must end in a Pop.
  transform().SetLocalScale(eng::vec3(0));
  if (dontLookAt || !cam) {
    transform().SetLocalScale(eng::vec3(0.8f));
    Pop(0);
    return;
  }

  eng::vec3 toItem = transform().position() - cam->position();
  // A camera placed exactly on the item has no direction to look in, so its present angles are
  // kept.
  eng::vec3 look = glm::length(toItem) > 1e-5f ? Wrap360(eng::QuatToEuler(eng::LookRotation(toItem))) : Wrap360(cam->eulerAngles());
  eng::vec3 current = Wrap360(cam->eulerAngles());
  room->StopRoomCameraMovement();
  // Chooses the pan that follows the turn so that it carries on the same way. With the camera at
  // yaw 30 and the item at 60 the result is -1, which pans on towards yaw 77; an item at a lower
  // or equal whole degree gives 1, towards yaw 22.
  const int direction = static_cast<int>(current.y) < static_cast<int>(look.y) ? -1 : 1;

  // A turn cut short by this unlock still owes its item the pop, or that item would stay at scale 0:
  // it pops at once, without restarting the pan this turn is about to replace.
  if (CurrentTween.IsActive()) {
    CurrentTween.Kill();
    if (UnlockableItem* owed = g_turnTarget.Get(); owed && owed != this) owed->Pop(0);
  }
  eng::Ref<UnlockableItem> self = this;
  g_turnTarget = this;
  // Takes the larger of the two x angles, so the turn never lowers x: with the camera at 21 and
  // the item at 12, it stays at 21.
  eng::vec3 target{std::max(look.x, current.x), look.y, look.z};
  // The callback holds a handle, not a plain pointer, because the item may be destroyed during the
  // 0.3 s turn.
  CurrentTween = eng::Tween::Rotate(*cam, target, 0.3f).OnComplete([self, direction] {
    if (g_turnTarget.Get() == self.Get()) g_turnTarget.Reset();
    if (UnlockableItem* item = self.Get()) item->Pop(direction);
  });
}

// Grows the item to full size, then plays its effect and restarts the pan. A direction of 0 means
// this pop does not own the camera: the item was unlocked without a turn, or its turn was replaced
// by another.
void UnlockableItem::Pop(int direction) {
  eng::Ref<UnlockableItem> self = this;
  eng::Tween::Scale(transform(), 1.0f, 0.1f).SetEase(eng::Ease::Flash).OnComplete([self, direction] {
    UnlockableItem* item = self.Get();
    if (!item) return;
    if (auto* effect = item->object().GetComponentInChildren<eng::ParticleSystem>(true)) {
      effect->object().SetActive(true);
      effect->Play();
    }
    if (auto* vcam = item->object().GetComponentInChildren<eng::VirtualCamera>(true)) vcam->object().SetActive(false);
    if (direction == 0) return;
    // A later unlock's turn owns the camera now; its own pop restarts the pan.
    if (UnlockableItem::CurrentTween.IsActive()) return;
    if (UnlockableItemController* room = UnlockableItemController::Instance.Get())
      room->BeginRoomCameraMovement(direction == 1 ? 1 : -1);
  });
}

// ---- the room -------------------------------------------------------------------------------------

void UnlockableItemController::Reflect(eng::Fields& f) {
  f("roomCam", roomCam);
  f("cameraAnchor", cameraAnchor);
  f("canvasObj", canvasObj);
  f("roomBtn", roomBtn);
  f("unlockableItems", unlockableItems);
  f("settingsButton", settingsButton);
}

eng::Transform* UnlockableItemController::RoomCamera() const {
  if (eng::Object* cam = roomCam.Get()) return &cam->transform();
  return GameLoop::MainCameraTransform();
}

void UnlockableItemController::OnCreate() {
  Instance = this;
  // The back key is bound to this room only while it is active and enabled, though the entry
  // itself lasts until OnDestroy.
  backKeyId_ = BackKey::Add({BackKey::kBabyRoom, [this] { return IsActiveAndEnabled(); },
                             [] { GameLoop::Restart(false); }});
  if (eng::Object* button = settingsButton.Get()) button->SetActive(false);
  for (size_t i = 0; i < unlockableItems.size(); ++i) {
    UnlockableItem* item = unlockableItems[i].Get();
    if (!item) {
      // An empty slot is skipped but still counts, so index keeps matching the position that
      // OfferedItem looks up.
      ENG_LOG_WARN("UnlockableItemController %s: unlockableItems[%zu] is not set; skipped", object().name().c_str(), i);
      continue;
    }
    item->CheckAndSet(static_cast<int32_t>(i));
  }
}

void UnlockableItemController::OnEnable() {
  UIManager::PanelOpened();
  if (ProgressBar* bar = ProgressBar::Instance.Get()) bar->Hide();
  if (SimpleTextController* tips = SimpleTextController::Instance.Get()) tips->HideText();
  if (TutorialHandArrow* hand = TutorialHandArrow::Instance.Get()) hand->Hide();
  LevelBase::IsLevelSkippable = false;
  LevelBase::IsLevelPlayable = false;

  // The camera must be in place before the pan starts at the end of this method, because the
  // length of the first leg is worked out from the camera's current angles.
  if (eng::Transform* cam = RoomCamera())
    if (eng::Object* anchor = cameraAnchor.Get())
      cam->SetPositionAndRotation(anchor->transform().position(), anchor->transform().rotation());

  if (eng::Object* panel = canvasObj.Get()) {
    panel->SetActive(true);
    SetGroupOrTextAlpha(*panel, 0);
    FadeTo(*panel, 1, 0.25f);
    if (eng::Transform* bottom = panel->transform().FindChild("BottomText")) {
      SetGroupOrTextAlpha(bottom->object(), 1);
      // The hint stays readable for 3 s and then fades out in a quarter of a second.
      FadeTo(bottom->object(), 0, 0.25f).SetDelay(3.0f);
    }
  }
  if (eng::Object* button = roomBtn.Get()) button->SetActive(false);
  BeginRoomCameraMovement(-1);
}

void UnlockableItemController::OnDestroy() {
  BackKey::Remove(backKeyId_);
  // A newer room may have taken over Instance already; clearing it without this test would cut
  // that room off from its buttons.
  if (Instance.Get() == this) Instance.Reset();
}

// Treats the two sets of Euler angles as plain vectors and derives the time from the angle between
// them. From (21, 22, 0) to (21, 77, 0) that angle is about 28.4 degrees, which gives roughly 16
// seconds. Equal angles, or a zero vector at either end, give 0.
float UnlockableItemController::PanLegSeconds(eng::vec3 from, eng::vec3 to) {
  float lengths = glm::length(from) * glm::length(to);
  float alpha = 0;
  if (lengths > 1e-6f) {
    float cosine = std::clamp(glm::dot(from, to) / lengths, -1.0f, 1.0f);
    alpha = glm::degrees(std::acos(cosine));
  }
  // Euler angles in 0..360 are never more than 90 degrees apart as vectors; the clamp keeps tan finite.
  alpha = std::clamp(alpha, 0.0f, 89.0f);
  float seconds = 15.0f * std::pow(2.0f * std::tan(glm::radians(alpha)), 0.85f);
  return std::isfinite(seconds) ? seconds : 0.0f;
}

void UnlockableItemController::BeginRoomCameraMovement(int dir) {
  eng::Transform* cam = RoomCamera();
  if (!cam) return;
  // Ends the previous leg first, so two pans never pull the camera to different goals.
  roomCamTween.Kill();
  const eng::vec3 goal = dir == 1 ? kFirstOrientation : kLastOrientation;
  const float seconds = PanLegSeconds(Wrap360(cam->eulerAngles()), goal);
  eng::Ref<UnlockableItemController> self = this;
  // Each finished leg starts the opposite one, so the pan swings until it is stopped or the room
  // is gone.
  roomCamTween = eng::Tween::Rotate(*cam, goal, seconds).SetEase(eng::Ease::Linear).OnComplete([self, dir] {
    if (UnlockableItemController* room = self.Get()) room->BeginRoomCameraMovement(dir == 1 ? -1 : 1);
  });
}

void UnlockableItemController::StopRoomCameraMovement() { roomCamTween.Kill(); }

void UnlockableItemController::ReturnToGame() { GameLoop::Restart(false); }

void UnlockableItemController::RefreshButton(UnlockButton* button) {
  if (!button) return;
  const PaymentType wanted = button->isActualRewarded ? PaymentType::Rewarded : PaymentType::Coin;
  for (auto& ref : unlockableItems) {
    UnlockableItem* item = ref.Get();
    // An item on offer is passed over even before it is bought, which keeps the buttons on
    // different items. The list order decides what is offered next.
    if (item && !item->isOwned && !item->isUsedByButton && item->paymentType == wanted) {
      button->SetButton(item);
      return;
    }
  }
  button->SetButton(nullptr);
}

void UnlockableItemController::Own(UnlockableItem* item, UnlockButton* button) {
  // The item must become owned before the refresh, or the search could still count it as unsold.
  // The button may be null here, when it vanished during an advertisement; RefreshButton accepts
  // that.
  item->OwnIt(true);
  RefreshButton(button);
}

void UnlockableItemController::TryOwnItem(UnlockButton* button) {
  UnlockableItem* item = button ? button->OfferedItem() : nullptr;
  if (!item) return;
  if (item->isOwned) {
    // A second click while the first one's advertisement was up: the item is already there.
    RefreshButton(button);
    return;
  }
  if (item->paymentType == PaymentType::Rewarded) {
    eng::Ref<UnlockableItemController> self = this;
    eng::Ref<UnlockableItem> itemRef = item;
    eng::Ref<UnlockButton> buttonRef = button;
    // The answer can arrive after the room, item or button is gone, so handles are captured and
    // looked up again. The isOwned test stops a second advertisement for the same item from
    // unlocking it twice.
    GameLoop::ShowRewardedAd(
        item->object().name(),
        [self, itemRef, buttonRef](bool rewarded) {
          UnlockableItemController* room = self.Get();
          UnlockableItem* unlocked = itemRef.Get();
          if (!rewarded || !room || !unlocked || unlocked->isOwned) return;
          room->Own(unlocked, buttonRef.Get());
        },
        nullptr);
    return;
  }
  // The coins and the item are one commit: a kill in between must not take the coins and give nothing.
  eng::Prefs::Transaction purchase;
  // Own runs while the transaction is still open, so that the ownership key written in OwnIt
  // belongs to the same commit as the payment. If the payment is refused, the item and the offer
  // stay as they were.
  if (GameLoop::SpendCoin(item->requiredCoin)) Own(item, button);
}
