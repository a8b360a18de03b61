/*
 * Tests loading of templates, JSON and registered asset types from the assets folder. The fixture
 * points the global Resources root at the test content and collects log lines of warning level or
 * higher, so tests can check both the returned value and the number and text of the complaints.
 * Tests that need odd files, such as links or oversized JSON, write them into a temporary folder
 * and move the root there. TearDown puts the log sink and root back, because both are shared by
 * the whole process.
 */
#include "platform/engine/Resources.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/engine/Log.h"
#include "platform/engine/World.h"

namespace eng {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

const std::string kFixtures = std::string(CRADLE_FIXTURES_DIR) + "/content";

// A minimal asset type, used to try out loader registration and caching.
struct Note {
  std::string text;
};

class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Read before SetRoot replaces it, since TearDown and the default root test both need the
    // earlier value.
    savedRoot_ = Resources::Root();
    Resources::SetRoot(kFixtures);
    // The sink holds a pointer to this fixture, so TearDown has to replace it before the fixture
    // is gone.
    SetLogSink([this](LogLevel level, const std::string& line) {
      if (level >= LogLevel::Warning) logged.push_back(line);
    });
  }
  void TearDown() override {
    SetLogSink({});
    Resources::SetRoot(savedRoot_);
    // The path stays empty in tests that never asked for a temporary folder, and then there is
    // nothing to remove.
    if (!tempRoot_.empty()) fs::remove_all(tempRoot_);
  }

  // A fresh folder for generated files, removed after the test.
  std::string TempRoot() {
    // mkdtemp writes the final name over the X characters, so it needs a writable array. On
    // failure the result is an empty string, which callers must check. Call this once per test, as
    // only one path is kept for removal.
    char pattern[] = "/tmp/resources-test-XXXXXX";
    tempRoot_ = mkdtemp(pattern) ? pattern : "";
    return tempRoot_;
  }

  std::vector<std::string> logged;
  std::string savedRoot_;

 private:
  std::string tempRoot_;
};

TEST_F(ResourcesTest, DefaultRootIsTheSourceAssetsFolder) {
  // Undoes the SetRoot from SetUp, so the root found at the start of the test is the one checked.
  Resources::SetRoot(savedRoot_);
  // Both sides are normalised, so links or dot parts in either path do not make equal folders look
  // different.
  EXPECT_EQ(fs::weakly_canonical(Resources::Root()), fs::weakly_canonical(std::string(CRADLE_SOURCE_DIR) + "/assets"));
}

TEST_F(ResourcesTest, LoadAllReturnsTheFolderInByteWiseNameOrder) {
  World world;
  std::vector<Object*> levels = Resources::LoadAll("Levels", world);
  std::vector<std::string> names;
  for (Object* level : levels) {
    EXPECT_TRUE(level->isTemplate());
    EXPECT_NE(level->Find("Start"), nullptr);
    names.push_back(level->name());
  }
  // Digits sort before capitals before small letters; "Sky.mat.json", "notes.txt" and Old/ are not templates here.
  EXPECT_EQ(names, (std::vector<std::string>{"01_Intro", "02_Kitchen", "10_Park", "9_Garden", "B_Bonus", "a_extra"}));
  // Compares pointers, so equal names on newly loaded templates would not be enough.
  EXPECT_EQ(Resources::LoadAll("Levels", world), levels) << "the same cached templates";
  EXPECT_TRUE(Resources::LoadAll("NoSuchFolder", world).empty());
  EXPECT_TRUE(Resources::LoadAll("../content/Levels", world).empty());
  // Two lines for the two failing calls; a warning from the successful loads would raise the
  // count. The second path leads back to the same folder, yet is refused for its "..".
  EXPECT_EQ(logged.size(), 2u);
}

TEST_F(ResourcesTest, TemplatesAreCachedPerWorldAndKeptAcrossSceneLoads) {
  World world;
  world.SetSceneBuilder([](World& w, int) {
    w.CreateObject("SceneThing");
    return true;
  });
  Object* intro = Resources::LoadTemplate("Levels/01_Intro", world);
  ASSERT_NE(intro, nullptr);
  EXPECT_EQ(Resources::LoadTemplate("Levels/01_Intro.json", world), intro);
  // Called without a world while this is the only one alive, before the second World is made.
  EXPECT_EQ(Resources::LoadTemplate("Levels/01_Intro"), intro) << "the current world is this one";
  ASSERT_TRUE(world.LoadSceneNow(0));
  // Loaded twice so that the second load also has to clear away an earlier scene while the
  // template stays.
  ASSERT_TRUE(world.LoadSceneNow(0));
  EXPECT_EQ(Resources::LoadTemplate("Levels/01_Intro", world), intro);
  EXPECT_EQ(intro->name(), "01_Intro");
  {
    // Lives only in this block, so it is gone before the remaining checks on the first world.
    World other;
    Object* theirs = Resources::LoadTemplate("Levels/01_Intro", other);
    ASSERT_NE(theirs, nullptr);
    EXPECT_NE(theirs, intro);
    EXPECT_EQ(&theirs->world(), &other);
  }
  // The handle shows that the old template is gone. Comparing raw pointers would prove nothing,
  // since the new object may get the same address.
  Ref<Object> old = intro;
  world.DestroyNow(intro);
  Object* again = Resources::LoadTemplate("Levels/01_Intro", world);
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(old);
  EXPECT_NE(again->Find("Start"), nullptr) << "a destroyed template loads again";

  EXPECT_EQ(Resources::LoadTemplate("Prefabs/Nope", world), nullptr);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_THAT(logged[0], HasSubstr("cannot load template \"Prefabs/Nope\": no file \"Prefabs/Nope.json\""));
}

TEST_F(ResourcesTest, PathsThatLeaveTheRootAreRefused) {
  struct Case {
    // A std::string rather than a C string, because one case has a NUL in the middle. Its length
    // is given as 14: 11 for Prefabs/Mom, 1 for the NUL and 2 for ".x".
    std::string path;
    const char* why;
  };
  const Case cases[] = {
      {"../content/Prefabs/Mom", "it holds \"..\""},
      {"Prefabs/../../content/Prefabs/Mom", "it holds \"..\""},
      {"./Prefabs/Mom", "it holds \".\""},
      {"/etc/passwd", "it is absolute"},
      {"Prefabs\\Mom", "it holds a backslash"},
      {std::string("Prefabs/Mom\0.x", 14), "it holds a NUL character"},
      {"Prefabs//Mom", "it has an empty part"},
      {"Prefabs/", "it has an empty part"},
      {"", "it is empty"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(Resources::FindFile(c.path, ".json", error), "") << c.path;
    EXPECT_THAT(error, HasSubstr(c.why)) << c.path;
    EXPECT_FALSE(Resources::LoadJson(c.path).has_value()) << c.path;
  }
  // LoadJson logs one line per refused path, while FindFile only fills the error string. If both
  // logged, the count would be double.
  EXPECT_EQ(logged.size(), std::size(cases));
  std::string error;
  // A good path still resolves, so the refusals above are not caused by a wrong root.
  EXPECT_NE(Resources::FindFile("Levels/01_Intro", ".json", error), "") << error;
}

TEST_F(ResourcesTest, SymlinksMustStayInsideTheRoot) {
  std::string temp = TempRoot();
  ASSERT_FALSE(temp.empty());
  fs::create_directories(temp + "/assets/Data");
  fs::create_directories(temp + "/outside");
  std::ofstream(temp + "/outside/Secret.json") << "{\"secret\": 1}";
  std::ofstream(temp + "/assets/Data/Real.json") << "{\"real\": 1}";
  // Three links: a file link and a folder link that lead out of assets, and a relative one, which
  // is resolved from its own folder and so stays inside.
  fs::create_symlink(temp + "/outside/Secret.json", temp + "/assets/Data/Leak.json");
  fs::create_symlink(temp + "/outside", temp + "/assets/Out");
  fs::create_symlink("Real.json", temp + "/assets/Data/Alias.json");
  // Set after the files exist; from here on, assets is the root and its sibling folder outside is
  // not part of it.
  Resources::SetRoot(temp + "/assets");

  std::string error;
  EXPECT_EQ(Resources::FindFile("Data/Leak", ".json", error), "");
  EXPECT_THAT(error, HasSubstr("leads outside the assets folder"));
  EXPECT_EQ(Resources::FindFile("Out/Secret", ".json", error), "");
  EXPECT_THAT(error, HasSubstr("leads outside the assets folder"));
  EXPECT_FALSE(Resources::LoadJson("Data/Leak").has_value());
  std::optional<Json> alias = Resources::LoadJson("Data/Alias");
  ASSERT_TRUE(alias.has_value()) << "a link inside the root is fine";
  EXPECT_EQ((*alias)["real"], 1);
}

TEST_F(ResourcesTest, LoadJsonParsesWithinLimitsOrLogsWhy) {
  std::optional<Json> list = Resources::LoadJson("Scenes/BuildList");
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ((*list)["scenes"][1], "Scenes/Room");
  EXPECT_FALSE(Resources::LoadJson("Tidepool/Nope").has_value());
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_THAT(logged[0], HasSubstr("Tidepool/Nope.json"));

  std::string temp = TempRoot();
  ASSERT_FALSE(temp.empty());
  {
    // The block closes the stream, so all bytes are on disk before the load. The content is a
    // valid JSON string; its two quotes push the size 2 bytes over the limit, so size alone can
    // make it fail.
    std::ofstream big(temp + "/Big.json");
    big << "\"" << std::string(Resources::kMaxFileBytes, 'x') << "\"";
  }
  // One bracket more than allowed, 65 against a limit of 64; the file below has exactly 64 and
  // must load.
  std::ofstream(temp + "/Deep.json") << std::string(Resources::kMaxJsonDepth + 1, '[')
                                      << std::string(Resources::kMaxJsonDepth + 1, ']');
  std::ofstream(temp + "/DeepEnough.json") << std::string(Resources::kMaxJsonDepth, '[')
                                            << std::string(Resources::kMaxJsonDepth, ']');
  // Column 13 in the expected message is the closing bracket right after the trailing comma.
  std::ofstream(temp + "/Bad.json") << "{\"a\": [1, 2,]}";
  Resources::SetRoot(temp);
  struct Case {
    const char* path;
    const char* why;
  };
  const Case cases[] = {
      {"Big", "more than the limit of 8388608"},
      {"Deep", "JSON nested deeper than 64 levels"},
      {"Bad", "invalid JSON: parse error at line 1, column 13"},
  };
  for (const Case& c : cases) {
    // Cleared each round so that the single expected line belongs to this case.
    logged.clear();
    EXPECT_FALSE(Resources::LoadJson(c.path).has_value()) << c.path;
    ASSERT_EQ(logged.size(), 1u) << c.path;
    EXPECT_THAT(logged[0], HasSubstr(c.why)) << c.path;
  }
  EXPECT_TRUE(Resources::LoadJson("DeepEnough").has_value());
}

TEST_F(ResourcesTest, RegisteredLoadersResolveByExtensionAndCache) {
  int reads = 0;
  // The loader counts its calls in a local variable. The registration further down, which captures
  // nothing, takes its place before the test returns.
  Resources::RegisterLoader<Note>({".md", ".txt"}, [&reads](const std::string& file) -> std::shared_ptr<Note> {
    ++reads;
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return std::make_shared<Note>(Note{text.str()});
  });
  std::shared_ptr<Note> hello = Resources::Load<Note>("Texts/Hello");
  ASSERT_NE(hello, nullptr) << "found through the second extension";
  EXPECT_EQ(hello->text, "hello from a text asset");
  EXPECT_EQ(Resources::Load<Note>("Texts/Hello"), hello);
  EXPECT_EQ(reads, 1) << "loaded once, then cached";

  Asset<Note> field("Texts/Hello");
  // Same pointer as the direct load, so the field shares the cached asset.
  EXPECT_EQ(field.get(), hello.get());
  EXPECT_EQ(field.path(), "Texts/Hello");

  EXPECT_EQ(Resources::Load<Note>("Texts/Nope"), nullptr);
  EXPECT_EQ(Resources::Load<Note>("../Texts/Hello"), nullptr);
  // A type with no loader, for the third of the three failures; they are logged in call order, one
  // line each.
  struct Unregistered {};
  EXPECT_EQ(Resources::Load<Unregistered>("Texts/Hello"), nullptr);
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_THAT(logged[0], HasSubstr("no asset \"Texts/Nope\" (.md, .txt)"));
  EXPECT_THAT(logged[1], HasSubstr("is refused"));
  EXPECT_THAT(logged[2], HasSubstr("no loader is registered"));

  // A loader that fails is an error, and a replaced loader is the one used.
  Resources::RegisterLoader<Note>({".txt"}, [](const std::string&) { return std::shared_ptr<Note>(); });
  // Needed because the note loaded earlier would otherwise be returned from the cache without
  // asking the new loader.
  Resources::ClearCache();
  EXPECT_EQ(Resources::Load<Note>("Texts/Hello"), nullptr);
  EXPECT_THAT(logged.back(), HasSubstr("could not be read by its loader"));
  // Still 1, so the replaced loader was not called again.
  EXPECT_EQ(reads, 1);
}

TEST_F(ResourcesTest, AssetFieldsReadPathsAndWriteThemBack) {
  Resources::RegisterLoader<Note>({".txt"}, [](const std::string&) { return std::make_shared<Note>(Note{"x"}); });
  FieldContext context;
  context.file = "Test.json";
  Asset<Note> note;
  // Takes the JSON path and resolves it through the loader; writing the field gives the same path
  // back.
  ReadField(context, Json("Texts/Hello"), note, "/note");
  EXPECT_TRUE(context.errors.empty());
  ASSERT_TRUE(note);
  EXPECT_EQ(WriteField(context, note), Json("Texts/Hello"));
  // A value of the wrong type adds an error and leaves the field alone, whereas null below is a
  // valid way to clear it.
  ReadField(context, Json(5), note, "/note");
  EXPECT_THAT(context.errors, ::testing::ElementsAre("Test.json: /note: expected a resource path, got number"));
  EXPECT_TRUE(note) << "a bad value keeps the old one";
  ReadField(context, Json(nullptr), note, "/note");
  EXPECT_FALSE(note);
  EXPECT_EQ(WriteField(context, note), Json(nullptr));
}

}  // namespace
}  // namespace eng
