// Interstitial pacing (ShowAd), with now = game time in seconds:
//   CurrentLevel <= ads_inter_minLevel               -> nothing, not even a log line;
//   both cooldowns passed (interstitial, rewarded)   -> publisher report + interstitial request;
//   otherwise                                        -> three log lines with the two ages.
// The clocks are fields of this screen, so they restart at 0 with every scene load.
#include "game/core/UIManager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/core/GameLoop.h"
#include "game/core/ProgressBar.h"
#include "game/core/SimpleTextController.h"
#include "game/toolkit/BarController.h"
#include "game/toolkit/TutorialHandArrow.h"
#include "game/toolkit/UIAnimationItem.h"
#include "platform/ad_mediation.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Time.h"
#include "platform/input.h"
#include "platform/publisher.h"

// Hooks start empty and calling an empty std::function throws, so the code here tests each one
// before the call.
std::function<void(int32_t)> FlowSdk::LogLevelStarted;
std::function<void(int32_t, int32_t)> FlowSdk::LogLevelSucceeded;
std::function<void(int32_t, int32_t)> FlowSdk::LogLevelFailed;
std::function<void()> FlowSdk::ShowABTestPanel;
std::function<void(const std::string&)> FlowSdk::ShowInterstitial;
std::function<void(const eng::UiRect&)> FlowSdk::ShowMediumRect;
std::function<void()> FlowSdk::HideMediumRect;
std::function<void()> FlowSdk::ShowMediationDebugger;
std::function<bool()> FlowSdk::IsConsentDetailed;
std::function<void(std::function<void(const std::string&, int32_t)>)> FlowSdk::ShowConsentFlow;
std::function<void()> FlowSdk::PlayConfetti;

// A hook added to FlowSdk needs its own line here, or it keeps its old target after a reset.
void FlowSdk::Reset() {
  LogLevelStarted = nullptr;
  LogLevelSucceeded = nullptr;
  LogLevelFailed = nullptr;
  ShowABTestPanel = nullptr;
  ShowInterstitial = nullptr;
  ShowMediumRect = nullptr;
  HideMediumRect = nullptr;
  ShowMediationDebugger = nullptr;
  IsConsentDetailed = nullptr;
  ShowConsentFlow = nullptr;
  PlayConfetti = nullptr;
}

eng::Ref<UIManager> UIManager::Instance;

namespace {

// Screens subscribed to the advertisement notifications (one per scene load, normally).
std::vector<eng::Ref<UIManager>>& Subscribers() {
  static std::vector<eng::Ref<UIManager>> list;
  return list;
}

// The shortest decimal text that reads back as the same float (the usual default float form).
std::string FloatText(float v) {
  char buffer[32];
  // For 12.5 the first two precisions read back as 10 and 12, and the third gives "12.5". Nine
  // significant digits are enough for every finite float, so the loop needs no further step.
  for (int precision = 1; precision <= 9; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*g", precision, static_cast<double>(v));
    if (std::strtof(buffer, nullptr) == v) break;
  }
  return buffer;
}

// Searches depth first in child order and returns the first match; the root's own name is not
// tested.
eng::Object* FindDescendant(eng::Object& root, std::string_view name) {
  eng::Transform& t = root.transform();
  for (int i = 0; i < t.ChildCount(); ++i) {
    eng::Object& child = t.Child(i)->object();
    if (child.name() == name) return &child;
    if (eng::Object* found = FindDescendant(child, name)) return found;
  }
  return nullptr;
}

void SetActive(const eng::Ref<eng::Object>& o, bool on) {
  if (eng::Object* obj = o.Get()) obj->SetActive(on);
}

// Level 7 is reported as 7001.
int32_t LevelId() { return ProgressBar::CurrentLevel * 1000 + 1; }

void HideLevelHelpers() {
  if (ProgressBar* bar = ProgressBar::Instance.Get()) bar->Hide();
  if (SimpleTextController* texts = SimpleTextController::Instance.Get()) texts->HideText();
  if (TutorialHandArrow* hand = TutorialHandArrow::Instance.Get()) hand->Hide();
}

}  // namespace

void UIManager::Reflect(eng::Fields& f) {
  f("success", success);
  f("fail", fail);
  f("rewardText", rewardText);
  f("GetMorePanel", GetMorePanel);
  f("NextButton", NextButton);
  f("NoThanksButton", NoThanksButton);
  f("claimBar", claimBar);
  f("crossPromoPlaceholder", crossPromoPlaceholder);
  f("audioClip", audioClip);
}

void UIManager::OnEnable() { Instance = this; }

void UIManager::Start() {
  // Guards against a second entry for the same screen if Start runs again.
  if (subscribed_) return;
  Subscribers().emplace_back(this);
  subscribed_ = true;
}

void UIManager::OnDestroy() {
  auto& list = Subscribers();
  eng::Ref<UIManager> me(this);
  for (size_t i = 0; i < list.size();) {
    // Entries of screens already destroyed are dropped along with this one. After an erase the
    // index stays put, because the next entry has moved into its place.
    if (list[i] == me || !list[i])
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    else
      ++i;
  }
}

void UIManager::NotifyAd(AdNotice notice) {
  // The walk uses a copy, so the list may change while notices go out; Get skips screens that no
  // longer exist.
  std::vector<eng::Ref<UIManager>> copy = Subscribers();
  for (const auto& ref : copy)
    if (UIManager* screen = ref.Get()) screen->OnAdNotice(notice);
}

void UIManager::OnAdNotice(AdNotice notice) {
  auto now = static_cast<float>(eng::Time::GameTime());
  // The hidden notice overwrites the time set by the displayed one, so the cooldown runs from the
  // moment the interstitial closes. Every other notice moves the rewarded clock.
  if (notice == AdNotice::InterstitialDisplayed || notice == AdNotice::InterstitialHidden)
    lastInterstitialShownTime = now;
  else
    lastRVShownTime = now;
}

// ---- result screens -----------------------------------------------------------------------------

void UIManager::FadePanel(eng::CanvasGroup* panel, float to, bool hideAtEnd) {
  if (!panel) return;
  // Stops an earlier fade of this panel; a close still running would otherwise switch the panel
  // off after it was opened again.
  eng::Tween::KillAll(panel);
  // A closing panel lets touches through to the level at once (it may already be playable); an
  // opening one holds them back from its first frame, and its buttons wake when the fade ends.
  panel->interactable = false;
  panel->blocksRaycasts = !hideAtEnd;
  eng::Ref<eng::CanvasGroup> ref(panel);
  eng::Tween::To<float>(
      panel, [panel] { return panel->alpha; }, [panel](float a) { panel->alpha = a; }, to, 0.25f)
      .SetUnscaled()
      .OnComplete([ref, hideAtEnd] {
        eng::CanvasGroup* g = ref.Get();
        if (!g) return;
        // An opened panel becomes clickable only here. A closed one is also deactivated, so
        // callers must activate it again before fading it in.
        g->interactable = g->blocksRaycasts = !hideAtEnd;
        if (hideAtEnd) g->object().SetActive(false);
      });
}

eng::Transform* UIManager::RewardPulseTarget() const {
  // The text's parent is scaled, so whatever sits beside the text under that parent pulses with
  // it.
  eng::Text* text = rewardText.Get();
  return text ? text->transform().parent() : nullptr;
}

void UIManager::ShowSuccess(bool isSilent, bool confettiPlay) {
  if (FlowSdk::LogLevelSucceeded) FlowSdk::LogLevelSucceeded(LevelId(), 0);
  HideLevelHelpers();
  if (confettiPlay && FlowSdk::PlayConfetti) FlowSdk::PlayConfetti();
  // The pulse started by ClaimResult loops without end, so it is stopped here and the scale put
  // back to 1 before the next result.
  tweener.Kill();
  if (eng::Transform* pulse = RewardPulseTarget()) pulse->SetLocalScale(eng::vec3(1));
  // Goes back to the offer state, the reverse of what ShowNext sets after a paid-out claim.
  SetActive(GetMorePanel, true);
  SetActive(NoThanksButton, true);
  SetActive(NextButton, false);
  CanMove = false;
  // A silent success shows no panel and plays no sound: Next allows movement again straight away
  // and may ask for an interstitial. The success report, the confetti and the hiding of the
  // helpers have already happened by then.
  if (isSilent) {
    Next();
    return;
  }
  if (eng::Text* text = rewardText.Get()) text->text = std::to_string(BarController::BaseCoin);
  eng::Transform* camera = GameLoop::MainCameraTransform();
  // Without a main camera the sound plays at the origin.
  GameLoop::PlaySoundOneShot(audioClip, camera ? camera->position() : eng::vec3(0));
  if (eng::CanvasGroup* panel = success.Get()) {
    panel->object().SetActive(true);
    FadePanel(panel, 1, false);
  }
}

void UIManager::ShowFail() {
  if (FlowSdk::LogLevelFailed) FlowSdk::LogLevelFailed(LevelId(), 0);
  HideLevelHelpers();
  CanMove = false;
  if (eng::CanvasGroup* panel = fail.Get()) {
    panel->object().SetActive(true);
    FadePanel(panel, 1, false);
  }
}

void UIManager::Hide() {
  // Both panels are closed without asking which one is open, so Next needs no knowledge of the
  // result.
  for (eng::CanvasGroup* panel : {success.Get(), fail.Get()}) {
    if (!panel) continue;
    // Clicks stop at once so that a second tap during the fade cannot run Next twice.
    FadePanel(panel, 0, true);
  }
}

void UIManager::Next() {
  CanMove = true;
  Hide();
  ENG_LOG_INFO("Level Started");
  ShowAd("succeeded");
}

void UIManager::Restart() {
  // The ad is asked for before the restart, so ShowAd judges by the clocks this screen has kept.
  ShowAd("failed");
  GameLoop::Restart(false);
}

void UIManager::SkipLevel() {
  GameLoop::ShowRewardedAd(
      "SkipLevel",
      [](bool rewarded) {
        // The callback uses only static GameLoop calls, so it does not depend on this screen still
        // being there. Without the reward the level stays as it is.
        if (rewarded) GameLoop::LoadNextLevel();
      },
      nullptr);
}

// ---- claim more ---------------------------------------------------------------------------------

void UIManager::ClaimMore(BarController* bar) {
  // Kept because the ad's result arrives later, when ClaimStep or ClaimResult may have to reset
  // this bar. Passing null clears the bar of an earlier claim, and the multiplier is then a fixed
  // 5.
  barController = bar;
  if (!bar) {
    ClaimStep(5);
    return;
  }
  eng::Ref<UIManager> self(this);
  bar->StopBar(
      [self](int32_t chosen) {
        if (UIManager* me = self.Get()) me->ClaimStep(chosen);
      },
      nullptr);
}

void UIManager::ClaimWithConfiguredBar() { ClaimMore(claimBar.Get()); }

void UIManager::ClaimStep(int32_t chosen) {
  // Stored before the ad starts, since ClaimResult reads it when the ad's answer comes in.
  multiplier = chosen;
  eng::Ref<UIManager> self(this);
  GameLoop::ShowRewardedAd(
      "Claim5x",
      [self](bool rewarded) {
        if (UIManager* me = self.Get()) me->ClaimResult(rewarded);
      },
      [self] {
        UIManager* me = self.Get();
        if (BarController* bar = me ? me->barController.Get() : nullptr) bar->ResetBar();
      });
}

void UIManager::ClaimResult(bool rewarded) {
  // No reward means no coins and no Next button: the bar is reset and the offer stays open.
  if (!rewarded) {
    if (BarController* bar = barController.Get()) bar->ResetBar();
    return;
  }
  // With a base of 50 and a multiplier of 5 the text shows 250 while 200 coins are added here: the
  // base share is left out of this sum. The products are formed in 64 bits, and the added amount
  // is clamped to the int32_t that AddCoin is given.
  const int64_t base = BarController::BaseCoin;
  if (eng::Text* text = rewardText.Get()) text->text = std::to_string(base * multiplier);
  GameLoop::AddCoin(static_cast<int32_t>(std::clamp<int64_t>(base * (multiplier - 1), INT32_MIN, INT32_MAX)));
  tweener.Kill();
  if (eng::Transform* pulse = RewardPulseTarget()) {
    pulse->SetLocalScale(eng::vec3(1));
    // Swings between 1 and 1.2, 0.35 s each way, until ShowSuccess or another paid-out claim kills
    // it.
    tweener = eng::Tween::Scale(*pulse, 1.2f, 0.35f).SetLoops(-1, eng::LoopType::Yoyo).SetUnscaled();
  }
  ShowNext();
}

void UIManager::ShowNext() {
  SetActive(GetMorePanel, false);
  SetActive(NoThanksButton, false);
  SetActive(NextButton, true);
}

// ---- baby room, placements, whole-screen fade ---------------------------------------------------

void UIManager::LoadBabyRoom(UIAnimationItem* animItem) {
  if (animItem) animItem->CloseUIItem(true);
  GameLoop::Restart(true);
}

void UIManager::LoadBabyRoomFromButton() {
  eng::Object* button = FindDescendant(object(), "RoomButton");
  // Without a RoomButton, or without a UIAnimationItem on it, the closing animation is skipped and
  // the room still loads.
  LoadBabyRoom(button ? button->GetComponent<UIAnimationItem>() : nullptr);
}

void UIManager::ReturnToGame() { GameLoop::Restart(false); }

void UIManager::LoadPreviousLevel() { GameLoop::LoadPreviousLevel(); }

void UIManager::ShowDebugger() {
  if (FlowSdk::ShowMediationDebugger) FlowSdk::ShowMediationDebugger();
}

// Fits the promotion box into the free part of the screen and returns an empty rectangle when it
// cannot. It reads the current layout, so the result depends on which card and buttons are active
// at the time of the call.
eng::UiRect UIManager::CrossPromoRect() const {
  eng::RectTransform* place = crossPromoPlaceholder.Get();
  if (!place) return {};
  const eng::UiRect wanted = place->ScreenRect();
  const float width = static_cast<float>(eng::Input::ScreenWidth());
  const float height = static_cast<float>(eng::Input::ScreenHeight());
  const float margin = height * 0.01f;
  // The free band: above the banner strip, below the open result card, clear of the room button on
  // both sides (so the box stays centred). Taller phones give the placeholder's full size; shorter
  // ones a smaller box of the same shape, so it never lies over a button.
  float bottom = eng::BannerHeight(height) + margin;
  // Y grows upwards here. The ceiling starts at the placeholder's upper edge and is only ever
  // lowered, to just under the card of an active result panel.
  float top = wanted.max.y;
  for (eng::CanvasGroup* panel : {success.Get(), fail.Get()}) {
    if (!panel || !panel->object().activeInHierarchy()) continue;
    eng::Transform* card = panel->transform().FindChild("Card");
    auto* rect = card ? card->object().GetComponent<eng::RectTransform>() : nullptr;
    if (rect) top = std::min(top, rect->ScreenRect().min.y - margin);
  }
  // The gap is taken off both sides, so the larger of the placeholder's left edge and the room
  // button's right edge plus margin decides it. A placeholder reaching past the left screen edge
  // counts as 0.
  float sideGap = std::max(0.0f, wanted.min.x);
  if (eng::Object* room = FindDescendant(object(), "RoomButton"); room && room->activeInHierarchy())
    if (auto* rect = room->GetComponent<eng::RectTransform>()) sideGap = std::max(sideGap, rect->ScreenRect().max.x + margin);
  const eng::vec2 size = wanted.size();
  // Written as a negated comparison so that a NaN size is turned away too; it also keeps the
  // divisions below from dividing by zero.
  if (!(size.x > 0) || !(size.y > 0)) return {};
  // Example: a 600 x 500 placeholder, a band from 500 to 900, a width of 1080 and a gap of 240
  // give min(1, 0.8, 1) = 0.8, a box of 480 x 400. The 1 keeps the box from growing beyond the
  // placeholder.
  const float fit = std::min({1.0f, (top - bottom) / size.y, (width - 2 * sideGap) / size.x});
  if (!(fit >= kSmallestCrossPromo)) return {};
  const eng::vec2 placed = size * fit;
  // Keeps the placeholder's height where possible and shifts the box only as far as the band
  // demands. In the example both limits are 700, so the box fills the band exactly.
  const eng::vec2 center(width / 2, std::clamp(wanted.center().y, bottom + placed.y / 2, top - placed.y / 2));
  return eng::UiRect{center - placed / 2.0f, center + placed / 2.0f};
}

void UIManager::ShowCrossPromo() {
  if (!FlowSdk::ShowMediumRect || !crossPromoPlaceholder.Get()) return;
  const eng::UiRect rect = CrossPromoRect();
  // An empty rectangle is how CrossPromoRect says that nothing fits.
  if (!(rect.size().x > 0)) {
    ENG_LOG_DEBUG("UIManager: no room for the medium rectangle on this screen; not shown");
    return;
  }
  FlowSdk::ShowMediumRect(rect);
}

void UIManager::PanelOpened() {
  if (FlowSdk::HideMediumRect) FlowSdk::HideMediumRect();
}

void UIManager::HideCrossPromo() {
  if (FlowSdk::HideMediumRect) FlowSdk::HideMediumRect();
}

void UIManager::HideBabyRoomButton() {
  // Closing the button needs its UIAnimationItem; the promotion box is taken down in either case.
  if (eng::Object* button = FindDescendant(object(), "RoomButton"))
    if (auto* item = button->GetComponent<UIAnimationItem>()) item->CloseUIItem(false);
  HideCrossPromo();
}

void UIManager::HideCanvas() {
  if (auto* group = object().GetComponent<eng::CanvasGroup>()) {
    // HideCanvas and ShowCanvas may follow each other within 0.25 s, so each kills the other's
    // fade and goes on from the alpha reached so far.
    eng::Tween::KillAll(group);
    eng::Tween::To<float>(
        group, [group] { return group->alpha; }, [group](float a) { group->alpha = a; }, 0.0f, 0.25f)
        .SetUnscaled();
  }
}

void UIManager::ShowCanvas() {
  if (auto* group = object().GetComponent<eng::CanvasGroup>()) {
    eng::Tween::KillAll(group);
    eng::Tween::To<float>(
        group, [group] { return group->alpha; }, [group](float a) { group->alpha = a; }, 1.0f, 0.25f)
        .SetUnscaled();
  }
}

// ---- interstitial pacing ------------------------------------------------------------------------

void UIManager::ShowAd(const std::string& src) {
  if (GameLoop::CurrentLevel <= MarlinSatoriConfigs::ads_inter_minLevel) return;
  auto now = static_cast<float>(eng::Time::GameTime());
  float sinceInterstitial = now - lastInterstitialShownTime;
  float sinceRewarded = now - lastRVShownTime;
  // Both ages must reach their limit. With cooldowns of 30 and 60 s, an interstitial at 100 and a
  // rewarded ad at 80, a call at 135 sees ages 35 and 55 and is held back; from 140 on it passes.
  if (sinceInterstitial >= static_cast<float>(MarlinSatoriConfigs::ads_inter_cooldownInter) &&
      sinceRewarded >= static_cast<float>(MarlinSatoriConfigs::ads_inter_cooldownRV)) {
    // The report is sent even when no interstitial hook is set. The clock is not moved here but in
    // OnAdNotice, so a request that never leads to a displayed ad does not restart the cooldown.
    Marlin::Analytics::InterstitialShown("top", "unknown");
    if (FlowSdk::ShowInterstitial) FlowSdk::ShowInterstitial(src);
    return;
  }
  ENG_LOG_INFO("111 CANT SHOW INTER YET DUE TO TIME COOLDOWNS.");
  ENG_LOG_INFO("LastInterstitialShownTime is %s", FloatText(sinceInterstitial).c_str());
  ENG_LOG_INFO("RVCooldown time is %s", FloatText(sinceRewarded).c_str());
}
