// The standard side of every analytics event: the SDK's standard event types and their wire names,
// the parameter keys reserved for the system, and the default parameters of the installation and device.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/analytics/Params.h"
#include "sdk/foundation/ExtTask.h"

namespace Tidepool {

/// The SDK's own events.
enum class StandardEventType {
  Install, SessionStart, HardwareInfo, Screen, Button, AdCompleted, LevelStarted, LevelSucceeded, Retention,
  LevelFailed, Progress, Attribution, Log, AdStarted, AdStarting, AdRevenue, ABTestStart, ABTestEnd,
};

/// Parameter keys callers may not use in level events (every key beginning with "ab_" too).
struct AnalyticsReservedFields {
  static constexpr const char* TIME = "time";
  static constexpr const char* TYPE = "type";
  static constexpr const char* SESSION_ID = "sid";
  static constexpr const char* INSTALL_ID = "iid";
  static constexpr const char* APP_IDENTIFIER = "app_id";
  static constexpr const char* OPERATING_SYSTEM = "os";
  static constexpr const char* APP_VERSION = "version";
  static constexpr const char* API_VERSION = "api";
  static constexpr const char* OS_VERSION = "os_version";
  static constexpr const char* SCREEN_NAME = "screen_name";
  static constexpr const char* UDID = "udid";
  static constexpr const char* EVENT_ID = "event_id";
  static constexpr const char* IDFA = "idfa";
  static constexpr const char* BUTTON_NAME = "button";
  static constexpr const char* AD_TYPE = "ad_type";
  static constexpr const char* AD_SOURCE = "ad_source";
  static constexpr const char* AD_UNIT = "ad_unit";
  static constexpr const char* AD_NETWORK = "ad_network";
  static constexpr const char* AD_REVENUE = "ad_revenue";
  static constexpr const char* LEVEL_ID = "level_id";
  static constexpr const char* PROGRESS_TYPE = "progress_type";
  static constexpr const char* PROGRESS_ID = "progress_id";
  static constexpr const char* REPLAY = "replay";
  static constexpr const char* RETENTION_DAY = "retention_day";
  static constexpr const char* LEVEL_DURATION = "level_duration";
  static constexpr const char* DEVICE_MODEL = "device_model";
  static constexpr const char* OPERATING_SYSTEM_VERSION = "operating_system";
  static constexpr const char* GRAPHICS_MEMORY = "graphics_memory";
  static constexpr const char* CPU_FREQUENCY = "cpu_frequency";
  static constexpr const char* BATTERY_LEVEL = "battery_level";
  static constexpr const char* AB_NAME = "ab_name";
  static constexpr const char* AB_VARIANT = "ab_variant";
  static constexpr const char* LAST_INTERACTION = "last_interaction";

  /// Every constant above, in declaration order.
  static std::vector<std::string> All();
};

class AnalyticsParameters {
 public:
  /// Built once at start-up: "api", "event_id", "time", "sid", "last_interaction", "app_id", "version",
  /// "udid", "iid", "os", "os_version", in this order.
  static Params defaultParameters;
  /// The Android SDK level, -1 until read (and where there is none).
  static int32_t androidVersion;

  /// The wire name of a standard event type; nullopt for a type that is never sent (HardwareInfo).
  static std::optional<std::string> standardEventMapping(StandardEventType type);
  /// Builds defaultParameters from the device (start-up, order -19).
  static void Init();
  /// The start-up handler (InitAfterSceneLoad, order -19).
  static ExtTask<> InitHandler(std::nullptr_t);
  /// Hooks InitHandler on ReefApp.
  static void Register();
  /// Forgets the defaults (tests).
  static void Reset();
};

}  // namespace Tidepool
