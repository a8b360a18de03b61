/*
 * Checks a store of int, float and string values that eng::Prefs keeps in an SQLite file, by
 * writing through its static calls and reading the result back through them, through separate
 * SQLite connections, or as raw bytes. The store's state belongs to the whole process, so the
 * fixture gives each test a new folder and closes the store at the end, and helpers that edit the
 * file work on it while the store is closed. Damage tests build a broken file, open the store on
 * it, then compare what was put aside with what was salvaged. Crash tests write from a forked
 * child that gets killed, or under injected write faults, and check what is left on disk. The
 * captured log lines are part of the contract: many tests count them or search their text.
 */
#include "platform/prefs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "platform/engine/Log.h"
#include "support/KillingVfs.h"

namespace {

using eng::Prefs;
namespace fs = std::filesystem;
using Value = std::variant<int32_t, float, std::string>;

// A file that cannot be opened reads as an empty string, the same as an empty file, so callers
// that must tell the two apart ask fs::exists as well.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the function returns. Existing content is dropped.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs constant SQL on a file through its own connection, the way another tool would see the file.
void RawExec(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  // A failed ASSERT returns from this helper alone, and the calling test carries on. It also
  // requires a void return type, which is why the helpers that return values avoid ASSERT.
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << " in " << sql;
  // SQLite allocates the message, so it has to go back through sqlite3_free, which accepts null
  // when there was no error.
  sqlite3_free(error);
  sqlite3_close(db);
}

// First column of the first row of a constant query, as text ("" when there is no row).
std::string RawQuery(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  std::string result;
  // Read-only mode keeps a query on a missing path from creating an empty database there, which
  // would disturb the tests that check which files exist.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    // The text pointer is null for an SQL NULL, so a NULL value gives "" just as a missing row
    // does. Tests that need to tell them apart use count(*).
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW &&
        sqlite3_column_text(statement, 0)) {
      result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    // The statement must be finalized before the close below, because sqlite3_close refuses to
    // close a connection that still has statements.
    sqlite3_finalize(statement);
  }
  // Closing sits outside the branch because sqlite3_open_v2 normally hands back a handle even when
  // it fails, and that handle must be released too.
  sqlite3_close(db);
  return result;
}

// Gives each test an empty folder and sorts log lines into two lists by level, so a test can check
// that a warning appeared and that a key name stayed out of it.
class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeFolder();
    eng::SetLogLevel(eng::LogLevel::Debug);
    // The sink captures this fixture, so TearDown has to replace it before the object goes away;
    // otherwise a later log line would write into destroyed vectors.
    eng::SetLogSink([this](eng::LogLevel level, const std::string& line) {
      (level >= eng::LogLevel::Warning ? logLines_ : debugLines_).push_back(line);
    });
  }

  void TearDown() override {
    // Closing comes first: the store lets go of its files before the folder is removed, and
    // whatever it logs while closing still reaches a live fixture.
    Prefs::Close();
    eng::SetLogSink({});
    eng::SetLogLevel(eng::LogLevel::Info);
    RemoveFolder();
  }

  void MakeFolder() {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; without that check the folder would be created directly
    // under the root.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/prefs-test-XXXXXX";
    // mkdtemp replaces the X characters inside the pattern's own buffer, so the pattern holds the
    // real folder name only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    dir_ = pattern;
  }

  void RemoveFolder() {
    std::error_code ignored;
    // A folder without write permission would keep its entries from being deleted, so the
    // permission is given back first. Tests that never made this folder get an error here, which
    // is ignored.
    fs::permissions(dir_ + "/readOnly", fs::perms::owner_all, ignored);
    fs::remove_all(dir_, ignored);
  }

  std::string StorePath() const { return dir_ + "/prefs.sqlite"; }

  void Reopen() {
    Prefs::Close();
    ASSERT_TRUE(Prefs::Open(dir_));
  }

  // Files in the folder whose names start with "prefs.sqlite.corrupt-".
  std::vector<std::string> AsideFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      // Searching backwards from position 0 can match only at the very start, so this is a prefix
      // test.
      if (name.rfind("prefs.sqlite.corrupt-", 0) == 0) names.push_back(name);
    }
    return names;
  }

  // Aside files that are stores (not their -wal or -shm).
  std::vector<std::string> AsideStores() const {
    std::vector<std::string> names = AsideFiles();
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& name) {
                                 // The length check comes first because size() - 4 is unsigned and
                                 // would wrap to a huge position for a shorter name.
                                 return name.size() > 4 && (name.compare(name.size() - 4, 4, "-wal") == 0 ||
                                                            name.compare(name.size() - 4, 4, "-shm") == 0);
                               }),
                names.end());
    return names;
  }

  // Warning lines, one per line of text.
  std::string Logged() const { return Join(logLines_); }
  std::string LoggedAtDebug() const { return Join(debugLines_); }

  // Ends every line with a newline and gives "" for an empty list, so comparing Logged() with ""
  // means that no warning was logged.
  static std::string Join(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
  }

  std::string dir_;
  // Lines at warning level or above. Tests that open the store several times clear this list
  // before each Open so that they can count the lines of that one call.
  std::vector<std::string> logLines_;
  // Lines below warning level, where the names of keys are expected to appear.
  std::vector<std::string> debugLines_;
};

// Picks the setter from the type the variant holds, so one table of cases can drive all three.
void SetValue(const std::string& key, const Value& value) {
  if (const auto* number = std::get_if<int32_t>(&value)) {
    Prefs::SetInt(key, *number);
  } else if (const auto* real = std::get_if<float>(&value)) {
    Prefs::SetFloat(key, *real);
  } else {
    Prefs::SetString(key, std::get<std::string>(value));
  }
}

// Compares floats by bits so that -0.0 and the exact rounding survive.
void ExpectStored(const std::string& key, const Value& expected) {
  SCOPED_TRACE("key '" + key + "'");
  // Checked first because a getter answers a missing key with its default, which would make the
  // comparison below fail without showing why.
  ASSERT_TRUE(Prefs::HasKey(key));
  if (const auto* number = std::get_if<int32_t>(&expected)) {
    // The fallback 12345 is not among the values under test, so a value that was lost or kept
    // under another type cannot pass by accident.
    EXPECT_EQ(Prefs::GetInt(key, 12345), *number);
  } else if (const auto* real = std::get_if<float>(&expected)) {
    const float actual = Prefs::GetFloat(key, 12345.0f);
    EXPECT_EQ(std::memcmp(&actual, real, sizeof actual), 0) << actual << " vs " << *real;
  } else {
    EXPECT_EQ(Prefs::GetString(key, "default"), std::get<std::string>(expected));
  }
}

struct StoredCase {
  std::string key;
  Value value;
};

// All cases are stored before the first is checked, so the keys must differ from one another.
// "a\0b" and "a" are there as a pair: if keys were cut at the NUL both would name one row, and the
// 2 would overwrite the 1. The s suffix keeps such NULs, since a std::string made from a plain
// literal stops at the first one.
std::vector<StoredCase> RoundTripCases() {
  using namespace std::string_literals;
  return {
      {"zero", int32_t{0}},
      {"minInt", std::numeric_limits<int32_t>::min()},
      {"maxInt", std::numeric_limits<int32_t>::max()},
      {"half", 0.5f},
      {"third", 1.0f / 3.0f},
      {"negativeZero", -0.0f},
      {"maxFloat", FLT_MAX},
      {"denormal", std::numeric_limits<float>::denorm_min()},
      {"infinity", std::numeric_limits<float>::infinity()},
      {"emptyString", ""s},
      {"sqlish", "x'); DROP TABLE prefs; --"s},
      {"unicode", "Grüße, 世界 🎉"s},
      {"embeddedNul", "before\0after"s},
      {"long", std::string(100000, 'x')},
      {"", int32_t{7}},
      {"it's \"quoted\"", "value"s},
      {"ключ 🔑", 2.25f},
      {"a\0b"s, int32_t{1}},
      {"a", int32_t{2}},
  };
}

TEST_F(PrefsTest, EachTypeRoundTripsInMemoryAndAfterReopen) {
  ASSERT_TRUE(Prefs::Open(dir_));
  EXPECT_EQ(Prefs::FilePath(), StorePath());
  for (const StoredCase& c : RoundTripCases()) SetValue(c.key, c.value);
  // A separate loop, so that a later write that damages an earlier key is noticed.
  for (const StoredCase& c : RoundTripCases()) ExpectStored(c.key, c.value);

  Prefs::Close();
  // After Close nothing is cached, so the reopened values can only come from the file.
  EXPECT_FALSE(Prefs::HasKey("maxInt"));
  EXPECT_EQ(Prefs::FilePath(), "");
  ASSERT_TRUE(Prefs::Open(dir_));
  for (const StoredCase& c : RoundTripCases()) ExpectStored(c.key, c.value);
  EXPECT_EQ(Logged(), "");
}

TEST_F(PrefsTest, MissingKeysAndOtherTypesReadAsTheDefault) {
  ASSERT_TRUE(Prefs::Open(dir_));
  EXPECT_EQ(Prefs::GetInt("missing"), 0);
  EXPECT_EQ(Prefs::GetInt("missing", -4), -4);
  EXPECT_EQ(Prefs::GetFloat("missing"), 0.0f);
  EXPECT_EQ(Prefs::GetFloat("missing", -1.5f), -1.5f);
  EXPECT_EQ(Prefs::GetString("missing"), "");
  EXPECT_EQ(Prefs::GetString("missing", "fallback"), "fallback");
  EXPECT_FALSE(Prefs::HasKey("missing"));

  // The same number under three types: a getter of another type must give its default and not
  // convert, so GetFloat on the int 3 gives -1.0 and not 3.0.
  Prefs::SetInt("int", 3);
  Prefs::SetFloat("float", 3.0f);
  Prefs::SetString("string", "3");
  EXPECT_EQ(Prefs::GetFloat("int", -1.0f), -1.0f);
  EXPECT_EQ(Prefs::GetString("int", "d"), "d");
  EXPECT_EQ(Prefs::GetInt("float", -1), -1);
  EXPECT_EQ(Prefs::GetString("float", "d"), "d");
  EXPECT_EQ(Prefs::GetInt("string", -1), -1);
  EXPECT_EQ(Prefs::GetFloat("string", -1.0f), -1.0f);
  // Reading never writes: the file holds only the three keys set above.
  EXPECT_EQ(RawQuery(StorePath(), "SELECT count(*) FROM prefs"), "3");
}

// A key has one value whatever its type. The row count of 1 at the end shows that changing from
// int to string to float replaced the row instead of leaving one per type.
TEST_F(PrefsTest, SettingAnotherTypeReplacesTheValueOnDisk) {
  ASSERT_TRUE(Prefs::Open(dir_));
  Prefs::SetInt("k", 5);
  Prefs::SetString("k", "five");
  EXPECT_EQ(Prefs::GetInt("k", -1), -1);
  EXPECT_EQ(Prefs::GetString("k"), "five");
  Prefs::SetFloat("k", 5.5f);
  EXPECT_EQ(Prefs::GetString("k", "gone"), "gone");

  Reopen();
  EXPECT_EQ(Prefs::GetFloat("k"), 5.5f);
  EXPECT_EQ(Prefs::GetInt("k", -1), -1);
  EXPECT_EQ(Prefs::GetString("k", "gone"), "gone");
  EXPECT_EQ(RawQuery(StorePath(), "SELECT count(*) FROM prefs"), "1");
}

TEST_F(PrefsTest, DeleteKeyAndDeleteAllLastAcrossReopen) {
  ASSERT_TRUE(Prefs::Open(dir_));
  Prefs::SetInt("a", 1);
  Prefs::SetFloat("b", 2.0f);
  Prefs::SetString("c", "3");
  Prefs::DeleteKey("b");
  // Deleting a key that does not exist must do nothing, and must not disturb the keys checked
  // after it.
  Prefs::DeleteKey("never set");
  EXPECT_TRUE(Prefs::HasKey("a"));
  EXPECT_FALSE(Prefs::HasKey("b"));
  EXPECT_EQ(Prefs::GetFloat("b", -1.0f), -1.0f);

  Reopen();
  EXPECT_EQ(Prefs::GetInt("a"), 1);
  EXPECT_FALSE(Prefs::HasKey("b"));
  EXPECT_EQ(Prefs::GetString("c"), "3");

  Prefs::DeleteAll();
  EXPECT_FALSE(Prefs::HasKey("a"));
  EXPECT_FALSE(Prefs::HasKey("c"));
  Reopen();
  EXPECT_FALSE(Prefs::HasKey("a"));
  EXPECT_FALSE(Prefs::HasKey("c"));
  // Writing after DeleteAll shows that the table was emptied and is still usable, both now and
  // after another open.
  Prefs::SetInt("a", 9);
  Reopen();
  EXPECT_EQ(Prefs::GetInt("a"), 9);
}

TEST_F(PrefsTest, WritesAreCommittedAtOnceAndSaveCheckpointsIntoTheMainFile) {
  ASSERT_TRUE(Prefs::Open(dir_));
  Prefs::SetInt("coins", 41);
  // The second write to the same key has to replace the first, so the other connection must find
  // 42 and not 41.
  Prefs::SetInt("coins", 42);
  // Another connection sees the value while the store is still open: nothing waits for Close or Save.
  EXPECT_EQ(RawQuery(StorePath(), "SELECT value FROM prefs WHERE key = 'coins'"), "42");
  EXPECT_EQ(RawQuery(StorePath(), "PRAGMA journal_mode"), "wal");
  // Makes the zero size below meaningful: the log must hold something before Save for its emptying
  // to prove anything.
  ASSERT_GT(fs::file_size(StorePath() + "-wal"), 0u);

  Prefs::Save();
  // Copying the log into the main file would by itself leave the log at its old size, so a length
  // of zero also shows that the log was truncated.
  EXPECT_EQ(fs::file_size(StorePath() + "-wal"), 0u);
  // The main file alone, without its log, must now hold the value.
  const std::string copyDir = dir_ + "/copy";
  // The copy is made while the store is still open and leaves the -wal file behind, so a value
  // still waiting in the log would be missing from it.
  fs::create_directory(copyDir);
  fs::copy_file(StorePath(), copyDir + "/prefs.sqlite");
  EXPECT_EQ(RawQuery(copyDir + "/prefs.sqlite", "SELECT value FROM prefs WHERE key = 'coins'"), "42");
  EXPECT_EQ(Prefs::GetInt("coins"), 42);
  EXPECT_EQ(Logged(), "");
}

TEST_F(PrefsTest, OpeningAnotherFolderClosesTheFirst) {
  const std::string other = dir_ + "/other";
  fs::create_directory(other);
  ASSERT_TRUE(Prefs::Open(dir_));
  Prefs::SetInt("where", 1);
  ASSERT_TRUE(Prefs::Open(other));
  EXPECT_EQ(Prefs::FilePath(), other + "/prefs.sqlite");
  // The cache of the first folder must not leak into the second. Each folder then gets its own
  // value under the same key, and the last check tells them apart.
  EXPECT_FALSE(Prefs::HasKey("where"));
  Prefs::SetInt("where", 2);
  // The trailing slash must lead to the same store as before: reading 1 shows that the first
  // folder's file was opened again.
  ASSERT_TRUE(Prefs::Open(dir_ + "/"));
  EXPECT_EQ(Prefs::GetInt("where"), 1);
}

// SQLite turns a bound NaN into NULL, so storing one would lose the old value. The refusal is
// logged as a warning, and the key is named at debug level.
TEST_F(PrefsTest, NanIsRefusedAndTheOldValueKept) {
  ASSERT_TRUE(Prefs::Open(dir_));
  Prefs::SetFloat("speed", 1.5f);
  Prefs::SetFloat("speed", std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(Prefs::GetFloat("speed"), 1.5f);
  EXPECT_NE(Logged().find("NaN"), std::string::npos) << Logged();
  EXPECT_NE(LoggedAtDebug().find("'speed'"), std::string::npos) << LoggedAtDebug();
  Reopen();
  EXPECT_EQ(Prefs::GetFloat("speed"), 1.5f);
}

// Rows edited by hand with a value that does not fit the row's kind.
TEST_F(PrefsTest, RowsWithWrongTypesReadAsTheDefaultAndCanBeReplaced) {
  // Each key is named after the edit made to its row below. All start as the valid int 1, so the
  // edit alone makes the row unfit.
  const char* const editedKeys[] = {"textInt",    "realInt",   "hugeInt", "intFloat",
                                    "hugeFloat", "blobString", "nullValue", "oddKind"};
  ASSERT_TRUE(Prefs::Open(dir_));
  for (const char* key : editedKeys) {
    Prefs::SetInt(key, 1);
  }
  Prefs::SetInt("good", 7);
  Prefs::Close();
  // Some of these have a fitting SQL type but an unfit range: 1099511627776 is 2 to the power 40,
  // too large for int32_t, and 1e300 is far above the float maximum of about 3.4e38. The store is
  // closed here, so its next Open has to read the edited rows from the file.
  RawExec(StorePath(),
          "UPDATE prefs SET value = 'abc' WHERE key = 'textInt';"
          "UPDATE prefs SET value = 1.5 WHERE key = 'realInt';"
          "UPDATE prefs SET value = 1099511627776 WHERE key = 'hugeInt';"
          "UPDATE prefs SET kind = 'float' WHERE key = 'intFloat';"
          "UPDATE prefs SET kind = 'float', value = 1e300 WHERE key = 'hugeFloat';"
          "UPDATE prefs SET kind = 'string', value = x'00ff' WHERE key = 'blobString';"
          "UPDATE prefs SET value = NULL WHERE key = 'nullValue';"
          "UPDATE prefs SET kind = 'bool' WHERE key = 'oddKind';");

  ASSERT_TRUE(Prefs::Open(dir_));
  EXPECT_TRUE(AsideFiles().empty()) << "a wrong value is not a damaged file";
  EXPECT_EQ(Prefs::GetInt("good"), 7);
  for (const char* key : editedKeys) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(Prefs::HasKey(key));
    EXPECT_EQ(Prefs::GetInt(key, -1), -1);
    EXPECT_EQ(Prefs::GetFloat(key, -1.0f), -1.0f);
    EXPECT_EQ(Prefs::GetString(key, "d"), "d");
    // Keys can carry the device identifier: named at debug level only.
    EXPECT_NE(LoggedAtDebug().find(std::string("'") + key + "'"), std::string::npos) << LoggedAtDebug();
    EXPECT_EQ(Logged().find(key), std::string::npos) << Logged();
  }
  // One warning per edited row and no more, although each key has been read four times by now:
  // repeated reads must not repeat the warning.
  EXPECT_EQ(logLines_.size(), std::size(editedKeys)) << Logged();
  EXPECT_NE(Logged().find(StorePath()), std::string::npos) << Logged();

  // Reading them wrote nothing: the file still holds each edited row as it was.
  Reopen();
  EXPECT_EQ(RawQuery(StorePath(), "SELECT kind || ':' || value FROM prefs WHERE key = 'textInt'"), "int:abc");
  EXPECT_EQ(RawQuery(StorePath(), "SELECT kind || ':' || value FROM prefs WHERE key = 'oddKind'"), "bool:1");

  // A row that reads as missing must still give way to a new value, and DeleteKey must remove such
  // a row from the file even though HasKey already answers false for it.
  Prefs::SetString("textInt", "fixed");
  Prefs::DeleteKey("nullValue");
  Reopen();
  EXPECT_EQ(Prefs::GetString("textInt"), "fixed");
  EXPECT_EQ(RawQuery(StorePath(), "SELECT count(*) FROM prefs WHERE key = 'nullValue'"), "0");
}

// A damaged file is kept aside, byte for byte, and a fresh store takes its place.
struct DamagedFileCase {
  const char* name;
  // Builds the broken file at the given path, and possibly a -wal beside it. The folder is empty
  // when this is called.
  void (*make)(const std::string& path);
  // Text that the single warning about the file has to contain.
  const char* expectedError;
};

// Neither file has a valid SQLite header. The log is written too so that tests can check that it
// moves along with its store.
void MakeGarbage(const std::string& path) {
  WriteFile(path, "this is not a database, just some text a tool left here");
  WriteFile(path + "-wal", "garbage log");
}

// A valid database without a prefs table, so it is the schema that must be refused and not the
// file format.
void MakeForeignDatabase(const std::string& path) { RawExec(path, "CREATE TABLE scores (name TEXT, points INT);"); }

// The table name fits and the version is set to 1, which leaves the missing kind column and the
// different declarations as the reason for refusal.
void MakeOtherColumns(const std::string& path) {
  RawExec(path, "CREATE TABLE prefs (key TEXT, value TEXT); PRAGMA user_version = 1;");
}

// The columns are the expected ones and the version alone is too high. The two helpers below start
// from this file and change single header bytes.
void MakeFutureVersion(const std::string& path) {
  RawExec(path,
          "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, value) WITHOUT ROWID;"
          "PRAGMA user_version = 7;");
}

// Schema format number 5: written by a SQLite newer than any that exists.
void MakeNewerFileFormat(const std::string& path) {
  MakeFutureVersion(path);
  std::string bytes = ReadFile(path);
  ASSERT_GT(bytes.size(), 48u);
  // The SQLite header keeps this number big-endian in bytes 44 to 47, so changing the last byte is
  // enough.
  bytes[47] = 5;
  WriteFile(path, bytes);
}

// Write version 3 in the header: SQLite reads the file but refuses to write it.
void MakeUnknownWriteVersion(const std::string& path) {
  MakeFutureVersion(path);
  // Sets the version back from 7, so that the write version changed below is the sole reason the
  // file can be refused.
  RawExec(path, "PRAGMA user_version = 1;");
  std::string bytes = ReadFile(path);
  ASSERT_GT(bytes.size(), 20u);
  // Byte 18 of the SQLite header is the write version and byte 19 the read version. Leaving byte
  // 19 alone is what keeps the file readable.
  bytes[18] = 3;
  WriteFile(path, bytes);
}

// Fills the table with 400 rows of over 200 bytes, then overwrites the second and third pages. The
// first page, with the file header and the schema, stays whole, so the damage shows when the table
// is read and not when the file is recognised.
void MakeDamagedPages(const std::string& path) {
  RawExec(path,
          "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, value) WITHOUT ROWID;"
          "PRAGMA user_version = 1;"
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)"
          "  INSERT INTO prefs SELECT 'key' || i, 'string', printf('%0200d', i) FROM n;");
  std::string bytes = ReadFile(path);
  ASSERT_GT(bytes.size(), 3 * 4096u);
  // At a page start the pattern gives 0, since 4096 * 7 = 28672 is a multiple of 256. Zero is not
  // a valid type for a b-tree page, so SQLite cannot take the page for a good one.
  for (size_t i = 4096; i < 3 * 4096; ++i) bytes[i] = static_cast<char>(i * 7);
  WriteFile(path, bytes);
}

TEST_F(PrefsTest, DamagedFileIsMovedAsideAndAFreshStoreWorks) {
  const DamagedFileCase cases[] = {
      {"garbage", MakeGarbage, "file is not a database"},
      {"foreign database", MakeForeignDatabase, "unexpected schema"},
      {"other columns", MakeOtherColumns, "unexpected schema"},
      {"future version", MakeFutureVersion, "schema version 7"},
      {"newer file format", MakeNewerFileFormat, "unsupported file format"},
      {"unknown write version", MakeUnknownWriteVersion, "readonly"},
      {"damaged pages", MakeDamagedPages, ""},
  };
  for (const DamagedFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The store must be closed before its folder is deleted. A new folder per case keeps the aside
    // files of one case from being counted in the next.
    Prefs::Close();
    RemoveFolder();
    MakeFolder();
    logLines_.clear();
    c.make(StorePath());
    // Read before Open, because by the time Open returns a fresh store stands at this path.
    const std::string original = ReadFile(StorePath());
    const bool hadWal = fs::exists(StorePath() + "-wal");
    const std::string originalWal = ReadFile(StorePath() + "-wal");

    ASSERT_TRUE(Prefs::Open(dir_));
    const std::vector<std::string> aside = AsideFiles();
    std::vector<std::string> asideStores;
    std::copy_if(aside.begin(), aside.end(), std::back_inserter(asideStores), [](const std::string& name) {
      // A store put aside has nothing but digits after the prefix.
      // "prefs.sqlite.corrupt-1700000000" is kept, while the same name with "-wal" is left out
      // because of its second dash.
      return name.find_first_not_of("0123456789", std::strlen("prefs.sqlite.corrupt-")) == std::string::npos;
    });
    ASSERT_EQ(asideStores.size(), 1u) << Logged();
    const std::string asidePath = dir_ + "/" + asideStores[0];
    EXPECT_EQ(ReadFile(asidePath), original);
    EXPECT_EQ(fs::exists(asidePath + "-wal"), hadWal);
    if (hadWal) {
      EXPECT_EQ(ReadFile(asidePath + "-wal"), originalWal);
    }
    // The one warning has to carry the old path, the cause and the new path, so a single log line
    // is enough to find the data again.
    ASSERT_EQ(logLines_.size(), 1u) << Logged();
    EXPECT_NE(logLines_[0].find(StorePath()), std::string::npos) << logLines_[0];
    EXPECT_NE(logLines_[0].find(c.expectedError), std::string::npos) << logLines_[0];
    EXPECT_NE(logLines_[0].find(asidePath), std::string::npos) << logLines_[0];
    EXPECT_EQ(logLines_[0].find('\n'), std::string::npos) << "one line: " << logLines_[0];

    // Of these cases the one with damaged pages is the one that held key1, and the row must not
    // come back from there.
    EXPECT_FALSE(Prefs::HasKey("key1"));
    Prefs::SetInt("fresh", 1);
    Reopen();
    EXPECT_EQ(Prefs::GetInt("fresh"), 1);
    // The same number as before the Reopen: the fresh store must not be taken for a damaged one in
    // its turn.
    EXPECT_EQ(AsideFiles().size(), aside.size());
  }
}

TEST_F(PrefsTest, EarlierAsideFilesAreNeverReplaced) {
  // Plant aside files under the names the next few seconds would give, as if earlier damage had been found.
  const long long now = static_cast<long long>(std::time(nullptr));
  std::vector<std::string> planted;
  // Aside names end in the time in seconds. Three names cover an Open that runs up to two seconds
  // after the clock was read, so whichever second it falls in, the name is already taken.
  for (long long second = now; second <= now + 2; ++second) {
    planted.push_back(StorePath() + ".corrupt-" + std::to_string(second));
    // The content repeats the second from the name, so a planted file that was replaced or swapped
    // is found by reading it.
    WriteFile(planted.back(), "earlier " + std::to_string(second));
    WriteFile(planted.back() + "-wal", "earlier log " + std::to_string(second));
  }
  MakeGarbage(StorePath());
  ASSERT_TRUE(Prefs::Open(dir_));

  for (const std::string& path : planted) {
    // The last dash of a planted path stands right before its seconds; the -wal names are not in
    // this list.
    const std::string second = path.substr(path.rfind('-') + 1);
    EXPECT_EQ(ReadFile(path), "earlier " + second);
    EXPECT_EQ(ReadFile(path + "-wal"), "earlier log " + second);
  }
  // The name chosen for the new aside files is not known here, so they are looked for by content.
  std::vector<std::string> contents;
  for (const std::string& name : AsideFiles()) contents.push_back(ReadFile(dir_ + "/" + name));
  EXPECT_NE(std::find(contents.begin(), contents.end(), "this is not a database, just some text a tool left here"),
            contents.end());
  EXPECT_NE(std::find(contents.begin(), contents.end(), "garbage log"), contents.end());
}

// SQLite accepts an empty file as a new database, so there is nothing to rescue and no reason to
// put it aside.
TEST_F(PrefsTest, ZeroLengthFileBecomesAFreshStoreWithNothingMovedAside) {
  WriteFile(StorePath(), "");
  ASSERT_TRUE(Prefs::Open(dir_));
  EXPECT_TRUE(AsideFiles().empty());
  Prefs::SetString("name", "Ada");
  Reopen();
  EXPECT_EQ(Prefs::GetString("name"), "Ada");
}

TEST_F(PrefsTest, UnusableFolderRunsInMemory) {
  WriteFile(dir_ + "/plainFile", "x");
  fs::create_directory(dir_ + "/readOnly");
  // Read and execute permission let the folder be listed and entered, but no file can be created
  // in it.
  fs::permissions(dir_ + "/readOnly", fs::perms::owner_read | fs::perms::owner_exec);
  struct Case {
    std::string folder;
    // False where the folder would turn out to be usable for the current user, which would make
    // the expected failure wrong.
    bool applies;
  };
  const Case cases[] = {
      {dir_ + "/missing", true},
      {dir_ + "/plainFile", true},
      {dir_ + "/plainFile/below", true},
      {"/proc", true},                            // no new files there, not even for root
      {dir_ + "/readOnly", geteuid() != 0},       // root writes anyway
      {"", true},
  };
  for (const Case& c : cases) {
    if (!c.applies) continue;
    SCOPED_TRACE("folder '" + c.folder + "'");
    logLines_.clear();
    EXPECT_FALSE(Prefs::Open(c.folder));
    EXPECT_EQ(Prefs::FilePath(), "");
    ASSERT_EQ(logLines_.size(), 1u) << Logged();
    EXPECT_NE(logLines_[0].find("running in memory"), std::string::npos) << logLines_[0];

    // Setters, getters, deletes and Save must all work without a file. The count after them is
    // still 1, so Open's warning is not repeated by each operation.
    Prefs::SetInt("level", 3);
    Prefs::SetFloat("volume", 0.25f);
    Prefs::SetString("name", "Ada");
    Prefs::DeleteKey("name");
    Prefs::Save();
    EXPECT_EQ(Prefs::GetInt("level"), 3);
    EXPECT_EQ(Prefs::GetFloat("volume"), 0.25f);
    EXPECT_FALSE(Prefs::HasKey("name"));
    Prefs::DeleteAll();
    EXPECT_FALSE(Prefs::HasKey("level"));
    EXPECT_EQ(logLines_.size(), 1u) << Logged();
  }
  // Open must neither create a missing folder nor touch a plain file that stands in its place.
  EXPECT_FALSE(fs::exists(dir_ + "/missing"));
  EXPECT_EQ(ReadFile(dir_ + "/plainFile"), "x");
}

// The value of "payload" spans several pages, so a torn write would show as a mismatch.
std::string Payload(int32_t counter) {
  // Each number depends on the counter and on its own position, so pieces of two payloads cannot
  // pass for a whole one. Payload(2) starts as "2:", then adds 2 * 31 + 2 = 64, then 2 * 31 + 5 =
  // 67, giving "2:64,67,". The product must fit int32_t, which holds for counters up to about 69
  // million.
  std::string text = std::to_string(counter) + ":";
  while (text.size() < 9000) text += std::to_string(counter * 31 + static_cast<int32_t>(text.size())) + ",";
  return text;
}

int32_t PayloadCounter(const std::string& payload) {
  // atoi stops at the colon, and the whole text is then rebuilt from that number and compared. A
  // missing payload gives 0, whose payload is not empty, so the result is -1.
  const int32_t counter = std::atoi(payload.c_str());
  return Payload(counter) == payload ? counter : -1;
}

// Child: writes an increasing counter and its payload, acknowledging each committed pair on `ackFd`.
[[noreturn]] void WriteCountersUntilKilled(const std::string& dir, int ackFd) {
  // _exit skips destructors and exit handlers, so the child cannot run the parent's teardown and
  // delete the folder. The codes 2, 3 and 4 show in the parent's failure message where the child
  // stopped.
  if (!Prefs::Open(dir)) _exit(2);
  // Bounds the child's life if the parent fails before killing it. Reaching the deadline is an
  // ordinary exit, which the parent treats as a failure.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Goes on from the stored counter, so the numbers keep rising over the rounds of killing.
  for (int32_t counter = Prefs::GetInt("counter") + 1; std::chrono::steady_clock::now() < deadline; ++counter) {
    Prefs::SetInt("counter", counter);
    Prefs::SetString("payload", Payload(counter));
    // Sent after both setters have returned, so every number in the pipe stands for a pair that
    // must survive the kill.
    if (write(ackFd, &counter, sizeof counter) != static_cast<ssize_t>(sizeof counter)) _exit(3);
  }
  _exit(4);
}

// Largest counter acknowledged on the pipe until it closes; 0 when none arrived.
int32_t ReadAcks(int fd, bool stopAfterFirst) {
  int32_t last = 0;
  std::string pending;
  char buffer[4096];
  for (;;) {
    // For the first acknowledgement this asks for just the bytes still missing from one counter.
    // Reading more would swallow later acknowledgements that the second call needs.
    const ssize_t got = read(fd, buffer, stopAfterFirst ? sizeof(int32_t) - pending.size() : sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return last;
    pending.append(buffer, static_cast<size_t>(got));
    // A read can end in the middle of a counter: 10 bytes give two whole counters, and the other 2
    // bytes wait for the next read.
    while (pending.size() >= sizeof(int32_t)) {
      std::memcpy(&last, pending.data(), sizeof last);
      pending.erase(0, sizeof last);
      if (stopAfterFirst) return last;
    }
  }
}

TEST_F(PrefsTest, KillDuringWritesKeepsTheLastAcknowledgedValue) {
  Prefs::Close();  // the child must not inherit an open connection
  int32_t previousCounter = 0;
  for (const int delayMicros : {0, 300, 1000, 3000, 8000, 20000}) {
    SCOPED_TRACE("kill after " + std::to_string(delayMicros) + " us");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      // Does not return, so the child never reaches the assertions or the next round of the loop.
      WriteCountersUntilKilled(dir_, fds[1]);
    }
    // The parent must drop its copy of the write end. While that is open the pipe never reports
    // its end, and the second ReadAcks would wait forever.
    close(fds[1]);
    // Waits until the child has committed at least one pair, so the delay is counted from real
    // writing and not from process start.
    const int32_t firstAck = ReadAcks(fds[0], /*stopAfterFirst=*/true);
    std::this_thread::sleep_for(std::chrono::microseconds(delayMicros));
    kill(child, SIGKILL);
    // The second call drains what the child sent before it died and gives 0 if there was nothing
    // more, hence the maximum with the first.
    const int32_t lastAck = std::max(firstAck, ReadAcks(fds[0], /*stopAfterFirst=*/false));
    close(fds[0]);
    int status = 0;
    // Waits until the child is really gone, and its file locks with it, before the store is opened
    // here.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
    ASSERT_GT(firstAck, previousCounter) << "the child wrote nothing before it was killed";

    ASSERT_TRUE(Prefs::Open(dir_));
    const int32_t counter = Prefs::GetInt("counter", -1);
    const int32_t payloadCounter = PayloadCounter(Prefs::GetString("payload"));
    // The stored value may be ahead of the last acknowledgement, since the kill can fall between a
    // commit and its message, but it must not be behind.
    EXPECT_GE(counter, lastAck);
    EXPECT_GE(payloadCounter, lastAck) << "payload torn or lost";
    // The counter is written first, so it leads the payload by at most one.
    EXPECT_TRUE(counter == payloadCounter || counter == payloadCounter + 1) << counter << " vs " << payloadCounter;
    EXPECT_TRUE(AsideFiles().empty()) << Logged();
    previousCounter = counter;
    Prefs::Close();
  }
}

TEST_F(PrefsTest, AGroupReachesTheFileOnlyWhenTheOutermostTransactionEnds) {
  ASSERT_TRUE(Prefs::Open(dir_));
  Prefs::SetInt("level", 1);
  {
    Prefs::Transaction outer;
    Prefs::SetInt("level", 2);
    {
      // The end of this inner scope must not commit: the outside queries below still find the old
      // level and no name.
      Prefs::Transaction inner;
      Prefs::SetString("name", "Ada");
    }
    // A delete followed by a set of the same key must take effect in that order, leaving 3.
    Prefs::DeleteKey("level");
    Prefs::SetInt("level", 3);
    Prefs::Save();  // waits for the group
    EXPECT_EQ(Prefs::GetInt("level"), 3) << "reads inside a group see its writes";
    EXPECT_EQ(Prefs::GetString("name"), "Ada");
    // The outside connection reads the last committed state, so it still sees the 1 from before
    // the group.
    EXPECT_EQ(RawQuery(StorePath(), "SELECT value FROM prefs WHERE key = 'level'"), "1");
    EXPECT_EQ(RawQuery(StorePath(), "SELECT count(*) FROM prefs WHERE key = 'name'"), "0");
  }
  EXPECT_EQ(RawQuery(StorePath(), "SELECT value FROM prefs WHERE key = 'level'"), "3");
  EXPECT_EQ(RawQuery(StorePath(), "SELECT value FROM prefs WHERE key = 'name'"), "Ada");
  EXPECT_EQ(fs::file_size(StorePath() + "-wal"), 0u) << "the Save asked for inside ran after the commit";

  {
    Prefs::Transaction closedInside;
    Prefs::SetInt("coins", 5);
    // The store is closed while the Transaction object is alive, so its destructor runs with no
    // open store and must cope with that.
    Prefs::Close();
  }
  ASSERT_TRUE(Prefs::Open(dir_));
  EXPECT_EQ(Prefs::GetInt("coins"), 5) << "a group open at Close is committed";
  Prefs::SetInt("coins", 6);  // and the connection is no longer inside a transaction
  EXPECT_EQ(RawQuery(StorePath(), "SELECT value FROM prefs WHERE key = 'coins'"), "6");

  Prefs::Close();
  {
    // Without an open store a group has no file to commit to, but the values set in it must still
    // be kept in memory.
    Prefs::Transaction inMemory;
    Prefs::SetInt("memory", 1);
  }
  EXPECT_EQ(Prefs::GetInt("memory"), 1);
  EXPECT_EQ(Logged(), "");
}

TEST_F(PrefsTest, AKillAtAnyWriteOfAGroupLeavesTheOldGroupOrTheNewOne) {
  // Three values of different types that all carry n, so a group that was applied in part shows up
  // as a disagreement between them.
  auto writeGroup = [](int32_t n) {
    Prefs::SetInt("counter", n);
    Prefs::SetString("payload", Payload(n));  // spans several pages
    Prefs::SetFloat("ratio", static_cast<float>(n));
  };
  // The first callback puts group 1 in place, the second replaces it within one transaction, and
  // the third checks the outcome. It accepts 1 or 2, but payload and ratio must match whichever
  // counter it finds.
  const int64_t writes = cradle::test::KillAtEveryWrite(
      [&] { writeGroup(1); },
      [&] {
        Prefs::Transaction group;
        writeGroup(2);
      },
      [](bool killed) {
        const int32_t counter = Prefs::GetInt("counter", -1);
        EXPECT_TRUE(counter == 1 || counter == 2) << counter;
        EXPECT_EQ(PayloadCounter(Prefs::GetString("payload")), counter) << "torn group";
        EXPECT_EQ(Prefs::GetFloat("ratio", -1.0f), static_cast<float>(counter)) << "torn group";
        // With no kill the commit has finished, so the old group is no longer an acceptable
        // answer.
        if (!killed) {
          EXPECT_EQ(counter, 2);
        }
      });
  // The group's payload alone is three pages, so the kills above fell inside its commit, not only around it.
  EXPECT_GE(writes, 4);
}

TEST_F(PrefsTest, AStoreThatCannotBeWrittenIsRefusedAtOpen) {
  const std::string existing = dir_ + "/existing";
  fs::create_directory(existing);
  ASSERT_TRUE(Prefs::Open(existing));
  Prefs::SetInt("level", 4);
  Prefs::Close();
  // A directory with the store's own file name makes the open itself fail, without help from the
  // injected faults.
  fs::create_directories(dir_ + "/folderInPlace/prefs.sqlite");
  fs::create_directory(dir_ + "/fresh");

  cradle::test::InstallKillingVfs();
  struct Case {
    const char* name;
    std::string folder;
    bool writesFail;
    const char* expected;
  };
  const Case cases[] = {
      {"a folder where the file should be", dir_ + "/folderInPlace", false, "unable to open"},
      {"an existing store whose writes fail", existing, true, "cannot write"},
      {"a new store whose writes fail", dir_ + "/fresh", true, "disk I/O error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logLines_.clear();
    // The fault is armed around Open alone and cleared right after it, so the checks and the next
    // case are not affected.
    cradle::test::ArmWriteFault(c.writesFail ? cradle::test::WriteFault::FailFromThere : cradle::test::WriteFault::None,
                                0);
    EXPECT_FALSE(Prefs::Open(c.folder));
    cradle::test::ArmWriteFault(cradle::test::WriteFault::None, 0);
    EXPECT_EQ(Prefs::FilePath(), "");
    // The reason must stay available after the failed Open and name both the file and the cause.
    // The successful Open at the end of the test clears it again.
    EXPECT_NE(Prefs::OpenProblem().find(c.folder + "/prefs.sqlite"), std::string::npos) << Prefs::OpenProblem();
    EXPECT_NE(Prefs::OpenProblem().find(c.expected), std::string::npos) << Prefs::OpenProblem();
    EXPECT_EQ(logLines_.size(), 1u) << Logged();
    EXPECT_TRUE(AsideFiles().empty());
  }
  // Nothing was lost or moved: once writes work again the store opens with its value.
  ASSERT_TRUE(Prefs::Open(existing));
  EXPECT_EQ(Prefs::GetInt("level"), 4);
  EXPECT_EQ(Prefs::OpenProblem(), "");
}

// Fills a store with 400 rows of ~200 bytes (about twenty leaf pages) plus one hand-edited row, all in the main file.
void FillStoreForSalvage(const std::string& dir) {
  ASSERT_TRUE(Prefs::Open(dir));
  {
    // One group for all rows, so the fill is a single commit instead of 401.
    Prefs::Transaction fill;
    for (int i = 0; i < 400; ++i) {
      char key[16];
      // Zero padding makes every key six characters long, which KeysOnPage relies on, and makes
      // key order the same as number order.
      std::snprintf(key, sizeof key, "key%03d", i);
      // Letters, so that upper() visibly changes them later. Row 27 gets 200 times 'b', since 27 %
      // 26 is 1.
      Prefs::SetString(key, std::string(200, static_cast<char>('a' + i % 26)));
    }
    Prefs::SetInt("zzOdd", 1);
  }
  // The raw edit below needs the store closed, so that the change comes from outside and is met at
  // the next Open.
  Prefs::Close();
  RawExec(dir + "/prefs.sqlite", "UPDATE prefs SET value = 'abc' WHERE key = 'zzOdd'");
}

// Must stay the same formula as in FillStoreForSalvage, because it gives the value expected back
// for row i.
std::string SalvageValue(int i) { return std::string(200, static_cast<char>('a' + i % 26)); }

// Page offsets of the file's pages of type `type` (0x0a leaf, 0x02 inner page of a key-ordered table).
std::vector<size_t> PagesOfType(const std::string& bytes, unsigned char type) {
  // The SQLite header stores the page size big-endian in bytes 16 and 17: 0x10 and 0x00 give 4096.
  const size_t pageSize = (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
  std::vector<size_t> pages;
  // Starts at the second page. The first begins with the file header, so its first byte is not a
  // page type.
  for (size_t offset = pageSize; offset + pageSize <= bytes.size(); offset += pageSize) {
    if (static_cast<unsigned char>(bytes[offset]) == type) pages.push_back(offset);
  }
  return pages;
}

// The middle page of `type` in the file; 0 when there is none.
size_t MiddlePage(const std::string& path, unsigned char type) {
  const std::vector<size_t> pages = PagesOfType(ReadFile(path), type);
  // ADD_FAILURE reports without returning, so it can be used in a function with a result. Offset 0
  // is free to mean "none", because the first page is not searched.
  if (pages.empty()) ADD_FAILURE() << "no page of type " << int(type);
  return pages.empty() ? 0 : pages[pages.size() / 2];
}

// The keys ("keyNNN") whose rows the page at `offset` holds.
std::vector<std::string> KeysOnPage(const std::string& path, size_t offset) {
  const std::string page = ReadFile(path).substr(offset, 4096);
  std::vector<std::string> keys;
  // The bound keeps the read of page[at + 5] inside the page when a match lies close to its end.
  for (size_t at = page.find("key"); at != std::string::npos && at + 6 <= page.size(); at = page.find("key", at + 1)) {
    if (std::isdigit(static_cast<unsigned char>(page[at + 3])) && std::isdigit(static_cast<unsigned char>(page[at + 5])))
      keys.push_back(page.substr(at, 6));
  }
  return keys;
}

void OverwritePage(const std::string& path, size_t offset) {
  std::string bytes = ReadFile(path);
  // Leaves the file size alone and, as offset is a multiple of 4096, puts 0 in the page's type
  // byte, which marks no valid b-tree page.
  for (size_t i = offset; i < offset + 4096; ++i) bytes[i] = static_cast<char>(i * 7);
  WriteFile(path, bytes);
}

// Gives every row but `except` a new value that stays in the write-ahead log: the main file keeps the old
// pages, so salvage that read the main file alone would bring old values back.
void UpdateRowsKeepingTheLog(const std::string& path, const std::vector<std::string>& except) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // Closing the last connection would normally copy the log into the main file and delete it. This
  // setting and the disabled automatic checkpoint below keep the new pages in the log.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  std::string sql = "PRAGMA wal_autocheckpoint = 0; UPDATE prefs SET value = upper(value) WHERE kind = 'string'";
  // The excepted rows are those on the page about to be damaged. Updating them would put a good
  // copy of that page in the log, and the damage in the main file would no longer matter.
  for (const std::string& key : except) sql += " AND key <> '" + key + "'";
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
  ASSERT_GT(fs::file_size(path + "-wal"), 0u);
}

TEST_F(PrefsTest, ADamagedStoreKeepsEveryRowItCanStillRead) {
  enum class Damage { LeafPage, InnerPage, InnerPageWithNewerLeavesInTheLog, CutInHalf };
  struct Case {
    const char* name;
    Damage damage;
  };
  const Case cases[] = {
      {"one damaged leaf page", Damage::LeafPage},
      {"a damaged inner page hides its leaves from SQLite", Damage::InnerPage},
      {"the same, with the leaves' newer versions in the log", Damage::InnerPageWithNewerLeavesInTheLog},
      {"file cut in half", Damage::CutInHalf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prefs::Close();
    RemoveFolder();
    MakeFolder();
    FillStoreForSalvage(dir_);
    int lostRows = 0;
    if (c.damage == Damage::CutInHalf) {
      // Rounds down to whole pages: a file of 25 pages has 102400 bytes, half is 51200, and the
      // cut falls at 49152, after page 12.
      fs::resize_file(StorePath(), fs::file_size(StorePath()) / 2 / 4096 * 4096);
    } else {
      // An inner page of a key-ordered table holds rows too, between its children.
      const size_t page = MiddlePage(StorePath(), c.damage == Damage::LeafPage ? 0x0a : 0x02);
      ASSERT_GT(page, 0u);
      // The keys have to be collected while the page is intact; they say which rows may be missing
      // afterwards.
      const std::vector<std::string> lost = KeysOnPage(StorePath(), page);
      ASSERT_FALSE(lost.empty());
      lostRows = static_cast<int>(lost.size());
      // Has to run before the page is overwritten, because the UPDATE needs a readable tree to
      // reach the rows.
      if (c.damage == Damage::InnerPageWithNewerLeavesInTheLog) UpdateRowsKeepingTheLog(StorePath(), lost);
      OverwritePage(StorePath(), page);
    }
    const bool updated = c.damage == Damage::InnerPageWithNewerLeavesInTheLog;
    logLines_.clear();

    ASSERT_TRUE(Prefs::Open(dir_));
    ASSERT_EQ(AsideStores().size(), 1u);
    int kept = 0;
    for (int i = 0; i < 400; ++i) {
      char key[16];
      std::snprintf(key, sizeof key, "key%03d", i);
      if (!Prefs::HasKey(key)) continue;
      ++kept;
      std::string expected = SalvageValue(i);
      // Every row that can survive this case was updated, so a lower-case value would mean that an
      // old page of the main file was preferred to the log.
      if (updated) std::transform(expected.begin(), expected.end(), expected.begin(), ::toupper);
      EXPECT_EQ(Prefs::GetString(key), expected) << key << " came back with another value";
    }
    if (c.damage == Damage::CutInHalf) {
      // How many rows survive the cut depends on the page layout, so this case has a lower bound
      // where the others have an exact count.
      EXPECT_GT(kept, 150) << "the rows of the first half's leaf pages are readable";
    } else {
      EXPECT_EQ(kept, 400 - lostRows) << "only the damaged page's rows are lost";
      // The hand-edited row is carried as it was: still read as the default, still in the file unchanged.
      EXPECT_EQ(Prefs::GetInt("zzOdd", -1), -1);
      EXPECT_EQ(RawQuery(StorePath(), "SELECT kind || ':' || value FROM prefs WHERE key = 'zzOdd'"), "int:abc");
    }
    // The cut may or may not take the hand-edited row, so the file is asked. The report counts it
    // as a saved value although the getters refuse it: 382 good rows and this one make 383.
    const bool oddKept = !RawQuery(StorePath(), "SELECT kind FROM prefs WHERE key = 'zzOdd'").empty();
    const std::string report = Prefs::SalvageReport();
    EXPECT_NE(report.find(std::to_string(kept + (oddKept ? 1 : 0)) + " saved values were read back and kept"),
              std::string::npos)
        << report;
    // One line says what happened and what was kept; another may name the hand-edited row.
    const auto summary = std::find_if(logLines_.begin(), logLines_.end(),
                                      [](const std::string& line) { return line.find("moved it to") != std::string::npos; });
    ASSERT_NE(summary, logLines_.end()) << Logged();
    EXPECT_NE(summary->find(report), std::string::npos) << *summary;
    EXPECT_NE(summary->find(dir_ + "/" + AsideStores()[0]), std::string::npos) << *summary;
    EXPECT_LE(logLines_.size(), 2u) << Logged();

    // The fresh store is a whole one: it reopens without damage and keeps what it was given.
    Reopen();
    // The report describes the latest Open, so after a clean one it must be empty, and no second
    // store may have been put aside.
    EXPECT_EQ(Prefs::SalvageReport(), "");
    EXPECT_EQ(AsideStores().size(), 1u);
  }
}

}  // namespace
