/*
 * Keeps process-wide state for a start-up notification, a bounded list of game reports and a
 * lazily read set of remote integers. Core::Register hooks Core::Initialise into the engine's
 * start-up, and Initialise then runs the listeners added before or during its walk. A report is
 * built by Make, filled with the fields its caller has, then handed to Keep, which trims, logs and
 * stores it. SetSatoriValue copies three numbers out of RemoteConfig, so after a Reload they stay
 * as they were until it is called again. No lock guards this state, so calls must not overlap
 * between threads.
 */
#include "platform/publisher.h"

#include <limits>
#include <optional>

#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"

namespace Marlin {

namespace {

// Removal sets a flag and leaves the entry where it is, so that the indices Initialise walks by
// stay valid.
struct Listener {
  int id = 0;
  bool removed = false;
  std::function<void()> fn;
};

struct CoreState {
  std::vector<Listener> listeners;
  // Starts at 1 because AddInitialisedListener returns 0 for a listener it refuses.
  int nextId = 1;
  bool initialised = false;
  bool registered = false;
};
// A function-local static is built on first use, so other files' static initialisers can call in
// here too.
CoreState& core() {
  static CoreState state;
  return state;
}

std::vector<AnalyticsRecord>& records() {
  static std::vector<AnalyticsRecord> list;
  return list;
}

void Keep(AnalyticsRecord record) {
  auto& list = records();
  // A full list loses its oldest quarter in one go: at 4096 records 1024 go and 3072 stay. The
  // costly shift of the vector thus comes once in 1024 reports instead of with each one.
  if (list.size() >= Analytics::kMaxRecords) list.erase(list.begin(), list.begin() + Analytics::kMaxRecords / 4);
  ENG_LOG_DEBUG("Marlin analytics: %s level=%d attempt=%d score=%d mission=%s/%s name=%s placement=%s network=%s",
                Analytics::KindName(record.kind), record.level, record.attempt, record.score,
                record.missionType.c_str(), record.missionName.c_str(), record.name.c_str(),
                record.placement.c_str(), record.network.c_str());
  // Comes after the log line, since the move empties the strings that line prints.
  list.push_back(std::move(record));
}

AnalyticsRecord Make(AnalyticsRecord::Kind kind) {
  AnalyticsRecord r;
  r.kind = kind;
  return r;
}

struct ConfigState {
  // Means that a read was tried, not that it succeeded; after a failed read this is true and doc
  // is empty.
  bool loaded = false;
  std::optional<eng::Json> doc;
};
ConfigState& config() {
  static ConfigState state;
  return state;
}

}  // namespace

// ---- Core -----------------------------------------------------------------------------------------

int Core::AddInitialisedListener(std::function<void()> listener) {
  // Calling an empty std::function throws, so it is turned away here rather than during
  // Initialise.
  if (!listener) return 0;
  CoreState& s = core();
  int id = s.nextId++;
  s.listeners.push_back(Listener{id, false, std::move(listener)});
  return id;
}

void Core::RemoveListener(int id) {
  for (Listener& l : core().listeners)
    if (l.id == id) l.removed = true;
}

void Core::Initialise() {
  CoreState& s = core();
  if (s.initialised) return;
  // Set before the walk, so that a listener sees IsInitialised() as true and a nested Initialise
  // returns at once.
  s.initialised = true;
  // Index loop: a listener may add or remove listeners while we go.
  for (size_t i = 0; i < s.listeners.size(); ++i) {
    // Skips a listener that an earlier one removed during this same walk.
    if (s.listeners[i].removed) continue;
    // The call runs on a copy: if the listener adds another, push_back may reallocate the vector
    // and destroy the function object while it is running.
    std::function<void()> fn = s.listeners[i].fn;
    fn();
  }
  // Flagged entries are erased only now, because erasing during the walk would shift later
  // listeners past the index.
  std::erase_if(s.listeners, [](const Listener& l) { return l.removed; });
}

bool Core::IsInitialised() { return core().initialised; }

void Core::Register() {
  CoreState& s = core();
  if (s.registered) return;
  // A second Register would otherwise add a second start-up step.
  s.registered = true;
  eng::Application::OnStartup(eng::StartupMoment::FirstStart, [] { Initialise(); });
}

// The id counter is left running, so an id handed out before the reset cannot match a listener
// added after it.
void Core::ResetForTests() {
  CoreState& s = core();
  s.listeners.clear();
  s.initialised = false;
  s.registered = false;  // tests clear the engine's start-up steps too, the hook with them
}

// ---- Analytics ------------------------------------------------------------------------------------

void Analytics::GameStarted() { Keep(Make(AnalyticsRecord::Kind::GameStarted)); }
void Analytics::GameEnded() { Keep(Make(AnalyticsRecord::Kind::GameEnded)); }

void Analytics::LevelStarted(int32_t level, int32_t attempt, int32_t score, const std::string& missionType,
                             const std::string& missionName) {
  AnalyticsRecord r = Make(AnalyticsRecord::Kind::LevelStarted);
  r.level = level, r.attempt = attempt, r.score = score, r.missionType = missionType, r.missionName = missionName;
  Keep(std::move(r));
}

void Analytics::LevelCompleted(int32_t level, int32_t attempt, const std::string& missionType,
                               const std::string& missionName) {
  AnalyticsRecord r = Make(AnalyticsRecord::Kind::LevelCompleted);
  r.level = level, r.attempt = attempt, r.missionType = missionType, r.missionName = missionName;
  Keep(std::move(r));
}

void Analytics::LevelFailed(int32_t level, const std::string& missionType, const std::string& missionName) {
  AnalyticsRecord r = Make(AnalyticsRecord::Kind::LevelFailed);
  r.level = level, r.missionType = missionType, r.missionName = missionName;
  Keep(std::move(r));
}

// The name comes before the type here, the reverse of the other level reports. Both are strings,
// so the compiler does not notice swapped arguments.
void Analytics::LevelAbandoned(int32_t level, int32_t attempt, const std::string& missionName,
                               const std::string& missionType) {
  AnalyticsRecord r = Make(AnalyticsRecord::Kind::LevelAbandoned);
  r.level = level, r.attempt = attempt, r.missionType = missionType, r.missionName = missionName;
  Keep(std::move(r));
}

void Analytics::LevelUp(const std::string& name) {
  AnalyticsRecord r = Make(AnalyticsRecord::Kind::LevelUp);
  r.name = name;
  Keep(std::move(r));
}

void Analytics::RewardedShown(const std::string& placement, const std::string& network) {
  AnalyticsRecord r = Make(AnalyticsRecord::Kind::RewardedShown);
  r.placement = placement, r.network = network;
  Keep(std::move(r));
}

void Analytics::RewardedCollected(const std::string& placement) {
  AnalyticsRecord r = Make(AnalyticsRecord::Kind::RewardedCollected);
  r.placement = placement;
  Keep(std::move(r));
}

void Analytics::InterstitialShown(const std::string& placement, const std::string& network) {
  AnalyticsRecord r = Make(AnalyticsRecord::Kind::InterstitialShown);
  r.placement = placement, r.network = network;
  Keep(std::move(r));
}

// This is the live list, not a copy: the next report may move or drop its elements, so references
// into it must not be held across one.
const std::vector<AnalyticsRecord>& Analytics::Records() { return records(); }

// Counts what is still kept; reports trimmed by Keep no longer show up.
int Analytics::Count(AnalyticsRecord::Kind kind) {
  int n = 0;
  for (const AnalyticsRecord& r : records())
    if (r.kind == kind) ++n;
  return n;
}

void Analytics::ClearRecords() { records().clear(); }

const char* Analytics::KindName(AnalyticsRecord::Kind kind) {
  switch (kind) {
    case AnalyticsRecord::Kind::GameStarted: return "GameStarted";
    case AnalyticsRecord::Kind::GameEnded: return "GameEnded";
    case AnalyticsRecord::Kind::LevelStarted: return "LevelStarted";
    case AnalyticsRecord::Kind::LevelCompleted: return "LevelCompleted";
    case AnalyticsRecord::Kind::LevelFailed: return "LevelFailed";
    case AnalyticsRecord::Kind::LevelAbandoned: return "LevelAbandoned";
    case AnalyticsRecord::Kind::LevelUp: return "LevelUp";
    case AnalyticsRecord::Kind::RewardedShown: return "RewardedShown";
    case AnalyticsRecord::Kind::RewardedCollected: return "RewardedCollected";
    case AnalyticsRecord::Kind::InterstitialShown: return "InterstitialShown";
  }
  // Reached only by a value outside the enum. With no default case above, compilers can warn about
  // a new kind that was not given a name.
  return "?";
}

// ---- RemoteConfig ---------------------------------------------------------------------------------

int32_t RemoteConfig::GetInt(const std::string& name, int32_t defaultValue) {
  ConfigState& s = config();
  if (!s.loaded) {
    // Set before the attempt, so a missing or broken file is read and logged once, not on each
    // call, until Reload.
    s.loaded = true;
    std::string text, error;
    if (!eng::Resources::ReadText(kPath, ".json", text, error)) {
      ENG_LOG_INFO("%s.json: not read (%s); using default remote values", kPath, error.c_str());
    } else if (auto doc = eng::Resources::ParseJson(text, error); !doc) {
      ENG_LOG_WARN("%s.json: %s; using default remote values", kPath, error.c_str());
    } else if (!doc->is_object()) {
      ENG_LOG_WARN("%s.json: /: expected an object of values; using default remote values", kPath);
    } else {
      // Only an object gets this far, which the lookup by name below relies on.
      s.doc = std::move(doc);
    }
  }
  if (!s.doc) return defaultValue;
  auto it = s.doc->find(name);
  if (it == s.doc->end()) {
    ENG_LOG_INFO("%s.json: /%s: absent; using the default %d", kPath, name.c_str(), defaultValue);
    return defaultValue;
  }
  // The type test comes first so that the range tests compare integers. For example, 3.5 fails the
  // type test and 2147483648 fails the upper bound; both give the default.
  if (!it->is_number_integer() || *it < std::numeric_limits<int32_t>::min() ||
      *it > std::numeric_limits<int32_t>::max()) {
    ENG_LOG_WARN("%s.json: /%s: expected an int32, got %s; using the default %d", kPath, name.c_str(),
                 it->dump().c_str(), defaultValue);
    return defaultValue;
  }
  return it->get<int32_t>();
}

void RemoteConfig::Reload() {
  config().loaded = false;
  config().doc.reset();
}

}  // namespace Marlin

// ---- MarlinSatoriConfigs ----------------------------------------------------------------------------

int32_t MarlinSatoriConfigs::ads_inter_minLevel = 0;
int32_t MarlinSatoriConfigs::ads_inter_cooldownInter = 0;
int32_t MarlinSatoriConfigs::ads_inter_cooldownRV = 0;

void MarlinSatoriConfigs::SetSatoriValue() {
  ads_inter_minLevel = Marlin::RemoteConfig::GetInt(kMinLevel, 3);
  ads_inter_cooldownInter = Marlin::RemoteConfig::GetInt(kCooldownInter, 15);
  ads_inter_cooldownRV = Marlin::RemoteConfig::GetInt(kCooldownRV, 30);
  // A negative cooldown would read as "always passed"; treat it as a bad value.
  if (ads_inter_cooldownInter < 0) {
    // The fallback repeats the default passed to GetInt above, so the two numbers and the log text
    // have to change together.
    ENG_LOG_WARN("%s.json: /%s: negative (%d); using the default 15", Marlin::RemoteConfig::kPath, kCooldownInter,
                 ads_inter_cooldownInter);
    ads_inter_cooldownInter = 15;
  }
  if (ads_inter_cooldownRV < 0) {
    ENG_LOG_WARN("%s.json: /%s: negative (%d); using the default 30", Marlin::RemoteConfig::kPath, kCooldownRV,
                 ads_inter_cooldownRV);
    ads_inter_cooldownRV = 30;
  }
  ENG_LOG_INFO("%d : %d : %d", ads_inter_minLevel, ads_inter_cooldownInter, ads_inter_cooldownRV);
}

void MarlinSatoriConfigs::ResetForTests() {
  ads_inter_minLevel = 0;
  ads_inter_cooldownInter = 0;
  ads_inter_cooldownRV = 0;
}
