/*
 * Turns the delivery object of the settings asset into a DeliverySettings value, starting from the
 * struct's defaults and replacing just the fields that pass their checks. Load reads and parses
 * the asset, hands the object to FromJson, then lays the address override over the result.
 * FromJson looks up each key in a table of small readers that check and store one field. The
 * override is the one piece of state kept between calls, so OverrideAddresses affects later Load
 * calls and not values already returned.
 */
#include "sdk/analytics/DeliverySettings.h"

#include <cmath>
#include <functional>
#include <map>

#include "platform/engine/Resources.h"
#include "sdk/foundation/SdkLog.h"
#include "sdk/foundation/TidepoolSettings.h"

namespace Tidepool {
namespace {

bool IsHttpAddress(const std::string& url) {
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return false;
  // Bytes are compared as unsigned: with a signed char, UTF-8 bytes from 0x80 up would be negative
  // and fail the control-character test.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  return true;
}

std::string& AddressOverride() {
  static std::string url;
  return url;
}

DeliverySettings LoadFromAsset() {
  std::string text, error;
  // An unreadable asset gives the defaults without a log line.
  if (!eng::Resources::ReadText(TidepoolSettings::kResourcePath, ".json", text, error)) return {};
  std::optional<eng::OrderedJson> json = eng::Resources::ParseJson(text, error);
  if (!json || !json->is_object()) return {};  // the settings' own loader reports a broken file
  auto delivery = json->find(DeliverySettings::kJsonKey);
  if (delivery == json->end()) return {};
  return DeliverySettings::FromJson(*delivery, std::string(TidepoolSettings::kResourcePath) + ".json");
}

}  // namespace

DeliverySettings DeliverySettings::FromJson(const eng::OrderedJson& json, const std::string& where) {
  DeliverySettings s;
  if (!json.is_object()) {
    LogError("%s: %s must be an object; delivery defaults are used", where.c_str(), kJsonKey);
    return s;
  }
  auto bad = [&](const std::string& key, const char* expected) {
    LogError("%s: %s.%s must be %s; the default is kept", where.c_str(), kJsonKey, key.c_str(), expected);
  };
  // The reader outlives this call, so it copies `bad`; `field` refers into `s`, which lives until
  // FromJson has run every reader.
  auto address = [&](std::string& field) {
    return [&field, bad](const std::string& key, const eng::OrderedJson& v) {
      if (v.is_string() && (v.get_ref<const std::string&>().empty() || IsHttpAddress(v.get<std::string>()))) {
        field = v.get<std::string>();
        while (!field.empty() && field.back() == '/') field.pop_back();  // paths are appended with '/'
      } else {
        bad(key, "an http(s) address or \"\"");
      }
    };
  };
  // The range is checked in 64 bits before narrowing, so 3000000000 is refused instead of wrapping
  // to a negative int32_t. A number written as 200.0 is not an integer and is refused too.
  auto count = [&](int32_t& field, int64_t lowest, int64_t highest) {
    return [&field, lowest, highest, bad](const std::string& key, const eng::OrderedJson& v) {
      if (v.is_number_integer() && v.get<int64_t>() >= lowest && v.get<int64_t>() <= highest) {
        field = static_cast<int32_t>(v.get<int64_t>());
      } else {
        bad(key, ("an integer from " + std::to_string(lowest) + " to " + std::to_string(highest)).c_str());
      }
    };
  };
  auto seconds = [&](float& field, double lowest, double highest) {
    return [&field, lowest, highest, bad](const std::string& key, const eng::OrderedJson& v) {
      if (v.is_number() && std::isfinite(v.get<double>()) && v.get<double>() >= lowest && v.get<double>() <= highest) {
        field = v.get<float>();
      } else {
        bad(key, "a number of seconds in range");
      }
    };
  };
  const std::map<std::string, std::function<void(const std::string&, const eng::OrderedJson&)>> readers = {
      {"SnowflakeURL", address(s.SnowflakeURL)},
      {"BigqueryURL", address(s.BigqueryURL)},
      {"ExperimentURL", address(s.ExperimentURL)},
      {"MaxBatchEvents", count(s.MaxBatchEvents, 1, 10000)},
      {"MaxBatchBytes", count(s.MaxBatchBytes, 1024, 64 << 20)},
      {"MaxStoredEvents", count(s.MaxStoredEvents, 1, 10'000'000)},
      {"MaxSetAsideEvents", count(s.MaxSetAsideEvents, 0, 1'000'000)},
      {"MaxRefusals", count(s.MaxRefusals, 1, 100)},
      {"RefusedRetrySeconds", seconds(s.RefusedRetrySeconds, 0.01, 30 * 86400)},
      {"MaxEventBytes", count(s.MaxEventBytes, 256, 16 << 20)},
      {"RetryMaxSeconds", seconds(s.RetryMaxSeconds, 0.01, 86400)},
      {"ConnectTimeoutSeconds", seconds(s.ConnectTimeoutSeconds, 0.01, 600)},
      {"RequestTimeoutSeconds", seconds(s.RequestTimeoutSeconds, 0.01, 600)},
      {"AdvertisingID",
       [&s, bad](const std::string& key, const eng::OrderedJson& v) {
         if (v.is_string()) s.AdvertisingID = v.get<std::string>();
         else bad(key, "a string");
       }},
  };
  // Fields are independent: a MaxBatchEvents of 0 is logged and stays 200, while the remaining
  // fields are still read.
  for (auto it = json.begin(); it != json.end(); ++it) {
    auto reader = readers.find(it.key());
    if (reader == readers.end()) {
      LogWarning("%s: %s has no field '%s'; it is ignored", where.c_str(), kJsonKey, it.key().c_str());
      continue;
    }
    reader->second(it.key(), it.value());
  }
  return s;
}

DeliverySettings DeliverySettings::Load() {
  DeliverySettings s = LoadFromAsset();
  // Applied after the asset, so the override also fills addresses the asset leaves empty; limits,
  // timeouts and the advertising id stay as loaded.
  if (const std::string& url = AddressOverride(); !url.empty()) {
    s.SnowflakeURL = url;
    s.BigqueryURL = url;
    s.ExperimentURL = url;
  }
  return s;
}

bool DeliverySettings::OverrideAddresses(const std::string& url) {
  // Checked before the stored value is touched, so a refused address leaves an earlier override in
  // force.
  if (!url.empty() && !IsHttpAddress(url)) return false;
  std::string& kept = AddressOverride();
  kept = url;
  while (!kept.empty() && kept.back() == '/') kept.pop_back();  // paths are appended with '/'
  return true;
}

}  // namespace Tidepool
