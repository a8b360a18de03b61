#include "game/core/AdHooks.h"

#include <functional>
#include <string>

#include "game/core/GameLoop.h"
#include "game/core/LevelBase.h"
#include "game/core/UIManager.h"
#include "platform/ad_mediation.h"
#include "platform/audio.h"
#include "sdk/ads/MnAdvert.h"
#include "sdk/foundation/MnThread.h"
#include "sdk/foundation/ReefApp.h"

// The game reaches the ad formats through its own hooks; the formats are read at each call because
// the network swaps them in once it is ready.
void ConnectAdvertsToGame() {
  using Tidepool::MnAdvert;
  GameLoop::SetRewardedAdProvider([](const std::string& src, std::function<void(bool)> onClose,
                                     std::function<void(bool)> onReward) {
    MnAdvert::rewarded->Show(src, std::move(onClose), std::move(onReward));
  });
  GameLoop::SetRewardedAdReadyProbe([] { return MnAdvert::rewarded && MnAdvert::rewarded->IsAvailable(); });
  FlowSdk::ShowInterstitial = [](const std::string& src) { MnAdvert::interstitial->Show(src, nullptr); };
  FlowSdk::ShowMediumRect = [](const eng::UiRect& screenRect) { MnAdvert::mrec->ShowScreenRect(screenRect); };
  FlowSdk::HideMediumRect = [] { MnAdvert::mrec->Hide(); };
  FlowSdk::ShowMediationDebugger = [] { eng::AdMediation().ShowMediationDebugger(); };
  FlowSdk::IsConsentDetailed = [] { return eng::AdMediation().IsConsentFlowDetailed(); };
  FlowSdk::ShowConsentFlow = [](std::function<void(const std::string&, int32_t)> done) {
    eng::AdMediation().ShowConsentFlow([done](const eng::AdError* error) {
      const std::string message = error ? error->message : std::string();
      const int32_t code = error ? static_cast<int32_t>(error->code) : 0;
      Tidepool::MnThread::ExecuteInThread([done, message, code] {
        if (done) done(message, code);
      });
    });
  };
  LevelBase::adPlacements.showBanner = [] {
    MnAdvert::banner->Init(eng::Color{1, 1, 1, 1}, Tidepool::AdViewPosition::BottomCenter);
    MnAdvert::banner->Show();
  };
  LevelBase::adPlacements.hideBanner = [] { MnAdvert::banner->Hide(); };
  // The pause during full-screen ads silences the game's real output, not a stand-in value.
  Tidepool::ReefApp::SetVolumeAccess([] { return eng::Audio::ListenerVolume(); },
                                     [](float volume) { eng::Audio::SetListenerVolume(volume); });

  // The pacing clocks of the level-flow screens follow the network's own display and hidden reports.
  auto notify = [](UIManager::AdNotice notice) {
    return [notice](const std::string&, const eng::AdInfo&) {
      Tidepool::MnThread::ExecuteInThread([notice] { UIManager::NotifyAd(notice); });
    };
  };
  eng::AdChannelCallbacks& inter = eng::AdMediation().Callbacks(eng::AdChannel::Interstitial);
  inter.OnAdDisplayedEvent.Add(notify(UIManager::AdNotice::InterstitialDisplayed));
  inter.OnAdHiddenEvent.Add(notify(UIManager::AdNotice::InterstitialHidden));
  eng::AdChannelCallbacks& rewarded = eng::AdMediation().Callbacks(eng::AdChannel::Rewarded);
  rewarded.OnAdDisplayedEvent.Add(notify(UIManager::AdNotice::RewardedDisplayed));
  rewarded.OnAdHiddenEvent.Add(notify(UIManager::AdNotice::RewardedHidden));
}

