// Ad interaction counters: every interstitial and rewarded-ad interaction is counted per device
// ("qv_watch_inter" ...), and configured attribution milestones fire when a counter reaches their
// count; some interactions also fire a repeated attribution event. Main thread only.
#pragma once
#include <string>
#include <vector>

#include "sdk/foundation/ExtTask.h"
#include "sdk/foundation/TidepoolSettings.h"

namespace Tidepool {

class AutomaticEvents {
 public:
  /// Hooks the start-up handler (InitAfterAssembliesLoaded, order 10) on ReefApp.
  static void Register();
  /// The start-up handler; the ad event hub calls the On* operations below.
  static ExtTask<> InitHandler(std::nullptr_t);

  /// Adds 1 to the counter stored under `key`; sends `repeated`'s token if given, and the token of the
  /// first milestone whose count equals the new value.
  static void IncrementAutomaticEvent(const std::string& key, const std::vector<EventTokenInfo>* milestones,
                                      const RepeatedEventTokenInfo* repeated);

  static void OnInterstitialStarted();
  /// Counted only when `result` is true.
  static void OnInterstitialClosed(bool result);
  static void OnInterstitialClicked();
  static void OnRewardedStarted();
  /// Counted only when `result` is true.
  static void OnRewardedClosed(bool result);
  static void OnRewardedClicked();
  /// Counted only when the reward was earned.
  static void OnRewardedResult(bool earned);
  /// Banner visibility is not counted.
  static void OnBannerVisibility(bool visible);
};

}  // namespace Tidepool
