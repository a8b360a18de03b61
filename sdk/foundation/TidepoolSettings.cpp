/*
 * Turns the JSON asset into one process-wide settings object and serves it to the SDK. ins() tries
 * the asset once until Unload, passes it through FromJson and then InitPlatforms, and keeps the
 * result in State(). FromJson walks the object with a FieldReader, which checks types and ranges,
 * leaves defaults in place for missing fields and reports unclaimed keys. Whenever the held
 * settings change, Publish copies their log level into an atomic, so other threads can read the
 * threshold without touching main-thread state.
 */
#include "sdk/foundation/TidepoolSettings.h"

#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cmath>
#include <string>

#include "platform/device.h"
#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"
#include "platform/json.h"

namespace Tidepool {
namespace {

using Json = eng::OrderedJson;

// Reads the fields of one JSON object into a struct, logging every bad or unknown field once with the
// file and the field's path. Values of strings are never printed: many of them are keys.
class FieldReader {
 public:
  FieldReader(const Json& object, std::string where, std::string path)
      : object_(object), where_(std::move(where)), path_(std::move(path)) {}

  void Bool(const char* name, bool& out) {
    if (const Json* j = Find(name)) {
      if (j->is_boolean()) out = j->get<bool>();
      else Bad(name, "true or false", *j);
    }
  }
  // A float without a fraction counts as whole: 3.0 gives 3, while 3.5 is reported and the default
  // stays. Out-of-range values are clamped instead: with limits 1..10, a GroupCount of 12 becomes
  // 10.
  void Int(const char* name, int32_t& out, int32_t low, int32_t high) {
    const Json* j = Find(name);
    if (!j) return;
    if (!j->is_number_integer() && !(j->is_number_float() && IsWhole(j->get<double>()))) {
      Bad(name, "a whole number", *j);
      return;
    }
    // The range check runs on the double, because casting something like 1e12 straight to int32_t
    // would be undefined.
    double v = j->get<double>();
    if (v < low || v > high) {
      int32_t clamped = v < low ? low : high;
      Log("%s is %.17g, outside %d..%d; using %d", Path(name).c_str(), v, low, high, clamped);
      out = clamped;
      return;
    }
    out = static_cast<int32_t>(v);
  }
  void Float(const char* name, float& out, double low, double high) {
    const Json* j = Find(name);
    if (!j) return;
    if (!j->is_number()) {
      Bad(name, "a number", *j);
      return;
    }
    double v = j->get<double>();
    if (!std::isfinite(v) || v < low || v > high) {
      // NaN fails both comparisons, so finiteness is tested separately; a non-finite value takes
      // the low limit, even positive infinity.
      double clamped = !std::isfinite(v) || v < low ? low : high;
      Log("%s is %.17g, outside %g..%g; using %g", Path(name).c_str(), v, low, high, clamped);
      out = static_cast<float>(clamped);
      return;
    }
    out = static_cast<float>(v);
  }
  void String(const char* name, std::string& out) {
    if (const Json* j = Find(name)) {
      // An explicit null is accepted quietly and keeps the default, as if the field were absent.
      if (j->is_string()) out = j->get<std::string>();
      else if (!j->is_null()) Bad(name, "a string", *j);
    }
  }
  // Takes an exact upper-case name or an integer 0 to 3, so 2 means ERROR. The range is checked
  // before the cast so that no number outside the enum gets through; anything else is reported and
  // leaves `out` untouched.
  void Level(const char* name, LogLevel& out) {
    const Json* j = Find(name);
    if (!j) return;
    if (j->is_string()) {
      const std::string& s = j->get_ref<const std::string&>();
      if (s == "DEBUG") out = LogLevel::DEBUG;
      else if (s == "WARNING") out = LogLevel::WARNING;
      else if (s == "ERROR") out = LogLevel::ERROR;
      else if (s == "FATAL") out = LogLevel::FATAL;
      else Log("%s is not DEBUG, WARNING, ERROR or FATAL; using the default", Path(name).c_str());
      return;
    }
    if (j->is_number_integer() && j->get<int64_t>() >= 0 && j->get<int64_t>() <= 3) {
      out = static_cast<LogLevel>(j->get<int>());
      return;
    }
    Bad(name, "DEBUG, WARNING, ERROR or FATAL", *j);
  }
  // A nested object read by `read(reader)`.
  template <class Fn>
  void Object(const char* name, Fn read) {
    const Json* j = Find(name);
    if (!j) return;
    if (!j->is_object()) {
      Bad(name, "an object", *j);
      return;
    }
    // The nested reader has its own claimed list and a longer path, so a problem in it is logged
    // as, for example, "platform.AdjustToken". Its unknown keys are reported once `read` has
    // finished claiming.
    FieldReader inner(*j, where_, Path(name));
    read(inner);
    inner.ReportUnknown();
  }
  // A list of objects; each entry read into a fresh T by `read(reader, entry)`; bad entries are skipped.
  template <class T, class Fn>
  void List(const char* name, std::vector<T>& out, Fn read) {
    const Json* j = Find(name);
    if (!j) return;
    if (!j->is_array()) {
      Bad(name, "a list", *j);
      return;
    }
    // Cleared only after the type check: a field that is not a list keeps the default, while an
    // empty list empties it.
    out.clear();
    for (size_t i = 0; i < j->size(); ++i) {
      std::string entryPath = Path(name) + "[" + std::to_string(i) + "]";
      const Json& entry = (*j)[i];
      if (!entry.is_object()) {
        Log("%s expected an object, got %s; entry skipped", entryPath.c_str(), entry.type_name());
        continue;
      }
      T value{};
      FieldReader inner(entry, where_, entryPath);
      read(inner, value);
      inner.ReportUnknown();
      out.push_back(std::move(value));
    }
  }
  // A field another module reads from the same file (it reports its own problems).
  void ReadElsewhere(const char* name) { claimed_.emplace_back(name); }
  // Logs keys that no field claimed (typos would otherwise silently keep defaults).
  void ReportUnknown() {
    // Must run after the reads of this object, since a key is known only once Find or
    // ReadElsewhere has claimed it.
    for (auto it = object_.begin(); it != object_.end(); ++it) {
      bool known = false;
      for (const std::string& k : claimed_)
        if (k == it.key()) known = true;
      if (!known) Log("%s is not a known field; ignored", Path(it.key().c_str()).c_str());
    }
  }

 private:
  static bool IsWhole(double v) { return std::isfinite(v) && v == std::trunc(v); }
  const Json* Find(const char* name) {
    // Claimed even when absent or of the wrong type, so a bad field is not reported a second time
    // as unknown.
    claimed_.emplace_back(name);
    auto it = object_.find(name);
    return it == object_.end() ? nullptr : &*it;
  }
  std::string Path(const char* name) const { return path_.empty() ? name : path_ + "." + name; }
  void Bad(const char* name, const char* expected, const Json& got) {
    Log("%s expected %s, got %s; using the default", Path(name).c_str(), expected, got.type_name());
  }
  void Log(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    ENG_LOG_WARN("TidepoolSettings: %s: %s", where_.c_str(), buffer);
  }

  const Json& object_;
  std::string where_;
  std::string path_;
  std::vector<std::string> claimed_;
};

void ReadRepeated(FieldReader& r, RepeatedEventTokenInfo& info) {
  r.String("adjustToken", info.adjustToken);
  r.String("firebaseToken", info.firebaseToken);
}

void ReadToken(FieldReader& r, EventTokenInfo& info) {
  r.Int("count", info.count, INT32_MIN, INT32_MAX);
  r.String("adjustToken", info.adjustToken);
  r.String("firebaseToken", info.firebaseToken);
}

void ReadPlatform(FieldReader& r, PlatformConfig& p) {
  r.String("PlatformKey", p.PlatformKey);
  r.String("IronSourceKey", p.IronSourceKey);
  r.String("ApplovinKey", p.ApplovinKey);
  r.String("ApplovinKey_Interstitial", p.ApplovinKey_Interstitial);
  r.String("ApplovinKey_Rewarded", p.ApplovinKey_Rewarded);
  r.String("ApplovinKey_Banner", p.ApplovinKey_Banner);
  r.String("ApplovinKey_AppOpen", p.ApplovinKey_AppOpen);
  r.String("AmazonKey", p.AmazonKey);
  r.String("AmazonKey_Interstitial", p.AmazonKey_Interstitial);
  r.String("AmazonKey_Rewarded", p.AmazonKey_Rewarded);
  r.String("AmazonKey_Banner", p.AmazonKey_Banner);
  r.String("AdjustToken", p.AdjustToken);
  r.Object("RepeatedInterstitialEvent", [&](FieldReader& in) { ReadRepeated(in, p.RepeatedInterstitialEvent); });
  r.Object("RepeatedRewardedEvent", [&](FieldReader& in) { ReadRepeated(in, p.RepeatedRewardedEvent); });
  r.List("ClickInterstitialEvents", p.ClickInterstitialEvents, ReadToken);
  r.List("WatchInterstitialEvents", p.WatchInterstitialEvents, ReadToken);
  r.List("ClickRewardedEvents", p.ClickRewardedEvents, ReadToken);
  r.List("WatchRewardedEvents", p.WatchRewardedEvents, ReadToken);
  r.List("LevelAchievedEvents", p.LevelAchievedEvents, ReadToken);
  r.List("RetentionEvents", p.RetentionEvents, ReadToken);
}

// `attempted` tells "not tried yet" from "tried and missing", so a missing asset is neither loaded
// nor logged again on every ins().
struct Loaded {
  bool attempted = false;
  std::optional<TidepoolSettings> settings;
};
Loaded& State() {
  static Loaded loaded;
  return loaded;
}
std::atomic<int> g_logLevel{static_cast<int>(LogLevel::WARNING)};

// Must follow each change to State().settings, otherwise the threshold would lag behind. No
// settings means WARNING. The release store pairs with the acquire load in CurrentLogLevel.
void Publish(const std::optional<TidepoolSettings>& settings) {
  g_logLevel.store(static_cast<int>(settings ? settings->LogLevel : LogLevel::WARNING), std::memory_order_release);
}

}  // namespace

// Builds a fresh object and touches neither State() nor the published log level. A document that
// is not an object yields plain defaults, so ins() is then non-null, unlike with a missing asset.
TidepoolSettings TidepoolSettings::FromJson(const Json& json, const std::string& where) {
  TidepoolSettings s;
  if (!json.is_object()) {
    ENG_LOG_WARN("TidepoolSettings: %s: expected an object, got %s; using the defaults", where.c_str(), json.type_name());
    return s;
  }
  FieldReader r(json, where, "");
  r.Int("ApplicationID", s.ApplicationID, INT32_MIN, INT32_MAX);
  r.Bool("packageAutoUpdate", s.packageAutoUpdate);
  r.Bool("enableAdjust", s.enableAdjust);
  r.Bool("enableAudienceNetwork", s.enableAudienceNetwork);
  r.String("initNetwork", s.initNetwork);
  r.String("GameLogo", s.GameLogo);
  r.Float("GDPRBannerPosY", s.GDPRBannerPosY, -1e6, 1e6);
  r.Float("GDPRBannerAnchorY", s.GDPRBannerAnchorY, 0, 1);
  // The low limit keeps the interval above zero: 0 or -5 becomes 0.1 second. The high limit is one
  // day.
  r.Float("PushInterval", s.PushInterval, 0.1, 86400);
  r.Level("LogLevel", s.LogLevel);
  r.List("ABTestElements", s.ABTestElements, [](FieldReader& in, ABTestElement& e) {
    in.String("Name", e.Name);
    in.Float("Percent", e.Percent, 0, 1);
    in.Int("GroupCount", e.GroupCount, 1, 10);
  });
  r.List("ExperimentElements", s.ExperimentElements, [](FieldReader& in, ExperimentElement& e) {
    in.String("ExperimentID", e.ExperimentID);
    in.Float("Percent", e.Percent, 0, 1);
  });
  r.String("StoreId", s.StoreId);
  r.String("Website", s.Website);
  r.Bool("initNotification", s.initNotification);
  r.String("NotificationTitle", s.NotificationTitle);
  r.String("NotificationMessage", s.NotificationMessage);
  r.Object("platform", [&](FieldReader& in) { ReadPlatform(in, s.platform); });
  r.Object("platform_Android", [&](FieldReader& in) { ReadPlatform(in, s.platform_Android); });
  r.Object("platform_IOS", [&](FieldReader& in) { ReadPlatform(in, s.platform_IOS); });
  r.ReadElsewhere("AnalyticsDelivery");  // the analytics' delivery settings
  r.ReportUnknown();
  return s;
}

// Changes just these five fields; keys, lists and switches keep their values. The threshold in
// force does not move, since nothing is published here.
void TidepoolSettings::Reset() {
  initNetwork.clear();
  PushInterval = 3;
  // Qualified because the member LogLevel hides the enum's name inside the class.
  LogLevel = Tidepool::LogLevel::WARNING;
  GDPRBannerPosY = 0;
  GDPRBannerAnchorY = 0.8f;
}

void TidepoolSettings::InitPlatforms() {
  platform_Android.PlatformKey = "Android";
  platform_IOS.PlatformKey = "IOS";
  // A copy, taken after PlatformKey is set so that it carries "Android". It replaces a "platform"
  // object read from the file, and later edits to platform_Android do not reach it.
  platform = platform_Android;
}

const TidepoolSettings* TidepoolSettings::ins() {
  Loaded& state = State();
  if (!state.attempted) {
    state.attempted = true;
    std::optional<Json> json = eng::Resources::LoadJson(kResourcePath);
    if (json) {
      TidepoolSettings settings = FromJson(*json, std::string(kResourcePath) + ".json");
      settings.InitPlatforms();
      state.settings = std::move(settings);
    } else {
      ENG_LOG_ERROR("TidepoolSettings:null");
    }
    Publish(state.settings);
  }
  // Points into State(): do not keep it across SetInstance or Unload.
  return state.settings ? &*state.settings : nullptr;
}

// Marks the load as attempted, so nullopt stays null instead of triggering the asset load.
// InitPlatforms is not run: the caller supplies `platform` and the PlatformKeys ready for use.
void TidepoolSettings::SetInstance(std::optional<TidepoolSettings> settings) {
  Loaded& state = State();
  state.attempted = true;
  state.settings = std::move(settings);
  Publish(state.settings);
}

void TidepoolSettings::Unload() {
  Loaded& state = State();
  state.attempted = false;
  state.settings.reset();
  Publish(state.settings);
}

// Does not load the settings, so before the first ins() or SetInstance it is WARNING whatever the
// asset says.
LogLevel TidepoolSettings::CurrentLogLevel() {
  return static_cast<Tidepool::LogLevel>(g_logLevel.load(std::memory_order_acquire));
}

// The first call may load the asset through ins(), so this belongs on the main thread.
std::string TidepoolSettings::AppStoreId() {
  const TidepoolSettings* settings = ins();
  return settings && !settings->StoreId.empty() ? settings->StoreId : eng::Device::Info().packageId;
}

std::string TidepoolSettings::AppStorePageUrl() { return "market://details?id=" + AppStoreId(); }

std::string TidepoolSettings::AppWebsite() {
  const TidepoolSettings* settings = ins();
  return settings ? settings->Website : std::string();
}

}  // namespace Tidepool
