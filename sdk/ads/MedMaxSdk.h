// The ad-mediation implementations of the formats, one ad unit each: they request ads, keep a
// readiness flag, show full-screen ads with the game paused, retry failed loads on fixed delays and
// turn the network's callbacks (re-queued on the main thread, filtered by ad unit id) into the ad
// event hub's events and analytics. At most one load is scheduled or in flight per format.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ad_mediation.h"
#include "sdk/ads/AdFormats.h"
#include "sdk/ads/MnEvents.h"
#include "sdk/foundation/ExtTask.h"
#include "sdk/foundation/TidepoolSettings.h"

namespace Tidepool::MedMaxSdk {

/// What tells the full-screen formats apart.
struct FullscreenKind {
  eng::AdChannel channel;
  const char* className;           ///< "Ad_Interstitial": prefix of its warnings
  const char* settingName;         ///< "ApplovinKey_Interstitial"
  std::string PlatformConfig::*key;
  const char* initialAdType;       ///< "INTERSTITIAL"
  float firstLoadMin, firstLoadMax;  ///< seconds of the first load's random delay
  AdEvent<bool>* onReady;
  AdEvent<>* onStart;
  AdEvent<>* onClick;
  AdEvent<bool>* onClose;
  const char* failedToShowEvent;   ///< analytics event of a show failure; null for none
};

/// The life cycle shared by the interstitial, rewarded and app-open formats.
template <class Base>
class Fullscreen : public Base, public std::enable_shared_from_this<Fullscreen<Base>> {
 public:
  /// Seconds a shown ad may take to report its display before the show counts as failed.
  static constexpr float kDisplayTimeout = 10;
  /// Seconds after which a load the network never answered no longer blocks the next one.
  static constexpr double kLoadAnswerTimeout = 60;
  /// Seconds a displayed ad may stay up without reporting its close before it is closed for it.
  static constexpr float kHiddenTimeout = 180;

  explicit Fullscreen(const FullscreenKind& kind) : kind_(kind) {}
  /// The ad unit id from the active platform settings ("" disables the format).
  std::string Key() const;
  /// Readiness now; raises the format's readiness event when it changed.
  bool IsAvailable(const std::string& placementName = "default") override;
  /// Requests an ad after `delaySeconds` of real time unless one is ready, scheduled or loading.
  ExtTask<> Load(float delaySeconds);
  /// After `delaySeconds` of real time: resumes the game, raises the close event, reloads after 2 s.
  ExtTask<> OnClosed(bool result, float delaySeconds);
  /// True from a Show that reached the network until its close.
  bool IsShowing() const { return showing_; }

 protected:
  /// Subscribes to the network's callbacks and schedules the first load (queued at creation).
  void Setup();
  /// Makes a format whose set-up runs on the next main-thread tick.
  template <class Format>
  static std::shared_ptr<Format> Make();
  /// Pauses, stores the source and asks the network to show; false when nothing could be shown.
  bool StartShow(const std::string& src);
  /// A Show while an ad is up: the running ad keeps the pause and its callback, this one is answered false.
  void RefuseShow(const char* warning, const Advert::AdCallback& onClose);
  /// Show for the formats with one close callback, kept in `closeSlot` until the show ends.
  void ShowWithCloseSlot(const std::string& src, Advert::AdCallback onClose, Advert::AdCallback& closeSlot,
                         const char* busyWarning);
  /// The show ended without the ad (not available, failed, timed out).
  virtual void FailShow();
  virtual void OnLoaded(const eng::AdInfo& info);
  virtual void OnLoadFailed(const std::string& adUnitId, const eng::AdError& error);
  virtual void OnDisplayed(const eng::AdInfo& info);
  virtual void OnDisplayFailed(const std::string& adUnitId, const eng::AdError& error, const eng::AdInfo& info);
  virtual void OnHidden(const eng::AdInfo& info);
  virtual void OnRewardReceived(const eng::AdInfo& info) { (void)info; }
  /// Ends the current show's bookkeeping; false when no show was running.
  bool EndShow();

  const FullscreenKind& kind_;

 private:
  ExtTask<> Watchdog(uint64_t generation);
  bool LoadInFlight() const;
  bool loadScheduled_ = false;
  double loadRequestedAt_ = -1;  // real time of the unanswered request; -1: none
  bool showing_ = false;
  bool displayed_ = false;
  uint64_t showGeneration_ = 0;
};

class Ad_Interstitial : public Fullscreen<Advert::Ad_Interstitial> {
 public:
  /// Makes the format; its set-up runs on the next main-thread tick.
  static std::shared_ptr<Ad_Interstitial> Create();
  Ad_Interstitial();
  void Show(const std::string& source, Advert::AdCallback onClose) override;

 protected:
  void OnHidden(const eng::AdInfo& info) override;
};

class Ad_AppOpen : public Fullscreen<Advert::Ad_AppOpen> {
 public:
  static std::shared_ptr<Ad_AppOpen> Create();
  Ad_AppOpen();
  void Show(const std::string& source, Advert::AdCallback onClose) override;

 protected:
  void OnHidden(const eng::AdInfo& info) override;
};

class Ad_Rewarded : public Fullscreen<Advert::Ad_Rewarded> {
 public:
  static std::shared_ptr<Ad_Rewarded> Create();
  Ad_Rewarded();
  void Show(const std::string& source, Advert::AdCallback onClose, Advert::AdCallback onReward) override;
  /// After `delaySeconds` of real time, raises the reward result event.
  ExtTask<> OnReward(bool result, float delaySeconds);

 protected:
  void FailShow() override;
  void OnRewardReceived(const eng::AdInfo& info) override;
};

class Ad_Banner : public Advert::Ad_Banner, public std::enable_shared_from_this<Ad_Banner> {
 public:
  static std::shared_ptr<Ad_Banner> Create();
  /// The ad unit id from the active platform settings ("" disables the banner).
  static std::string Key();
  /// The network's position of the same name; values outside 0..8 give BottomCenter.
  static eng::BannerPosition ConvertPosition(AdViewPosition position);
  void Init(eng::Color bgColor, AdViewPosition position = AdViewPosition::BottomCenter) override;
  void Show() override;
  void Hide() override;
  void Load(float delaySeconds = 0) override;
  /// Shows the banner when the game wants it, else hides it.
  void RestoreState();

 private:
  void Setup();
  ExtTask<> LoadAfter(float delaySeconds);
  bool LoadInFlight() const;
  bool loadScheduled_ = false;
  double loadRequestedAt_ = -1;  // real time of the unanswered request; -1: none
};

class Ad_MRec : public Advert::Ad_MRec, public std::enable_shared_from_this<Ad_MRec> {
 public:
  /// Set by the first Hide (process-wide).
  static bool hasInit;
  static std::shared_ptr<Ad_MRec> Create();
  void Show(eng::RectTransform* rectTransform) override;
  void Show(float xPercentage, float yPercentage, float widthPercentage, float heightPercentage,
            float rotation) override;
  void ShowScreenRect(const eng::UiRect& screenRect) override;
  void Hide() override;
  /// Re-applies the stored placement when the game wants the MREC, else hides it.
  void RestoreState();

 private:
  void Setup();
  void PlaceOverCorners(eng::vec2 topLeft, eng::vec2 bottomRight, float rotationDegrees);
};

}  // namespace Tidepool::MedMaxSdk
