#include "sdk/ads/AdsModule.h"

#include "platform/ad_mediation.h"
#include "platform/publisher.h"
#include "sdk/ads/MnAdvert.h"
#include "sdk/ads/MnEvents.h"
#include "sdk/analytics/AutomaticEvents.h"
#include "sdk/debug/SROptions.h"
#include "sdk/foundation/ReefApp.h"
#include "sdk/foundation/SetFrameRate.h"
#include "sdk/foundation/TidepoolSettings.h"

namespace Tidepool {
namespace {

ExtTask<> ConnectCounters(std::nullptr_t) {
  ConnectAdEventsToAnalytics();
  co_return;
}

}  // namespace

void ConnectAdEventsToAnalytics() {
  MnEvents::OnStart_Interstitial.Add([] { AutomaticEvents::OnInterstitialStarted(); });
  MnEvents::OnClose_Interstitial.Add([](bool result) { AutomaticEvents::OnInterstitialClosed(result); });
  MnEvents::OnClick_Interstitial.Add([] { AutomaticEvents::OnInterstitialClicked(); });
  MnEvents::OnStart_Rewarded.Add([] { AutomaticEvents::OnRewardedStarted(); });
  MnEvents::OnClose_Rewarded.Add([](bool result) { AutomaticEvents::OnRewardedClosed(result); });
  MnEvents::OnClick_Rewarded.Add([] { AutomaticEvents::OnRewardedClicked(); });
  MnEvents::OnResult_Rewarded.Add([](bool earned) { AutomaticEvents::OnRewardedResult(earned); });
  MnEvents::OnVisible_Banner.Add([](bool visible) { AutomaticEvents::OnBannerVisibility(visible); });
}

void RegisterAds() {
  MnEvents::Register();
  // After the one-shot chaining (same phase and order, registered later): the game's callbacks run first.
  ReefApp::InitAfterAssembliesLoaded.Register(true, TaskDelegate<std::nullptr_t>(&ConnectCounters),
                                              ViewCore::ConstClient, 10, false);
  MnAdvert::Register();
  SROptions::Register();
  SetFrameRate::AddAdCloseEvent([](std::function<void(bool)> handler) { MnEvents::OnClose_Interstitial.Add(handler); });
  SetFrameRate::AddAdCloseEvent([](std::function<void(bool)> handler) { MnEvents::OnClose_Rewarded.Add(handler); });
  // The publisher suite owns starting the mediation network with its key; this build does it on
  // the suite's behalf once the suite reports that it has initialised.
  Marlin::Core::AddInitialisedListener([] {
    const TidepoolSettings* settings = TidepoolSettings::ins();
    eng::AdMediation().InitializeSdk(settings ? settings->platform.ApplovinKey : std::string());
  });
}

void ResetAds() {
  SROptions::Reset();
  MnAdvert::Reset();
  MnEvents::Reset();
}

}  // namespace Tidepool
