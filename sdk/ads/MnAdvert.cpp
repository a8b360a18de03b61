/*
 * Carries ad start-up from the settings to the ready signal and holds the static state behind it.
 * Register queues StartHandler, which passes the configured network name to MnAdvert::Init; that
 * creates a network object and waits for the object's own Init. With MnMaxSdk the wait lasts until
 * a start notification, moved to the main thread, has gone through OnSdkInitialized and
 * CreateAdUnits, which replace the format fields and set hasInit. initStep records the progress (1
 * waiting, 2 notified, 3 formats made) and turns repeats away. After the wait, initComplete_
 * becomes true and OnReady is raised.
 */
#include "sdk/ads/MnAdvert.h"

#include "sdk/ads/MedMaxSdk.h"
#include "sdk/analytics/Analytics.h"
#include "sdk/foundation/MnThread.h"
#include "sdk/foundation/ReefApp.h"
#include "sdk/foundation/SdkLog.h"
#include "sdk/foundation/TidepoolSettings.h"

namespace Tidepool {

bool MnAdvert::initStarted = false;
bool MnAdvert::initComplete_ = false;
std::shared_ptr<Ad_Network> MnAdvert::selectedNetwork;
// The format fields hold base-class placeholders from static initialisation on, so they can be
// dereferenced before a network is chosen; Reset puts fresh ones back.
std::shared_ptr<Advert::Ad_Banner> MnAdvert::banner = std::make_shared<Advert::Ad_Banner>();
std::shared_ptr<Advert::Ad_Interstitial> MnAdvert::interstitial = std::make_shared<Advert::Ad_Interstitial>();
std::shared_ptr<Advert::Ad_Rewarded> MnAdvert::rewarded = std::make_shared<Advert::Ad_Rewarded>();
std::shared_ptr<Advert::Ad_AppOpen> MnAdvert::appOpen = std::make_shared<Advert::Ad_AppOpen>();
std::shared_ptr<Advert::Ad_MRec> MnAdvert::mrec = std::make_shared<Advert::Ad_MRec>();
std::shared_ptr<Advert::Ad_Offerwall> MnAdvert::offerwall = std::make_shared<Advert::Ad_Offerwall>();
ActionSortedSingle<std::nullptr_t> MnAdvert::OnReady;
AdEvent<bool> MnTracking::OnRequestAuthorizationTrackingComplete;

namespace {

const char* BoolText(bool value) { return value ? "True" : "False"; }

ExtTask<> StartHandler(std::nullptr_t) {
  const TidepoolSettings* settings = TidepoolSettings::ins();
  if (!settings) co_return;  // no settings: the placeholders stay, no ad is ever shown
  if (settings->initNetwork == "MANUAL") co_return;
  // Not awaited: the wait for the network has no limit, and this start-up step must not hang on
  // it. An empty name also gets here and selects MnMaxSdk.
  ExtTask<>::Skip(ExtTask<>::CaptureErrors(MnAdvert::Init(settings->initNetwork, 35)));
}

}  // namespace

// ---- networks ----

ExtTask<> MnAdvertFallback::Init() {
  if (!hasInit) {
    // Set before the event is raised, so a handler that calls Init again does not raise it a
    // second time.
    hasInit = true;
    MnTracking::RequestAuthorizationTracking();
  }
  co_return;
}

ExtTask<> MnMaxSdk::Init() {
  // A repeated call returns at once without waiting for the first, so its completion does not mean
  // that the formats exist.
  if (initStep > 0) {
    LogWarning("initStep:%d", initStep);
    co_return;
  }
  initStep = 1;
  LogDebug("initStep:%d", initStep);
  SubscribeToStart();
  co_await ExtTask<>::WaitUntil(StartedCheck(), 100);
  co_await ExtTask<>::WaitFrames(1);
}

// Kept out of the coroutine: lambdas made inside it are built from the coroutine frame, which is
// easy to get wrong; these only need the object's liveness flag.
void MnMaxSdk::SubscribeToStart() {
  std::weak_ptr<bool> alive = alive_;
  initCallbackId_ = eng::AdMediation().OnSdkInitializedEvent.Add([this, alive](const eng::SdkConfiguration& configuration) {
    // Called on the network's thread: only the hop to the main thread happens here.
    MnThread::ExecuteInThread([this, alive, configuration] {
      // Tested when the queued call runs, because the object may be destroyed after queueing and
      // `this` does not keep it alive. The configuration is captured by value since the reference
      // is only the callback's parameter.
      if (alive.lock()) OnSdkInitialized(configuration);
    });
  });
  // A network started before the manager got here has already sent its one notification.
  if (eng::AdMediation().IsInitialized()) {
    // Subscribing before this check leaves no gap in which a start could be missed. Both paths may
    // therefore deliver; the initStep test in OnSdkInitialized drops the second. Only these two
    // fields are filled in, the others keep their defaults.
    eng::SdkConfiguration configuration;
    configuration.isSuccessfullyInitialized = true;
    configuration.hasUserConsent = eng::AdMediation().HasUserConsent();
    MnThread::ExecuteInThread([this, alive, configuration] {
      if (alive.lock()) OnSdkInitialized(configuration);
    });
  }
}

std::function<bool()> MnMaxSdk::StartedCheck() {
  std::weak_ptr<bool> alive = alive_;
  // The liveness test comes first, so hasInit is not read once the object is gone.
  return [this, alive] { return alive.lock() && hasInit; };
}

void MnMaxSdk::OnSdkInitialized(const eng::SdkConfiguration& configuration) {
#ifndef NDEBUG
  eng::AdMediation().ShowMediationDebugger();
#endif
  if (initStep >= 2) {
    LogWarning("initStep:%d", initStep);
    return;
  }
  initStep = 2;
  LogDebug("initStep:%d", initStep);
  LogDebug("OnSdkInitialized:%s", configuration.ToString().c_str());
  CreateAdUnits();
}

void MnMaxSdk::CreateAdUnits() {
  if (initStep >= 3) {
    LogWarning("initStep:%d", initStep);
    return;
  }
  initStep = 3;
  LogDebug("initStep:%d", initStep);
  MnAdvert::banner = MedMaxSdk::Ad_Banner::Create();
  MnAdvert::interstitial = MedMaxSdk::Ad_Interstitial::Create();
  MnAdvert::rewarded = MedMaxSdk::Ad_Rewarded::Create();
  MnAdvert::appOpen = MedMaxSdk::Ad_AppOpen::Create();
  MnAdvert::mrec = MedMaxSdk::Ad_MRec::Create();
  // Set last, because StartedCheck polls it: Init may only go on when the new formats are in
  // place. The offerwall is not among them and stays a placeholder.
  hasInit = true;
}

void MnMaxSdk::OnAdRevenuePaidEvent(const std::string& adType, const eng::AdInfo* adInfo) {
  if (!adInfo) return;
  Analytics::LogAdRevenue(adType, adInfo->adUnitIdentifier, adInfo->networkName, adInfo->revenue);
}

void MnMaxSdk::OnConsentChanged_Advertising(bool granted) {
  LogDebug("OnConsentChanged_Advertising:%s", BoolText(granted));
  eng::AdMediation().SetHasUserConsent(granted);
}

void MnTracking::RequestAuthorizationTracking() { OnRequestAuthorizationTrackingComplete.Invoke(true); }

// ---- the manager ----

bool MnAdvert::initComplete() { return initComplete_; }

std::string MnAdvert::SelectedSDK() { return selectedNetwork ? selectedNetwork->DefineName() : std::string(); }

void MnAdvert::Register() {
  ReefApp::InitAfterSceneLoad.Register(true, TaskDelegate<std::nullptr_t>(&StartHandler), ViewCore::ConstClient, 1,
                                       false);
}

ExtTask<> MnAdvert::Init(std::string preffered, int32_t delayFrames) {
  if (delayFrames > 0) co_await ExtTask<>::WaitFrames(delayFrames);
  // Tested after the delay, so of several pending calls the first to wake wins. With delays of 35
  // and 0 frames, the second call starts the network and the first ends here.
  if (initStarted) co_return;
  initStarted = true;
  LogAlways("MnAdvert:Init:%s", preffered.c_str());
  if (preffered == "NONE") selectedNetwork = std::make_shared<MnAdvertFallback>();
  else selectedNetwork = std::make_shared<MnMaxSdk>();
  Analytics::LogEvent("admanager_setup");
  LogAlways("MnAdvert:SelectedSDK:%s", SelectedSDK().c_str());
  // This copy keeps the network alive across the wait even if Reset drops selectedNetwork, and
  // lets the next test notice that Reset, or a newer Init after it, has taken over.
  std::shared_ptr<Ad_Network> network = selectedNetwork;
  co_await network->Init();
  if (selectedNetwork != network) co_return;  // reset meanwhile (tests)
  LogAlways("MnAdvert:Init:End");
  // Set before OnReady is raised, so handlers that ask initComplete() already get true.
  initComplete_ = true;
  ExtTask<>::Skip(ExtTask<>::CaptureErrors(OnReady.Invoke(nullptr, ViewCore::ConstClient, false)));
}

void MnAdvert::Reset() {
  initStarted = false;
  initComplete_ = false;
  selectedNetwork.reset();
  banner = std::make_shared<Advert::Ad_Banner>();
  interstitial = std::make_shared<Advert::Ad_Interstitial>();
  rewarded = std::make_shared<Advert::Ad_Rewarded>();
  appOpen = std::make_shared<Advert::Ad_AppOpen>();
  mrec = std::make_shared<Advert::Ad_MRec>();
  offerwall = std::make_shared<Advert::Ad_Offerwall>();
  OnReady.ClearAll();
  MnTracking::OnRequestAuthorizationTrackingComplete.Clear();
  // This flag is static, so replacing the mrec object above does not clear it.
  MedMaxSdk::Ad_MRec::hasInit = false;
}

}  // namespace Tidepool
