// Key-value preference store: int32, float and string values under string keys, kept in one SQLite
// file so saved progress survives crashes. Reads come from a memory cache; every write is committed at once,
// or together with the other writes of an open Prefs::Transaction. A damaged file is moved aside and its
// readable rows are carried into a fresh one. Main thread only. Before Open, after Close, or when the file
// cannot be used, it is an in-memory store (Open says so and OpenProblem tells why).
#pragma once

#include <cstdint>
#include <string>

namespace eng {

class Prefs {
 public:
  /// Values that belong together: every write made while one is alive reaches the file in one commit
  /// when the outermost one ends, so a crash leaves either all of them or none. Nested ones join the
  /// outermost. Reads inside see the new values at once.
  class Transaction {
   public:
    Transaction();
    /// Commits the group (a failure is logged; the values stay in memory, as for a single write).
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
  };

  /// Opens (or creates) "prefs.sqlite" in `dataDir` and loads it, proving that it accepts writes; false
  /// when it runs in memory instead (OpenProblem says why).
  static bool Open(const std::string& dataDir);
  /// One line on why the last Open runs in memory; empty when it opened the file.
  static std::string OpenProblem();
  /// One line on what the last Open saved from a damaged file (moved aside); empty when nothing was damaged.
  static std::string SalvageReport();
  /// Commits, closes the file and empties the memory cache.
  static void Close();

  /// The int stored under `key`, or `defaultValue` when absent or of another type.
  static int32_t GetInt(const std::string& key, int32_t defaultValue = 0);
  /// The float stored under `key`, or `defaultValue` when absent or of another type.
  static float GetFloat(const std::string& key, float defaultValue = 0.0f);
  /// The string stored under `key`, or `defaultValue` when absent or of another type.
  static std::string GetString(const std::string& key, const std::string& defaultValue = "");

  /// Stores an int under `key`, replacing any value of any type; committed before it returns.
  static void SetInt(const std::string& key, int32_t value);
  /// Stores a float under `key`, replacing any value of any type; NaN is refused with a log line.
  static void SetFloat(const std::string& key, float value);
  /// Stores a string (any bytes) under `key`, replacing any value of any type.
  static void SetString(const std::string& key, const std::string& value);

  /// True when `key` holds a value of any type.
  static bool HasKey(const std::string& key);
  /// Removes `key` and its value; nothing happens when it is absent.
  static void DeleteKey(const std::string& key);
  /// Removes every key.
  static void DeleteAll();

  /// Makes every write so far durable against power loss (WAL checkpoint, file and folder synced).
  static void Save();
  /// Path of the open store file; empty when running in memory.
  static std::string FilePath();
};

}  // namespace eng
