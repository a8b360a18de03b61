// The bridge to the attribution partner SDK: milestone and repeated events go out by token, and
// attribution changes come back as "attribution_adjust" analytics events. Every call into the partner
// SDK passes through the main-thread queue, in call order, even from the main thread.
#pragma once
#include <functional>
#include <string>

#include "platform/attribution.h"
#include "sdk/foundation/ExtTask.h"

namespace Tidepool {

class MnAdjust {
 public:
  /// True once the start-up handler ran.
  static bool hasInit;
  /// Raised (main thread) after each attribution change has been logged.
  static std::function<void(const eng::AttributionData&)> OnAdjustAttributionChanged;

  /// Hooks the start-up handler (InitAfterSceneLoad, order -6) on ReefApp.
  static void Register();
  /// The start-up handler: once; warns when the scene starts the partner SDK itself; listens for
  /// attribution changes.
  static ExtTask<> InitHandler(std::nullptr_t);
  /// Tracks one partner event by token at the next dispatch; an empty token does nothing.
  static void LogEvent(const std::string& token);
  /// Logs the non-empty attribution fields as "attribution_adjust" at the next dispatch, then raises
  /// OnAdjustAttributionChanged. Callable from any thread.
  static void AttributionChanged(const eng::AttributionData& attribution);
  /// Consent screens do not concern this bridge.
  static void OnConsentScreenVisibilityChanged(bool visible);
  /// Back to the state of a new process (tests).
  static void Reset();
};

}  // namespace Tidepool
