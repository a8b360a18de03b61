// The ad-mediation SDK as the SDK's ad formats see it: initialisation with its notification, consent,
// the mediation debugger, and per channel (interstitial, rewarded, banner, MREC) the load / ready / show
// calls and the callbacks. Callbacks may arrive on any thread; handlers must re-queue before touching
// state. One backend is installed at a time (the simulated network by default).
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/thread.h"
#include "platform/ui.h"

namespace eng {

/// Why a load or a show failed (written by name).
enum class AdErrorCode : int32_t {
  Unspecified, NoFill, AdLoadFailed, AdDisplayFailed, NetworkError, NetworkTimeout, NoNetwork,
  FullscreenAdAlreadyShowing, FullscreenAdNotReady, InvalidAdUnitId,
};
/// "NoFill", ...; "Unspecified" for values out of range.
const char* AdErrorCodeName(AdErrorCode code);
/// The code named `name`; false when no code has that name.
bool AdErrorCodeFromName(const std::string& name, AdErrorCode& code);

/// What the network says about one ad.
struct AdInfo {
  std::string adUnitIdentifier;
  std::string adFormat;     ///< "INTER", "REWARDED", "BANNER", "MREC"
  std::string networkName;  ///< the network that served the ad
  std::string placement;
  std::string creativeIdentifier;
  double revenue = 0;       ///< in dollars, for this impression
  /// One-line description (for logs).
  std::string ToString() const;
};

/// A load or show failure.
struct AdError {
  AdErrorCode code = AdErrorCode::Unspecified;
  std::string message;
};

/// The reward of a rewarded ad.
struct AdReward {
  std::string label;
  int32_t amount = 0;
};

/// What the network reports when it has started.
struct SdkConfiguration {
  bool isSuccessfullyInitialized = false;
  std::string countryCode;
  bool hasUserConsent = false;
  /// One-line description (for logs).
  std::string ToString() const;
};

/// The network's banner positions, in its own numbering.
enum class BannerPosition : int32_t {
  TopLeft = 0, TopCenter = 1, TopRight = 2, Centered = 3, CenterLeft = 4, CenterRight = 5,
  BottomLeft = 6, BottomCenter = 7, BottomRight = 8,
};

/// A thread-safe list of handlers; Raise calls a snapshot, so handlers may add or remove handlers.
template <class... Args>
class AdCallback {
 public:
  using Handler = std::function<void(Args...)>;
  /// Adds a handler; returns an id for Remove.
  int Add(Handler handler) {
    LockGuard lock(mutex_);
    handlers_.emplace_back(++nextId_, std::make_shared<Handler>(std::move(handler)));
    return nextId_;
  }
  /// Removes a handler by id (unknown ids are ignored).
  void Remove(int id) {
    LockGuard lock(mutex_);
    for (auto it = handlers_.begin(); it != handlers_.end(); ++it)
      if (it->first == id) {
        handlers_.erase(it);
        return;
      }
  }
  /// Calls every handler in the order added (any thread).
  void Raise(Args... args) const {
    std::vector<std::shared_ptr<Handler>> snapshot;
    {
      LockGuard lock(mutex_);
      snapshot.reserve(handlers_.size());
      for (const auto& entry : handlers_) snapshot.push_back(entry.second);
    }
    for (const auto& handler : snapshot) (*handler)(args...);
  }
  /// Number of handlers.
  size_t Count() const {
    LockGuard lock(mutex_);
    return handlers_.size();
  }
  /// Removes every handler.
  void Clear() {
    LockGuard lock(mutex_);
    handlers_.clear();
  }

 private:
  mutable Mutex mutex_;
  std::vector<std::pair<int, std::shared_ptr<Handler>>> handlers_;
  int nextId_ = 0;
};

/// The channels with callbacks of their own.
enum class AdChannel : int32_t { Interstitial, Rewarded, Banner, MRec, Count };

/// The callbacks of one channel (unused ones are never raised on that channel).
struct AdChannelCallbacks {
  AdCallback<const std::string&, const AdInfo&> OnAdLoadedEvent;
  AdCallback<const std::string&, const AdError&> OnAdLoadFailedEvent;
  AdCallback<const std::string&, const AdInfo&> OnAdDisplayedEvent;
  AdCallback<const std::string&, const AdError&, const AdInfo&> OnAdDisplayFailedEvent;
  AdCallback<const std::string&, const AdInfo&> OnAdHiddenEvent;
  AdCallback<const std::string&, const AdInfo&> OnAdClickedEvent;
  AdCallback<const std::string&, const AdInfo&> OnAdRevenuePaidEvent;
  AdCallback<const std::string&, const AdReward&, const AdInfo&> OnAdReceivedRewardEvent;  ///< rewarded only
  AdCallback<const std::string&, const AdInfo&> OnAdExpandedEvent;   ///< banner, MREC
  AdCallback<const std::string&, const AdInfo&> OnAdCollapsedEvent;  ///< banner, MREC
  AdCallback<const std::string&, const std::string&, const AdInfo&> OnAdReviewCreativeIdGeneratedEvent;
  /// Removes every handler.
  void Clear();
};

/// What a window draws for the ad on screen (a full-screen ad, the banner strip, the MREC box).
struct AdScreenState {
  bool fullscreenShowing = false;
  bool fullscreenRewarded = false;   ///< the full-screen ad pays a reward when watched
  std::string fullscreenAdUnit;
  std::string fullscreenNetwork;
  double fullscreenElapsed = 0;      ///< seconds since it showed (real time)
  double fullscreenDuration = 0;     ///< seconds until it has been watched to its end
  bool bannerVisible = false;
  BannerPosition bannerPosition = BannerPosition::BottomCenter;
  Color bannerColor{1, 1, 1, 1};
  std::string bannerNetwork;
  bool mrecVisible = false;
  float mrecXPercent = 0, mrecYPercent = 0, mrecWidthPercent = 0, mrecHeightPercent = 0;  ///< see SetMRecPlacement
  bool debuggerOpen = false;
};

/// Where the shown ads sit on a screen of `width` x `height` pixels (origin bottom-left, y up); an
/// empty rectangle (min == max) for an ad that is not shown. Windows draw the banner and the MREC there,
/// and a touch that starts inside one belongs to the ad, not to the game.
struct AdScreenRects {
  UiRect banner;
  UiRect mrec;
  /// True when `p` lies on a shown banner or MREC.
  bool Covers(vec2 p) const;
};
AdScreenRects ComputeAdScreenRects(const AdScreenState& state, float width, float height);
/// Height of the banner strip on a screen `height` pixels high.
float BannerHeight(float height);

/// The network: calls from the main thread, callbacks from any thread.
class AdMediationSdk {
 public:
  virtual ~AdMediationSdk() = default;

  /// Starts the network with its key; OnSdkInitializedEvent follows (once).
  virtual void InitializeSdk(const std::string& sdkKey) = 0;
  /// True once the network has started.
  virtual bool IsInitialized() const = 0;
  /// The user's consent to personalised ads.
  virtual void SetHasUserConsent(bool consent) = 0;
  virtual bool HasUserConsent() const = 0;
  /// True when the consent flow is the detailed one (the game then offers a privacy button).
  virtual bool IsConsentFlowDetailed() const = 0;
  /// Shows the network's consent flow; `done` follows on any thread with null or the failure.
  virtual void ShowConsentFlow(std::function<void(const AdError* error)> done) = 0;
  /// Opens the network's mediation debugger (the window draws it).
  virtual void ShowMediationDebugger() = 0;

  /// Full-screen channels (interstitial, rewarded): request, readiness, show.
  virtual void LoadAd(AdChannel channel, const std::string& adUnitId) = 0;
  virtual bool IsAdReady(AdChannel channel, const std::string& adUnitId) = 0;
  virtual void ShowAd(AdChannel channel, const std::string& adUnitId) = 0;

  /// Banners, one per ad unit.
  virtual void CreateBanner(const std::string& adUnitId, BannerPosition position) = 0;
  virtual void SetBannerBackgroundColor(const std::string& adUnitId, Color color) = 0;
  virtual void LoadBanner(const std::string& adUnitId) = 0;
  virtual void ShowBanner(const std::string& adUnitId) = 0;
  virtual void HideBanner(const std::string& adUnitId) = 0;
  virtual void StartBannerAutoRefresh(const std::string& adUnitId) = 0;
  virtual void StopBannerAutoRefresh(const std::string& adUnitId) = 0;

  /// Where the MREC is drawn (percent of the screen, as the MREC format stores it); visible false hides it.
  virtual void SetMRecPlacement(bool visible, float xPercent, float yPercent, float widthPercent,
                                float heightPercent) = 0;

  /// What a window should draw now (main thread).
  virtual AdScreenState ScreenState() const = 0;
  /// The person closed the full-screen ad (window); reward only when watched to its end.
  virtual void UserCloseFullscreen() = 0;
  /// The person clicked the ad shown in `channel`.
  virtual void UserClick(AdChannel channel) = 0;
  /// The person closed the mediation debugger.
  virtual void CloseMediationDebugger() = 0;

  /// The callbacks of `channel`.
  AdChannelCallbacks& Callbacks(AdChannel channel) { return channels_[static_cast<int>(channel)]; }
  /// The network has started (carries its configuration).
  AdCallback<const SdkConfiguration&> OnSdkInitializedEvent;
  /// The network's own consent screen was shown (true) or closed (false).
  AdCallback<bool> OnConsentScreenVisibilityChanged;

 protected:
  AdChannelCallbacks channels_[static_cast<int>(AdChannel::Count)];
};

/// The network in use (the simulated network, unscripted, until one is installed).
AdMediationSdk& AdMediation();
/// Installs `sdk` as the network in use (null: back to a fresh default); returns the one installed.
/// The shown banner and MREC then take the touches that start on them (Input::SetScreenCover).
AdMediationSdk& SetAdMediation(std::unique_ptr<AdMediationSdk> sdk);

}  // namespace eng
