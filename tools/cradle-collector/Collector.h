// A loopback stand-in for the maker's collection and experiment services, for tests and for people
// working on the SDK: accepts "/event" uploads (form field "datas") and "/ml_features" and "/ml_revenue"
// requests (field "data"), de-duplicates events by "event_id", writes what it received as JSON lines,
// answers predictions from rules, and injects faults on request. Listens on 127.0.0.1 only and stops by
// itself after its time limit.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.h"

namespace collector {

/// What an injected fault does to a request.
enum class FaultKind {
  Status,    ///< answers with `status` and stores nothing
  Delay,     ///< stores, waits `seconds`, then answers normally
  Hang,      ///< stores nothing and never answers (until the client leaves, `seconds` pass or the server stops)
  Reset,     ///< stores, then drops the connection without an answer
  Truncate,  ///< stores, then sends half of a longer answer and closes
};

/// One fault rule: applies to the next `count` matching requests (-1: all), each with probability `fraction`.
struct FaultRule {
  FaultKind kind = FaultKind::Status;
  int status = 500;      ///< Status: the code answered
  double seconds = 0;    ///< Delay: the wait; Hang: the longest hang (0: until the client leaves)
  int count = -1;        ///< matching requests it still applies to; -1 = no limit
  double fraction = 1;   ///< probability, 0 to 1, that a matching request is hit
  std::string path;      ///< "/event", "/ml_features", "/ml_revenue"; "" = every data path
};

/// Parses "kind=status,status=503,count=3,fraction=0.5,path=/event,seconds=2"; false with `error` set.
bool ParseFaultRule(std::string_view text, FaultRule& rule, std::string& error);

/// How the collector starts.
struct CollectorOptions {
  int port = 0;              ///< 0: an ephemeral port (read it with Port())
  std::string outPath;       ///< JSON-lines record of what arrived ("" = none)
  std::string rulesPath;     ///< prediction rules file ("" = the default answer only)
  double maxSeconds = 60;    ///< the server stops by itself after this long
  uint32_t seed = 1;         ///< random source of fault fractions (runs repeat)
};

/// Counters since start.
struct CollectorStats {
  uint64_t requests = 0;         ///< data requests received (every path, faults included)
  uint64_t eventsReceived = 0;   ///< event objects stored, duplicates included
  uint64_t uniqueEvents = 0;     ///< distinct "event_id" values stored
  uint64_t duplicates = 0;       ///< events whose "event_id" had been stored before
  uint64_t withoutId = 0;        ///< events without a string "event_id"
  uint64_t rejected = 0;         ///< requests answered 400 (missing or malformed field)
  uint64_t faultsApplied = 0;    ///< requests an injected fault hit
  uint64_t predictions = 0;      ///< "/ml_features" requests answered
  uint64_t revenueReports = 0;   ///< "/ml_revenue" requests stored
};

class Collector {
 public:
  explicit Collector(CollectorOptions options);
  /// Stops the server and joins its threads.
  ~Collector();
  Collector(const Collector&) = delete;
  Collector& operator=(const Collector&) = delete;

  /// Loads the rules, binds 127.0.0.1 and starts serving; false with `error` set.
  bool Start(std::string& error);
  /// The port it listens on (after Start).
  int Port() const;
  /// "http://127.0.0.1:<port>".
  std::string BaseUrl() const;
  /// Stops serving (idempotent); hanging requests end.
  void Stop();
  /// Blocks until the server stopped (time limit, "/control/stop" or Stop); false after `seconds`.
  bool WaitUntilStopped(double seconds);

  /// Adds a fault rule after the existing ones (the first rule that matches a request applies).
  void AddFault(const FaultRule& rule);
  /// Removes every fault rule.
  void ClearFaults();
  /// Replaces the prediction rules: {"rules":[{"experiment_id", "match":{...}, "answer":{...} |
  /// "body":"raw", "status":200}], "default":{...}}; false with `error` set (rules unchanged).
  bool SetRules(const eng::OrderedJson& rules, std::string& error);

  /// The counters.
  CollectorStats Stats() const;
  /// Distinct event ids in the order they first arrived.
  std::vector<std::string> UniqueEventIds() const;
  /// The first copy of every distinct event, in arrival order.
  std::vector<eng::OrderedJson> UniqueEvents() const;
  /// The "data" objects of the requests stored for `path` ("/ml_features" or "/ml_revenue").
  std::vector<eng::OrderedJson> DataRequests(const std::string& path) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace collector
