// Keeps the frame-rate target at the display's refresh rate (60 when unknown) for the life of the
// application: set at start, and again after scene changes, full-screen ad closes and resumes.
#pragma once
#include <cstdint>
#include <functional>

namespace Tidepool {

class SetFrameRate {
 public:
  /// A function that subscribes a handler to one ad close event (the ad hub provides them).
  using CloseEventSource = std::function<void(std::function<void(bool)> handler)>;

  /// Hooks the start-up handler on InitBeforeStart (order 1).
  static void Register();
  /// The target that is applied (the display's refresh rate, or 60).
  static int32_t TargetFrameRate();
  /// Sets the engine's frame-rate target to TargetFrameRate again.
  static void Apply();
  /// Adds an ad close event the keeper re-applies the target on (MnEvents.OnClose_Interstitial,
  /// OnClose_Rewarded); subscribed at start-up, or at once when start-up has already run.
  static void AddAdCloseEvent(CloseEventSource source);
  /// Back to a new process: target read again, subscriptions forgotten (tests).
  static void Reset();
};

}  // namespace Tidepool
