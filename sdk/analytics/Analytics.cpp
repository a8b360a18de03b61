/*
 * Collects game, ad, install and session events in a queue and hands them to the endpoints from an
 * end-of-frame hook. Calls such as LogEvent only append; Flush takes the queue as a batch, adds an
 * id, the time and the session to each event, commits the batch and then runs the steps that write
 * once-only flags. InitWith creates the endpoints and the component that drives Flush, and until
 * then events wait. The shared state sits in one State object, which Shutdown clears after a last
 * flush. A/B tests are built here too, and their starts and ends go through the same queue.
 */
#include "sdk/analytics/Analytics.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <map>
#include <set>

#include "platform/device.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Object.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "platform/input.h"
#include "platform/native_analytics.h"
#include "platform/thread.h"
#include "sdk/analytics/AnalyticsClock.h"
#include "sdk/analytics/MnAdjust.h"
#include "sdk/foundation/ActionSorted.h"
#include "sdk/foundation/DevicePrefs.h"
#include "sdk/foundation/ReefApp.h"
#include "sdk/foundation/SdkLog.h"
#include "sdk/foundation/SteadyClock.h"
#include "sdk/foundation/TidepoolSettings.h"

namespace Tidepool {
namespace {

// An event between LogEvent and its processing.
struct PendingEvent {
  std::string name;
  Params params;
  std::string fixedEventId;          // "" = a new random id at processing
  std::function<void()> afterStored; // once-only flags, written once the event is stored
  int64_t frame = 0;                 // frame it was logged in
};

struct State {
  eng::Ref<Analytics> instance;
  bool initialized = false;  // endpoints exist: events are processed
  bool firstUseDone = false;
  std::vector<std::unique_ptr<Endpoint>> loggers;
  std::vector<ABTest> abTests;
  std::vector<std::pair<int, std::function<void()>>> abTestsListeners;  // told when abTests is rebuilt
  int nextListenerId = 0;
  std::vector<std::string> reservedKeywords;
  std::vector<ABTestElement> abTestElements;
  PlatformConfig platform;
  DeliverySettings delivery;
  std::string sessionId;
  // Time since the last input, on the steady clock: a wall-clock change must neither end a session
  // nor keep a stale one alive.
  IdleTimer sinceLastInput;
  bool isNewInstallSession = false;
  bool installClaimed = false;
  std::string installId;
  double levelStartTime = 0;
  int32_t lastPlayedLevelCache = 0;
  int32_t lastLevelReached = -1;  // -1: not read from the store yet
  int64_t sessionCheckedFrame = -1;
  bool flushing = false;
  eng::Mutex pendingMutex;
  std::vector<PendingEvent> pending;  // guarded by pendingMutex
  int64_t pendingDropped = 0;         // guarded by pendingMutex
};

// Allocated on first use and not deleted, so code that runs during static initialisation or
// destruction can still reach it.
State& S() {
  static State* state = new State;
  return *state;
}

// The session starts when the class is first used.
void EnsureFirstUse() {
  State& s = S();
  if (s.firstUseDone) return;
  s.firstUseDone = true;
  s.sessionId = NewGuid32();
  s.sinceLastInput.Touch();
}

int64_t CurrentFrame() {
  eng::World* world = eng::World::CurrentOrNull();
  return world ? world->time().frameCount : 0;
}

// The frame passed in by the caller is overwritten here. An event dropped from a full queue takes
// its afterStored step with it, so the once-only flag stays unset for an event that was never
// handed over.
void Enqueue(PendingEvent event) {
  EnsureFirstUse();
  event.frame = CurrentFrame();
  State& s = S();
  eng::LockGuard lock(s.pendingMutex);
  if (s.pending.size() >= Analytics::kMaxPendingEvents) {
    s.pending.erase(s.pending.begin());  // the oldest goes first; counted and reported
    ++s.pendingDropped;
  }
  s.pending.push_back(std::move(event));
}

// Ties to even, as the services expect ("12.5" s is 12, "13.5" s is 14).
int32_t RoundSeconds(double seconds) {
  if (!std::isfinite(seconds)) return 0;
  const double rounded = std::nearbyint(seconds);
  // Clamped before the cast, because converting a double outside the int32 range is undefined
  // behaviour; NaN and infinities have already become 0.
  return static_cast<int32_t>(std::clamp(rounded, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

std::string UpperInvariant(const std::string& text) {
  std::string upper = text;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// Returns a reference to its argument or to a static string, so the result must be used while the
// argument is still alive.
const std::string& OrUnknown(const std::string& text) {
  static const std::string unknown = Analytics::UNKNOWN;
  return text.empty() ? unknown : text;
}

// The token of the first milestone whose count is `value`, sent through the attribution bridge.
void SendMilestone(const std::vector<EventTokenInfo>& milestones, int32_t value) {
  // Counts must match exactly: with milestones at 5 and 10, a value of 7 sends nothing.
  for (const EventTokenInfo& m : milestones) {
    if (m.count == value) {
      MnAdjust::LogEvent(m.adjustToken);
      return;
    }
  }
}

// Days from 1970-01-01 to a Gregorian date. The year is counted from March, which puts the leap
// day last, and split into 400-year eras of 146097 days. For 1970-01-01, y becomes 1969, era 4,
// yoe 369, doy 306 and doe 135080, and 4 * 146097 + 135080 - 719468 is 0.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

std::tm LocalTime(int64_t unixSeconds) {
  std::tm local{};
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  localtime_r(&t, &local);
  return local;
}

// Numbers calendar days in the device's time zone, so a difference counts midnights passed, not
// 24-hour spans: 23:50 to 00:10 the next day is 1.
int64_t LocalDayNumber(int64_t unixSeconds) {
  const std::tm local = LocalTime(unixSeconds);
  return DaysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1), static_cast<unsigned>(local.tm_mday));
}

// Seconds since 1970, 64-bit (32 bits end in 2038); a value stored as int32 by an older build is read
// and kept, so existing installs keep their install date.
int64_t InstallTimestamp() {
  int64_t stamp = DevicePrefs::GetInt64("qv_install_timestamp", -1);
  if (stamp < 0) {
    stamp = AnalyticsClock::NowUnixMillis() / 1000;
    DevicePrefs::SetInt64("qv_install_timestamp", stamp);
  }
  return stamp;
}

std::vector<std::string> ReadStartedTests() {
  std::vector<std::string> names;
  const std::string text = DevicePrefs::GetString("started_ab", "");
  if (text.empty()) return names;
  std::string error;
  std::optional<eng::OrderedJson> list = eng::JsonParse(text, error, 4);
  if (!list || !list->is_array()) {
    LogWarning("Analytics: stored A/B test list is not a JSON array; every test starts again");
    return names;
  }
  for (const auto& name : *list)
    if (name.is_string()) names.push_back(name.get<std::string>());
  return names;
}

// The pointer leads into the abTests vector and is valid only until CreateAbTests or Shutdown
// clears it.
ABTest* FindTest(const std::string& name) {
  for (ABTest& t : S().abTests)
    if (t.Name == name) return &t;
  LogError("AB Test not found: %s", name.c_str());
  return nullptr;
}

void LogInstall() {
  const eng::DeviceInfo device = eng::Device::Info();
  Params params{{"device_model", device.model},
                {"operating_system", device.operatingSystem},
                {"graphics_memory", device.graphicsMemoryMB},
                {"cpu_frequency", device.cpuFrequencyMHz},
                {"battery_level", device.batteryLevel}};
  // The event id is built from the install ID instead of being drawn in Flush, so an install event
  // logged again because the flag was never written is built from the same parts.
  Analytics::LogEventThen("install", std::move(params), StableGuid36({"install", Analytics::InstallID()}),
                          [] { DevicePrefs::SetInt("INSTALL_LOGGED", 1); });
}

// Logs the identifier only when it differs from the last one stored. The new value is stored after
// the commit, so a run that ends before that reports it again next time.
void CollectAdvertisingIdentifier() {
  const std::string id = eng::NativeAnalytics::getAdvertisingID();
  if (id == DevicePrefs::GetString("QV_IDFA", "")) return;
  Analytics::LogEventThen("idfaCollected", Params{{"idfa", id}}, "", [id] { DevicePrefs::SetString("QV_IDFA", id); });
}

// Counts local calendar days since install and reports only days 1, 3, 7 and 14. The last reported
// day is kept, so a second launch on day 3 sends nothing, and neither does a clock set back from
// day 7 to day 3.
void LogRetention() {
  const int64_t stamp = InstallTimestamp();
  const int64_t cohort = LocalDayNumber(AnalyticsClock::NowUnixMillis() / 1000) - LocalDayNumber(stamp);
  const bool reported = cohort == 1 || cohort == 3 || cohort == 7 || cohort == 14;
  if (!reported || cohort <= DevicePrefs::GetInt("qv_last_cohort", 0)) return;
  const int32_t day = static_cast<int32_t>(cohort);
  SendMilestone(S().platform.RetentionEvents, day);
  Analytics::LogEventThen("retention", Params{{"retention_day", day}},
                          StableGuid36({"retention", Analytics::InstallID(), std::to_string(day)}),
                          [day] { DevicePrefs::SetInt("qv_last_cohort", day); });
}

void LogLevelOutcome(const char* eventName, int32_t levelID, int32_t seconds, const Params& parameters,
                     const Analytics::LevelCallback& callback) {
  // The method's own two keys are set after the filter so that it cannot remove them.
  Params params = Analytics::RemoveReservedKeys(parameters);
  params.Set("level_id", levelID);
  // Zero seconds means the caller did not measure: the time since the last LogLevelStarted is
  // used, so that call has to come first.
  params.Set("level_duration", seconds != 0 ? seconds : RoundSeconds(AnalyticsClock::RealtimeSeconds() - S().levelStartTime));
  Analytics::LogEvent(eventName, params);
  if (callback) callback(levelID, params);
}

}  // namespace

Analytics::LevelCallback Analytics::OnLogLevelSucceeded = [](int32_t, const Params&) {};
Analytics::LevelCallback Analytics::OnLogLevelFailed = [](int32_t, const Params&) {};
Analytics::LevelCallback Analytics::OnLogLevelStarted = [](int32_t, const Params&) {};

// ---- start-up ----

void Analytics::Register() {
  ReefApp::InitAfterSceneLoad.Register(true, TaskDelegate<std::nullptr_t>(&Analytics::InitHandler), ViewCore::ConstClient,
                                       -18, false);
}

// Without settings InitWith is not run: no endpoint is created here, and events only collect in
// the bounded queue.
ExtTask<> Analytics::InitHandler(std::nullptr_t) {
  const TidepoolSettings* settings = TidepoolSettings::ins();
  if (!settings) {
    LogAlways("Analytics:Init");
    LogError("Analytics: no TidepoolSettings; analytics stay off");
    co_return;
  }
  InitWith(*settings, DeliverySettings::Load());
  co_return;
}

void Analytics::InitWith(const TidepoolSettings& settings, const DeliverySettings& delivery) {
  LogAlways("Analytics:Init");
  EnsureFirstUse();
  State& s = S();
  s.platform = settings.platform;
  s.abTestElements = settings.ABTestElements;
  s.delivery = delivery;
  if (!delivery.AdvertisingID.empty()) eng::NativeAnalytics::SetAdvertisingID(delivery.AdvertisingID);
  s.lastPlayedLevelCache = DevicePrefs::GetInt("qv_last_played", 0);
  // A second call refreshes the settings copied above but leaves the endpoints, the A/B tests and
  // the start-up events alone while the component lives.
  if (s.instance) return;
  eng::World* world = eng::World::CurrentOrNull();
  if (!world) {
    LogError("Analytics: no world to live in; analytics stay off");
    return;
  }
  if (AnalyticsParameters::defaultParameters.empty()) AnalyticsParameters::Init();

  eng::Object* object = world->CreateObject(kObjectName);
  object->KeepAcrossSceneLoads();
  s.instance = object->AddComponent<Analytics>();
  s.loggers.push_back(std::make_unique<SnowflakeEndpoint>(delivery));
  for (auto& logger : s.loggers) logger->Init();
  // Set only after each endpoint has had its Init, because Flush hands events over as soon as this
  // is true.
  s.initialized = true;

  // IsNewInstall claims the install when it returns true, so its answer is kept in
  // isNewInstallSession for later questions.
  if (IsNewInstall()) {
    s.isNewInstallSession = true;
    CreateAbTests(true);
    LogInstall();
  } else {
    CreateAbTests(false);
  }
  LogStandardEvent(StandardEventType::SessionStart);
  LogStandardEvent(StandardEventType::HardwareInfo);
  s.reservedKeywords = AnalyticsReservedFields::All();
  CollectAdvertisingIdentifier();
  LogRetention();
}

// ---- events ----

void Analytics::LogEvent(const std::string& eventName, Params parameters) {
  // Only queues: the event id, time and session are added in Flush, so they describe the moment of
  // processing and not of this call.
  Enqueue(PendingEvent{eventName, std::move(parameters), std::string(), nullptr, 0});
}

// afterStored runs in Flush after the batch with this event has been committed; use it for flags
// that must not be set for an event that was lost. An empty fixedEventId leaves the random id in
// place.
void Analytics::LogEventThen(const std::string& eventName, Params parameters, std::string fixedEventId,
                             std::function<void()> afterStored) {
  Enqueue(PendingEvent{eventName, std::move(parameters), std::move(fixedEventId), std::move(afterStored), 0});
}

void Analytics::LogStandardEvent(StandardEventType eventType, Params parameters) {
  std::optional<std::string> name = AnalyticsParameters::standardEventMapping(eventType);
  if (name) LogEvent(*name, std::move(parameters));
}

void Analytics::LogLevelStarted(int32_t levelID, Params parameters) {
  EnsureFirstUse();
  State& s = S();
  // Read before SetLastPlayedLevel overwrites it; otherwise replay would be true each time.
  const int32_t previous = s.lastPlayedLevelCache;
  SetLastPlayedLevel(levelID);
  s.levelStartTime = AnalyticsClock::RealtimeSeconds();
  // Ids from 1000 up are reduced to their thousands for the progress check: 12034 counts as level
  // 12, while 999 stays 999. The event itself carries the full id.
  const int32_t level = levelID >= 1000 ? levelID / 1000 : levelID;
  if (s.lastLevelReached < 0) s.lastLevelReached = DevicePrefs::GetInt("qv_last_level", 0);
  std::function<void()> afterStored;
  if (level > s.lastLevelReached) {
    // Known at once (the next start of the same level must not fire again), stored once the event is.
    s.lastLevelReached = level;
    SendMilestone(s.platform.LevelAchievedEvents, level);
    afterStored = [level] {
      // The store is read again so that a step running late cannot lower a higher level.
      if (DevicePrefs::GetInt("qv_last_level", 0) < level) DevicePrefs::SetInt("qv_last_level", level);
    };
  }
  Params params = RemoveReservedKeys(parameters);
  params.Set("level_id", levelID);
  params.Set("replay", levelID == previous);
  LogEventThen("level_start", params, std::string(), std::move(afterStored));
  if (OnLogLevelStarted) OnLogLevelStarted(levelID, params);
}

void Analytics::LogLevelSucceeded(int32_t levelID, int32_t seconds, Params parameters) {
  LogLevelOutcome("level_success", levelID, seconds, parameters, OnLogLevelSucceeded);
}

void Analytics::LogLevelFailed(int32_t levelID, int32_t seconds, Params parameters) {
  LogLevelOutcome("level_failed", levelID, seconds, parameters, OnLogLevelFailed);
}

void Analytics::LogProgress(const std::string& progress_type, const std::string& unit) {
  LogStandardEvent(StandardEventType::Progress,
                   Params{{"level_id", lastPlayedLevel()}, {"progress_type", progress_type}, {"progress_id", unit}});
}

void Analytics::LogScreen(const std::string& screenName) {
  LogStandardEvent(StandardEventType::Screen, Params{{"screen_name", screenName}});
}

void Analytics::LogButton(const std::string& screenName, const std::string& buttonName) {
  LogStandardEvent(StandardEventType::Button, Params{{"screen_name", screenName}, {"button", buttonName}});
}

void Analytics::LogAdWillDisplay(const std::string& adType, const std::string& source, const std::string& network) {
  LogStandardEvent(StandardEventType::AdStarting, Params{{"ad_type", StandardType(adType)},
                                                         {"ad_source", OrUnknown(source)},
                                                         {"ad_network", OrUnknown(network)},
                                                         {"level_id", lastPlayedLevel()}});
}

void Analytics::LogAdStarted(const std::string& adType, const std::string& source, const std::string& network,
                             double revenue) {
  LogStandardEvent(StandardEventType::AdStarted, Params{{"ad_type", StandardType(adType)},
                                                        {"ad_source", OrUnknown(source)},
                                                        {"ad_network", OrUnknown(network)},
                                                        {"ad_revenue", revenue},
                                                        {"level_id", lastPlayedLevel()}});
}

void Analytics::LogAdDisplayed(const std::string& adType, const std::string& source) {
  LogStandardEvent(StandardEventType::AdCompleted, Params{{"ad_type", StandardType(adType)},
                                                          {"ad_source", OrUnknown(source)},
                                                          {"level_id", lastPlayedLevel()}});
}

void Analytics::LogAdRevenue(const std::string& adType, const std::string& adunit, const std::string& network,
                             double revenue) {
  LogStandardEvent(StandardEventType::AdRevenue, Params{{"ad_type", StandardType(adType)},
                                                        {"ad_unit", OrUnknown(adunit)},
                                                        {"ad_network", OrUnknown(network)},
                                                        {"ad_revenue", revenue},
                                                        {"level_id", lastPlayedLevel()}});
}

// Moves queued events to the endpoints in three steps per round: log each event, commit the
// endpoints that stage, then run the afterStored steps. Before InitWith has set up the endpoints
// it returns with the queue untouched. What callbacks still log after the fourth round waits for
// the next call.
void Analytics::Flush() {
  State& s = S();
  if (!s.initialized || s.flushing) return;
  s.flushing = true;
  StartNewSessionIfNeeded();
  // Callbacks may log again; a few rounds store those too, without looping for ever.
  for (int round = 0; round < 4; ++round) {
    std::vector<PendingEvent> batch;
    int64_t dropped = 0;
    {
      eng::LockGuard lock(s.pendingMutex);
      // Swapping under the lock keeps it short and lets endpoints and callbacks log during
      // processing, since Enqueue takes the same mutex.
      batch.swap(s.pending);
      std::swap(dropped, s.pendingDropped);
    }
    if (batch.empty() && dropped == 0) break;
    std::vector<std::function<void()>> afterStored;
    for (PendingEvent& event : batch) {
      Params params = std::move(event.params);
      Params unique = UniqueParameters();
      if (!event.fixedEventId.empty()) unique.Set("event_id", event.fixedEventId);
      // The unique values win over parameters of the same name, so a caller's own time or sid does
      // not replace them.
      params.MergeOverride(unique);
      for (auto& logger : s.loggers) logger->LogEvent(event.name, params);
      if (event.afterStored) afterStored.push_back(std::move(event.afterStored));
    }
    for (auto& logger : s.loggers) {
      if (auto* standard = dynamic_cast<EndpointStandard*>(logger.get())) {
        standard->CountDropped(dropped);
        standard->CommitStaged();
      }
    }
    // Runs only after CommitStaged has returned for the whole batch; setting a flag earlier could
    // lose an event for good if the process died in between.
    for (auto& step : afterStored) step();
  }
  s.flushing = false;
}

// ---- queries ----

std::string Analytics::StandardType(const std::string& adType) {
  static const std::map<std::string, std::string> kAdTypes = {
      {"INTERSTITIAL", "INTERSTITIAL"}, {"INTER", "INTERSTITIAL"}, {"INTER_REGULAR", "INTERSTITIAL"},
      {"REWARDED", "REWARDED"},         {"REWARDED_VIDEO", "REWARDED"},
      {"BANNER", "BANNER"},             {"LEADER", "BANNER"},
      {"CROSSPROMO", "CROSSPROMO"},     {"APPOPEN", "APPOPEN"},
      {"MREC", "MREC"},
  };
  if (adType.empty()) return UNKNOWN;
  const std::string upper = UpperInvariant(adType);
  // Names are compared in upper case, so "inter" gives INTERSTITIAL and "leader" gives BANNER. An
  // unknown type is logged and passed on in upper case, so the event is still sent.
  auto found = kAdTypes.find(upper);
  if (found != kAdTypes.end()) return found->second;
  LogError("Tidepool:AdTypeNotFound:%s", upper.c_str());
  return upper;
}

// Logs an error for each refused key, so call it only to filter. The ab_ test matches a prefix:
// "ab_color" is refused and "lab_color" is not. Keys with that prefix are the ones
// GetABTestParameters writes.
bool Analytics::isReservedKey(const std::string& key) {
  const std::vector<std::string>& reserved = S().reservedKeywords;
  const char* reason = nullptr;
  if (std::find(reserved.begin(), reserved.end(), key) != reserved.end()) {
    reason = ", RESERVED FOR SYSTEM USAGE";
  } else if (key.rfind("ab_", 0) == 0) {
    reason = ", RESERVED FOR AB TESTS";
  }
  if (!reason) return false;
  LogError("PROHIBITED ANALYTICS KEY: %s%s", key.c_str(), reason);
  return true;
}

Params Analytics::RemoveReservedKeys(const Params& parameters) {
  Params kept;
  for (const auto& [key, value] : parameters)
    if (!isReservedKey(key)) kept.Set(key, value);
  return kept;
}

// Not a plain query: the first true claims the install, and later calls return false until
// Shutdown. Use IsNewInstallSession to ask again.
bool Analytics::IsNewInstall() {
  State& s = S();
  if (s.installClaimed || DevicePrefs::GetInt("INSTALL_LOGGED", 0) == 1) return false;
  s.installClaimed = true;  // "INSTALL_LOGGED" itself is written once the install event is stored
  return true;
}

bool Analytics::IsNewInstallSession() { return S().isNewInstallSession; }

std::string Analytics::InstallID() {
  State& s = S();
  if (!s.installId.empty()) return s.installId;
  s.installId = DevicePrefs::GetString("INSTALL_ID", "");
  if (s.installId.empty()) {
    s.installId = NewGuid32();
    DevicePrefs::SetString("INSTALL_ID", s.installId);
  }
  return s.installId;
}

std::string Analytics::SESSION_ID() {
  EnsureFirstUse();
  return S().sessionId;
}

int32_t Analytics::LastInteraction() {
  EnsureFirstUse();
  return std::max(0, RoundSeconds(S().sinceLastInput.IdleSeconds()));
}

int32_t Analytics::lastPlayedLevel() { return S().lastPlayedLevelCache; }

// The store is written at once, so a level set before InitWith survives its reload of the cache.
void Analytics::SetLastPlayedLevel(int32_t levelID) {
  S().lastPlayedLevelCache = levelID;
  DevicePrefs::SetInt("qv_last_played", levelID);
}

std::tm Analytics::getInstallDate() { return LocalTime(InstallTimestamp()); }

// 0 on the install day, 1 after the first local midnight; negative if the clock now stands on a
// day before the install date.
int32_t Analytics::getCohortDate() {
  return static_cast<int32_t>(LocalDayNumber(AnalyticsClock::NowUnixMillis() / 1000) - LocalDayNumber(InstallTimestamp()));
}

Params Analytics::UniqueParameters() {
  if (AnalyticsParameters::defaultParameters.empty()) AnalyticsParameters::Init();
  Params unique = AnalyticsParameters::defaultParameters;
  unique.Set("event_id", NewGuid36());
  unique.Set("time", AnalyticsClock::NowUnixMillis());
  unique.Set("sid", SESSION_ID());
  unique.Set("last_interaction", LastInteraction());
  return unique;
}

// A session does not end on its own: the first input after more than SESSION_TIMEOUT_INTERVAL of
// idling starts the next one. Update and Flush both call this, and the frame check lets only the
// first call in a frame do the work.
void Analytics::StartNewSessionIfNeeded() {
  EnsureFirstUse();
  State& s = S();
  const int64_t frame = CurrentFrame();
  if (frame == s.sessionCheckedFrame) return;
  s.sessionCheckedFrame = frame;
  const bool input = eng::Input::TouchCount() > 0 || eng::Input::PointerDown() || eng::Input::PointerHeld();
  if (!input) return;
  if (s.sinceLastInput.IdleSeconds() > SESSION_TIMEOUT_INTERVAL) {
    s.sessionId = NewGuid32();
    // Ahead of whatever this frame's input made the game log.
    PendingEvent start{*AnalyticsParameters::standardEventMapping(StandardEventType::SessionStart), Params{},
                       std::string(), nullptr, frame};
    eng::LockGuard lock(s.pendingMutex);
    // Enqueue would append the event after those already logged in this frame. With frames 7, 8, 8
    // waiting in frame 8 it goes in before the first 8; with none of this frame waiting it goes to
    // the end.
    auto firstOfFrame = std::find_if(s.pending.begin(), s.pending.end(),
                                     [frame](const PendingEvent& e) { return e.frame >= frame; });
    s.pending.insert(firstOfFrame, std::move(start));
  }
  s.sinceLastInput.Touch();
}

const std::vector<std::unique_ptr<Endpoint>>& Analytics::loggers() { return S().loggers; }

size_t Analytics::PendingEventCount() {
  State& s = S();
  eng::LockGuard lock(s.pendingMutex);
  return s.pending.size();
}

// ---- A/B tests ----

void Analytics::CreateAbTests(bool isNewInstall) {
  (void)isNewInstall;
  State& s = S();
  s.abTests.clear();
  const std::vector<std::string> stored = ReadStartedTests();
  std::vector<std::string> started;
  std::vector<std::pair<std::string, Params>> reports;
  for (const ABTestElement& element : s.abTestElements) {
    // Names must be unique because a test's stored number and forced group are keyed by name.
    if (element.Name.empty() || std::find(started.begin(), started.end(), element.Name) != started.end()) {
      LogError("AB Test name '%s' is empty or repeated; skipped", element.Name.c_str());
      continue;
    }
    ABTest test(element);
    // With A and B stored and B and C in the settings, C gets an ab_start, A an ab_end, and B is
    // not reported again.
    if (std::find(stored.begin(), stored.end(), test.Name) == stored.end()) {
      reports.emplace_back("ab_start", Params{{"ab_name", test.Name}, {"ab_variant", test.GroupID()}});
    }
    s.abTests.push_back(test);
    started.push_back(test.Name);
  }
  for (const std::string& name : stored) {
    if (std::find(started.begin(), started.end(), name) == started.end())
      reports.emplace_back("ab_end", Params{{"ab_name", name}});
  }
  eng::OrderedJson list = eng::OrderedJson::array();
  for (const std::string& name : started) list.push_back(name);
  auto storeList = [text = eng::JsonDump(list)] { DevicePrefs::SetString("started_ab", text); };
  if (reports.empty()) {
    storeList();
  } else {
    // The list changes only once its start and end reports are stored.
    for (size_t i = 0; i < reports.size(); ++i) {
      // Only the last report carries the list update, and a step runs after its whole batch is
      // committed, so the earlier reports have gone through by then.
      LogEventThen(reports[i].first, std::move(reports[i].second), std::string(),
                   i + 1 == reports.size() ? std::function<void()>(storeList) : nullptr);
    }
  }
  // A copy: a listener may add or remove listeners.
  const std::vector<std::pair<int, std::function<void()>>> listeners = s.abTestsListeners;
  for (const auto& listener : listeners) listener.second();
}

// Ids start at 1 and go on counting across Shutdown, so an old id cannot remove a newer listener.
int Analytics::AddABTestsListener(std::function<void()> listener) {
  State& s = S();
  s.abTestsListeners.emplace_back(++s.nextListenerId, std::move(listener));
  return s.nextListenerId;
}

void Analytics::RemoveABTestsListener(int id) {
  auto& listeners = S().abTestsListeners;
  listeners.erase(std::remove_if(listeners.begin(), listeners.end(), [id](const auto& l) { return l.first == id; }),
                  listeners.end());
}

// -1 means there is no such test; a device outside an existing test gets 0.
int32_t Analytics::GetGroupForABTest(const std::string& abTestName) {
  ABTest* test = FindTest(abTestName);
  return test ? test->GroupID() : -1;
}

void Analytics::OverrideGroupForABTest(const std::string& abTestName, int32_t groupID) {
  if (ABTest* test = FindTest(abTestName)) test->SetCustomGroupID(groupID);
}

void Analytics::ClearOverrideGroupForABTest(const std::string& abTestName) {
  // -2 marks the cached group as not loaded, so the next read goes to the store, finds -2 there
  // and settles on -1, meaning none.
  if (ABTest* test = FindTest(abTestName)) test->SetCustomGroupID(-2);
}

std::vector<ABTest>& Analytics::GetABTests() { return S().abTests; }

Params Analytics::GetABTestParameters() {
  Params params;
  for (ABTest& test : S().abTests) params.Set("ab_" + test.Name, test.GroupID());
  return params;
}

// ---- shutdown ----

void Analytics::Shutdown() {
  State& s = S();
  // Flush needs the endpoints and the initialized flag, so it has to come before either is
  // cleared.
  Flush();
  FinishUploads();
  for (auto& logger : s.loggers) logger->SaveEventLog();
  s.loggers.clear();
  if (Analytics* hook = s.instance.Get()) {
    hook->world().RemoveStageHook(hook->endOfFrameHook_);
    // Zeroed so that OnDestroy does not remove the same hook a second time.
    hook->endOfFrameHook_ = 0;
    hook->world().Destroy(&hook->object());
  }
  s.instance.Reset();
  s.initialized = false;
  s.firstUseDone = false;
  s.abTests.clear();
  s.abTestsListeners.clear();
  s.reservedKeywords.clear();
  s.abTestElements.clear();
  s.platform = PlatformConfig{};
  s.delivery = DeliverySettings{};
  s.sessionId.clear();
  s.isNewInstallSession = false;
  s.installClaimed = false;
  s.installId.clear();
  s.levelStartTime = 0;
  s.lastPlayedLevelCache = 0;
  s.lastLevelReached = -1;
  s.sessionCheckedFrame = -1;
  {
    eng::LockGuard lock(s.pendingMutex);
    s.pending.clear();
    s.pendingDropped = 0;
  }
  AnalyticsParameters::Reset();
}

// ---- the hook object ----

void Analytics::OnCreate() {
  endOfFrameHook_ = world().AddStageHook(eng::Stage::EndOfFrame, [] { Analytics::Flush(); });
}

void Analytics::Update() {
  StartNewSessionIfNeeded();
  for (auto& logger : S().loggers) logger->Update(eng::Time::DeltaTime());
}

void Analytics::OnPause(bool paused) {
  // A paused app can be killed by the system without further notice, so events are saved now;
  // coming back needs nothing.
  if (!paused) return;
  Flush();
  for (auto& logger : S().loggers) logger->SaveEventLog();
}

void Analytics::OnQuit() {
  // The flush comes first so that the last events are with the endpoints before the wait for
  // uploads; saving comes last, so it covers what is left after that wait.
  Flush();
  FinishUploads();
  for (auto& logger : S().loggers) logger->SaveEventLog();
}

void Analytics::FinishUploads() {
  for (auto& logger : S().loggers)
    if (auto* standard = dynamic_cast<EndpointStandard*>(logger.get())) standard->FinishUpload(kQuitUploadWaitSeconds);
}

void Analytics::OnDestroy() {
  State& s = S();
  if (endOfFrameHook_) world().RemoveStageHook(endOfFrameHook_);
  endOfFrameHook_ = 0;
  // A component that is not the current instance, or one Shutdown has already let go, must not
  // flush or detach the live one.
  if (s.instance.Get() != this) return;
  // The world goes away: store what waits now, before nothing drives the endpoints any more.
  Flush();
  for (auto& logger : s.loggers) logger->SaveEventLog();
  s.instance.Reset();
}

}  // namespace Tidepool
