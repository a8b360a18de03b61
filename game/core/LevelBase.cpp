/*
 * Runs one level from set-up to removal and connects it to the progress bar, tip text, result
 * screens, analytics, saved attempts and coins. The calls build on each other: InitLevel registers
 * the listeners and blocks moving on, LevelBegin opens play, LevelEnd books the result, and
 * KillLevel raises the event that DestroyCheck answers by destroying the object. The level number
 * must be set before InitLevel, because events, analytics and rewards use it. The fake-unlock and
 * VIP gates go through hooks, and a gate whose hook is unset counts as absent. The playable and
 * skippable flags are static, so they describe the current level, not one object.
 */
#include "game/core/LevelBase.h"

#include <algorithm>
#include <climits>

#include "game/core/GameLoop.h"
#include "game/core/Localization.h"
#include "game/core/ProgressBar.h"
#include "game/core/SimpleTextController.h"
#include "game/core/UIManager.h"
#include "game/toolkit/BarController.h"
#include "game/toolkit/TutorialHandArrow.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Resources.h"
#include "platform/engine/World.h"
#include "platform/prefs.h"
#include "platform/publisher.h"
#include "platform/render.h"

LevelBase::RewardScreens LevelBase::rewardScreens;
LevelBase::AdPlacements LevelBase::adPlacements;
bool LevelBase::IsLevelSkippable = false;
bool LevelBase::IsLevelPlayable = false;
int32_t LevelBase::WaitingVIPReward = 0;

const char* FakeUnlockItemName(FakeUnlockItem item) {
  // NameOf gives null for a value without a name; the empty string lets callers build text from
  // the result without a null check.
  const char* name = EnumNames(FakeUnlockItem{}).NameOf(static_cast<int64_t>(item));
  return name ? name : "";
}

namespace {

const char* const kMission = "Level";

// The level-flow screens are optional in a scene (fixtures, tools); a missing one is skipped.
namespace flow {
UIManager* Screen() { return UIManager::Instance.Get(); }
void SetCanMove(bool canMove) {
  if (UIManager* ui = Screen()) ui->CanMove = canMove;
}
void HideCrossPromo() {
  if (UIManager* ui = Screen()) ui->HideCrossPromo();
}
void SetSky(LevelBase::SkyBoxType sky) {
  const std::string path = "Skybox/Sky" + std::to_string(static_cast<int>(sky));
  std::string error;
  std::shared_ptr<void> material = eng::Resources::LoadAny(std::type_index(typeid(eng::Material)), path, error);
  if (!material) {
    // One flag for each sky, so a missing material is logged once and not at every level start.
    // The skybox set before stays in place.
    static bool warned[2] = {false, false};
    bool& once = warned[sky == LevelBase::SkyBoxType::Day ? 1 : 0];
    if (!once) ENG_LOG_WARN("LevelBase: sky %s not loaded: %s", path.c_str(), error.c_str());
    once = true;
    return;
  }
  eng::RenderSettings::SetSkybox(std::static_pointer_cast<eng::Material>(material));
}
}  // namespace flow

}  // namespace

void LevelBase::Reflect(eng::Fields& f) {
  f("sortOrder", sortOrder);
  f("isUsable", isUsable);
  f("isCutscene", isCutscene);
  f("destroyLevelAfter", destroyLevelAfter);
  f("fakeUnlockType", fakeUnlockType);
  f("skyBoxType", skyBoxType);
  f("level", level);
  f("tutorialText", tutorialText);
  f("tutorialTextPosition", tutorialTextPosition);
  f("fallbackLevel", fallbackLevel);
  f("isVIP", isVIP);
  f("vipData", vipData);
}

void LevelBase::HideMediumRect() { flow::HideCrossPromo(); }

// Both listeners are registered before the object is activated and LevelInit is raised, so they
// are in place for whatever those steps trigger. CanMove goes false here, which keeps IsCompleted
// false while a UIManager exists, until something sets it again.
void LevelBase::InitLevel() {
  IsLevelSkippable = !isCutscene;
  AddEvent(Events::EventName::LevelKill, Bind(&LevelBase::DestroyCheck, "DestroyCheck"));
  AddEvent(Events::EventName::TouchBegin,
           Events::Action::Make(this, 1, [this](int32_t) { HideMediumRect(); }, "HideCrossPromo"));
  object().SetActive(true);
  flow::SetCanMove(false);
  Events::LevelInit(level);
  flow::SetSky(skyBoxType);
  if (isCutscene)
    if (UIManager* ui = flow::Screen()) ui->HideBabyRoomButton();
  if (adPlacements.showBanner) adPlacements.showBanner();
}

void LevelBase::ReportStart() {
  begun_ = true;
  Marlin::Analytics::LevelStarted(level, 0, 0, kMission, kMission);
  if (ProgressBar* bar = ProgressBar::Instance.Get()) bar->SetLevel(level, 1);
}

void LevelBase::LevelBegin() {
  // A cutscene holds no place of its own: its number is the next level's, so a start reported here would
  // make that level's own start read as a replay.
  if (isCutscene) {
    if (ProgressBar* bar = ProgressBar::Instance.Get()) bar->Show();
  } else {
    ReportStart();
  }
  if (ProgressBar* bar = ProgressBar::Instance.Get()) bar->SetRatioImmediately(0);
  SimpleTextController* tip = SimpleTextController::Instance.Get();
  if (tip && !tutorialText.empty()) tip->ShowText(0, Localization::Localized(tutorialText), tutorialTextPosition);
  // Set before the event, so LevelBegin listeners already see the level as playable.
  IsLevelPlayable = true;
  Events::LevelBegin(level);
  HideMediumRect();
}

void LevelBase::LevelEnd(bool isSuccess, bool confettiPlay, bool giveCoin, bool forceSilent) {
  // A watched level (the birth moment) is won without having begun: its start is reported now, or its
  // result would be counted against the level before it.
  if (!begun_ && !isCutscene) ReportStart();
  if (TutorialHandArrow* hand = TutorialHandArrow::Instance.Get()) hand->Hide();
  if (SimpleTextController* tip = SimpleTextController::Instance.Get()) tip->HideText();
  if (ProgressBar* bar = ProgressBar::Instance.Get()) bar->SetRatioImmediately(1);

  if (isSuccess) {
    Marlin::Analytics::LevelUp(std::to_string(level));
    Marlin::Analytics::LevelCompleted(level, GameLoop::CurrentLevelAttemptCount, kMission, kMission);
    // The win and its pay are one commit: a kill in between would keep the reset attempts without the coins.
    eng::Prefs::Transaction win;
    // Reset only after LevelCompleted has reported the count, so a win on the third try is
    // reported as 3 and the next level starts at 1.
    GameLoop::CurrentLevelAttemptCount = 1;
    eng::Prefs::SetInt(GameLoop::kKeyAttemptCount, GameLoop::CurrentLevelAttemptCount);

    bool hasReward = false;
    int32_t reward = 0;
    // A waiting VIP reward replaces the normal pay and is paid even when giveCoin is false.
    // Clearing the flag keeps the next win from paying it again.
    if (GameLoop::VipRewardWaiting) {
      reward = WaitingVIPReward;
      GameLoop::VipRewardWaiting = false;
      hasReward = true;
    } else if (giveCoin) {
      // Computed in 64 bits and capped, so a very high level number cannot overflow. Level 3 pays
      // 3 * 150 + 300 = 750.
      int64_t formula = static_cast<int64_t>(level) * 150 + 300;
      reward = static_cast<int32_t>(std::min<int64_t>(formula, INT32_MAX));
      hasReward = true;
    }
    if (hasReward) {
      // Stored before AddCoin, which raises CoinEarned, so a listener to that event already finds
      // this reward here.
      BarController::BaseCoin = reward;
      GameLoop::AddCoin(reward);
    }
    if (UIManager* ui = flow::Screen()) ui->ShowSuccess(forceSilent, confettiPlay);
    Events::PlayerWin(level);
  } else {
    Marlin::Analytics::LevelFailed(level, kMission, kMission);
    if (UIManager* ui = flow::Screen()) ui->ShowFail();
    Events::PlayerLost(level);
    // Raised after LevelFailed and PlayerLost, so PlayerLost listeners still read the number of
    // the attempt just lost.
    GameLoop::CurrentLevelAttemptCount += 1;
    eng::Prefs::SetInt(GameLoop::kKeyAttemptCount, GameLoop::CurrentLevelAttemptCount);
  }

  // Set after the win or loss event: PlayerWin and PlayerLost listeners still see a playable,
  // uncompleted level, while LevelEnd listeners see it closed.
  isCompleted = true;
  IsLevelPlayable = false;
  Events::LevelEnd(level);
  if (UIManager* ui = flow::Screen()) ui->ShowCrossPromo();
}

bool LevelBase::IsCompleted() const {
  UIManager* ui = flow::Screen();
  // With a UIManager the result alone is not enough, since CanMove must be true as well; without
  // one the result decides.
  return isCompleted && (!ui || ui->CanMove);
}

void LevelBase::KillLevel(bool setInactive) {
  Marlin::Analytics::LevelAbandoned(level, 1, kMission, kMission);
  // A level killed without a result (a cutscene that was played) leaves no play open for the next one.
  if (!isCompleted) IsLevelPlayable = false;
  isKilled = true;
  Events::LevelKill(level);
  if (setInactive) object().SetActive(false);
}

// Runs for every LevelKill raised while this level listens, not just its own. With -1 the first
// kill destroys it. Otherwise the killed number is reduced to its place in the lap: with 10
// playable levels and destroyLevelAfter 4, killing level 13 gives 3 and the object stays, killing
// level 14 gives 4 and it goes.
void LevelBase::DestroyCheck(int32_t killedLevel) {
  if (destroyLevelAfter != -1) {
    int32_t position = GameLoop::PlayableCount > 0 ? killedLevel % GameLoop::PlayableCount : killedLevel;
    if (position < destroyLevelAfter) return;
  }
  object().world().Destroy(&object());
}

int32_t LevelBase::FallBackLevel() const {
  if (fallbackLevel == -1) return level - 1;
  // fallbackLevel names a level of the first lap; on later laps resume in the lap being played, not
  // whole laps back.
  int32_t lap = GameLoop::PlayableCount > 0 && level > 0 ? (level - 1) / GameLoop::PlayableCount : 0;
  // With 10 playable levels, level 23 is in lap 22 / 10 = 2, so a fallbackLevel of 2 gives 2 - 1 +
  // 2 * 10 = 21 completed levels. The 64-bit sum is clamped to 0..INT32_MAX.
  int64_t progress = static_cast<int64_t>(fallbackLevel) - 1 + static_cast<int64_t>(lap) * GameLoop::PlayableCount;
  return static_cast<int32_t>(std::clamp<int64_t>(progress, 0, INT32_MAX));
}

bool LevelBase::CheckFakeUnlock() {
  if (fakeUnlockType == FakeUnlockItem::NONE) return false;
  if (!rewardScreens.showFakeUnlock) return false;  // no rewards module: no gate
  // Cleared before the screen opens, so a callback that runs during the call is not overwritten.
  fakeUnlockPass = false;
  // The callbacks may run after this level is destroyed, so they hold a Ref and test it instead of
  // capturing this. A false result leaves the gate shut; losing the item opens it too.
  eng::Ref<LevelBase> self = this;
  rewardScreens.showFakeUnlock(
      fakeUnlockType,
      [self](bool result) {
        if (result && self) self->fakeUnlockPass = true;
      },
      [self] {
        if (self) self->fakeUnlockPass = true;
      });
  return true;
}

bool LevelBase::CheckVIP(std::function<void(bool)> onMainClick, std::function<void()> onSkipClick) {
  if (!isVIP) return false;
  if (!rewardScreens.showVIP) return false;  // no rewards module: no gate
  // Only remembered here. LevelEnd pays it if GameLoop::VipRewardWaiting is set by then.
  WaitingVIPReward = vipData.money;
  if (adPlacements.hideBanner) adPlacements.hideBanner();
  HideMediumRect();
  rewardScreens.showVIP("Level_" + std::to_string(level), vipData, std::move(onMainClick), std::move(onSkipClick));
  return true;
}

bool LevelBase::CanPassVIP() {
  HideMediumRect();
  if (adPlacements.hideBanner) adPlacements.hideBanner();
  return !(rewardScreens.isVIPScreenOpen && rewardScreens.isVIPScreenOpen());
}

void LevelBase::PauseGame() {
  transform().SetLocalScale(transform().localScale() + eng::vec3(-1, 0, 1));
  std::vector<eng::MeshRenderer*> renderers;
  object().GetComponentsInChildren<eng::MeshRenderer>(renderers);
  for (eng::MeshRenderer* r : renderers)
    if (r->Enabled()) {
      r->SetEnabled(false);
      // Only renderers that were on are recorded, so StartGame does not switch on parts that were
      // already hidden.
      pausedRenderers_.push_back(r);
    }
}

void LevelBase::StartGame() {
  transform().SetLocalScale(eng::vec3(1, 1, 1));
  for (auto& renderer : pausedRenderers_)
    if (renderer) renderer->SetEnabled(true);
  pausedRenderers_.clear();
}
