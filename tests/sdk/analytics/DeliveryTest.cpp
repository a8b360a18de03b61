// Delivery against the real loopback collector: events of a scripted session arrive exactly once after
// de-duplication while the collector fails, hangs and resets requests, and nothing is lost when the
// app is killed with SIGKILL at arbitrary moments and started again.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "sdk/analytics/AnalyticsFixture.h"
#include "tools/cradle-collector/Collector.h"

namespace Tidepool::test {
namespace {

using Clock = std::chrono::steady_clock;

class DeliveryTest : public AnalyticsTest {
 protected:
  DeliveryTest() : server(ServerOptions()) {
    std::string error;
    started = server.Start(error);
    EXPECT_TRUE(started) << error;
    delivery.SnowflakeURL = server.BaseUrl();
    delivery.MaxBatchEvents = 4;  // many small uploads: every fault meets some of them
    delivery.ConnectTimeoutSeconds = 1;
    delivery.RequestTimeoutSeconds = 1;  // a hung request ends here
    delivery.RetryMaxSeconds = 0.2f;
    settings.PushInterval = 0.05f;
  }

  static collector::CollectorOptions ServerOptions() {
    collector::CollectorOptions options;
    options.maxSeconds = 120;
    options.seed = 7;
    return options;
  }

  static collector::FaultRule Fault(collector::FaultKind kind, int count, int status = 500, double fraction = 1) {
    collector::FaultRule rule;
    rule.kind = kind;
    rule.count = count;
    rule.status = status;
    rule.fraction = fraction;
    rule.path = "/event";
    return rule;
  }

  /// Steps frames (with a little real time between them, for the network) until `done`; false after `seconds`.
  bool RunUntil(const std::function<bool()>& done, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
      if (done()) return true;
      Step(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }

  std::string DebugLines() {
    std::string out;
    for (const LogLine& l : lines)
      if (l.text.find("API") != std::string::npos || l.text.find("Event") != std::string::npos) out += "\n" + l.text;
    return out.substr(0, 3000);
  }

  bool Drained() {
    EndpointStandard& endpoint = Snowflake();
    return endpoint.store().PendingCount() == 0 && endpoint.StagedCount() == 0 && !endpoint.isRequestRunning &&
           Analytics::PendingEventCount() == 0;
  }

  /// Every event handed to the native layer (each one the endpoint recorded), by event id.
  std::map<std::string, eng::OrderedJson> Recorded() {
    std::map<std::string, eng::OrderedJson> events;
    std::ifstream spool(dir + "/data/" + eng::NativeAnalytics::kSpoolFileName);
    std::string line, error;
    while (std::getline(spool, line)) {
      auto wrapper = eng::JsonParse(line, error);
      if (!wrapper) continue;
      auto event = eng::JsonParse(wrapper->value("event", ""), error);
      if (event && (*event)["event_id"].is_string()) events[(*event)["event_id"].get<std::string>()] = *event;
    }
    return events;
  }

  /// Plays a short session: levels, screens, ads and custom events across two runs of the app.
  void PlayScriptedSession() {
    Start();
    Step(2);
    for (int level = 1; level <= 3; ++level) {
      Analytics::LogLevelStarted(level * 1000 + 1, Params{{"mode", "story"}});
      Analytics::LogScreen("Level" + std::to_string(level));
      Step(1);
      Analytics::LogAdWillDisplay("inter", "next_button", "net");
      Analytics::LogAdStarted("inter", "next_button", "net", 0.0125);
      Analytics::LogAdRevenue("inter", "unit-1", "net", 0.0125);
      Analytics::LogButton("Level" + std::to_string(level), "Next");
      for (int n = 0; n < 5; ++n) Analytics::LogEvent("tap", Params{{"level", level}, {"n", n}});
      Step(3);
      Analytics::LogLevelSucceeded(level * 1000 + 1, 10 + level);
      if (level == 2) Restart();  // a new run of the app: the stored log carries on
      Step(2);
    }
  }

  collector::Collector server;
  bool started = false;
};

TEST_F(DeliveryTest, EverySessionEventArrivesExactlyOnceThroughFailuresHangsAndResets) {
  ASSERT_TRUE(started);
  using collector::FaultKind;
  server.AddFault(Fault(FaultKind::Status, 3, 500));
  server.AddFault(Fault(FaultKind::Hang, 2));
  server.AddFault(Fault(FaultKind::Reset, 2));      // stored, then no answer: sent again, de-duplicated
  server.AddFault(Fault(FaultKind::Truncate, 1));   // stored, answer cut short
  server.AddFault(Fault(FaultKind::Status, 1, 429));
  server.AddFault(Fault(FaultKind::Status, 1, 408));
  server.AddFault(Fault(FaultKind::Status, -1, 503, 0.25));

  PlayScriptedSession();
  const std::map<std::string, eng::OrderedJson> recorded = Recorded();
  ASSERT_GT(recorded.size(), 30u);
  ASSERT_TRUE(RunUntil([&] { return Drained() && server.Stats().uniqueEvents >= recorded.size(); }, 60))
      << "pending " << Snowflake().store().PendingCount() << ", arrived " << server.Stats().uniqueEvents << " of "
      << recorded.size() << DebugLines();

  const collector::CollectorStats stats = server.Stats();
  EXPECT_GE(stats.faultsApplied, 10u);
  EXPECT_GT(stats.duplicates, 0u) << "resets and cut answers must lead to repeats";
  EXPECT_EQ(stats.withoutId, 0u);
  const std::vector<eng::OrderedJson> arrived = server.UniqueEvents();
  EXPECT_EQ(arrived.size(), recorded.size());
  for (const eng::OrderedJson& event : arrived) {
    auto match = recorded.find(event.value("event_id", ""));
    ASSERT_NE(match, recorded.end()) << "unexpected " << event.dump();
    EXPECT_EQ(event, match->second);  // byte for byte what was recorded, members in order
  }
}

TEST_F(DeliveryTest, RefusedBatchesAreSplitAndEveryGoodEventStillArrives) {
  ASSERT_TRUE(started);
  server.AddFault(Fault(collector::FaultKind::Status, 2, 400));
  PlayScriptedSession();
  const std::map<std::string, eng::OrderedJson> recorded = Recorded();
  ASSERT_TRUE(RunUntil([&] { return Drained() && server.Stats().uniqueEvents >= recorded.size(); }, 60));
  // Two refusals in a row shrink the batch to one event, which is then set aside; the rest arrive.
  EXPECT_LE(Snowflake().store().SetAsideCount(), 1);
  EXPECT_EQ(server.Stats().uniqueEvents + static_cast<uint64_t>(Snowflake().store().SetAsideCount()),
            recorded.size());
}

TEST_F(DeliveryTest, TenRefusalsInARowLoseNoEventOnceTheRefusedGetTheirNextTry) {
  ASSERT_TRUE(started);
  const struct {
    const char* name;
    bool restart;  // the next start gives the refused events their try; else the daily retry in the session
  } cases[] = {{"next start", true}, {"later in the session", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    delivery.RefusedRetrySeconds = c.restart ? 86400 : 5;  // long after the burst
    server.ClearFaults();
    server.AddFault(Fault(collector::FaultKind::Status, 10, 400));
    PlayScriptedSession();
    if (c.restart) {
      ASSERT_TRUE(RunUntil([&] { return Drained() && server.Stats().faultsApplied >= 10; }, 30));
      EXPECT_GT(Snowflake().store().SetAsideCount(), 4) << "single events refused";
      Restart();
    }
    ASSERT_TRUE(RunUntil([&] { return Drained() && Snowflake().store().SetAsideCount() == 0; }, 30))
        << "set aside: " << Snowflake().store().SetAsideCount() << DebugLines();
    std::set<std::string> arrived;
    for (const std::string& id : server.UniqueEventIds()) arrived.insert(id);
    const std::map<std::string, eng::OrderedJson> recorded = Recorded();
    for (const auto& [id, event] : recorded) EXPECT_TRUE(arrived.count(id)) << "never arrived: " << event.dump();
    ResetAnalytics();
  }
}

TEST_F(DeliveryTest, AnEventRefusedOnEveryTryIsDroppedAndTheDropReported) {
  ASSERT_TRUE(started);
  delivery.MaxRefusals = 2;
  Start();
  Step(2);
  Snowflake().store().Append({{0, "broken-id", "{this is not json}"}});
  for (int n = 0; n < 3; ++n) Analytics::LogEvent("good", Params{{"n", n}});
  ASSERT_TRUE(RunUntil([&] { return Drained() && Snowflake().store().SetAsideCount() == 1; }, 30)) << DebugLines();
  Restart();  // its second and last try
  ASSERT_TRUE(RunUntil([&] { return Drained() && Snowflake().store().UnreportedDrops() == 0; }, 30)) << DebugLines();
  EXPECT_EQ(Snowflake().store().SetAsideCount(), 0);
  int good = 0, dropped = 0;
  for (const eng::OrderedJson& event : server.UniqueEvents()) {
    if (event.value("type", "") == "good") ++good;
    if (event.value("type", "") == "analytics_events_dropped") dropped += event.value("dropped", 0);
  }
  EXPECT_EQ(good, 3);
  EXPECT_EQ(dropped, 1);
}

TEST_F(DeliveryTest, ACleanExitLeavesNothingTheServiceAcknowledgedToSendAgain) {
  ASSERT_TRUE(started);
  delivery.MaxBatchEvents = 200;
  const struct {
    const char* name;
    bool quit;  // quit while the upload waits for its answer; else focus is lost once the answer came
  } cases[] = {{"quit", true}, {"focus loss", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.ClearFaults();
    Start();
    ASSERT_TRUE(RunUntil([&] { return Drained(); }, 20));
    collector::FaultRule slow = Fault(collector::FaultKind::Delay, 1);
    slow.seconds = 0.3;
    if (c.quit) server.AddFault(slow);
    Analytics::LogEvent("last_words", Params{{"n", 1}});
    Analytics::LogEvent("last_words", Params{{"n", 2}});
    ASSERT_TRUE(RunUntil([&] { return Snowflake().isRequestRunning; }, 10));
    if (c.quit) {
      world.NotifyQuit();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the answer arrives between frames
      world.NotifyPause(true);
    }
    EXPECT_FALSE(Snowflake().isRequestRunning);
    EXPECT_EQ(Snowflake().store().PendingCount(), 0) << "acknowledged events still in the log" << DebugLines();
    world.NotifyPause(false);
    const uint64_t duplicates = server.Stats().duplicates;
    Restart();
    ASSERT_TRUE(RunUntil([&] { return Drained(); }, 20));
    EXPECT_EQ(server.Stats().duplicates, duplicates) << "the next run sent acknowledged events again";
    ResetAnalytics();
  }
}

// ---- kill -9 ----

// The child process: logs "kill_probe" events numbered from `first` (forever when `logging`), writes each
// number to the ledger once the frame that stored it has ended, and uploads all the while. Without
// logging it only delivers what is stored and exits 0 once nothing waits (3 when it cannot drain, 5 when
// events were set aside as refused).
class KillTest : public DeliveryTest {
 protected:
  // Kills come thick and fast: bigger batches let the last run deliver the lot in time.
  KillTest() { delivery.MaxBatchEvents = 64; }

  [[noreturn]] void ChildRun(int first, bool logging) {
    eng::SetLogSink([](eng::LogLevel level, const std::string& text) {
      if (level >= eng::LogLevel::Warning && text.rfind("API", 0) != 0) std::fprintf(stderr, "child: %s\n", text.c_str());
    });
    eng::Prefs::Open(dir + "/data");
    DevicePrefs::ReloadKeyPrefix();
    Start();
    const int ledger = ::open((dir + "/ledger").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (!logging) {
      const bool drained = RunUntil([&] { return Drained(); }, 30);
      _exit(!drained ? 3 : Snowflake().store().SetAsideCount() > 0 ? 5 : 0);  // 5: something was refused
    }
    for (int n = first;; ++n) {
      Analytics::LogEvent("kill_probe", Params{{"n", n}});
      Step(1);  // the event is in the event log when its frame ends
      const std::string text = std::to_string(n) + "\n";
      if (::write(ledger, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(4);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // a busy player, not a flood
    }
  }

  std::vector<int> Ledger() {
    std::vector<int> numbers;
    std::ifstream in(dir + "/ledger");
    int n = 0;
    while (in >> n) numbers.push_back(n);
    return numbers;
  }

  /// Waits for `pid` at most `seconds`; kills it when it overstays. Its exit status, or -1.
  static int WaitFor(pid_t pid, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (Clock::now() < deadline) {
      if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
  }
};

TEST_F(KillTest, EventsLoggedBeforeSigkillAllArriveOnceAfterRestarts) {
  ASSERT_TRUE(started);
  server.AddFault(Fault(collector::FaultKind::Reset, -1, 500, 0.2));
  server.AddFault(Fault(collector::FaultKind::Status, -1, 500, 0.2));
  eng::Prefs::Close();  // each child opens the stores itself; no connection crosses a fork
  std::mt19937 random(11);
  std::set<int> relogged;  // a number stored but not yet in the ledger when killed is logged again
  // A handful of kills in the suite; CI's crash-safety stage asks for a few dozen.
  const char* roundsText = std::getenv("CRADLE_KILL_ROUNDS");
  const int rounds = roundsText ? std::clamp(std::atoi(roundsText), 1, 200) : 5;
  for (int round = 0; round < rounds; ++round) {
    const std::vector<int> ledger = Ledger();
    const int first = ledger.empty() ? 0 : ledger.back() + 1;
    relogged.insert(first);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) ChildRun(first, true);
    // Early kills land in start-up and the first uploads, later ones amid steady logging and uploading.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(40, 450)(random)));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended before it was killed";
  }
  if (!Ledger().empty()) relogged.insert(Ledger().back() + 1);  // the last killed run's tail
  server.ClearFaults();
  const pid_t last = ::fork();
  ASSERT_GE(last, 0);
  if (last == 0) ChildRun(0, false);
  ASSERT_EQ(WaitFor(last, 40), 0) << "the last run could not deliver what was stored (3) or found refused events (5)";
  eng::Prefs::Open(dir + "/data");

  const std::vector<int> ledger = Ledger();
  ASSERT_GT(ledger.size(), 20u);
  std::map<int, int> arrivals;  // number -> distinct events carrying it
  for (const eng::OrderedJson& event : server.UniqueEvents())
    if (event.value("type", "") == "kill_probe") ++arrivals[event.value("n", -1)];
  for (int n : ledger) {
    ASSERT_TRUE(arrivals.count(n)) << "event " << n << " was logged and stored but never arrived; first numbers of the runs: "
                                   << ::testing::PrintToString(relogged) << ", arrived: " << arrivals.size();
    if (relogged.count(n)) {
      EXPECT_LE(arrivals[n], 2) << n;
    } else {
      EXPECT_EQ(arrivals[n], 1) << n;
    }
  }
  for (const auto& [n, count] : arrivals)
    EXPECT_TRUE(std::find(ledger.begin(), ledger.end(), n) != ledger.end() || relogged.count(n))
        << "event " << n << " arrived but was never logged";
}

}  // namespace
}  // namespace Tidepool::test
