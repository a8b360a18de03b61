// The SDK's analytics facade: the game and the SDK hand it events (a name and parameters); it adds the
// standard parameters of the install, session and device, keeps sessions, retention days, the install,
// level and A/B-test reports, and passes every event to the endpoints, which store and upload it.
// Events are processed and stored at the end of the frame they are logged in (and before pause and
// quit saves), so a crash loses none. Main thread only.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Object.h"
#include "sdk/analytics/ABTest.h"
#include "sdk/analytics/AnalyticsParameters.h"
#include "sdk/analytics/DeliverySettings.h"
#include "sdk/analytics/Endpoint.h"
#include "sdk/analytics/Params.h"
#include "sdk/foundation/ExtTask.h"

namespace Tidepool {

class TidepoolSettings;

/// The per-frame hook object "TidepoolAnalytics" and the static analytics entry points.
class Analytics : public eng::Component {
 public:
  /// Substitute for a missing ad type, source, network or unit.
  static constexpr const char* UNKNOWN = "UNKNOWN";
  /// Idle seconds after which input starts a new session.
  static constexpr int32_t SESSION_TIMEOUT_INTERVAL = 300;
  /// Name of the persistent hook object.
  static constexpr const char* kObjectName = "TidepoolAnalytics";
  /// Events waiting to be processed, at most (beyond it the oldest are dropped and counted).
  static constexpr size_t kMaxPendingEvents = 10000;

  /// Called after each level event with the level id and the parameters sent.
  using LevelCallback = std::function<void(int32_t levelID, const Params& parameters)>;
  static LevelCallback OnLogLevelSucceeded;
  static LevelCallback OnLogLevelFailed;
  static LevelCallback OnLogLevelStarted;

  // ---- start-up ----
  /// Hooks the start-up handler (InitAfterSceneLoad, order -18) on ReefApp.
  static void Register();
  /// The start-up handler: InitWith the loaded settings.
  static ExtTask<> InitHandler(std::nullptr_t);
  /// Start-up with explicit settings: the hook object, the endpoints, install, A/B tests,
  /// "session_start", the advertising id and retention. Writes "Analytics:Init" always.
  static void InitWith(const TidepoolSettings& settings, const DeliverySettings& delivery);

  // ---- events ----
  /// Logs `eventName` with `parameters` (kept as given; standard values override equal keys).
  static void LogEvent(const std::string& eventName, Params parameters = {});
  /// Logs a standard event under its wire name; a type without one (HardwareInfo) does nothing.
  static void LogStandardEvent(StandardEventType eventType, Params parameters = {});
  /// "level_start" with "level_id" and "replay"; reserved keys of `parameters` are removed.
  static void LogLevelStarted(int32_t levelID, Params parameters = {});
  /// "level_success" with "level_id" and "level_duration" (seconds; 0: measured since the level start).
  static void LogLevelSucceeded(int32_t levelID, int32_t seconds = 0, Params parameters = {});
  /// "level_failed", as LogLevelSucceeded.
  static void LogLevelFailed(int32_t levelID, int32_t seconds = 0, Params parameters = {});
  /// "progress" with the last played level, "progress_type" and "progress_id".
  static void LogProgress(const std::string& progress_type, const std::string& unit);
  /// "screen" with "screen_name".
  static void LogScreen(const std::string& screenName);
  /// "button" with "screen_name" and "button".
  static void LogButton(const std::string& screenName, const std::string& buttonName);
  /// "ad_starting": the ad is about to show.
  static void LogAdWillDisplay(const std::string& adType, const std::string& source, const std::string& network);
  /// "ad_started" with the ad's revenue.
  static void LogAdStarted(const std::string& adType, const std::string& source, const std::string& network,
                           double revenue);
  /// "ad_displayed".
  static void LogAdDisplayed(const std::string& adType, const std::string& source);
  /// "ad_revenue".
  static void LogAdRevenue(const std::string& adType, const std::string& adunit, const std::string& network,
                           double revenue);
  /// Logs an event with a fixed "event_id" and runs `afterStored` once it is in every event log (or
  /// dropped for want of endpoints): once-only flags are written there, never before their event.
  static void LogEventThen(const std::string& eventName, Params parameters, std::string fixedEventId,
                           std::function<void()> afterStored);

  /// Processes every waiting event and stores it (the end of each frame, pause, quit).
  static void Flush();

  // ---- queries ----
  /// The normalised ad type: table lookup of the upper-cased type; "UNKNOWN" for an empty one; an
  /// unknown type is kept upper-cased, with "Tidepool:AdTypeNotFound:" on the error log.
  static std::string StandardType(const std::string& adType);
  /// True (with "PROHIBITED ANALYTICS KEY: ..." on the error log) for a reserved or "ab_" key.
  static bool isReservedKey(const std::string& key);
  /// A copy of `parameters` without reserved keys.
  static Params RemoveReservedKeys(const Params& parameters);
  /// True once per installation: the first run (the flag is stored once the install event is).
  static bool IsNewInstall();
  /// True for the whole first run after installation.
  static bool IsNewInstallSession();
  /// The install id (32 hex digits), created on first use.
  static std::string InstallID();
  /// The current session id (32 hex digits).
  static std::string SESSION_ID();
  /// Seconds since the last user input (rounded half to even, at least 0).
  static int32_t LastInteraction();
  /// The last level id started.
  static int32_t lastPlayedLevel();
  /// Sets it (stored under "qv_last_played").
  static void SetLastPlayedLevel(int32_t levelID);
  /// The install time, local.
  static std::tm getInstallDate();
  /// Whole calendar days (local) from the install date to today.
  static int32_t getCohortDate();
  /// Remote variables are not served here: always `defaultValue`.
  template <class T>
  static T GetMaxVariable(const std::string& key, T defaultValue) {
    (void)key;
    return defaultValue;
  }
  /// The standard parameters of an event processed now (defaults with a new "event_id", "time",
  /// "sid" and "last_interaction").
  static Params UniqueParameters();
  /// Starts a new session when input arrives after SESSION_TIMEOUT_INTERVAL idle seconds (once a frame).
  static void StartNewSessionIfNeeded();
  /// The endpoints in use.
  static const std::vector<std::unique_ptr<Endpoint>>& loggers();
  /// Events logged and not processed yet.
  static size_t PendingEventCount();

  // ---- A/B tests ----
  /// Builds the test list from the settings; logs "ab_start" / "ab_end" for tests that came / went.
  static void CreateAbTests(bool isNewInstall);
  /// The group of a test; -1 (with "AB Test not found: ...") for an unknown name.
  static int32_t GetGroupForABTest(const std::string& abTestName);
  /// Forces a group (ignored above the group count).
  static void OverrideGroupForABTest(const std::string& abTestName, int32_t groupID);
  /// Forgets the forced group.
  static void ClearOverrideGroupForABTest(const std::string& abTestName);
  /// The active tests, in settings order.
  static std::vector<ABTest>& GetABTests();
  /// Adds a listener called each time the test list has been built (at start-up, a frame or more after
  /// the first scene); returns an id for RemoveABTestsListener.
  static int AddABTestsListener(std::function<void()> listener);
  /// Removes a listener by id (unknown ids are ignored).
  static void RemoveABTestsListener(int id);
  /// "ab_" + name -> group id of every active test, in list order.
  static Params GetABTestParameters();
  /// Opens the testers' A/B-test panel in the current world, kept across scene loads (one at a time).
  static void ShowABTestPanel();
  /// Destroys the panel when it is open.
  static void HideABTestPanel();
  /// The open panel's root object; reads null when none is open.
  static eng::Ref<eng::Object> abTestPanel;

  /// Flushes and closes the endpoints, removes the hook, and forgets all state (tests; quit).
  static void Shutdown();

  // ---- the hook object ----
  void OnCreate() override;
  void Update() override;
  void OnPause(bool paused) override;
  void OnQuit() override;
  void OnDestroy() override;

 private:
  /// Longest wait at quit for the answer of an upload on its way.
  static constexpr double kQuitUploadWaitSeconds = 1.0;
  static void FinishUploads();

  int endOfFrameHook_ = 0;
};

}  // namespace Tidepool
