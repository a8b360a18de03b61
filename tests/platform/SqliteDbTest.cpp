// The shared SQLite helpers on a real file: constant queries report their failure codes, a bound write
// can be stepped again after StepAndReset, text keeps every byte, and prepared sets close cleanly.
#include "platform/sqlite_db.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace eng::sqlite {
namespace {

class SqliteDbTest : public ::testing::Test {
 protected:
  SqliteDbTest() {
    // mkdtemp overwrites the X characters in place, so the pattern must be a writable array and
    // not a string literal.
    char pattern[] = "/tmp/cradle-sqlite-XXXXXX";
    dir = mkdtemp(pattern);
    EXPECT_EQ(sqlite3_open_v2((dir + "/t.sqlite").c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    // In an ordinary SQLite table a TEXT primary key still accepts NULL, and NULLs do not collide
    // with each other; the unbound inserts below rely on both.
    EXPECT_TRUE(Exec(db, "CREATE TABLE t (k TEXT PRIMARY KEY, v)"));
  }
  ~SqliteDbTest() override {
    // Runs before the directory is removed, so the file is closed by then. In a test that prepared
    // nothing both statements are still null here.
    CloseAll(db, {&insert, &select});
    std::filesystem::remove_all(dir);
  }
  std::string dir;
  sqlite3* db = nullptr;
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* select = nullptr;
};

TEST_F(SqliteDbTest, BoundWritesRunAgainAfterResetAndTextKeepsEveryByte) {
  std::string error;
  ASSERT_TRUE(PrepareAll(db, {{&insert, "INSERT INTO t (k, v) VALUES (?1, ?2)"}, {&select, "SELECT v FROM t WHERE k = ?1"}},
                         error))
      << error;
  // The explicit length keeps the bytes after the NUL; without it the string would end at "a".
  const std::string withNul("a\0b", 3);
  const std::vector<std::pair<std::string, std::string>> rows = {{"one", "1"}, {"nul", withNul}, {"empty", ""}};
  for (const auto& [key, value] : rows) {
    ASSERT_EQ(BindText(insert, 1, key), SQLITE_OK);
    ASSERT_EQ(BindText(insert, 2, value), SQLITE_OK);
    EXPECT_TRUE(StepDone(insert)) << key << ": the statement was reset after the previous row";
  }
  // The bindings were cleared: stepping without binding inserts NULL keys, not the last row again.
  EXPECT_TRUE(StepDone(insert));
  // Starting at -1 tells a callback that never ran from a real count of 0.
  int nullKeys = -1;
  EXPECT_EQ(Query(db, "SELECT count(*) FROM t WHERE k IS NULL", [&](sqlite3_stmt* row) { nullKeys = sqlite3_column_int(row, 0); }),
            SQLITE_OK);
  EXPECT_EQ(nullKeys, 1);
  for (const auto& [key, value] : rows) {
    ASSERT_EQ(BindText(select, 1, key), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(select), SQLITE_ROW);
    EXPECT_EQ(ColumnText(select, 0), value) << key;
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so the next
    // key depends on this.
    sqlite3_reset(select);
  }
  EXPECT_EQ(StepAndReset(insert), SQLITE_DONE);
}

TEST_F(SqliteDbTest, FailuresComeBackAsExtendedCodesAndNamed) {
  ASSERT_TRUE(Exec(db, "INSERT INTO t (k, v) VALUES ('x', 1)"));
  EXPECT_FALSE(Exec(db, "INSERT INTO t (k, v) VALUES ('x', 2)"));
  // The plain SQLITE_CONSTRAINT would not say which constraint failed; the extended code names the
  // primary key.
  EXPECT_EQ(Query(db, "INSERT INTO t (k, v) VALUES ('x', 3)"), SQLITE_CONSTRAINT_PRIMARYKEY);
  EXPECT_EQ(Query(db, "SELECT nothing FROM nowhere"), SQLITE_ERROR);
  std::string error;
  EXPECT_FALSE(PrepareAll(db, {{&insert, "SELECT 1"}, {&select, "SELEKT"}}, error));
  EXPECT_NE(error.find("syntax error"), std::string::npos) << error;

  // True marks failures of the disk, locks or memory around the database; false marks a damaged
  // file or a bad statement. Extended codes such as SQLITE_IOERR_FSYNC must be classified as well
  // as primary ones.
  const struct {
    int code;
    bool surroundings;
  } cases[] = {{SQLITE_CANTOPEN, true}, {SQLITE_IOERR_FSYNC, true}, {SQLITE_FULL, true}, {SQLITE_BUSY_SNAPSHOT, true},
               {SQLITE_READONLY_DBMOVED, true}, {SQLITE_NOMEM, true}, {SQLITE_CORRUPT, false}, {SQLITE_NOTADB, false},
               {SQLITE_ERROR, false}, {SQLITE_CONSTRAINT, false}};
  for (const auto& c : cases) EXPECT_EQ(IsSurroundingsFailure(c.code), c.surroundings) << sqlite3_errstr(c.code);
}

}  // namespace
}  // namespace eng::sqlite
