/*
 * Runs the save-deleting calls on real files in a temporary sandbox and checks what disappears and
 * what has to survive. The fixture fills a data folder with saves and with links that lead out of
 * it, then makes it the application's data path. A test calls Common and afterwards inspects the
 * file system, the log or the reopened preference store. The data path, the cache path, HOME and
 * the working folder belong to the whole process, so each is put back after a change.
 */
#include "sdk/foundation/Common.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/engine/Application.h"
#include "platform/prefs.h"
#include "tests/sdk/foundation/FoundationFixture.h"

namespace Tidepool::test {
namespace {

namespace fs = std::filesystem;

// A temporary sandbox: `data` is the platform's data folder, `outside` must survive every deletion.
class DeleteAllSaveTest : public FoundationTest {
 protected:
  DeleteAllSaveTest() {
    // The process id and the test name keep programs and tests that run at the same time out of
    // each other's folders.
    sandbox = fs::temp_directory_path() /
              ("sdkf-saves-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(sandbox);
    data = sandbox / "data";
    outside = sandbox / "outside";
    fs::create_directories(data / "nested" / "deeper");
    fs::create_directories(outside / "keep");
    Write(outside / "keep" / "precious.txt", "do not delete");
    Write(outside / "file.txt", "do not delete either");
    Write(data / "save.bin", "progress");
    Write(data / "nested" / "deeper" / "photo.png", "pixels");
    // One folder link lies at the top and one a level deeper, so both the first level and the
    // recursion meet a link.
    fs::create_directory_symlink(outside / "keep", data / "link-to-folder");
    fs::create_directory_symlink(outside / "keep", data / "nested" / "link-to-folder");
    fs::create_symlink(outside / "file.txt", data / "link-to-file");
    // The target does not exist, so fs::exists reports false for this link, yet the entry itself
    // must still be deleted.
    fs::create_symlink(sandbox / "missing", data / "dangling");
    previousDataPath = eng::Application::DataPath();
    eng::Application::SetDataPath(data.string());
  }
  ~DeleteAllSaveTest() override {
    // The store's files may lie in the sandbox, so it is closed before the folder is removed.
    eng::Prefs::Close();
    eng::Application::SetDataPath(previousDataPath);
    // DeleteAllSaveAndQuit leaves the request set, and it would carry over into the next test.
    eng::Application::ClearQuitRequest();
    // With an error code remove_all does not throw on a file system error; an exception leaving a
    // destructor would end the program.
    std::error_code ec;
    fs::remove_all(sandbox, ec);
  }
  static void Write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }
  // A missing file reads as "", so comparing with the expected text also proves that the file
  // exists.
  static std::string Read(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void ExpectOutsideUntouched() {
    EXPECT_EQ(Read(outside / "keep" / "precious.txt"), "do not delete");
    EXPECT_EQ(Read(outside / "file.txt"), "do not delete either");
  }
  // Entries of `folder`, not counting the preference store's own files.
  static size_t EntryCount(const fs::path& folder) {
    // Matching by prefix also skips files whose names add a suffix to prefs.sqlite. The iterator
    // lists links as entries, dangling ones included.
    size_t n = 0;
    for (auto it = fs::directory_iterator(folder); it != fs::directory_iterator(); ++it)
      if (it->path().filename().string().rfind("prefs.sqlite", 0) != 0) ++n;
    return n;
  }

  fs::path sandbox, data, outside;
  std::string previousDataPath;
};

TEST_F(DeleteAllSaveTest, EmptiesTheDataFolderAndNeverFollowsLinksOutOfIt) {
  ASSERT_TRUE(eng::Prefs::Open(data.string()));
  eng::Prefs::SetInt("CurrentLevel", 12);
  Common::DeleteAllSave();
  EXPECT_EQ(CountLines("DeleteAllSave", eng::LogLevel::Warning), 1);
  ASSERT_TRUE(fs::is_directory(data));
  EXPECT_EQ(EntryCount(data), 0u) << "only the reopened preference store";
  ExpectOutsideUntouched();
  EXPECT_FALSE(eng::Prefs::HasKey("CurrentLevel"));

  // The store was reopened: later writes reach the disk.
  eng::Prefs::SetInt("after", 1);
  // Closing and reopening makes the value come from the file and not from memory.
  eng::Prefs::Close();
  ASSERT_TRUE(eng::Prefs::Open(data.string()));
  EXPECT_EQ(eng::Prefs::GetInt("after"), 1);
}

// Events not sent yet are the service's, not the player's: the cache folder with the event logs and the
// native spool stay when they lie in the data folder; a cache folder elsewhere keeps nothing inside it.
TEST_F(DeleteAllSaveTest, KeepsTheUnsentEventsInsideTheDataFolder) {
  const struct {
    const char* name;
    fs::path cache;
    // Tells whether data/cache survives, whichever folder is configured. In the last two cases the
    // cache path is a different one, so data/cache is ordinary content and goes.
    bool cacheKept;
  } cases[] = {
      {"cache inside", data / "cache", true},
      {"cache inside, written with a slash", fs::path((data / "cache").string() + "/"), true},
      {"cache deeper inside", data / "nested" / "cache", false},
      {"cache elsewhere", sandbox / "elsewhere-cache", false},
  };
  const std::string previousCache = eng::Application::TemporaryCachePath();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The pass of the previous case removed these folders, so they are built again; an existing
    // one is left as it is.
    fs::create_directories(data / "cache");
    fs::create_directories(data / "nested");
    Write(data / "cache" / "qv_sf_el11", "events");
    Write(data / "native_analytics.jsonl", "{}\n");
    Write(data / "native_analytics.jsonl.1", "{}\n");
    Write(data / "save.bin", "progress");
    eng::Application::SetTemporaryCachePath(c.cache.string());
    Common::DeleteAllSave();
    EXPECT_FALSE(fs::exists(data / "save.bin"));
    EXPECT_FALSE(fs::exists(data / "nested"));
    EXPECT_EQ(fs::exists(data / "cache" / "qv_sf_el11"), c.cacheKept);
    EXPECT_EQ(Read(data / "native_analytics.jsonl"), "{}\n");
    EXPECT_EQ(Read(data / "native_analytics.jsonl.1"), "{}\n");
  }
  eng::Application::SetTemporaryCachePath(previousCache);
  ExpectOutsideUntouched();
}

TEST_F(DeleteAllSaveTest, ADataFolderThatIsALinkLosesOnlyTheLink) {
  fs::path linked = sandbox / "linked-data";
  fs::create_directory_symlink(outside, linked);
  eng::Application::SetDataPath(linked.string());
  Common::DeleteAllSave();
  ExpectOutsideUntouched();
  // symlink_status does not follow links, so a link to a folder would fail this check.
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(linked))) << "a real, empty folder takes the link's place";
  EXPECT_EQ(EntryCount(linked), 0u);
}

TEST_F(DeleteAllSaveTest, RefusesAnUnsetPathAndTheHomeFolder) {
  // The home folder is pointed at the sandbox: a broken guard empties the sandbox, never a real home.
  const char* realHome = std::getenv("HOME");
  // Copied because the setenv below may invalidate the pointer that getenv returned.
  std::string savedHome = realHome ? realHome : "";
  setenv("HOME", data.string().c_str(), 1);
  bool removed = Common::RemoveFolderContents(data.string());
  // HOME is restored before the first check, so nothing after the call runs with the sandbox as
  // home.
  setenv("HOME", savedHome.c_str(), 1);
  EXPECT_FALSE(removed);
  EXPECT_EQ(CountLines("refusing", eng::LogLevel::Error), 1);
  EXPECT_TRUE(fs::exists(data / "save.bin"));

  fs::path cwd = fs::current_path();
  fs::current_path(data);  // a relative "" must not mean the working folder
  eng::Application::SetDataPath("");
  Common::DeleteAllSave();
  // The working folder must leave the sandbox before the destructor removes it.
  fs::current_path(cwd);
  EXPECT_TRUE(fs::exists(data / "save.bin")) << "an unset data path deletes nothing";
  // The captured lines add up over the test: one refusal for the home folder and one for the empty
  // path.
  EXPECT_EQ(CountLines("refusing", eng::LogLevel::Error), 2);
}

TEST_F(DeleteAllSaveTest, DeleteAndQuitDeletesAgainWhenTheApplicationQuits) {
  Common::DeleteAllSaveAndQuit();
  EXPECT_TRUE(eng::Application::QuitRequested());
  // Acts as a save made between the quit request and the quit itself. The first deletion is
  // already over, so only the quit pass can remove this file.
  Write(data / "written-before-quit.bin", "x");
  world.NotifyQuit();
  EXPECT_FALSE(fs::exists(data / "written-before-quit.bin"));
  ExpectOutsideUntouched();
  Write(data / "after-quit.bin", "x");
  world.NotifyQuit();
  EXPECT_TRUE(fs::exists(data / "after-quit.bin")) << "the quit pass runs once";
}

}  // namespace
}  // namespace Tidepool::test
