// The ad manager: the game's one entry point for ads. It holds one object per format, selects and
// starts an ad network at start-up (35 frames into InitAfterSceneLoad unless the settings ask for a
// manual start), and swaps in the network's formats once the network is ready. Read the format
// fields at the moment of use: they are replaced at run time. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ad_mediation.h"
#include "sdk/ads/AdFormats.h"
#include "sdk/ads/MnEvents.h"
#include "sdk/foundation/ActionSorted.h"

namespace Tidepool {

/// Base of the ad networks.
class Ad_Network {
 public:
  virtual ~Ad_Network() = default;
  int32_t initStep = -1;
  bool hasInit = false;
  /// The network's name ("" for the base).
  virtual std::string DefineName() const { return ""; }
  /// Starts the network (base: done at once).
  virtual ExtTask<> Init() { return ExtTask<>::WaitInstant(); }
};

/// The network of builds that select none: no ad is ever shown.
class MnAdvertFallback : public Ad_Network {
 public:
  std::string DefineName() const override { return "NONE"; }
  /// Once: asks for tracking authorisation and completes.
  ExtTask<> Init() override;
};

/// The ad-mediation network.
class MnMaxSdk : public Ad_Network {
 public:
  std::string DefineName() const override { return "MAXSDK"; }
  /// Waits (every 100 ms, without limit) until the network has reported that it started and the
  /// formats exist, then one frame more.
  ExtTask<> Init() override;
  /// The network's start notification (any thread).
  void OnSdkInitialized(const eng::SdkConfiguration& configuration);
  /// Replaces the formats with the mediation implementations (once).
  void CreateAdUnits();
  /// Reports an ad's revenue to analytics (every format calls this).
  static void OnAdRevenuePaidEvent(const std::string& adType, const eng::AdInfo* adInfo);
  /// Passes the user's consent to the network.
  static void OnConsentChanged_Advertising(bool granted);
  /// The network's consent screen changed visibility (nothing to do).
  static void OnConsentScreenVisibilityChanged(bool visible) { (void)visible; }

 private:
  void SubscribeToStart();
  std::function<bool()> StartedCheck();
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  int initCallbackId_ = 0;
  friend class MnAdvert;
};

/// Tracking authorisation (granted at once on this platform).
class MnTracking {
 public:
  /// Raised with the answer of RequestAuthorizationTracking.
  static AdEvent<bool> OnRequestAuthorizationTrackingComplete;
  /// Raises OnRequestAuthorizationTrackingComplete with true.
  static void RequestAuthorizationTracking();
  /// Does nothing on this platform.
  static void SetAdvertiserTracking(bool isGranted) { (void)isGranted; }
};

class MnAdvert {
 public:
  static bool initStarted;                          ///< Init has passed its frame delay once
  static std::shared_ptr<Ad_Network> selectedNetwork;  ///< the network in use (null before Init)
  static std::shared_ptr<Advert::Ad_Banner> banner;
  static std::shared_ptr<Advert::Ad_Interstitial> interstitial;
  static std::shared_ptr<Advert::Ad_Rewarded> rewarded;
  static std::shared_ptr<Advert::Ad_AppOpen> appOpen;
  static std::shared_ptr<Advert::Ad_MRec> mrec;
  static std::shared_ptr<Advert::Ad_Offerwall> offerwall;  ///< always the placeholder
  static ActionSortedSingle<std::nullptr_t> OnReady;  ///< invoked once the network is ready

  /// True once the selected network finished initialising.
  static bool initComplete();
  /// The selected network's name ("" before Init).
  static std::string SelectedSDK();

  /// Hooks the automatic start (InitAfterSceneLoad, order 1).
  static void Register();
  /// Starts the ad manager after `delayFrames` frames: selects the network by `preffered` ("NONE":
  /// none; anything else: the mediation), waits for it, then raises OnReady. The first call to pass
  /// its delay wins; later calls finish after their delay.
  static ExtTask<> Init(std::string preffered = "", int32_t delayFrames = 0);
  /// Placeholders back, no network, handlers removed (tests).
  static void Reset();

 private:
  static bool initComplete_;
};

}  // namespace Tidepool
