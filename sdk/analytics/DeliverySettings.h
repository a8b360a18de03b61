// Where and how the analytics deliver: the base addresses of the collection and experiment services
// (empty: send nothing) and the bounds of batches, storage, retries and requests. Read from the
// "AnalyticsDelivery" object of the settings asset; a missing object or field keeps its default.
#pragma once
#include <cstdint>
#include <string>

#include "platform/json.h"

namespace Tidepool {

struct DeliverySettings {
  std::string SnowflakeURL;           ///< base address of the Snowflake collection service ("" = no uploads)
  std::string BigqueryURL;            ///< base address of the Bigquery collection service ("" = no uploads)
  std::string ExperimentURL;          ///< base address of the experiment service ("" = no requests)
  int32_t MaxBatchEvents = 200;       ///< events per upload, at most
  int32_t MaxBatchBytes = 512 * 1024; ///< bytes of event text per upload, at most (one event always fits)
  int32_t MaxStoredEvents = 20000;    ///< events kept per endpoint; beyond it the oldest are dropped (counted)
  int32_t MaxSetAsideEvents = 2000;   ///< refused events kept aside per endpoint; beyond it the oldest go
  int32_t MaxRefusals = 4;            ///< an event refused this many times (a try per start and per day) is dropped
  float RefusedRetrySeconds = 86400;  ///< refused events get another try this long after the last one
  int32_t MaxEventBytes = 64 * 1024;  ///< longer event texts are refused (counted as dropped)
  float RetryMaxSeconds = 300;        ///< longest wait between failed uploads
  float ConnectTimeoutSeconds = 10;   ///< per request
  float RequestTimeoutSeconds = 30;   ///< per request, answer included
  std::string AdvertisingID;          ///< what the native layer answers for the advertising id

  /// Name of the object in the settings asset.
  static constexpr const char* kJsonKey = "AnalyticsDelivery";

  /// Reads the fields of `json` (an object); bad or out-of-range values are logged with `where` and
  /// keep their defaults, unknown fields are logged and ignored.
  static DeliverySettings FromJson(const eng::OrderedJson& json, const std::string& where);
  /// The "AnalyticsDelivery" object of "Tidepool/TidepoolSettings", or the defaults when either is missing;
  /// an address override replaces the three base addresses.
  static DeliverySettings Load();
  /// Points every later Load() at one service for events and experiments (the program's --analytics-url);
  /// "" removes the override. False, and nothing changes, when `url` is not an http(s) address.
  static bool OverrideAddresses(const std::string& url);
};

}  // namespace Tidepool
