/*
 * Connects the rewards screens to the rest of the game by name and by callback. Component types
 * and button actions are registered under the strings that scenes use, playthroughs get conditions
 * to wait on, and the level lifecycle gets lambdas that forward to the static calls of FakeUnlock
 * and VIPScreen. The level code therefore reaches these screens only through
 * LevelBase::rewardScreens.
 */
#include "game/rewards/RewardsRegistration.h"

#include "game/core/GameLoop.h"
#include "game/core/LevelBase.h"
#include "game/core/Playthrough.h"
#include "game/rewards/FakeUnlock.h"
#include "game/rewards/TakePhotoManager.h"
#include "game/rewards/UIRender.h"
#include "game/rewards/UnlockButton.h"
#include "game/rewards/UnlockableItem.h"
#include "game/rewards/VIPScreen.h"
#include "game/rewards/VipGiftLevel.h"
#include "platform/engine/Actions.h"
#include "platform/engine/ComponentTypes.h"

namespace {
// The photo a level takes: the VIP gifts' own, else the one the level-flow screens share.
TakePhotoManager* LevelPhoto(LevelBase* level) {
  // The cast gives null for a null level as well as for another kind of level, and both fall back
  // to the shared photo. That can be null too, so callers test the result.
  auto* vip = dynamic_cast<VipGiftLevel*>(level);
  TakePhotoManager* own = vip ? vip->photoManager.Get() : nullptr;
  return own ? own : FlowScreensTakePhoto();
}
}  // namespace

void RegisterRewardsComponents() {
  // Placed before the guard so that every call points the gates at these screens again, while the
  // registrations below run once.
  InstallRewardScreens();
  static bool done = false;
  if (done) return;
  done = true;

  using eng::Actions;
  using eng::ComponentTypes;
  ComponentTypes::Register<UnlockableItem>("UnlockableItem");
  ComponentTypes::Register<UnlockableItemController>("UnlockableItemController");
  ComponentTypes::Register<UnlockButton>("UnlockButton");
  ComponentTypes::Register<UICoinUpdater>("UICoinUpdater");
  ComponentTypes::Register<FakeUnlock>("FakeUnlock");
  ComponentTypes::Register<UIRenderCamera>("UIRenderCamera");
  ComponentTypes::Register<UIRenderObject>("UIRenderObject");
  ComponentTypes::Register<VIPScreen>("VIPScreen");
  ComponentTypes::Register<VipGiftLevel>("VipGiftLevel");

  Actions::Register("UnlockButton.UnlockClick", &UnlockButton::UnlockClick);
  Actions::Register("UnlockableItemController.ReturnToGame", &UnlockableItemController::ReturnToGame);
  Actions::Register("VipGiftLevel.OpenGift", &VipGiftLevel::OpenGift);

  // Playthroughs decline fake-unlock offers (the level waits hidden behind them) and can wait for the
  // VIP screen and the photo.
  PlaythroughRunner::AddGateButton("FakeUnlockLoseIt");
  PlaythroughRunner::AddCondition("RewardedAdReady", [](LevelBase*) { return GameLoop::IsRewardedAdReady(); });
  PlaythroughRunner::AddCondition("VipScreenClosed", [](LevelBase*) { return !VIPScreen::isVIPScreenEnabled(); });
  PlaythroughRunner::AddCondition("PhotoShown", [](LevelBase* level) {
    TakePhotoManager* photo = LevelPhoto(level);
    eng::CanvasGroup* panel = photo ? photo->resultGroup.Get() : nullptr;
    // The panel is active from the start of its 0.3 s fade-in, so being active is not enough. The
    // alpha test waits until the photo is practically opaque, and 0.99 leaves room for rounding.
    return panel && panel->object().activeInHierarchy() && panel->alpha >= 0.99f;
  });
  PlaythroughRunner::AddCondition("CaptureReady", [](LevelBase* level) {
    TakePhotoManager* photo = LevelPhoto(level);
    eng::Button* capture = photo ? photo->captureButton.Get() : nullptr;
    // TakePhoto turns this button on only after attaching its listener, so a visible button is one
    // whose tap counts.
    return capture && capture->object().activeInHierarchy();
  });
}

void InstallRewardScreens() {
  LevelBase::rewardScreens.showFakeUnlock = [](FakeUnlockItem item, std::function<void(bool)> onGetIt,
                                               std::function<void()> onLoseIt) {
    // Levels always get the rewarded variant, which closes itself after a decline and logs both
    // buttons.
    FakeUnlock::ShowFakeUnlockScreen(item, std::move(onGetIt), std::move(onLoseIt), true, true, nullptr, true);
  };
  LevelBase::rewardScreens.showVIP = [](const std::string& src, const LevelBase::VIPData& data,
                                        std::function<void(bool)> onMainClick, std::function<void()> onSkipClick) {
    VIPScreen::ShowVIPScreen(src, data.headerText, data.mainButtonText, data.moneyText, true, std::move(onMainClick),
                             std::move(onSkipClick));
  };
  LevelBase::rewardScreens.isVIPScreenOpen = [] { return VIPScreen::isVIPScreenEnabled(); };
  LevelBase::rewardScreens.clearFakeUnlock = [] { FakeUnlock::Clear(); };
}
