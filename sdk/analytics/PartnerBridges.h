// Thin bridges to the other partner SDKs: the mobile analytics SDK (inactive in this build; its
// start-up handler only waits one frame), the social-network SDK's start-up, and the local
// notification stubs. The attribution bridge is MnAdjust.h.
#pragma once
#include <string>

#include "sdk/foundation/ExtTask.h"

namespace Tidepool {

class MnFirebase {
 public:
  /// Hooks the start-up handler (InitAfterSceneLoad, order -20) on ReefApp.
  static void Register();
  /// Waits one frame, so later handlers of the phase run a frame after the first scene loaded.
  static ExtTask<> InitHandler(std::nullptr_t);
  static void InitFirebase_App() {}
  static void InitFirebase_Crashlytics() {}
  static void InitFirebase_Analytics() {}
  static void LogEvent(const std::string& name) { (void)name; }
};

class Notification_Android {
 public:
  static void Init() {}
  static void TrackClickedNotification() {}
  static void RegisterDefaultNotifications() {}
};

class Notification_IOS {
 public:
  static void Init() {}
  static void TrackClickedNotification() {}
  static void RegisterDefaultNotifications() {}
};

}  // namespace Tidepool

/// Start-up of the social-network SDK (no namespace, as the publisher suite expects).
class MarlinFacebookSdk {
 public:
  /// Reports an app activation when the SDK is initialised; otherwise initialises it ("FB INIT").
  static void Initialize();
  /// Never set by this class: always false.
  static bool IsInitialized() { return _isInitialized; }

 private:
  static void OnInitComplete();
  static void OnHideGame(bool isGameShown);
  static bool _isInitialized;
};
