// Cost of recording and storing analytics events, against a raw SQLite insert of the same text in the
// same run: event JSON writing (also against building it as a JSON object and dumping that, with heap
// allocations per event), the endpoint's staging and its one-transaction commit per frame.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "bench/ratio.h"
#include "platform/engine/Log.h"
#include "sdk/analytics/Endpoint.h"
#include "support/AllocationCounter.h"
#include "support/EventJsonAsObject.h"

namespace {

std::string TempFolder() {
  char pattern[] = "/tmp/cradle-bench-analytics-XXXXXX";
  return mkdtemp(pattern) ? pattern : "/tmp";
}

const std::string kBody =
    R"({"api":11,"event_id":"6f1c2d9e-3b4a-4c5d-8e7f-0a1b2c3d4e5f","time":1715338800123,"sid":"0123456789abcdef0123456789abcdef","level_id":5001,"type":"level_start"})";

// Baseline: one prepared insert of a stored event's text per iteration, 10 per transaction.
void BM_RawSqliteInsert(benchmark::State& state) {
  const std::string dir = TempFolder();
  sqlite3* db = nullptr;
  sqlite3_open((dir + "/raw.db").c_str(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
               "CREATE TABLE events (seq INTEGER PRIMARY KEY, event_id TEXT, body TEXT)", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO events (event_id, body) VALUES (?1, ?2)", -1, &insert, nullptr);
  int n = 0;
  for (auto _ : state) {
    if (n % 10 == 0) sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_bind_text(insert, 1, "6f1c2d9e-3b4a-4c5d-8e7f-0a1b2c3d4e5f", -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 2, kBody.c_str(), static_cast<int>(kBody.size()), SQLITE_STATIC);
    sqlite3_step(insert);
    sqlite3_reset(insert);
    if (++n % 10 == 0) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_finalize(insert);
  sqlite3_close(db);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RawSqliteInsert);

const Tidepool::Params kLevelStart{{"api", 11},
                                   {"event_id", "6f1c2d9e-3b4a-4c5d-8e7f-0a1b2c3d4e5f"},
                                   {"time", int64_t{1715338800123}},
                                   {"sid", "0123456789abcdef0123456789abcdef"},
                                   {"level_id", 5001},
                                   {"replay", false}};
const Tidepool::Params kAbMembers{{"ab_color", 2}};

// Runs `write` (one event's text into `out`) per iteration and reports its heap allocations per event.
template <class Write>
void MeasureEventText(benchmark::State& state, Write&& write) {
  std::string out;
  write(out);  // the buffer's first growth
  const long before = eng::test::AllocationCount();
  for (auto _ : state) {
    write(out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["allocs_per_event"] = static_cast<double>(eng::test::AllocationCount() - before) /
                                       static_cast<double>(std::max<int64_t>(1, state.iterations()));
}

// Baseline: the same event as an insertion-ordered JSON object, member by member, then dumped.
void BM_EventJsonAsObject(benchmark::State& state) {
  MeasureEventText(state, [](std::string& out) {
    out = Tidepool::test::EventJsonAsObject("level_start", kLevelStart, kAbMembers, {});
  });
}
BENCHMARK(BM_EventJsonAsObject);

// One event's text written straight into a reused buffer (no storage).
void BM_BuildEventJson(benchmark::State& state) {
  MeasureEventText(state, [](std::string& out) {
    out.clear();
    Tidepool::EndpointStandard::AppendEventJson(out, "level_start", kLevelStart, kAbMembers, {});
  });
}
BENCHMARK(BM_BuildEventJson);

// One event recorded by the endpoint and committed to its event log, 10 events per commit (a busy frame).
void BM_RecordAndStoreEvent(benchmark::State& state) {
  eng::SetLogSink([](eng::LogLevel, const std::string&) {});
  const std::string dir = TempFolder();
  Tidepool::DeliverySettings delivery;  // no address: nothing is uploaded
  Tidepool::SnowflakeEndpoint endpoint(delivery);
  endpoint.store().Open(dir + "/qv_sf_el11", Tidepool::EventStore::Limits{1 << 30, 0});
  Tidepool::Params params{{"event_id", "6f1c2d9e-3b4a-4c5d-8e7f-0a1b2c3d4e5f"}, {"level_id", 5001}};
  int n = 0;
  for (auto _ : state) {
    endpoint.LogEvent("level_start", params);
    if (++n % 10 == 0) endpoint.CommitStaged();
  }
  endpoint.CommitStaged();
  endpoint.store().Close();
  std::filesystem::remove_all(dir);
  eng::SetLogSink(nullptr);
}
BENCHMARK(BM_RecordAndStoreEvent);

CRADLE_BENCH_RATIO("BM_RecordAndStoreEvent", "BM_RawSqliteInsert");
CRADLE_BENCH_RATIO("BM_BuildEventJson", "BM_RawSqliteInsert");
CRADLE_BENCH_RATIO("BM_BuildEventJson", "BM_EventJsonAsObject");

}  // namespace

CRADLE_BENCH_MAIN();
