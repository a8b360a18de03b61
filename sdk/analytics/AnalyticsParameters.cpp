/*
 * Builds the parameters shared by analytics events and maps the SDK's event types to their wire
 * names. Register puts InitHandler on a start-up phase of ReefApp; the handler runs Init, which
 * gathers values from the device, the clock and Analytics into the static defaultParameters. The
 * set is empty before Init and a snapshot afterwards: nothing here refreshes its session id,
 * interaction time or event id. Reset returns both statics to their state before start-up.
 */
#include "sdk/analytics/AnalyticsParameters.h"

#include "platform/device.h"
#include "sdk/analytics/Analytics.h"
#include "sdk/analytics/AnalyticsClock.h"
#include "sdk/foundation/ActionSorted.h"
#include "sdk/foundation/ReefApp.h"

namespace Tidepool {

Params AnalyticsParameters::defaultParameters;
int32_t AnalyticsParameters::androidVersion = -1;

// The list is written out by hand, so a constant added to the struct must be added here too, or
// code that relies on All() will not see it.
std::vector<std::string> AnalyticsReservedFields::All() {
  return {TIME,        TYPE,         SESSION_ID,    INSTALL_ID,      APP_IDENTIFIER,   OPERATING_SYSTEM,
          APP_VERSION, API_VERSION,  OS_VERSION,    SCREEN_NAME,     UDID,             EVENT_ID,
          IDFA,        BUTTON_NAME,  AD_TYPE,       AD_SOURCE,       AD_UNIT,          AD_NETWORK,
          AD_REVENUE,  LEVEL_ID,     PROGRESS_TYPE, PROGRESS_ID,     REPLAY,           RETENTION_DAY,
          LEVEL_DURATION, DEVICE_MODEL, OPERATING_SYSTEM_VERSION, GRAPHICS_MEMORY, CPU_FREQUENCY,
          BATTERY_LEVEL, AB_NAME,   AB_VARIANT,    LAST_INTERACTION};
}

std::optional<std::string> AnalyticsParameters::standardEventMapping(StandardEventType type) {
  switch (type) {
    case StandardEventType::Install: return "install";
    case StandardEventType::SessionStart: return "session_start";
    case StandardEventType::HardwareInfo: return std::nullopt;
    case StandardEventType::Screen: return "screen";
    case StandardEventType::Button: return "button";
    case StandardEventType::AdCompleted: return "ad_displayed";
    case StandardEventType::LevelStarted: return "level_start";
    case StandardEventType::LevelSucceeded: return "level_success";
    case StandardEventType::Retention: return "retention";
    case StandardEventType::LevelFailed: return "level_failed";
    case StandardEventType::Progress: return "progress";
    case StandardEventType::Attribution: return "attribution_adjust";
    case StandardEventType::Log: return "log";
    case StandardEventType::AdStarted: return "ad_started";
    case StandardEventType::AdStarting: return "ad_starting";
    case StandardEventType::AdRevenue: return "ad_revenue";
    case StandardEventType::ABTestStart: return "ab_start";
    case StandardEventType::ABTestEnd: return "ab_end";
  }
  // Reached only by a value outside the enumerators, such as a cast integer. The switch has no
  // default branch, so compilers can warn when a new type lacks a case.
  return std::nullopt;
}

void AnalyticsParameters::Init() {
  const eng::DeviceInfo device = eng::Device::Info();
  if (androidVersion == -1) androidVersion = device.androidSdkLevel;  // read once; stays -1 off Android
  Params p;
  p.reserve(11);
  p.Set("api", 1);  // every endpoint sets its own version
  // The id and the time belong to the moment Init runs. An event built from a copy needs its own,
  // because the service treats equal ids as duplicates.
  p.Set("event_id", NewGuid36());
  p.Set("time", AnalyticsClock::NowUnixMillis());
  p.Set("sid", Analytics::SESSION_ID());
  p.Set("last_interaction", Analytics::LastInteraction());
  p.Set("app_id", device.packageId);
  p.Set("version", device.appVersion);
  p.Set("udid", device.uniqueIdentifier);
  p.Set("iid", Analytics::InstallID());
  p.Set("os", "android");  // the collection services know this platform name only
  p.Set("os_version", androidVersion);
  // The set is assembled in a local and moved in at the end, so the Analytics calls above still
  // see the previous defaults, not a half-filled set.
  defaultParameters = std::move(p);
}

ExtTask<> AnalyticsParameters::InitHandler(std::nullptr_t) {
  Init();
  co_return;
}

void AnalyticsParameters::Register() {
  ReefApp::InitAfterSceneLoad.Register(true, TaskDelegate<std::nullptr_t>(&AnalyticsParameters::InitHandler),
                                       ViewCore::ConstClient, -19, false);
}

void AnalyticsParameters::Reset() {
  defaultParameters = Params{};
  // Back to -1, the value Init tests for, so that the next Init reads the SDK level again.
  androidVersion = -1;
}

}  // namespace Tidepool
