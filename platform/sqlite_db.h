// The small SQLite helpers the preference store and the analytics event log share: constant queries
// row by row, bound writes stepped and reset, text columns and bindings, prepared statement sets, and
// which failures come from the surroundings (disk, permissions, locks) rather than from the file, and
// moving a damaged file aside.
#pragma once
#include <sqlite3.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace eng::sqlite {

/// Runs constant SQL (no values inside), handing each result row to `onRow`; the extended result
/// code, SQLITE_OK when every row was read.
int Query(sqlite3* db, const char* sql, const std::function<void(sqlite3_stmt*)>& onRow = {});
/// Runs constant SQL that returns nothing; true on success.
bool Exec(sqlite3* db, const char* sql);
/// Steps a prepared statement once, then resets it and clears its bindings; the step's result code.
int StepAndReset(sqlite3_stmt* statement);
/// StepAndReset for a statement that returns no rows: true when it ran to the end.
inline bool StepDone(sqlite3_stmt* statement) { return StepAndReset(statement) == SQLITE_DONE; }
/// The text of a column (any bytes, NULs included); "" for NULL.
std::string ColumnText(sqlite3_stmt* statement, int column);
/// Binds `text` without copying (it must outlive the step); SQLITE_TOOBIG beyond SQLite's int length.
int BindText(sqlite3_stmt* statement, int index, std::string_view text);

/// A statement to prepare once and keep for the connection's life.
struct StatementToPrepare {
  sqlite3_stmt** target;
  const char* sql;
};
/// Prepares every statement (persistent); false at the first failure, with `error` from SQLite.
bool PrepareAll(sqlite3* db, std::initializer_list<StatementToPrepare> statements, std::string& error);
/// Finalizes `statements` (nulling them), then closes `db` (nulling it). With `checkpoint` false the
/// write-ahead log is not copied into the file on close (a file about to be moved aside keeps its bytes).
void CloseAll(sqlite3*& db, std::initializer_list<sqlite3_stmt**> statements, bool checkpoint = true);

/// True for failures of the surroundings (cannot open, permissions, read-only, I/O, disk full, busy,
/// locked, out of memory, refused): the file itself may be sound and must be left alone.
bool IsSurroundingsFailure(int resultCode);

/// Renames the file at `path` and its -wal / -shm to "<path>.corrupt-<unix time>" (".1", ".2", ...
/// added when that name is taken), never over an earlier copy; the new name in `aside`. False with
/// `error` when a rename failed (a stale -wal left beside a fresh file would be replayed into it).
bool MoveAside(const std::string& path, std::string& aside, std::string& error);

}  // namespace eng::sqlite
