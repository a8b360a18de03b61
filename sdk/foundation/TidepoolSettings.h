// The SDK's configuration asset "Tidepool/TidepoolSettings" (assets/Tidepool/TidepoolSettings.json):
// log threshold, upload interval, ad network choice, A/B tests, experiments and per-platform keys.
// Loaded once on first use and validated field by field; when it is missing, ins() is null and every
// module skips its work ("TidepoolSettings:null" is logged once). Main thread only, except LogLevel.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Reflect.h"
#include "platform/json.h"

namespace Tidepool {

/// Log threshold of the SDK's diagnostics.
enum class LogLevel : int32_t { DEBUG = 0, WARNING = 1, ERROR = 2, FATAL = 3 };

/// One A/B test of the settings.
struct ABTestElement {
  std::string Name;
  float Percent = 0;       ///< share of players in the test, 0 to 1
  int32_t GroupCount = 1;  ///< number of groups, 1 to 10
};

/// One server experiment of the settings.
struct ExperimentElement {
  std::string ExperimentID;
  float Percent = 0;  ///< share of players enrolled, 0 to 1
};

/// An attribution milestone: sent when a counter reaches `count`.
struct EventTokenInfo {
  int32_t count = 1;
  std::string adjustToken;
  std::string firebaseToken;
};

/// An attribution event sent every time.
struct RepeatedEventTokenInfo {
  std::string adjustToken;
  std::string firebaseToken;
};

/// Keys and attribution events of one platform. Every value here is a secret: never log it above debug.
struct PlatformConfig {
  std::string PlatformKey;  ///< "Android" / "IOS", set when the asset loads
  std::string IronSourceKey;
  std::string ApplovinKey;  ///< SDK key of the ad mediation
  std::string ApplovinKey_Interstitial;
  std::string ApplovinKey_Rewarded;
  std::string ApplovinKey_Banner;
  std::string ApplovinKey_AppOpen;
  std::string AmazonKey;
  std::string AmazonKey_Interstitial;
  std::string AmazonKey_Rewarded;
  std::string AmazonKey_Banner;
  std::string AdjustToken;
  RepeatedEventTokenInfo RepeatedInterstitialEvent;
  RepeatedEventTokenInfo RepeatedRewardedEvent;
  std::vector<EventTokenInfo> ClickInterstitialEvents;
  std::vector<EventTokenInfo> WatchInterstitialEvents;
  std::vector<EventTokenInfo> ClickRewardedEvents;
  std::vector<EventTokenInfo> WatchRewardedEvents;
  std::vector<EventTokenInfo> LevelAchievedEvents;
  std::vector<EventTokenInfo> RetentionEvents;
};

class TidepoolSettings {
 public:
  int32_t ApplicationID = 0;
  bool packageAutoUpdate = true;
  bool enableAdjust = true;
  bool enableAudienceNetwork = true;
  std::string initNetwork;  ///< "MANUAL", "MAXSDK", "NONE"; anything else selects the ad mediation
  std::string GameLogo;     ///< resource path of the logo image
  float GDPRBannerPosY = 0;
  float GDPRBannerAnchorY = 0.8f;
  float PushInterval = 3;   ///< seconds between analytics uploads at first
  Tidepool::LogLevel LogLevel = Tidepool::LogLevel::WARNING;
  std::vector<ABTestElement> ABTestElements;
  std::vector<ExperimentElement> ExperimentElements;
  std::string StoreId;      ///< the app's store identifier (rating pages); "" is the package id
  std::string Website;      ///< the maker's web site (the settings' link)
  bool initNotification = true;
  std::string NotificationTitle = "We missed you!";
  std::string NotificationMessage = "Isn't it the perfect time for a little more?";
  PlatformConfig platform;  ///< the active platform's configuration (a copy of platform_Android)
  PlatformConfig platform_Android;
  PlatformConfig platform_IOS;

  /// Resource path of the asset.
  static constexpr const char* kResourcePath = "Tidepool/TidepoolSettings";

  /// The settings, loaded on first use; null when the asset is missing or unreadable (logged once).
  static const TidepoolSettings* ins();
  /// Reads settings from `json`; each missing field keeps its default, each bad one is logged with
  /// `where` and the field's path and keeps its default. Unknown fields are logged and ignored.
  static TidepoolSettings FromJson(const eng::OrderedJson& json, const std::string& where);
  /// Back to defaults: empty initNetwork, PushInterval 3, LogLevel WARNING, GDPR banner 0 / 0.8.
  void Reset();
  /// Sets PlatformKey of both platforms and makes Android the active one (done on load).
  void InitPlatforms();

  /// Replaces the loaded settings (tests, tools); nullopt makes them missing.
  static void SetInstance(std::optional<TidepoolSettings> settings);
  /// Forgets the loaded settings; the next ins() loads the asset again and may log once more.
  static void Unload();
  /// The app's one store identifier: StoreId of the loaded settings, else the device's package id.
  static std::string AppStoreId();
  /// "market://details?id=" + AppStoreId(): the store page every rating prompt opens.
  static std::string AppStorePageUrl();
  /// Website of the loaded settings ("" without settings).
  static std::string AppWebsite();
  /// The log threshold in force (WARNING while no settings are loaded); safe from any thread.
  static Tidepool::LogLevel CurrentLogLevel();
};

}  // namespace Tidepool
