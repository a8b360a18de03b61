/*
 * Wraps the SQLite C API without keeping state of its own. PrepareAll fills long-lived statements,
 * BindText and StepAndReset run them repeatedly, and CloseAll finalizes them before closing the
 * connection. MoveAside works on file names alone, so it belongs after CloseAll.
 */
#include "platform/sqlite_db.h"

#include <sys/stat.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

namespace eng::sqlite {

int Query(sqlite3* db, const char* sql, const std::function<void(sqlite3_stmt*)>& onRow) {
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
  while (rc == SQLITE_OK) {
    const int step = sqlite3_step(statement);
    if (step == SQLITE_ROW) {
      if (onRow) onRow(statement);
      continue;
    }
    rc = step == SQLITE_DONE ? SQLITE_OK : step;
    break;
  }
  sqlite3_finalize(statement);
  // The step's code only decides success; the more detailed extended code is read from the
  // connection.
  return rc == SQLITE_OK ? SQLITE_OK : sqlite3_extended_errcode(db);
}

bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

int StepAndReset(sqlite3_stmt* statement) {
  const int rc = sqlite3_step(statement);
  // Clearing the bindings drops the pointers BindText left, so the bound text may be freed after
  // this call.
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  return rc;
}

std::string ColumnText(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  // The byte count is asked for after the text, because fetching the text may convert the value
  // and change its length.
  return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, column))) : std::string();
}

int BindText(sqlite3_stmt* statement, int index, std::string_view text) {
  if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return SQLITE_TOOBIG;
  return sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

bool PrepareAll(sqlite3* db, std::initializer_list<StatementToPrepare> statements, std::string& error) {
  for (const StatementToPrepare& s : statements) {
    // Statements prepared before a failure stay open and later targets are not written, so targets
    // must start null for CloseAll.
    if (sqlite3_prepare_v3(db, s.sql, -1, SQLITE_PREPARE_PERSISTENT, s.target, nullptr) != SQLITE_OK) {
      error = sqlite3_errmsg(db);
      return false;
    }
  }
  return true;
}

void CloseAll(sqlite3*& db, std::initializer_list<sqlite3_stmt**> statements, bool checkpoint) {
  for (sqlite3_stmt** s : statements) {
    sqlite3_finalize(*s);
    *s = nullptr;
  }
  if (db) {
    if (!checkpoint) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // sqlite3_close refuses while a statement is open; without asserts, sqlite3_close_v2 then
    // defers the close until it is finalized.
    const int rc = sqlite3_close(db);
    assert(rc == SQLITE_OK && "every statement is finalized above");
    if (rc != SQLITE_OK) sqlite3_close_v2(db);
  }
  db = nullptr;
}

bool IsSurroundingsFailure(int resultCode) {
  // The low byte of an extended code is its primary code: SQLITE_IOERR_READ is 266, and 266 & 0xff
  // is 10, SQLITE_IOERR.
  switch (resultCode & 0xff) {
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_AUTH:
      return true;
    default:
      return false;
  }
}

namespace {
bool PathExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}
}  // namespace

bool MoveAside(const std::string& path, std::string& aside, std::string& error) {
  const std::string base = path + ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
  aside = base;
  // All three names must be free, because rename would replace an existing file.
  for (int attempt = 1; PathExists(aside) || PathExists(aside + "-wal") || PathExists(aside + "-shm"); ++attempt) {
    aside = base + "." + std::to_string(attempt);
  }
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const std::string from = path + suffix;
    if (PathExists(from) && std::rename(from.c_str(), (aside + suffix).c_str()) != 0) {
      error = "cannot rename " + from + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

}  // namespace eng::sqlite
