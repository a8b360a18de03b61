// One preference write through the store against the same insert done straight on SQLite with the same
// journal settings, so the ratio shows what the facade (cache, binding, error handling) costs per write.
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/ratio.h"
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

CRADLE_BENCH_RATIO("BM_PrefsSetInt", "BM_RawSqliteInsert");

}  // namespace

CRADLE_BENCH_MAIN();
