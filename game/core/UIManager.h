// The level-flow screen: success and failure panels after a level's end, the claim-more offer with the
// power bar and a rewarded advertisement, Next / Restart / Skip, the baby-room button, the medium-rectangle
// placement and the pacing of interstitial advertisements (publisher's remote configuration).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Object.h"
#include "platform/tween.h"
#include "platform/ui.h"

class BarController;
class UIAnimationItem;

/// Calls from the level-flow screens into the SDK's analytics and advertisement formats. The SDK modules
/// install them at start-up; an unset hook does nothing (and the consent query answers false).
struct FlowSdk {
  /// Analytics: a level started / succeeded / failed (level id = level x 1000 + stage, duration seconds).
  static std::function<void(int32_t levelId)> LogLevelStarted;
  static std::function<void(int32_t levelId, int32_t seconds)> LogLevelSucceeded;
  static std::function<void(int32_t levelId, int32_t seconds)> LogLevelFailed;
  /// Opens the A/B-test panel.
  static std::function<void()> ShowABTestPanel;
  /// Interstitial format: show an advertisement for `src` (no close step).
  static std::function<void(const std::string& src)> ShowInterstitial;
  /// Medium rectangle shown inside a screen rectangle (pixels), and hidden.
  static std::function<void(const eng::UiRect& screenRect)> ShowMediumRect;
  static std::function<void()> HideMediumRect;
  /// The mediation debugger.
  static std::function<void()> ShowMediationDebugger;
  /// True when the consent type is the detailed one (the privacy button shows then).
  static std::function<bool()> IsConsentDetailed;
  /// Shows the consent flow; `done(errorMessage, errorCode)` with an empty message on success.
  static std::function<void(std::function<void(const std::string& error, int32_t code)> done)> ShowConsentFlow;
  /// Plays the level-end confetti (the confetti prop installs it).
  static std::function<void()> PlayConfetti;
  /// Forgets every hook (tests).
  static void Reset();
};

class UIManager : public eng::Component {
 public:
  /// Advertisement notifications that move the pacing clocks.
  enum class AdNotice { InterstitialDisplayed, InterstitialHidden, RewardedDisplayed, RewardedHidden };

  /// The screen enabled last; reads null once destroyed.
  static eng::Ref<UIManager> Instance;

  eng::Ref<eng::CanvasGroup> success;        ///< E: the success panel
  eng::Ref<eng::CanvasGroup> fail;           ///< E: the failure panel
  eng::Ref<eng::Text> rewardText;            ///< E: coin reward; its parent pulses after a claim
  eng::Ref<eng::Object> GetMorePanel;        ///< E: the claim-more offer (bar and claim button)
  eng::Ref<eng::Object> NextButton;          ///< E
  eng::Ref<eng::Object> NoThanksButton;      ///< E: declines the offer
  eng::Ref<BarController> claimBar;          ///< E: the bar the claim button's action passes to ClaimMore
  eng::Ref<eng::RectTransform> crossPromoPlaceholder;  ///< E: where the medium rectangle shows
  std::shared_ptr<eng::AudioClip> audioClip; ///< E: success jingle (none: silent)
  bool CanMove = false;                      ///< the player has left the result screen
  int32_t multiplier = 1;                    ///< chosen by the claim bar
  eng::Ref<BarController> barController;     ///< the claim bar in use
  float lastInterstitialShownTime = 0;       ///< game time of the last interstitial display or close
  float lastRVShownTime = 0;                 ///< game time of the last rewarded display or close
  eng::TweenHandle tweener;                  ///< the reward pulse

  /// Success screen (or straight through Next when `isSilent`); reports the success.
  void ShowSuccess(bool isSilent, bool confettiPlay);
  /// Failure screen; reports the failure.
  void ShowFail();
  /// Fades both result panels out.
  void Hide();
  /// Leaves the result screen: CanMove, Hide, and an interstitial when the pacing allows.
  void Next();
  /// Interstitial when allowed, then restarts the level.
  void Restart();
  /// Rewarded advertisement "SkipLevel"; a reward skips to the next level.
  void SkipLevel();
  /// Stops `bar` (or takes multiplier 5 without one), then offers the rewarded "Claim5x".
  void ClaimMore(BarController* bar);
  /// ClaimMore with the configured claimBar (the claim button's action).
  void ClaimWithConfiguredBar();
  /// Replaces the offer with the Next button.
  void ShowNext();
  /// Closes `animItem` and reloads into the baby room.
  void LoadBabyRoom(UIAnimationItem* animItem);
  /// LoadBabyRoom with the "RoomButton" child's item (the button's action).
  void LoadBabyRoomFromButton();
  /// Leaves the baby room.
  void ReturnToGame();
  /// Steps back one level (debug wiring).
  void LoadPreviousLevel();
  /// Opens the mediation debugger.
  void ShowDebugger();
  /// A panel (unlock, VIP, rating, photo, baby room) opens over the screen: the medium rectangle goes,
  /// so that it cannot lie over the panel's buttons.
  static void PanelOpened();
  /// Where the medium rectangle goes: inside crossPromoPlaceholder, shrunk (same shape) to the band
  /// between the banner strip and the open result card, clear of the room button; empty when there is
  /// too little room. Screen pixels.
  eng::UiRect CrossPromoRect() const;
  /// Smallest share of the placeholder's size worth showing.
  static constexpr float kSmallestCrossPromo = 0.4f;
  /// Shows / hides the medium rectangle at CrossPromoRect().
  void ShowCrossPromo();
  void HideCrossPromo();
  /// Closes the "RoomButton" child and hides the medium rectangle.
  void HideBabyRoomButton();
  /// Fades the whole screen out / in over 0.25 s.
  void HideCanvas();
  void ShowCanvas();
  /// Interstitial pacing for source `src` (see the header comment of the .cpp).
  void ShowAd(const std::string& src);

  /// Delivers an advertisement notification to every live screen (the ad module calls this).
  static void NotifyAd(AdNotice notice);

  void Reflect(eng::Fields& f) override;
  void OnEnable() override;
  void Start() override;
  void OnDestroy() override;

 private:
  void ClaimStep(int32_t chosen);
  void ClaimResult(bool rewarded);
  void OnAdNotice(AdNotice notice);
  void FadePanel(eng::CanvasGroup* panel, float to, bool hideAtEnd);
  eng::Transform* RewardPulseTarget() const;
  bool subscribed_ = false;
};
