// Feeds arbitrary bytes to the reader of the "AnalyticsDelivery" settings block: whatever it holds, the
// result keeps every bound within its range and every address http(s) or empty.
#include "FuzzSupport.h"
#include "platform/json.h"
#include "sdk/analytics/DeliverySettings.h"

namespace {
bool AddressOk(const std::string& url) {
  return url.empty() || url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  std::string error;
  std::optional<eng::OrderedJson> json = eng::JsonParse(fuzz::Text(data, size), error);
  if (!json) return 0;
  const Tidepool::DeliverySettings s = Tidepool::DeliverySettings::FromJson(*json, "fuzz.json");
  if (!AddressOk(s.SnowflakeURL) || !AddressOk(s.BigqueryURL) || !AddressOk(s.ExperimentURL)) __builtin_trap();
  if (s.MaxBatchEvents < 1 || s.MaxBatchBytes < 1024 || s.MaxStoredEvents < 1 || s.MaxSetAsideEvents < 0 ||
      s.MaxRefusals < 1 || s.MaxEventBytes < 256) {
    __builtin_trap();
  }
  for (float seconds : {s.RetryMaxSeconds, s.ConnectTimeoutSeconds, s.RequestTimeoutSeconds, s.RefusedRetrySeconds})
    if (!(seconds > 0) || !(seconds < 1e7f)) __builtin_trap();
  return 0;
}
