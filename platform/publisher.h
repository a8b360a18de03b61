// The publisher's SDK suite as the game sees it: an "initialised" notification, an analytics sink for
// game and level progress and advertisement displays (kept in memory, logged at debug level), and the
// remote configuration of interstitial pacing read from "Publisher/RemoteConfig.json".
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Marlin {

/// The suite's core: start-up and its "initialised" notification.
class Core {
 public:
  /// Adds a listener called once the suite has initialised; returns an id for RemoveListener.
  static int AddInitialisedListener(std::function<void()> listener);
  /// Removes a listener by id (safe from inside a listener); unknown ids are ignored.
  static void RemoveListener(int id);
  /// Marks the suite initialised and calls the listeners (once per process; later calls do nothing).
  static void Initialise();
  /// True once Initialise ran.
  static bool IsInitialised();
  /// Hooks Initialise on the engine's first frame (call once at program start).
  static void Register();
  /// Forgets the listeners and the initialised state (tests).
  static void ResetForTests();
};

/// One report made to the suite's analytics.
struct AnalyticsRecord {
  enum class Kind {
    GameStarted, GameEnded, LevelStarted, LevelCompleted, LevelFailed, LevelAbandoned, LevelUp,
    RewardedShown, RewardedCollected, InterstitialShown,
  };
  Kind kind = Kind::GameStarted;
  int32_t level = 0;         ///< level number (level reports)
  int32_t attempt = 0;       ///< attempt number; 0 when the report carries none
  int32_t score = 0;         ///< score; 0 when the report carries none
  std::string missionType;   ///< "Level"
  std::string missionName;   ///< "Level"
  std::string name;          ///< level-up name
  std::string placement;     ///< advertisement placement ("top")
  std::string network;       ///< advertisement network ("unknown")
};

/// The suite's analytics sink. Reports are kept in memory (bounded) for tests and tools.
class Analytics {
 public:
  /// Most reports kept; older ones are dropped first.
  static constexpr size_t kMaxRecords = 4096;
  static void GameStarted();
  static void GameEnded();
  /// Level start; `attempt` 0 and `score` 0 when not given.
  static void LevelStarted(int32_t level, int32_t attempt, int32_t score, const std::string& missionType,
                           const std::string& missionName);
  static void LevelCompleted(int32_t level, int32_t attempt, const std::string& missionType,
                             const std::string& missionName);
  static void LevelFailed(int32_t level, const std::string& missionType, const std::string& missionName);
  static void LevelAbandoned(int32_t level, int32_t attempt, const std::string& missionName,
                             const std::string& missionType);
  static void LevelUp(const std::string& name);
  static void RewardedShown(const std::string& placement, const std::string& network);
  static void RewardedCollected(const std::string& placement);
  static void InterstitialShown(const std::string& placement, const std::string& network);

  /// Reports so far, oldest first.
  static const std::vector<AnalyticsRecord>& Records();
  /// Reports of one kind so far.
  static int Count(AnalyticsRecord::Kind kind);
  /// Forgets the reports.
  static void ClearRecords();
  /// "LevelCompleted", ...
  static const char* KindName(AnalyticsRecord::Kind kind);
};

/// Remote values of the suite's configuration service: "Publisher/RemoteConfig.json", an object of
/// integer values ({"ads_inter_minLevel": 3, ...}), read on first use.
class RemoteConfig {
 public:
  /// Resource path of the configuration file.
  static constexpr const char* kPath = "Publisher/RemoteConfig";
  /// The integer named `name`, or `defaultValue` (with one logged line naming file and field) when the
  /// file or the field is absent or not an int32.
  static int32_t GetInt(const std::string& name, int32_t defaultValue);
  /// Reads the file again on next use (tests, a new assets folder).
  static void Reload();
};

}  // namespace Marlin

/// Interstitial pacing values from the publisher's remote configuration (0 until SetSatoriValue).
class MarlinSatoriConfigs {
 public:
  static constexpr const char* kMinLevel = "ads_inter_minLevel";
  static constexpr const char* kCooldownInter = "ads_inter_cooldownInter";
  static constexpr const char* kCooldownRV = "ads_inter_cooldownRV";
  /// Interstitials show only when CurrentLevel is above this.
  static int32_t ads_inter_minLevel;
  /// Seconds since the last interstitial before another may show.
  static int32_t ads_inter_cooldownInter;
  /// Seconds since the last rewarded advertisement before an interstitial may show.
  static int32_t ads_inter_cooldownRV;
  /// Sets the three values from the remote configuration (defaults 3, 15, 30) and logs them.
  static void SetSatoriValue();
  /// Back to 0, 0, 0 (tests).
  static void ResetForTests();
};
