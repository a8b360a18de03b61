/*
 * Runs a loopback HTTP server that accepts event, prediction and revenue posts, keeps what it got
 * for later inspection, and can spoil chosen answers on demand. Each data request goes through
 * `Handle`, which first picks a fault, then stores the request, then answers. The server's worker
 * threads and the owner's calls share the state in `Impl`, guarded by one mutex that is not
 * recursive, so helpers differ in whether they lock or expect the lock to be held. A listener
 * thread serves requests and a watchdog thread stops the server on request or after the time
 * limit.
 */
#include "tools/cradle-collector/Collector.h"

// The library's feature switches come with its pkg-config flags, as Debian built it.
#include <httplib.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>
#include <unordered_set>

namespace collector {
namespace {

using eng::OrderedJson;
using Clock = std::chrono::steady_clock;

// 16 MiB, given to the server as its limit on a request body.
constexpr size_t kMaxPayloadBytes = 16u << 20;
// What a test or a session sends is far below this; the cap keeps a runaway client from eating memory.
constexpr size_t kMaxStoredEvents = 2'000'000;
// Counted per path, not over all of them.
constexpr size_t kMaxStoredRequests = 100'000;
// A hanging or delayed request occupies its worker for the whole wait, so this bounds how many can
// wait while others are still served.
constexpr int kThreads = 16;
// How often waiting handlers look at the stop flag, and so about how late they notice a stop.
constexpr int kPollStepMs = 20;
constexpr int kJsonDepth = 64;

// Used both to create the routes and to check a fault's path, so a path added here is accepted by
// both. `Handle` treats anything but "/event" as a "data" request.
const char* const kDataPaths[] = {"/event", "/ml_features", "/ml_revenue"};

// The whole text has to be a number: for "503x" the scan ends at the "x" and the result is false.
// `strtod` also accepts "nan" and "inf", which the caller's range checks turn away, since no
// comparison with NaN holds and each range has an upper end.
bool ParseNumber(const std::string& text, double& value) {
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return !text.empty() && end && *end == '\0';
}

bool ParseKind(const std::string& text, FaultKind& kind) {
  static const std::pair<const char*, FaultKind> kNames[] = {
      {"status", FaultKind::Status}, {"delay", FaultKind::Delay},      {"hang", FaultKind::Hang},
      {"reset", FaultKind::Reset},   {"truncate", FaultKind::Truncate}};
  for (const auto& [name, value] : kNames) {
    if (text == name) {
      kind = value;
      return true;
    }
  }
  return false;
}

// Sets one named field of a fault rule from text; false with `error` set.
bool SetFaultField(FaultRule& rule, const std::string& name, const std::string& value, std::string& error) {
  // "kind" and "path" are handled first because they are the only fields that are not numbers. An
  // unknown name with a numeric value gets as far as the last branch, which it shares with values
  // out of range.
  double number = 0;
  if (name == "kind") {
    if (ParseKind(value, rule.kind)) return true;
    error = "unknown fault kind '" + value + "' (status, delay, hang, reset, truncate)";
    return false;
  }
  if (name == "path") {
    // An empty path is allowed and makes the rule apply to every data path.
    if (value.empty() || std::find(std::begin(kDataPaths), std::end(kDataPaths), value) != std::end(kDataPaths)) {
      rule.path = value;
      return true;
    }
    error = "unknown fault path '" + value + "'";
    return false;
  }
  if (!ParseNumber(value, number)) {
    error = "fault field '" + name + "' needs a number, got '" + value + "'";
    return false;
  }
  // The range is checked before the cast, which drops any fraction: 503.7 becomes 503, while 599.5
  // is refused.
  if (name == "status" && number >= 100 && number <= 599) {
    rule.status = static_cast<int>(number);
  } else if (name == "seconds" && number >= 0 && number <= 3600) {
    rule.seconds = number;
  } else if (name == "count" && number >= -1 && number <= 1e9) {
    rule.count = static_cast<int>(number);
  } else if (name == "fraction" && number >= 0 && number <= 1) {
    rule.fraction = number;
  } else {
    error = "fault field '" + name + "' is unknown or out of range";
    return false;
  }
  return true;
}

// The accepted socket of a request, found by its two ports (the library does not hand it out).
int FindConnectionSocket(int localPort, int remotePort) {
  // Looks through this process's open descriptors. The result is borrowed: the library still owns
  // the socket and closes it.
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  int found = -1;
  while (dirent* entry = readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    // Skips "." and "..", which are not numbers.
    if (!end || *end != '\0' || fd < 0) continue;
    sockaddr_in local{}, peer{};
    socklen_t localSize = sizeof local, peerSize = sizeof peer;
    // Fails for descriptors that are not sockets, such as files; the peer lookup below also drops
    // the listening socket, which has no peer.
    if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &localSize) != 0) continue;
    if (getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) continue;
    // All accepted connections share the local port, so the remote port tells them apart. When the
    // client lives in the same process, its end has the two ports the other way round and does not
    // match.
    if (local.sin_family == AF_INET && ntohs(local.sin_port) == localPort && ntohs(peer.sin_port) == remotePort) {
      found = static_cast<int>(fd);
      break;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace

bool ParseFaultRule(std::string_view text, FaultRule& rule, std::string& error) {
  // Collected in a fresh rule, so that fields not given get their defaults and the caller's rule
  // stays untouched on failure.
  FaultRule parsed;
  std::stringstream parts{std::string(text)};
  std::string part;
  // Empty text has no parts and yields the default rule. A field given twice keeps the later
  // value.
  while (std::getline(parts, part, ',')) {
    const size_t equals = part.find('=');
    if (equals == std::string::npos) {
      error = "fault part '" + part + "' is not name=value";
      return false;
    }
    // Splits at the first "=", so any further one belongs to the value.
    if (!SetFaultField(parsed, part.substr(0, equals), part.substr(equals + 1), error)) return false;
  }
  rule = parsed;
  return true;
}

// State shared by the handlers, the two threads and the owner. The listener starts only after
// `options`, `port` and `out` are set, so those are read without the lock; the fields below
// `mutex`, apart from `out` itself, are touched only with it held once the server runs.
struct Collector::Impl {
  CollectorOptions options;
  httplib::Server server;
  std::thread listener;
  std::thread watchdog;
  int port = -1;

  mutable std::mutex mutex;
  // Signalled both when a stop is asked for and when the listener has ended. The waiters look for
  // different flags, hence `notify_all`.
  std::condition_variable stoppedChanged;
  // A stop was asked for; handlers that wait give up when they see it.
  bool stopping = false;
  // The listening call has returned, which comes later than `stopping` in a normal stop.
  bool listenerDone = false;
  std::vector<FaultRule> faults;
  std::mt19937 random;
  OrderedJson rules = OrderedJson::object();
  CollectorStats stats;
  // Decides whether an id is new. It goes on growing after `uniqueEvents` has reached its cap, so
  // duplicates are still recognised.
  std::unordered_set<std::string> seenIds;
  // Ids in order of first arrival, matching `uniqueEvents` index by index.
  std::vector<std::string> idOrder;
  std::vector<OrderedJson> uniqueEvents;
  std::map<std::string, std::vector<OrderedJson>> dataRequests;
  // Null when no output path was given; then nothing is recorded.
  FILE* out = nullptr;

  bool IsStopping() {
    std::lock_guard<std::mutex> lock(mutex);
    return stopping;
  }

  // The fault for this request, if any applies (consumes one use of the rule).
  bool PickFault(const std::string& path, FaultRule& fault) {
    // Rules are tried in the order they were added and the first that applies wins. The request is
    // counted here whether or not a fault is found.
    std::lock_guard<std::mutex> lock(mutex);
    ++stats.requests;
    for (auto it = faults.begin(); it != faults.end(); ++it) {
      if (!it->path.empty() && it->path != path) continue;
      if (it->count == 0) continue;
      // Draws a number from 0 up to but not including 1, so a fraction of 0 never hits. A rule
      // with fraction 1 draws nothing and leaves the random sequence as it was.
      if (it->fraction < 1 && std::uniform_real_distribution<double>(0, 1)(random) >= it->fraction) continue;
      // Copied before the next line may erase the rule. A count of 2 goes to 1, then to 0 and out
      // of the list; -1 is never lowered.
      fault = *it;
      if (it->count > 0 && --it->count == 0) faults.erase(it);
      ++stats.faultsApplied;
      return true;
    }
    return false;
  }

  // The caller holds `mutex`, which keeps lines from different requests apart and in arrival
  // order.
  void WriteLine(const OrderedJson& line) {
    if (!out) return;
    const std::string text = eng::JsonDump(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), out);
  }

  // Takes `mutex` itself, so calling it with the lock held would deadlock.
  void Reject(httplib::Response& res, const std::string& why) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      ++stats.rejected;
    }
    res.status = 400;
    res.set_content(eng::JsonDump(OrderedJson{{"ok", false}, {"error", why}}), "application/json");
  }

  // Stores the events of one "/event" upload; the answer body on success, nullopt after a 400.
  std::optional<std::string> StoreEvents(const httplib::Request& req, httplib::Response& res) {
    if (!req.has_param("datas")) {
      Reject(res, "missing form field 'datas'");
      return std::nullopt;
    }
    std::string error;
    std::optional<OrderedJson> datas = eng::JsonParse(req.get_param_value("datas"), error, kJsonDepth);
    if (!datas || !datas->is_array()) {
      Reject(res, datas ? "'datas' is not a JSON array" : "'datas' is not JSON: " + error);
      return std::nullopt;
    }
    // A separate pass before anything is stored, so one bad entry refuses the batch as a whole.
    for (const OrderedJson& event : *datas) {
      if (!event.is_object()) {
        Reject(res, "'datas' holds something other than objects");
        return std::nullopt;
      }
    }
    // Held for the whole batch, so its events stay together in the record.
    std::lock_guard<std::mutex> lock(mutex);
    uint64_t stored = 0, duplicates = 0;
    for (const OrderedJson& event : *datas) {
      auto id = event.find("event_id");
      bool duplicate = false;
      // An id that is not a string counts as no id: the event is recorded but cannot be a
      // duplicate.
      if (id == event.end() || !id->is_string()) {
        ++stats.withoutId;
      } else if (seenIds.insert(id->get<std::string>()).second) {
        ++stats.uniqueEvents;
        // Past the cap the event is no longer kept in memory, but it is still counted and
        // recorded. Both lists grow together or not at all.
        if (uniqueEvents.size() < kMaxStoredEvents) {
          idOrder.push_back(id->get<std::string>());
          uniqueEvents.push_back(event);
        }
      } else {
        duplicate = true;
        ++stats.duplicates;
        ++duplicates;
      }
      ++stats.eventsReceived;
      // Counts duplicates and events without an id too, so it equals the size of the batch.
      ++stored;
      OrderedJson line = OrderedJson::object();
      line["path"] = "/event";
      line["event_id"] = id != event.end() ? *id : OrderedJson();
      line["duplicate"] = duplicate;
      line["event"] = event;
      WriteLine(line);
    }
    // Once per batch, so the record on disk is complete before the client gets its answer.
    if (out) std::fflush(out);
    return eng::JsonDump(OrderedJson{{"ok", true}, {"stored", stored}, {"duplicates", duplicates}});
  }

  // The prediction answer for one "/ml_features" request: the first rule that matches.
  std::pair<int, std::string> Predict(const OrderedJson& data) {
    // Held to the end, because `chosen` points into `rules`, which `SetRules` may replace. The
    // loops rely on the shapes that `SetRules` has checked.
    std::lock_guard<std::mutex> lock(mutex);
    ++stats.predictions;
    const OrderedJson* chosen = nullptr;
    if (auto list = rules.find("rules"); list != rules.end()) {
      for (const OrderedJson& rule : *list) {
        // A rule without an id applies to any experiment; one with an id needs the request to
        // carry the same value.
        if (auto id = rule.find("experiment_id"); id != rule.end()) {
          auto asked = data.find("experiment_id");
          if (asked == data.end() || *asked != *id) continue;
        }
        bool matches = true;
        // Each key listed must be in the request with an equal value; other keys of the request
        // are ignored. With {"level": 3}, a request with level 4 or no level falls to the next
        // rule.
        if (auto match = rule.find("match"); match != rule.end()) {
          for (auto it = match->begin(); it != match->end(); ++it) {
            auto value = data.find(it.key());
            if (value == data.end() || *value != it.value()) matches = false;
          }
        }
        if (matches) {
          chosen = &rule;
          break;
        }
      }
    }
    if (!chosen) {
      auto fallback = rules.find("default");
      return {200, eng::JsonDump(fallback != rules.end() ? *fallback : OrderedJson{{"err", 0}, {"prediction", "0"}})};
    }
    const int status = chosen->value("status", 200);
    // "body" wins over "answer" and goes out as raw text, which makes answers possible that are
    // not valid JSON. A rule with neither sends an empty body.
    if (auto body = chosen->find("body"); body != chosen->end()) return {status, body->get<std::string>()};
    auto answer = chosen->find("answer");
    return {status, answer != chosen->end() ? eng::JsonDump(*answer) : std::string()};
  }

  // Stores one "data" request; the answer (status, body) on success, nullopt after a 400.
  std::optional<std::pair<int, std::string>> StoreData(const std::string& path, const httplib::Request& req,
                                                        httplib::Response& res) {
    if (!req.has_param("data")) {
      Reject(res, "missing form field 'data'");
      return std::nullopt;
    }
    std::string error;
    std::optional<OrderedJson> data = eng::JsonParse(req.get_param_value("data"), error, kJsonDepth);
    if (!data || !data->is_object()) {
      Reject(res, data ? "'data' is not a JSON object" : "'data' is not JSON: " + error);
      return std::nullopt;
    }
    {
      // The block releases the lock before `Predict`, which takes it again.
      std::lock_guard<std::mutex> lock(mutex);
      auto& list = dataRequests[path];
      // Beyond the cap the request is still recorded and answered, just not kept in memory.
      if (list.size() < kMaxStoredRequests) list.push_back(*data);
      if (path == "/ml_revenue") ++stats.revenueReports;
      WriteLine(OrderedJson{{"path", path}, {"data", *data}});
      if (out) std::fflush(out);
    }
    if (path == "/ml_features") return Predict(*data);
    return std::make_pair(200, eng::JsonDump(OrderedJson{{"ok", true}}));
  }

  // Waits while the client is connected (or `seconds` pass, or the server stops).
  void Hang(const httplib::Request& req, double seconds) {
    // Looked up once, as the descriptor stays open while the handler has the request.
    const int fd = FindConnectionSocket(req.local_port, req.remote_port);
    const auto start = Clock::now();
    while (!IsStopping()) {
      // Zero seconds means no limit of its own: only the client leaving or a stop ends the wait.
      if (seconds > 0 && std::chrono::duration<double>(Clock::now() - start).count() >= seconds) return;
      if (fd >= 0) {
        // `POLLRDHUP` reports that the client has closed its side without reading from the socket.
        // The poll timeout also serves as the pause between two looks at the stop flag.
        pollfd watch{fd, POLLRDHUP, 0};
        if (poll(&watch, 1, kPollStepMs) > 0 && (watch.revents & (POLLRDHUP | POLLHUP | POLLERR))) return;
      } else {
        // Without the socket a client that leaves goes unnoticed, so only the time limit or a stop
        // ends the loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollStepMs));
      }
    }
  }

  void Sleep(double seconds) {
    // Waits in short steps so that a stop cuts the delay off; the end may be late by about one
    // step.
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until && !IsStopping()) std::this_thread::sleep_for(std::chrono::milliseconds(kPollStepMs));
  }

  // Drops the connection: no answer reaches the client, the close is a reset.
  static void ResetConnection(const httplib::Request& req, httplib::Response& res) {
    const int fd = FindConnectionSocket(req.local_port, req.remote_port);
    if (fd >= 0) {
      // Lingering switched on with a time of zero makes the later close drop unsent data and send
      // a reset. The descriptor is not closed here, since the library does that.
      linger abort{1, 0};
      setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      // Makes the library's own attempt to write the answer fail. The signal such a write can
      // raise is ignored from `Start` on.
      shutdown(fd, SHUT_RDWR);
    }
    // Reaches the client only if the socket was not found; then a 500 stands in for the reset.
    res.status = 500;
    res.set_header("Connection", "close");
  }

  // Every data path: picks a fault, stores, answers.
  void Handle(const std::string& path, const httplib::Request& req, httplib::Response& res) {
    FaultRule fault;
    // Picked before the form is checked, so even a malformed request uses up a rule.
    const bool faulty = PickFault(path, fault);
    // This kind and the hang return before storing, so the event is lost as far as the collector
    // knows.
    if (faulty && fault.kind == FaultKind::Status) {
      res.status = fault.status;
      res.set_content(eng::JsonDump(OrderedJson{{"ok", false}, {"error", "injected"}}), "application/json");
      return;
    }
    if (faulty && fault.kind == FaultKind::Hang) {
      Hang(req, fault.seconds);
      res.status = 503;
      return;
    }
    int status = 200;
    std::string body;
    if (path == "/event") {
      std::optional<std::string> answer = StoreEvents(req, res);
      // The 400 is already in `res`; the fault picked above is then spent without any further
      // effect.
      if (!answer) return;
      body = *answer;
    } else {
      auto answer = StoreData(path, req, res);
      if (!answer) return;
      status = answer->first;
      body = answer->second;
    }
    // Comes after storing, so a client that gives up during the delay has still delivered.
    // Afterwards the normal answer goes out.
    if (faulty && fault.kind == FaultKind::Delay) Sleep(fault.seconds);
    if (faulty && fault.kind == FaultKind::Reset) {
      ResetConnection(req, res);
      return;
    }
    res.status = status;
    if (faulty && fault.kind == FaultKind::Truncate) {
      // Declares more than it sends, then gives up: the client sees a cut answer.
      const std::string half = body.substr(0, body.size() / 2);
      // For the 11-byte `{"ok":true}` this declares 75 bytes and sends 5. The extra 64 keep the
      // declared length above what is sent even when the body is empty.
      res.set_content_provider(body.size() + 64, "application/json",
                               [half](size_t offset, size_t, httplib::DataSink& sink) {
                                 // Sends the half once; returning false then ends the transfer
                                 // instead of asking for the rest.
                                 if (offset == 0 && !half.empty()) sink.write(half.data(), half.size());
                                 return false;
                               });
      return;
    }
    res.set_content(body, "application/json");
  }

  void HandleControlFault(const httplib::Request& req, httplib::Response& res) {
    FaultRule rule;
    std::string error;
    // The rule is built locally and joins the list only when all its fields are good, so a refused
    // request adds nothing.
    for (const auto& [name, value] : req.params) {
      if (!SetFaultField(rule, name, value, error)) {
        res.status = 400;
        res.set_content(error, "text/plain");
        return;
      }
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      faults.push_back(rule);
    }
    res.set_content("{\"ok\":true}", "application/json");
  }

  OrderedJson StatsJson() {
    CollectorStats s;
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Copied under the lock so that the numbers belong together; the JSON is built after it is
      // released.
      s = stats;
    }
    return OrderedJson{{"requests", s.requests},           {"events_received", s.eventsReceived},
                       {"unique_events", s.uniqueEvents},  {"duplicates", s.duplicates},
                       {"without_id", s.withoutId},        {"rejected", s.rejected},
                       {"faults_applied", s.faultsApplied}, {"predictions", s.predictions},
                       {"revenue_reports", s.revenueReports}};
  }

  void Routes() {
    for (const char* path : kDataPaths) {
      // Captured by value, as the handler runs long after this loop has ended.
      const std::string name = path;
      server.Post(name, [this, name](const httplib::Request& req, httplib::Response& res) { Handle(name, req, res); });
    }
    server.Post("/control/fault", [this](const httplib::Request& req, httplib::Response& res) {
      HandleControlFault(req, res);
    });
    server.Post("/control/clear", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex);
      faults.clear();
      res.set_content("{\"ok\":true}", "application/json");
    });
    server.Get("/control/stats", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(eng::JsonDump(StatsJson()), "application/json");
    });
    server.Post("/control/stop", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content("{\"ok\":true}", "application/json");
      // Stopping from inside a handler would wait for this very handler: the watchdog does it.
      std::lock_guard<std::mutex> lock(mutex);
      // Wakes the watchdog, which then calls `Stop`, and ends any `Hang` or `Sleep` in other
      // handlers.
      stopping = true;
      stoppedChanged.notify_all();
    });
  }
};

Collector::Collector(CollectorOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  // The seed fixes the sequence that decides which requests a fraction rule hits.
  impl_->random.seed(impl_->options.seed);
}

// The order matters: stop, then wait for both threads, then close the record. Handlers write to
// `out` until the listener is done, and the watchdog uses this object, so neither may outlive the
// members.
Collector::~Collector() {
  Stop();
  if (impl_->listener.joinable()) impl_->listener.join();
  if (impl_->watchdog.joinable()) impl_->watchdog.join();
  if (impl_->out) std::fclose(impl_->out);
}

bool Collector::Start(std::string& error) {
  Impl& s = *impl_;
  // The thread stays joinable until the destructor, so a collector that has started once cannot be
  // started again, even after it stopped.
  if (s.listener.joinable()) {
    error = "already started";
    return false;
  }
  // A client that goes away mid-answer must not kill the process.
  signal(SIGPIPE, SIG_IGN);
  // Read before any port is bound, so a bad file leaves no server behind.
  if (!s.options.rulesPath.empty()) {
    std::ifstream file(s.options.rulesPath, std::ios::binary);
    if (!file) {
      error = "cannot read rules file " + s.options.rulesPath;
      return false;
    }
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string parseError;
    std::optional<OrderedJson> rules = eng::JsonParse(text, parseError, kJsonDepth);
    if (!rules) {
      error = "rules file " + s.options.rulesPath + ": " + parseError;
      return false;
    }
    if (!SetRules(*rules, parseError)) {
      error = "rules file " + s.options.rulesPath + ": " + parseError;
      return false;
    }
  }
  if (!s.options.outPath.empty()) {
    // Appends, so the lines of an earlier run stay in the file.
    s.out = std::fopen(s.options.outPath.c_str(), "a");
    if (!s.out) {
      error = "cannot open output file " + s.options.outPath;
      return false;
    }
  }
  // The library takes ownership of the pool and deletes it.
  s.server.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
  s.server.set_payload_max_length(kMaxPayloadBytes);
  s.server.set_keep_alive_max_count(100);
  s.server.set_read_timeout(5, 0);
  s.server.set_write_timeout(5, 0);
  s.Routes();
  // Port 0 lets the system pick a free one, which `Port` then reports. Either way only the
  // loopback address is bound.
  if (s.options.port == 0) {
    s.port = s.server.bind_to_any_port("127.0.0.1");
  } else {
    s.port = s.server.bind_to_port("127.0.0.1", s.options.port) ? s.options.port : -1;
  }
  if (s.port <= 0) {
    error = "cannot listen on 127.0.0.1:" + std::to_string(s.options.port);
    return false;
  }
  s.listener = std::thread([&s] {
    // Blocks until the server stops.
    s.server.listen_after_bind();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Both flags are set, so if listening ends without anyone asking, the watchdog wakes up too
    // instead of waiting out the limit.
    s.listenerDone = true;
    s.stopping = true;
    s.stoppedChanged.notify_all();
  });
  // The library's stop only reaches a server that already runs: wait for it, so that a Stop right
  // after Start cannot be lost (and the join hang).
  for (int waited = 0; waited < 2000 && !s.server.is_running(); ++waited) {
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      // Listening failed or ended already, so the server will not be seen running and waiting
      // longer is pointless.
      if (s.listenerDone) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Zero or a negative limit becomes 60 seconds; there is no way to run without one.
  const double limit = s.options.maxSeconds > 0 ? s.options.maxSeconds : 60;
  s.watchdog = std::thread([this, &s, limit] {
    std::unique_lock<std::mutex> lock(s.mutex);
    s.stoppedChanged.wait_for(lock, std::chrono::duration<double>(limit), [&s] { return s.stopping; });
    // `Stop` locks the same mutex, so it has to be free by then. It is called after a timeout and
    // after a request alike.
    lock.unlock();
    Stop();
  });
  return true;
}

int Collector::Port() const { return impl_->port; }

std::string Collector::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

// May be called more than once and from different threads: the watchdog and the destructor both
// do. The flag goes up first so that waiting handlers return and free their workers, and the lock
// is released before the server is told to stop.
void Collector::Stop() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->stopping = true;
    impl_->stoppedChanged.notify_all();
  }
  impl_->server.stop();
}

// True once the listener has ended, or at once if it never started; false when the time runs out
// first. It only waits and does not ask for a stop.
bool Collector::WaitUntilStopped(double seconds) {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  return impl_->stoppedChanged.wait_for(lock, std::chrono::duration<double>(seconds),
                                        [this] { return impl_->listenerDone || !impl_->listener.joinable(); });
}

void Collector::AddFault(const FaultRule& rule) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // Added at the end, so rules already in the list are tried before it.
  impl_->faults.push_back(rule);
}

void Collector::ClearFaults() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->faults.clear();
}

// Everything is checked before the lock is taken, so a refusal leaves the old rules in force.
// Success replaces them as a whole, and an empty object brings back the neutral answer. `Predict`
// reads the rules without checking types again, so a new field used there has to be checked here.
bool Collector::SetRules(const OrderedJson& rules, std::string& error) {
  if (!rules.is_object()) {
    error = "rules must be a JSON object";
    return false;
  }
  if (auto list = rules.find("rules"); list != rules.end()) {
    if (!list->is_array()) {
      error = "'rules' must be an array";
      return false;
    }
    for (size_t i = 0; i < list->size(); ++i) {
      const OrderedJson& rule = (*list)[i];
      const std::string at = "rules[" + std::to_string(i) + "]";
      if (!rule.is_object()) {
        error = at + " must be an object";
        return false;
      }
      if (auto id = rule.find("experiment_id"); id != rule.end() && !id->is_string()) {
        error = at + ".experiment_id must be a string";
        return false;
      }
      if (auto match = rule.find("match"); match != rule.end() && !match->is_object()) {
        error = at + ".match must be an object";
        return false;
      }
      if (auto body = rule.find("body"); body != rule.end() && !body->is_string()) {
        error = at + ".body must be a string";
        return false;
      }
      // The type test comes first, so the number is read only from an integer: the string "200" is
      // refused, not converted.
      if (auto status = rule.find("status"); status != rule.end() &&
          (!status->is_number_integer() || status->get<int64_t>() < 100 || status->get<int64_t>() > 599)) {
        error = at + ".status must be an HTTP status code";
        return false;
      }
    }
  }
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->rules = rules;
  return true;
}

CollectorStats Collector::Stats() const {
  // Returns a copy taken under the lock, so the counters match each other but do not follow later
  // requests.
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->stats;
}

std::vector<std::string> Collector::UniqueEventIds() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->idOrder;
}

std::vector<OrderedJson> Collector::UniqueEvents() const {
  // The first copy of each id, in order of arrival. Events without an id are not among them.
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->uniqueEvents;
}

std::vector<OrderedJson> Collector::DataRequests(const std::string& path) const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // Looked up with `find`, so asking for a path adds no entry. Events are kept elsewhere, so
  // "/event" gives an empty list.
  auto it = impl_->dataRequests.find(path);
  return it != impl_->dataRequests.end() ? it->second : std::vector<OrderedJson>();
}

}  // namespace collector
