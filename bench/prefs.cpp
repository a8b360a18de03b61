// One preference write through the store against the same insert done straight on SQLite with the same
// journal settings, so the ratio shows what the facade (cache, binding, error handling) costs per write.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "platform/prefs.h"

namespace {

std::string MakeTempFolder() {
  char pattern[] = "/tmp/prefs-bench-XXXXXX";
  return mkdtemp(pattern) ? pattern : "";
}

void BM_PrefsSetInt(benchmark::State& state) {
  const std::string folder = MakeTempFolder();
  if (folder.empty() || !eng::Prefs::Open(folder)) {
    state.SkipWithError("cannot open the store in a temporary folder");
    return;
  }
  int32_t value = 0;
  for (auto _ : state) {
    eng::Prefs::SetInt("coins", ++value);
  }
  eng::Prefs::Close();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_PrefsSetInt);

// The same table and statement the store uses, WAL with synchronous=NORMAL, one autocommit per write.
void BM_RawSqliteInsert(benchmark::State& state) {
  const std::string folder = MakeTempFolder();
  sqlite3* db = nullptr;
  if (folder.empty() || sqlite3_open((folder + "/raw.sqlite").c_str(), &db) != SQLITE_OK ||
      sqlite3_exec(db,
                   "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
                   "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, value) WITHOUT ROWID;",
                   nullptr, nullptr, nullptr) != SQLITE_OK) {
    state.SkipWithError("cannot create the raw database");
    sqlite3_close(db);
    return;
  }
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO prefs (key, kind, value) VALUES (?1, ?2, ?3)", -1, &insert, nullptr);
  int32_t value = 0;
  for (auto _ : state) {
    sqlite3_bind_text(insert, 1, "coins", -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 2, "int", -1, SQLITE_STATIC);
    sqlite3_bind_int(insert, 3, ++value);
    if (sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError("raw insert failed");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_close(db);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RawSqliteInsert);

// Keeps each benchmark's time per iteration so main can print the ratio after the run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        nanosPerIteration[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> nanosPerIteration;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto prefs = reporter.nanosPerIteration.find("BM_PrefsSetInt");
  const auto raw = reporter.nanosPerIteration.find("BM_RawSqliteInsert");
  if (prefs != reporter.nanosPerIteration.end() && raw != reporter.nanosPerIteration.end() && raw->second > 0) {
    std::printf("prefs write / raw insert ratio: %.2f\n", prefs->second / raw->second);
  }
  return 0;
}
