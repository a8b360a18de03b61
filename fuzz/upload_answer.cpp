// Feeds arbitrary upload answers (status and body, first two bytes choose the status and the outcome) to
// an endpoint: whatever the service answers, no stored event may vanish without a 2xx, and nothing crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/engine/Log.h"
#include "sdk/analytics/Endpoint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    eng::SetLogSink([](eng::LogLevel, const std::string&) {});
    return true;
  }();
  (void)quiet;
  if (size < 2) return 0;
  Tidepool::DeliverySettings delivery;
  delivery.SnowflakeURL = "http://127.0.0.1:9";  // never contacted: the answer is fed by hand
  delivery.MaxBatchEvents = 3;
  Tidepool::SnowflakeEndpoint endpoint(delivery);
  endpoint.store().Open("", Tidepool::EventStore::Limits{});
  std::vector<Tidepool::EventStore::Entry> entries;
  for (int i = 0; i < 5; ++i) entries.push_back({0, "id" + std::to_string(i), "{\"n\":" + std::to_string(i) + "}"});
  endpoint.store().Append(entries);
  auto batch = endpoint.BuildUploadBatch();
  if (!batch) std::abort();

  eng::HttpResponse response;
  response.result = static_cast<eng::HttpResult>(data[0] % 3);
  response.status = 100 + data[1] * 2;  // 100 to 610
  response.body.assign(reinterpret_cast<const char*>(data + 2), size - 2);
  const int64_t before = endpoint.store().PendingCount() + endpoint.store().SetAsideCount();
  endpoint.OnUploadAnswer(*batch, response);
  const int64_t after = endpoint.store().PendingCount() + endpoint.store().SetAsideCount();
  const int64_t removed = before - after;
  const bool success = response.result == eng::HttpResult::Success;
  if (!success && removed != 0) std::abort();                                          // kept until a 2xx
  if (success && removed != static_cast<int64_t>(batch->seqs.size())) std::abort();    // and only the batch
  if (endpoint.isRequestRunning) std::abort();
  return 0;
}
