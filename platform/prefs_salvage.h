// Reading what is left of a damaged preference store: rows as the file holds them, found by walking the
// table from both ends and, where damage cuts the walk off, by reading the table's pages one by one.
// Internal to the preference store.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace eng::prefs_salvage {

/// A row exactly as the file holds it, so that even a value that does not fit its kind is carried over.
struct RawRow {
  std::string key;
  std::string kind;
  int type = SQLITE_NULL;  ///< storage class of the value
  int64_t integer = 0;
  double real = 0;
  std::string bytes;  ///< text or blob
};

/// Every row that can still be read from the store at `path`, whose connection `db` found it damaged.
/// `createTableSql` and `schemaVersion` say what our store looks like: a file of another schema or version
/// gives nothing (it is kept aside for whoever made it).
std::vector<RawRow> ReadableRows(sqlite3* db, const std::string& path, const char* createTableSql,
                                 int schemaVersion);

}  // namespace eng::prefs_salvage
