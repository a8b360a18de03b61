// The program and its saved data: a store that cannot be used stops a headless run with a clear line, and
// a damaged store is repaired at start with what could be read, told in one line and, in the window, in
// a dialog over the game.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#include <stb_image.h>

namespace {

namespace fs = std::filesystem;

class SavedDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(CRADLE_BINARY)) GTEST_SKIP() << "no cradle program at " << CRADLE_BINARY;
    data = fs::temp_directory_path() / ("cradle-saved-" + std::to_string(::getpid()));
    fs::remove_all(data);
    fs::create_directories(data);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(data, ignored);
  }

  // Runs the program on the data folder with `arguments`; the exit status, both output streams in `output`.
  int Play(const std::string& arguments, std::string& output) {
    // In sanitizer builds the child's leak check is off: the offscreen GL stack leaks at exit.
    const std::string command = "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 '" +
                                std::string(CRADLE_BINARY) + "' " + arguments +
                                " --data-dir '" + data.string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int PlayHeadless(std::string& output) { return Play("--headless --seconds 0.5", output); }

  // A store of our own kind with coins, an owned item and 400 filler rows, whose last page is damaged.
  void MakeDamagedStore() {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Store().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, value) WITHOUT ROWID;"
                           "PRAGMA user_version = 1;"
                           "INSERT INTO prefs VALUES ('UserCoin', 'int', 1234), ('Item_Crib', 'int', 1);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)"
                           "  INSERT INTO prefs SELECT printf('filler%03d', i), 'string', printf('%0200d', i) FROM n;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    // The last page is a leaf far from the player's coins and items.
    std::string bytes;
    {
      std::ifstream in(Store(), std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(bytes.size(), 8 * 4096u);
    for (size_t i = bytes.size() - 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13);
    std::ofstream(Store(), std::ios::binary | std::ios::trunc) << bytes;
  }

  std::string Store() const { return (data / "prefs.sqlite").string(); }

  fs::path data;
};

TEST_F(SavedDataTest, AStoreThatCannotBeOpenedStopsARunThatSavesWithTheReason) {
  fs::create_directories(Store());  // a folder where the file should be
  for (const char* arguments : {"--headless --seconds 0.5", "--autoplay --save"}) {
    std::string output;
    EXPECT_EQ(Play(arguments, output), 1) << arguments << ": " << output;
    EXPECT_NE(output.find("cradle: progress cannot be saved: cannot use " + Store()), std::string::npos)
        << arguments << ": " << output;
    // Neither the headless summary nor an autoplay's first level line may appear.
    EXPECT_EQ(output.find("ran "), std::string::npos) << arguments << ": the game must not start: " << output;
    EXPECT_EQ(output.find("level 0 "), std::string::npos) << arguments << ": the game must not start: " << output;
  }
}

TEST_F(SavedDataTest, ADamagedStoreIsRepairedAtStartKeepingWhatCanBeRead) {
  MakeDamagedStore();
  std::string output;
  ASSERT_EQ(PlayHeadless(output), 0) << output;
  size_t lines = 0;
  for (size_t at = output.find("moved it to"); at != std::string::npos; at = output.find("moved it to", at + 1)) ++lines;
  EXPECT_EQ(lines, 1u) << output;
  EXPECT_NE(output.find("saved values were read back and kept"), std::string::npos) << output;

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(Store().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  int found[2] = {-1, -1};  // coins, crib
  sqlite3_exec(
      db, "SELECT key, value FROM prefs WHERE key IN ('UserCoin', 'Item_Crib')",
      [](void* out, int, char** values, char**) {
        auto* found = static_cast<int*>(out);
        (std::string(values[0]) == "UserCoin" ? found[0] : found[1]) = std::atoi(values[1]);
        return 0;
      },
      found, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(found[0], 1234);
  EXPECT_EQ(found[1], 1);
}

// The dialog's panel colour at the left edge of the picture's middle row, where the game shows its scene.
bool DialogShown(const std::string& png) {
  int width = 0, height = 0, channels = 0;
  unsigned char* rgba = stbi_load(png.c_str(), &width, &height, &channels, 4);
  if (!rgba) return false;
  const unsigned char* pixel = rgba + (static_cast<size_t>(height / 2) * width + width / 10) * 4;
  const bool panel = pixel[0] > 245 && pixel[1] > 238 && pixel[1] < 252 && pixel[2] > 232 && pixel[2] < 248;
  stbi_image_free(rgba);
  return panel;
}

TEST_F(SavedDataTest, TheWindowTellsThePlayerOnceTheDamagedStoreWasRepaired) {
  const std::string healthy = (data / "healthy.png").string();
  std::string output;
  ASSERT_EQ(Play("--screenshot '" + healthy + "'", output), 0) << output;
  EXPECT_FALSE(DialogShown(healthy)) << "no dialog over a sound store";

  fs::remove(Store());
  fs::remove(Store() + "-wal");
  fs::remove(Store() + "-shm");
  MakeDamagedStore();
  const std::string repaired = (data / "repaired.png").string();
  output.clear();
  ASSERT_EQ(Play("--screenshot '" + repaired + "'", output), 0) << output;
  EXPECT_TRUE(DialogShown(repaired)) << "the picture has no dialog: " << repaired;
}

}  // namespace
