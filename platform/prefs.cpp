#include "platform/prefs.h"

#include "platform/engine/Log.h"
#include "platform/prefs_salvage.h"
#include "platform/sqlite_db.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace eng {
namespace {

using sqlite::ColumnText;
using sqlite::Query;

constexpr const char* kFileName = "prefs.sqlite";
constexpr int kSchemaVersion = 1;
// Exactly as SQLite keeps it in sqlite_master, so the schema check can compare the text.
constexpr const char* kCreateTableSql =
    "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, value) WITHOUT ROWID";
// Kind names are words so that someone looking into the file can read it.
constexpr const char* kKindInt = "int";
constexpr const char* kKindFloat = "float";
constexpr const char* kKindString = "string";
// Another process holding the file briefly must not stall the frame for long.
constexpr int kBusyTimeoutMs = 250;
// A full disk would otherwise log on every write.
constexpr int kMaxLoggedWriteErrors = 8;

// Text from the file goes into log lines: one line, bounded, no control characters.
std::string Printable(const std::string& text) {
  constexpr size_t kMaxLength = 120;
  std::string line = text.substr(0, kMaxLength);
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return text.size() > kMaxLength ? line + "..." : line;
}

// Every message here reports a problem the game survives, hence one level for all. Keys may begin with the
// device identifier, so a key is named only on a second line at debug level.
void LogPrefs(const std::string& message, const std::string* key = nullptr) {
  ENG_LOG_WARN("[prefs] %s", message.c_str());
  if (key) {
    ENG_LOG_DEBUG("[prefs] the key above is '%s'", Printable(*key).c_str());
  }
}

using Value = std::variant<int32_t, float, std::string>;
using prefs_salvage::RawRow;

struct Connection {
  sqlite3* db = nullptr;
  sqlite3_stmt* upsert = nullptr;
  sqlite3_stmt* deleteKey = nullptr;
  sqlite3_stmt* deleteAll = nullptr;
};

struct Store {
  Connection connection;  // db is null while running in memory
  std::string path;
  std::string dataDir;
  std::unordered_map<std::string, Value> cache;
  int writeErrors = 0;
  int openTransactions = 0;    // Transaction objects alive
  bool transactionBegun = false;  // the connection holds the outermost one's BEGIN
  bool savePending = false;       // Save was asked for inside a transaction
  std::string openProblem;
  std::string salvageReport;
};

// Never destroyed: game code may still touch preferences from static destructors.
Store& TheStore() {
  static Store* store = new Store;
  return *store;
}

enum class Failure { None, Corrupt, Unusable };

// Failures of the surroundings (permissions, disk, locks, memory) leave the file alone; anything else means
// the file's content cannot be used, and it is moved aside.
Failure Classify(int resultCode) {
  // The connection is known to be read-write, so a bare "read-only" comes from the header's write version.
  if (resultCode == SQLITE_READONLY) {
    return Failure::Corrupt;
  }
  return sqlite::IsSurroundingsFailure(resultCode) ? Failure::Unusable : Failure::Corrupt;
}

std::string DescribeError(sqlite3* db) {
  std::string text = db ? Printable(sqlite3_errmsg(db)) : "out of memory";
  const int systemError = db ? sqlite3_system_errno(db) : 0;
  if (systemError != 0) {
    text += std::string(" (") + std::strerror(systemError) + ")";
  }
  return text;
}

// With `checkpoint` false, a file about to be moved aside keeps its bytes: no WAL frames are copied into it.
void CloseConnection(Connection& connection, bool checkpoint) {
  sqlite::CloseAll(connection.db, {&connection.upsert, &connection.deleteKey, &connection.deleteAll}, checkpoint);
}

const char* StorageClassName(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "an integer";
    case SQLITE_FLOAT: return "a real";
    case SQLITE_TEXT: return "a text";
    case SQLITE_BLOB: return "a blob";
    default: return "a null";
  }
}

// Reads one row of the table; false (with `problem` set) when its value does not match its kind.
bool ReadRow(sqlite3_stmt* row, std::string& key, Value& value, std::string& problem) {
  key = ColumnText(row, 0);
  const std::string kind = ColumnText(row, 1);
  const int type = sqlite3_column_type(row, 2);
  if (sqlite3_column_type(row, 0) != SQLITE_TEXT) {
    problem = std::string("has ") + StorageClassName(sqlite3_column_type(row, 0)) + " key";
    return false;
  }
  if (kind == kKindInt && type == SQLITE_INTEGER) {
    const sqlite3_int64 number = sqlite3_column_int64(row, 2);
    if (number >= std::numeric_limits<int32_t>::min() && number <= std::numeric_limits<int32_t>::max()) {
      value = static_cast<int32_t>(number);
      return true;
    }
    problem = "holds " + std::to_string(number) + ", outside the int range";
    return false;
  }
  if (kind == kKindFloat && type == SQLITE_FLOAT) {
    const double number = sqlite3_column_double(row, 2);
    if (std::isinf(number) || std::fabs(number) <= FLT_MAX) {
      value = static_cast<float>(number);
      return true;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%g", number);
    problem = std::string("holds ") + text + ", outside the float range";
    return false;
  }
  if (kind == kKindString && type == SQLITE_TEXT) {
    value = ColumnText(row, 2);
    return true;
  }
  problem = std::string("holds ") + StorageClassName(type) + " value of kind '" + Printable(kind) + "'";
  return false;
}

// Writes the salvaged rows into the fresh store in one transaction; how many went in.
size_t InsertRows(sqlite3* db, const std::vector<RawRow>& rows) {
  sqlite3_stmt* insert = nullptr;
  if (sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO prefs (key, kind, value) VALUES (?1, ?2, ?3)", -1, &insert,
                         nullptr) != SQLITE_OK) {
    return 0;
  }
  size_t inserted = 0;
  sqlite::Exec(db, "BEGIN IMMEDIATE");
  for (const RawRow& raw : rows) {
    int rc = sqlite::BindText(insert, 1, raw.key);
    rc = rc != SQLITE_OK ? rc : sqlite::BindText(insert, 2, raw.kind);
    if (rc == SQLITE_OK) {
      switch (raw.type) {
        case SQLITE_INTEGER: rc = sqlite3_bind_int64(insert, 3, raw.integer); break;
        case SQLITE_FLOAT: rc = sqlite3_bind_double(insert, 3, raw.real); break;
        case SQLITE_TEXT: rc = sqlite::BindText(insert, 3, raw.bytes); break;
        case SQLITE_BLOB:
          rc = sqlite3_bind_blob64(insert, 3, raw.bytes.data(), raw.bytes.size(), SQLITE_STATIC);
          break;
        default: rc = sqlite3_bind_null(insert, 3); break;
      }
    }
    if (rc == SQLITE_OK && sqlite::StepDone(insert)) {
      ++inserted;
    } else {
      sqlite3_reset(insert);
      sqlite3_clear_bindings(insert);
    }
  }
  sqlite3_finalize(insert);
  if (!sqlite::Exec(db, "COMMIT")) {
    sqlite::Exec(db, "ROLLBACK");
    return 0;
  }
  return inserted;
}

// One transaction, so a crash cannot leave a table without its version (which would look like a foreign file).
bool CreateSchema(sqlite3* db) {
  static_assert(kSchemaVersion == 1, "keep the user_version statement below in step");
  for (const char* sql : {"BEGIN IMMEDIATE", kCreateTableSql, "PRAGMA user_version = 1", "COMMIT"}) {
    if (!sqlite::Exec(db, sql)) {
      return false;
    }
  }
  return true;
}

// Loads every row into the memory cache; a row whose value does not fit its kind is logged and left out
// (it reads as the default and stays in the file until the game writes that key).
int LoadCache(sqlite3* db, const std::string& path, std::unordered_map<std::string, Value>& cache) {
  cache.clear();
  return Query(db, "SELECT key, kind, value FROM prefs", [&](sqlite3_stmt* row) {
    std::string key;
    Value value;
    std::string problem;
    if (ReadRow(row, key, value, problem)) {
      cache.insert_or_assign(std::move(key), std::move(value));
    } else {
      LogPrefs(path + ": a row " + problem + "; its key reads as the default", &key);
    }
  });
}

// Opens, checks and loads the file at `path`; on failure nothing stays open and `error` says why. A file
// found damaged hands what can still be read to `salvaged`.
Failure OpenDatabase(const std::string& path, Connection& connection,
                     std::unordered_map<std::string, Value>& cache, std::string& error,
                     std::vector<RawRow>* salvaged = nullptr) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  connection.db = db;
  auto fail = [&](Failure failure, const std::string& why) {
    error = why;
    if (failure == Failure::Corrupt && salvaged && db) {
      *salvaged = prefs_salvage::ReadableRows(db, path, kCreateTableSql, kSchemaVersion);
    }
    CloseConnection(connection, /*checkpoint=*/false);
    cache.clear();
    return failure;
  };
  if (rc != SQLITE_OK) {
    return fail(Failure::Unusable, DescribeError(db));
  }
  if (sqlite3_db_readonly(db, "main") == 1) {
    return fail(Failure::Unusable, "the file is read-only");
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);

  // Checks read only, so a damaged file is still untouched when it is moved aside.
  std::string integrity;
  rc = Query(db, "PRAGMA integrity_check(1)", [&](sqlite3_stmt* row) { integrity = ColumnText(row, 0); });
  if (rc != SQLITE_OK) {
    return fail(Classify(rc), DescribeError(db));
  }
  if (integrity != "ok") {
    return fail(Failure::Corrupt, "integrity check: " + Printable(integrity));
  }
  int objectCount = 0;
  bool schemaMatches = false;
  rc = Query(db, "SELECT type, name, sql FROM sqlite_master", [&](sqlite3_stmt* row) {
    ++objectCount;
    schemaMatches = ColumnText(row, 0) == "table" && ColumnText(row, 1) == "prefs" &&
                    ColumnText(row, 2) == kCreateTableSql;
  });
  if (rc != SQLITE_OK) {
    return fail(Classify(rc), DescribeError(db));
  }
  int version = 0;
  rc = Query(db, "PRAGMA user_version", [&](sqlite3_stmt* row) { version = sqlite3_column_int(row, 0); });
  if (rc != SQLITE_OK) {
    return fail(Classify(rc), DescribeError(db));
  }
  if (objectCount > 0 && (objectCount != 1 || !schemaMatches)) {
    return fail(Failure::Corrupt, "unexpected schema (" + std::to_string(objectCount) + " objects)");
  }
  if (objectCount > 0 && version != kSchemaVersion) {
    return fail(Failure::Corrupt, "unknown schema version " + std::to_string(version));
  }

  std::string journalMode;
  rc = Query(db, "PRAGMA journal_mode = WAL", [&](sqlite3_stmt* row) { journalMode = ColumnText(row, 0); });
  if (rc != SQLITE_OK) {
    return fail(Classify(rc), DescribeError(db));
  }
  // NORMAL survives a process crash in WAL mode; without WAL only FULL keeps a commit safe.
  const bool wal = journalMode == "wal";
  rc = Query(db, wal ? "PRAGMA synchronous = NORMAL" : "PRAGMA synchronous = FULL");
  if (rc != SQLITE_OK) {
    return fail(Classify(rc), DescribeError(db));
  }
  // Freed space is zeroed, so salvage reading pages one by one never finds a deleted value.
  rc = Query(db, "PRAGMA secure_delete = ON");
  if (rc != SQLITE_OK) {
    return fail(Classify(rc), DescribeError(db));
  }
  if (!wal) {
    LogPrefs(path + ": write-ahead log unavailable (journal mode '" + journalMode + "'); syncing every write");
  }
  if (objectCount == 0 && !CreateSchema(db)) {
    const int createError = sqlite3_extended_errcode(db);
    const std::string why = DescribeError(db);
    sqlite::Exec(db, "ROLLBACK");
    return fail(Classify(createError), why);
  }
  // A store that opens but cannot commit would lose the whole game quietly: prove one commit now.
  if (objectCount > 0 && !sqlite::Exec(db, "PRAGMA user_version = 1")) {
    const int writeError = sqlite3_extended_errcode(db);
    return fail(Classify(writeError) == Failure::Corrupt ? Failure::Corrupt : Failure::Unusable,
                "cannot write: " + DescribeError(db));
  }

  std::string prepareError;
  if (!sqlite::PrepareAll(db,
                          {{&connection.upsert, "INSERT OR REPLACE INTO prefs (key, kind, value) VALUES (?1, ?2, ?3)"},
                           {&connection.deleteKey, "DELETE FROM prefs WHERE key = ?1"},
                           {&connection.deleteAll, "DELETE FROM prefs"}},
                          prepareError)) {
    return fail(Classify(sqlite3_extended_errcode(db)), DescribeError(db));
  }

  rc = LoadCache(db, path, cache);
  if (rc != SQLITE_OK) {
    return fail(Classify(rc), DescribeError(db));
  }
  return Failure::None;
}

bool SyncFolder(const std::string& folder, std::string& error) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  const bool synced = ::fsync(fd) == 0;
  if (!synced) {
    error = std::strerror(errno);
  }
  ::close(fd);
  return synced;
}

// Steps a bound write statement and resets it; a failure is logged and the memory cache still holds the value.
void RunWrite(Store& store, sqlite3_stmt* statement, int bindResult, const char* what, const std::string& key) {
  int rc = bindResult;
  if (rc == SQLITE_OK) {
    rc = sqlite::StepAndReset(statement);
  } else {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  }
  if (rc == SQLITE_DONE) {
    return;
  }
  ++store.writeErrors;
  if (store.writeErrors <= kMaxLoggedWriteErrors) {
    const std::string more = store.writeErrors == kMaxLoggedWriteErrors ? " (further write errors not logged)" : "";
    LogPrefs(store.path + ": " + what + " failed: " + sqlite3_errstr(rc) + more, &key);
  }
}

// Static binding: the statement is stepped and reset before the text can change.
using sqlite::BindText;

void StoreValue(const std::string& key, Value value) {
  Store& store = TheStore();
  if (sqlite3_stmt* upsert = store.connection.upsert) {
    int rc = BindText(upsert, 1, key);
    if (const auto* number = std::get_if<int32_t>(&value)) {
      rc = rc != SQLITE_OK ? rc : sqlite3_bind_text(upsert, 2, kKindInt, -1, SQLITE_STATIC);
      rc = rc != SQLITE_OK ? rc : sqlite3_bind_int(upsert, 3, *number);
    } else if (const auto* real = std::get_if<float>(&value)) {
      rc = rc != SQLITE_OK ? rc : sqlite3_bind_text(upsert, 2, kKindFloat, -1, SQLITE_STATIC);
      rc = rc != SQLITE_OK ? rc : sqlite3_bind_double(upsert, 3, static_cast<double>(*real));
    } else {
      rc = rc != SQLITE_OK ? rc : sqlite3_bind_text(upsert, 2, kKindString, -1, SQLITE_STATIC);
      rc = rc != SQLITE_OK ? rc : BindText(upsert, 3, std::get<std::string>(value));
    }
    RunWrite(store, upsert, rc, "writing a key", key);
  }
  store.cache.insert_or_assign(key, std::move(value));
}

// Ends the outermost group's transaction; a failed commit is logged and the values stay in memory.
void CommitGroup(Store& store) {
  store.transactionBegun = false;
  if (!sqlite::Exec(store.connection.db, "COMMIT")) {
    LogPrefs(store.path + ": committing a group of writes failed: " + DescribeError(store.connection.db));
    sqlite::Exec(store.connection.db, "ROLLBACK");
  }
}

template <typename T>
const T* FindValue(const std::string& key) {
  const Store& store = TheStore();
  const auto found = store.cache.find(key);
  return found == store.cache.end() ? nullptr : std::get_if<T>(&found->second);
}

std::string JoinPath(const std::string& folder, const char* name) {
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

bool Prefs::Open(const std::string& dataDir) {
  Close();
  Store& store = TheStore();
  store.openProblem.clear();
  store.salvageReport.clear();
  if (dataDir.empty()) {
    store.openProblem = "no data folder given";
    LogPrefs(store.openProblem + "; running in memory");
    return false;
  }
  store.writeErrors = 0;
  const std::string path = JoinPath(dataDir, kFileName);
  std::string error;
  std::vector<RawRow> salvaged;
  Failure failure = OpenDatabase(path, store.connection, store.cache, error, &salvaged);
  if (failure == Failure::Corrupt) {
    std::string aside;
    std::string moveError;
    if (!sqlite::MoveAside(path, aside, moveError)) {
      store.openProblem = path + " is unusable (" + error + ") and could not be moved aside (" + moveError + ")";
      LogPrefs(store.openProblem + "; running in memory");
      return false;
    }
    const std::string damage = error;
    failure = OpenDatabase(path, store.connection, store.cache, error);
    if (failure == Failure::None) {
      const size_t kept = salvaged.empty() ? 0 : InsertRows(store.connection.db, salvaged);
      if (kept > 0 && LoadCache(store.connection.db, path, store.cache) != SQLITE_OK) {
        LogPrefs(path + ": cannot read back the rows saved from the damaged file: " +
                 DescribeError(store.connection.db));
      }
      store.salvageReport = kept == 0 ? "The saved game was damaged and nothing in it could be read; starting afresh"
                                      : "The saved game was damaged; " + std::to_string(kept) + " saved value" +
                                            (kept == 1 ? " was" : "s were") + " read back and kept";
      LogPrefs(path + " is unusable (" + damage + "); moved it to " + aside + ". " + store.salvageReport +
               (salvaged.size() > kept ? " (" + std::to_string(salvaged.size() - kept) + " could not be written)" : ""));
    }
  }
  if (failure != Failure::None) {
    store.openProblem = "cannot use " + path + " (" + error + ")";
    LogPrefs(store.openProblem + "; running in memory");
    return false;
  }
  store.path = path;
  store.dataDir = dataDir;
  return true;
}

std::string Prefs::OpenProblem() { return TheStore().openProblem; }

std::string Prefs::SalvageReport() { return TheStore().salvageReport; }

Prefs::Transaction::Transaction() {
  Store& store = TheStore();
  if (++store.openTransactions > 1 || !store.connection.db) {
    return;
  }
  // IMMEDIATE takes the write lock now, so no write of the group can fail on a lock taken later.
  store.transactionBegun = sqlite::Exec(store.connection.db, "BEGIN IMMEDIATE");
  if (!store.transactionBegun) {
    LogPrefs(store.path + ": cannot start a group of writes: " + DescribeError(store.connection.db) +
             "; writing them one by one");
  }
}

Prefs::Transaction::~Transaction() {
  Store& store = TheStore();
  if (--store.openTransactions > 0 || !store.transactionBegun) {
    return;
  }
  CommitGroup(store);
  if (store.savePending) {
    store.savePending = false;
    Save();
  }
}

void Prefs::Close() {
  Store& store = TheStore();
  // A group still open here is committed: its writes were made and the store is going away.
  if (store.transactionBegun) {
    CommitGroup(store);
  }
  store.savePending = false;
  if (store.connection.db) {
    CloseConnection(store.connection, /*checkpoint=*/true);
  }
  store.cache.clear();
  store.path.clear();
  store.dataDir.clear();
}

int32_t Prefs::GetInt(const std::string& key, int32_t defaultValue) {
  const int32_t* value = FindValue<int32_t>(key);
  return value ? *value : defaultValue;
}

float Prefs::GetFloat(const std::string& key, float defaultValue) {
  const float* value = FindValue<float>(key);
  return value ? *value : defaultValue;
}

std::string Prefs::GetString(const std::string& key, const std::string& defaultValue) {
  const std::string* value = FindValue<std::string>(key);
  return value ? *value : defaultValue;
}

void Prefs::SetInt(const std::string& key, int32_t value) { StoreValue(key, value); }

void Prefs::SetFloat(const std::string& key, float value) {
  // SQLite stores NaN as NULL, which would come back as a damaged row.
  if (std::isnan(value)) {
    LogPrefs("SetFloat: NaN is not stored; the key keeps its old value", &key);
    return;
  }
  StoreValue(key, value);
}

void Prefs::SetString(const std::string& key, const std::string& value) { StoreValue(key, value); }

bool Prefs::HasKey(const std::string& key) { return TheStore().cache.count(key) != 0; }

void Prefs::DeleteKey(const std::string& key) {
  Store& store = TheStore();
  // Runs even for keys missing from the cache: a damaged row is not cached but must go too.
  if (sqlite3_stmt* deleteKey = store.connection.deleteKey) {
    RunWrite(store, deleteKey, BindText(deleteKey, 1, key), "deleting a key", key);
  }
  store.cache.erase(key);
}

void Prefs::DeleteAll() {
  Store& store = TheStore();
  if (sqlite3_stmt* deleteAll = store.connection.deleteAll) {
    RunWrite(store, deleteAll, SQLITE_OK, "deleting every key", "*");
  }
  store.cache.clear();
}

void Prefs::Save() {
  Store& store = TheStore();
  if (!store.connection.db) {
    return;
  }
  // A checkpoint cannot run inside the group's write; it runs when the group commits.
  if (store.transactionBegun) {
    store.savePending = true;
    return;
  }
  // Checkpointing syncs the log before and the database after copying; the folder sync keeps a new file's entry.
  const int rc = sqlite3_wal_checkpoint_v2(store.connection.db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    LogPrefs(store.path + ": checkpoint failed: " + DescribeError(store.connection.db));
  }
  std::string error;
  if (!SyncFolder(store.dataDir, error)) {
    LogPrefs("cannot sync folder " + store.dataDir + ": " + error);
  }
}

std::string Prefs::FilePath() { return TheStore().path; }

}  // namespace eng
