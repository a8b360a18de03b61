// The testers' actions in the debug console: SDK actions ("Tidepool"), ad actions ("ADVERT") and the
// mediation debugger ("MAXSDK"), plus the A/B test groups. Created once after the first scene has
// loaded and listed by the console under its categories. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "sdk/ads/MnEvents.h"

namespace Tidepool {

/// Marker attributes of option properties (no behaviour of their own).
struct DisplayNameAttribute {
  std::string name;
};
struct IncrementAttribute {
  double increment = 1;
};
struct NumberRangeAttribute {
  double min = 0, max = 0;
};
struct SortAttribute {
  int32_t priority = 0;
};

class SROptions {
 public:
  /// Source name of the ads the console shows.
  static constexpr const char* kSourceName = "DebugConsole";
  /// Presses of DeleteSave_x5 that delete everything.
  static constexpr int32_t kDeletePresses = 5;

  static int32_t clickDelete;  ///< presses of DeleteSave_x5 so far
  bool bannerInit = false;     ///< the banner was initialised by ToggleBanner
  bool stateBanner = false;    ///< the banner is shown by ToggleBanner
  bool stateMREC = false;      ///< the MREC is shown by ToggleMREC
  /// Raised with a property's name when it changes.
  AdEvent<const std::string&> PropertyChanged;
  AdEvent<const std::string&> InterfacePropertyChangedEventHandler;

  /// The single container (null before start-up).
  static SROptions* Current();
  /// Hooks the creation on InitBeforeStart (order 0), after the first scene has loaded.
  static void Register();
  /// Creates the container, stores it and lists its actions in the debug console (once).
  static void Create();
  /// Drops the container and its console entries (tests).
  static void Reset();

  // "Tidepool"
  void DeleteSave_x5();
  void AbPanel();
  void ShowConsent();
  void RatePopup();
  // "ADVERT"
  void Init_MnAdvert();
  void ShowInterstitial();
  void ShowRewarded();
  void ShowAppOpen();
  void ShowOfferwall();
  void ToggleBanner();
  void ToggleMREC();
  // "MAXSDK"
  void MediationDebugger_Max();
  // no category
  void ProjectTest();

  /// Raises PropertyChanged with `propertyName`.
  void OnPropertyChanged(const std::string& propertyName);
};

}  // namespace Tidepool
