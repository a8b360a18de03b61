/*
 * Keeps events in an SQLite file until they are delivered, and falls back to an in-memory database
 * when the file cannot be used. Rows enter through Append, are read oldest first by TakeOldest,
 * and leave through Remove or, after refusals, by way of SetAside. Waiting rows, rows set aside
 * and drops are also counted in members, so that callers need no query. Each multi-step write
 * changes those counts along with its transaction and restores them on rollback, so they match the
 * database. Open has to come first.
 */
#include "sdk/analytics/EventStore.h"

#include <algorithm>
#include <cstdio>

#include "platform/sqlite_db.h"
#include "sdk/foundation/SdkLog.h"

namespace Tidepool {
namespace {

using eng::sqlite::ColumnText;
using eng::sqlite::Query;
using eng::sqlite::StepDone;

// Exactly as SQLite keeps them in sqlite_master, so that the schema check can compare the text.
constexpr const char* kCreateEvents =
    "CREATE TABLE events (seq INTEGER PRIMARY KEY, event_id TEXT NOT NULL, body TEXT NOT NULL, "
    "aside INTEGER NOT NULL DEFAULT 0)";
// WITHOUT ROWID also keeps SQLite from adding an automatic index for the text key. Such an index
// would be a fourth entry in sqlite_master and fail the check for exactly three objects.
constexpr const char* kCreateCounters =
    "CREATE TABLE counters (name TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) WITHOUT ROWID";
constexpr const char* kCreateIndex = "CREATE INDEX events_by_state ON events (aside, seq)";
// Falls when a report is acknowledged or given up, while the total below only grows within one
// database.
constexpr const char* kCounterUnreported = "unreported_drops";
constexpr const char* kCounterDroppedTotal = "dropped_total";
// The "aside" column: 0 waits and was never refused; n > 0 is set aside after n refusals; -n waits for
// another try after n refusals. Files of earlier versions hold 0 and 1 only, which read the same.
constexpr int kBusyTimeoutMs = 250;
// A full disk would otherwise log on every frame.
constexpr int kMaxLoggedWriteErrors = 4;

// Expects the columns of the oldest_ query: seq, event_id, body. It checks the outer shape only
// and does not parse the JSON; the shortest text it accepts is "{}".
bool LooksLikeEventText(sqlite3_stmt* row) {
  // Types are tested before any text is fetched, because fetching may convert a value and make its
  // reported type meaningless.
  if (sqlite3_column_type(row, 0) != SQLITE_INTEGER) return false;
  if (sqlite3_column_type(row, 1) != SQLITE_TEXT || sqlite3_column_type(row, 2) != SQLITE_TEXT) return false;
  const int bytes = sqlite3_column_bytes(row, 2);
  const auto* body = reinterpret_cast<const char*>(sqlite3_column_text(row, 2));
  if (!body || bytes < 2 || body[0] != '{' || body[bytes - 1] != '}') return false;
  // A NUL inside would cut the text short in the batch.
  return std::char_traits<char>::find(body, static_cast<size_t>(bytes), '\0') == nullptr;
}

}  // namespace

EventStore::~EventStore() { Close(); }

// Returns true only when the log is on disk; false means events are kept in memory or, if even
// that fails, not at all.
bool EventStore::Open(const std::string& path, const Limits& limits) {
  Close();
  path_ = path;
  limits_.maxPending = std::max<int64_t>(1, limits.maxPending);
  // Zero is allowed here: an event set aside is then trimmed at once and counted as a drop. The
  // other two limits need at least 1.
  limits_.maxSetAside = std::max<int64_t>(0, limits.maxSetAside);
  limits_.maxRefusals = std::max<int64_t>(1, limits.maxRefusals);
  writeErrors_ = 0;
  std::string error;
  if (!path.empty()) {
    if (OpenAt(path, error)) {
      onDisk_ = true;
      // Every start gives the events refused in earlier runs another try.
      RetryRefused();
      return true;
    }
    // Has to be read before CloseConnection, which ends the handle that holds the code.
    const int rc = db_ ? sqlite3_extended_errcode(db_) : SQLITE_CANTOPEN;
    // OpenAt marks damaged or foreign content with the "bad file:" prefix. A failure that comes
    // from the surroundings leaves the file where it is, so a later run can use it.
    const bool fileIsBad = error.rfind("bad file:", 0) == 0 || !eng::sqlite::IsSurroundingsFailure(rc);
    CloseConnection();
    if (fileIsBad) {
      // Kept under a name of its own, never over an earlier copy: what it holds may still be read by hand.
      std::string aside, moveError;
      if (eng::sqlite::MoveAside(path, aside, moveError)) {
        LogWarning("Analytics: event log %s could not be read (%s); moved to %s and started anew", path.c_str(),
                   error.c_str(), aside.c_str());
        // The path is free after the move, so this creates an empty log.
        if (OpenAt(path, error)) {
          onDisk_ = true;
          return true;
        }
        CloseConnection();
      } else {
        error += "; " + moveError;
      }
    }
    LogWarning("Analytics: event log %s cannot be used (%s); events are kept in memory only", path.c_str(),
               error.c_str());
  }
  // Also the normal way for an empty path, which gets here without a warning.
  if (!OpenAt(":memory:", error)) {
    LogError("Analytics: no event log at all (%s); events cannot be kept", error.c_str());
    CloseConnection();
  }
  onDisk_ = false;
  return false;
}

bool EventStore::OpenAt(const std::string& file, std::string& error) {
  // Every open starts from zero; LoadCounts fills in what an existing file holds.
  pending_ = setAside_ = unreportedDrops_ = droppedTotal_ = 0;
  int rc = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually provides a handle even when opening fails, to carry the message; the caller
    // then closes it.
    error = db_ ? sqlite3_errmsg(db_) : "out of memory";
    return false;
  }
  // The file comes from the disk: nothing in it may run code or bend the rules of the engine.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);

  std::string check;
  // The argument stops the check at the first problem; a database without one yields the single
  // row "ok".
  rc = Query(db_, "PRAGMA quick_check(1)", [&](sqlite3_stmt* row) { check = ColumnText(row, 0); });
  if (rc != SQLITE_OK) {
    error = std::string(eng::sqlite::IsSurroundingsFailure(rc) ? "" : "bad file: ") + sqlite3_errmsg(db_);
    return false;
  }
  if (check != "ok") {
    error = "bad file: check says " + check.substr(0, 80);
    return false;
  }
  int objects = 0, known = 0;
  // The stored SQL must match the constants letter for letter. Changing any of them, even in
  // spacing, makes every existing log count as a bad file that Open moves aside.
  rc = Query(db_, "SELECT type, name, sql FROM sqlite_master", [&](sqlite3_stmt* row) {
    ++objects;
    const std::string type = ColumnText(row, 0), name = ColumnText(row, 1), sql = ColumnText(row, 2);
    if ((type == "table" && name == "events" && sql == kCreateEvents) ||
        (type == "table" && name == "counters" && sql == kCreateCounters) ||
        (type == "index" && name == "events_by_state" && sql == kCreateIndex)) {
      ++known;
    }
  });
  if (rc != SQLITE_OK) {
    error = std::string("bad file: ") + sqlite3_errmsg(db_);
    return false;
  }
  // No objects means a new or empty database. The journal mode is set before BEGIN because SQLite
  // cannot switch to WAL inside a transaction.
  if (objects == 0) {
    // One transaction: a crash cannot leave half a schema behind.
    if (!Exec("PRAGMA journal_mode=WAL") || !Exec("BEGIN IMMEDIATE") || !Exec(kCreateEvents) ||
        !Exec(kCreateCounters) || !Exec(kCreateIndex) || !Exec("PRAGMA user_version = 1") || !Exec("COMMIT")) {
      error = sqlite3_errmsg(db_);
      return false;
    }
  } else if (objects != 3 || known != 3) {
    error = "bad file: it is not an event log";
    return false;
  } else if (!Exec("PRAGMA journal_mode=WAL")) {
    error = sqlite3_errmsg(db_);
    return false;
  }
  // Commits reach the file before the call returns (a killed process loses nothing); fsync waits for checkpoints.
  Exec("PRAGMA synchronous=NORMAL");
  // Runs last, as both steps need the tables to exist.
  if (!Prepare(error) || !LoadCounts(error)) return false;
  return true;
}

// Each statement is compiled once per connection and reused. A new one must also be listed in
// CloseConnection.
bool EventStore::Prepare(std::string& error) {
  // The aside arithmetic keeps the refusal count through retries: a first refusal turns 0 into 1,
  // a retry makes that -1, and the next refusal gives 1 - (-1) = 2. Rows already aside do not
  // match setAsideOne_, so naming one twice counts once.
  if (!eng::sqlite::PrepareAll(db_, {
      {&insert_, "INSERT INTO events (event_id, body, aside) VALUES (?1, ?2, 0)"},
      {&remove_, "DELETE FROM events WHERE seq = ?1"},
      {&setAsideOne_, "UPDATE events SET aside = 1 - aside WHERE seq = ?1 AND aside <= 0"},
      {&dropRefused_, "DELETE FROM events WHERE aside > ?1"},
      {&retryRefused_, "UPDATE events SET aside = -aside WHERE aside > 0"},
      {&oldest_, "SELECT seq, event_id, body FROM events WHERE aside <= 0 ORDER BY seq LIMIT ?1"},
      {&trimPending_, "DELETE FROM events WHERE seq IN (SELECT seq FROM events WHERE aside <= 0 ORDER BY seq LIMIT ?1)"},
      {&trimAside_, "DELETE FROM events WHERE seq IN (SELECT seq FROM events WHERE aside > 0 ORDER BY seq LIMIT ?1)"},
      {&setCounter_,
       "INSERT INTO counters (name, value) VALUES (?1, ?2) ON CONFLICT(name) DO UPDATE SET value = excluded.value"},
  }, error)) {
    error = "bad file: " + error;
    return false;
  }
  return true;
}

// The only full count; afterwards the members follow the number of rows each statement changed.
bool EventStore::LoadCounts(std::string& error) {
  int rc = Query(db_, "SELECT count(*) FROM events WHERE aside <= 0",
                 [&](sqlite3_stmt* row) { pending_ = sqlite3_column_int64(row, 0); });
  if (rc == SQLITE_OK) {
    rc = Query(db_, "SELECT count(*) FROM events WHERE aside > 0",
               [&](sqlite3_stmt* row) { setAside_ = sqlite3_column_int64(row, 0); });
  }
  if (rc == SQLITE_OK) {
    rc = Query(db_, "SELECT name, value FROM counters", [&](sqlite3_stmt* row) {
      const std::string name = ColumnText(row, 0);
      // A negative value in the file is read as 0, and a counter with no row keeps the 0 set by
      // OpenAt.
      const int64_t value = std::max<int64_t>(0, sqlite3_column_int64(row, 1));
      if (name == kCounterUnreported) unreportedDrops_ = value;
      if (name == kCounterDroppedTotal) droppedTotal_ = value;
    });
  }
  if (rc != SQLITE_OK) {
    error = std::string("bad file: ") + sqlite3_errmsg(db_);
    return false;
  }
  return true;
}

void EventStore::CloseConnection() {
  eng::sqlite::CloseAll(db_, {&insert_, &remove_, &setAsideOne_, &dropRefused_, &retryRefused_, &oldest_, &trimPending_,
                              &trimAside_, &setCounter_});
}

void EventStore::Close() {
  CloseConnection();
  onDisk_ = false;
  pending_ = setAside_ = unreportedDrops_ = droppedTotal_ = 0;
}

bool EventStore::Exec(const char* sql) { return eng::sqlite::Exec(db_, sql); }

void EventStore::ReportWriteError(const char* what) {
  // The tally restarts only in Open, so a long run of failures logs four lines in all.
  if (++writeErrors_ > kMaxLoggedWriteErrors) return;
  LogWarning("Analytics: event log %s: %s failed: %s", path_.c_str(), what, db_ ? sqlite3_errmsg(db_) : "closed");
}

// Deletes the `excess` oldest rows of one state inside the open transaction; the drops are counted.
bool EventStore::TrimLocked(bool aside, int64_t excess) {
  // Callers pass count minus limit, which is zero or negative while there is room.
  if (excess <= 0) return true;
  sqlite3_stmt* trim = aside ? trimAside_ : trimPending_;
  sqlite3_bind_int64(trim, 1, excess);
  if (!StepDone(trim)) return false;
  // Uses the rows really deleted, not the number asked for. If a later step fails, the caller
  // restores the counts.
  const int64_t dropped = sqlite3_changes64(db_);
  (aside ? setAside_ : pending_) -= dropped;
  unreportedDrops_ += dropped;
  droppedTotal_ += dropped;
  return true;
}

// Called inside the caller's transaction, so the counters and the rows they describe are stored
// together.
bool EventStore::WriteCounters() {
  sqlite3_bind_text(setCounter_, 1, kCounterUnreported, -1, SQLITE_STATIC);
  sqlite3_bind_int64(setCounter_, 2, unreportedDrops_);
  if (!StepDone(setCounter_)) return false;
  sqlite3_bind_text(setCounter_, 1, kCounterDroppedTotal, -1, SQLITE_STATIC);
  sqlite3_bind_int64(setCounter_, 2, droppedTotal_);
  return StepDone(setCounter_);
}

bool EventStore::Append(const std::vector<Entry>& entries, int64_t dropsRefused) {
  if (!db_) return false;
  if (entries.empty() && dropsRefused <= 0) return true;
  // The counts move with the transaction: on failure they go back to what the file holds.
  const int64_t pending = pending_, unreported = unreportedDrops_, droppedTotal = droppedTotal_;
  // IMMEDIATE takes the write lock at the start, so a lock held elsewhere shows here and not
  // halfway through the inserts.
  bool ok = Exec("BEGIN IMMEDIATE");
  for (size_t i = 0; ok && i < entries.size(); ++i) {
    ok = eng::sqlite::BindText(insert_, 1, entries[i].eventId) == SQLITE_OK &&
         eng::sqlite::BindText(insert_, 2, entries[i].body) == SQLITE_OK && StepDone(insert_);
    if (ok) ++pending_;
  }
  if (ok) {
    unreportedDrops_ += std::max<int64_t>(0, dropsRefused);
    droppedTotal_ += std::max<int64_t>(0, dropsRefused);
    // Trimming after the inserts lets the oldest rows go: with a limit of 1000, 998 waiting and 5
    // new, the 3 oldest are deleted and both drop counters rise by 3.
    ok = TrimLocked(false, pending_ - limits_.maxPending) && WriteCounters() && Exec("COMMIT");
  }
  if (!ok) {
    // Comes before ROLLBACK, which would replace the error message on the connection.
    ReportWriteError("storing events");
    Exec("ROLLBACK");
    pending_ = pending;
    unreportedDrops_ = unreported;
    droppedTotal_ = droppedTotal;
    if (onDisk_) {
      // The file stays for the next run; this run goes on in memory rather than losing what comes.
      LogWarning("Analytics: event log %s is no longer writable; new events are kept in memory", path_.c_str());
      CloseConnection();
      std::string error;
      // Set before the repeated call below, so a failure in memory ends there instead of recursing
      // again. OpenAt also resets the counts; those of the file stay in it for the next run.
      onDisk_ = false;
      if (!OpenAt(":memory:", error)) {
        CloseConnection();
        return false;
      }
      return Append(entries, dropsRefused);
    }
  }
  return ok;
}

std::vector<EventStore::Entry> EventStore::TakeOldest(size_t maxCount, size_t maxBytes) {
  std::vector<Entry> batch;
  if (!db_ || maxCount == 0) return batch;
  std::vector<int64_t> unreadable;
  size_t bytes = 0;
  sqlite3_bind_int64(oldest_, 1, static_cast<sqlite3_int64>(std::min<size_t>(maxCount, INT32_MAX)));
  while (sqlite3_step(oldest_) == SQLITE_ROW) {
    // Such rows still use up places in the LIMIT, so a batch can be shorter than maxCount although
    // more events wait.
    if (!LooksLikeEventText(oldest_)) {
      unreadable.push_back(sqlite3_column_int64(oldest_, 0));
      continue;
    }
    const size_t size = static_cast<size_t>(sqlite3_column_bytes(oldest_, 2));
    // The first event is taken whatever its size, or one above maxBytes would block the queue for
    // good. With 100 bytes allowed and bodies of 60, 30 and 20, the first two are taken.
    if (!batch.empty() && bytes + size > maxBytes) break;
    batch.push_back(Entry{sqlite3_column_int64(oldest_, 0), ColumnText(oldest_, 1), ColumnText(oldest_, 2)});
    bytes += size;
  }
  // Ends the read before SetAside starts a write transaction on the same connection.
  sqlite3_reset(oldest_);
  sqlite3_clear_bindings(oldest_);
  if (!unreadable.empty()) {
    LogWarning("Analytics: event log %s holds %zu rows that are not events; they are set aside", path_.c_str(),
               unreadable.size());
    // They count as refused, so they too are retried and finally dropped after maxRefusals.
    SetAside(unreadable);
  }
  return batch;
}

bool EventStore::Remove(const std::vector<int64_t>& seqs, int64_t dropsReported) {
  if (!db_) return false;
  if (seqs.empty() && dropsReported <= 0) return true;
  const int64_t pending = pending_, unreported = unreportedDrops_;
  bool ok = Exec("BEGIN IMMEDIATE");
  for (size_t i = 0; ok && i < seqs.size(); ++i) {
    sqlite3_bind_int64(remove_, 1, seqs[i]);
    ok = StepDone(remove_);
    // A row trimmed while its upload was on the way changes nothing here, and pending_ stays
    // right.
    if (ok) pending_ -= sqlite3_changes64(db_);
  }
  if (ok && dropsReported > 0) {
    // Subtracts instead of clearing, since more drops may have been counted after the report was
    // built.
    unreportedDrops_ = std::max<int64_t>(0, unreportedDrops_ - dropsReported);
    ok = WriteCounters();
  }
  ok = ok && Exec("COMMIT");
  if (!ok) {
    ReportWriteError("removing delivered events");
    Exec("ROLLBACK");
    pending_ = pending;
    unreportedDrops_ = unreported;
  }
  return ok;
}

bool EventStore::SetAside(const std::vector<int64_t>& seqs) {
  if (!db_ || seqs.empty()) return db_ != nullptr;
  const int64_t pending = pending_, setAside = setAside_, unreported = unreportedDrops_, total = droppedTotal_;
  bool ok = Exec("BEGIN IMMEDIATE");
  for (size_t i = 0; ok && i < seqs.size(); ++i) {
    sqlite3_bind_int64(setAsideOne_, 1, seqs[i]);
    ok = StepDone(setAsideOne_);
    if (ok) {
      // 0 for a row that is gone or already aside, so neither count moves.
      const int64_t moved = sqlite3_changes64(db_);
      pending_ -= moved;
      setAside_ += moved;
    }
  }
  if (ok) {
    // Refused on every try: the service will not take it, so it goes, counted with the other drops.
    sqlite3_bind_int64(dropRefused_, 1, limits_.maxRefusals - 1);
    // With maxRefusals at 3 the bound is 2, so a row reaching its third refusal is deleted.
    ok = StepDone(dropRefused_);
    const int64_t dropped = ok ? sqlite3_changes64(db_) : 0;
    setAside_ -= dropped;
    unreportedDrops_ += dropped;
    droppedTotal_ += dropped;
    if (dropped > 0) {
      LogWarning("Analytics: event log %s: %lld events refused %lld times are dropped", path_.c_str(),
                 static_cast<long long>(dropped), static_cast<long long>(limits_.maxRefusals));
    }
  }
  // Trims only after the deletion above, so rows dropped for their refusals no longer use up room.
  ok = ok && TrimLocked(true, setAside_ - limits_.maxSetAside) && WriteCounters() && Exec("COMMIT");
  if (!ok) {
    ReportWriteError("setting refused events aside");
    Exec("ROLLBACK");
    pending_ = pending;
    setAside_ = setAside;
    unreportedDrops_ = unreported;
    droppedTotal_ = total;
  }
  return ok;
}

int64_t EventStore::RetryRefused() {
  if (!db_ || setAside_ == 0) return 0;
  // A single statement is its own transaction, so the counts move only once it has succeeded and
  // need no rollback.
  if (!StepDone(retryRefused_)) {
    ReportWriteError("giving refused events another try");
    return 0;
  }
  const int64_t moved = sqlite3_changes64(db_);
  setAside_ -= moved;
  // May lift pending_ above maxPending until the next Append trims. The rows keep their seq, so
  // they return to their old place ahead of newer events.
  pending_ += moved;
  return moved;
}

void EventStore::Checkpoint() {
  if (!db_ || !onDisk_) return;
  // TRUNCATE copies the write-ahead log into the database file, syncs it and cuts the log to zero
  // length. Between checkpoints a power loss, unlike a killed process, can still cost the latest
  // commits.
  if (sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) != SQLITE_OK) {
    ReportWriteError("checkpoint");
  }
}

}  // namespace Tidepool
