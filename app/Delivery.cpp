/*
 * Drains the waiting analytics events before exit by polling on the calling thread. After a flush,
 * each round applies the answers that came, counts what is left and starts a request on each idle
 * endpoint that still has events, until no endpoint is busy or the deadline passes.
 */
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "app/App.h"
#include "sdk/analytics/Analytics.h"
#include "sdk/analytics/Endpoint.h"

namespace app {

bool DeliverWaitingEvents(double maxSeconds) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                        std::chrono::duration<double>(maxSeconds));
  Tidepool::Analytics::Flush();
  struct Waiting {
    Tidepool::EndpointStandard* endpoint;
    // Baseline for giving up: failures from earlier in the run do not rule an endpoint out, only a
    // count above this does, so 2 before means stopping at 3.
    int failuresBefore;
  };
  std::vector<Waiting> endpoints;
  for (const auto& logger : Tidepool::Analytics::loggers())
    if (auto* e = dynamic_cast<Tidepool::EndpointStandard*>(logger.get()); e && !e->API_ENDPOINT().empty())
      endpoints.push_back({e, e->ConsecutiveFailures()});
  int64_t left = 0;
  for (;;) {
    bool busy = false;
    left = 0;
    for (const Waiting& w : endpoints) {
      Tidepool::EndpointStandard& e = *w.endpoint;
      e.Update(0);  // applies the answers that came
      const int64_t waiting = e.store().PendingCount() + e.store().UnreportedDrops();
      // Counted before the failure check, so events of an endpoint given up on still make the
      // result false.
      left += waiting;
      // A service that does not answer is not asked again and again: the events keep for the next run.
      if (e.ConsecutiveFailures() > w.failuresBefore) continue;
      if (e.isRequestRunning || waiting > 0) busy = true;
      if (!e.isRequestRunning && waiting > 0) e.APIRequest();
    }
    // Tested after a round, so even maxSeconds 0 gives every endpoint one pass.
    if (!busy || Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (left > 0)
    std::fprintf(stderr, "cradle: %lld analytics events were not delivered; they stay in the data folder for the "
                         "next run\n", static_cast<long long>(left));
  return left == 0;
}

}  // namespace app
