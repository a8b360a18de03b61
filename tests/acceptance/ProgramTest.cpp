// The program as it ships: the built `cradle` runs as a process on a scratch data folder, pointed with
// --analytics-url at a collector on 127.0.0.1, and the test reads what a player or the service would see:
// the lines it prints, its exit status, the saved prefs file and the events that arrived.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.h"
#include "support/CradleProgram.h"
#include "tools/cradle-collector/Collector.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

const fs::path kShippedAssets = fs::path(CRADLE_SOURCE_DIR) / "assets";
const fs::path kFixtures = fs::path(CRADLE_SOURCE_DIR) / "tests" / "acceptance" / "fixtures";

// What the standard parameters of every event are, in the order they are stamped on.
const std::vector<std::string> kDefaultParameters = {"api", "event_id", "time", "sid", "last_interaction", "app_id",
                                                     "version", "udid", "iid", "os", "os_version"};

// One integer of the prefs file (the store the program keeps in the data folder); nullopt when absent.
std::optional<int64_t> SavedInt(const fs::path& dataDir, const std::string& key) {
  sqlite3* db = nullptr;
  std::optional<int64_t> value;
  const std::string file = (dataDir / "prefs.sqlite").string();
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = ?1 AND kind = 'int'", -1, &query, nullptr) ==
        SQLITE_OK) {
      sqlite3_bind_text(query, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(query) == SQLITE_ROW) value = sqlite3_column_int64(query, 0);
    }
    sqlite3_finalize(query);
  }
  sqlite3_close(db);
  return value;
}

struct Progress {
  std::optional<int64_t> level, attempts, coins;
};

Progress SavedProgress(const fs::path& dataDir) {
  return {SavedInt(dataDir, "CurrentLevel"), SavedInt(dataDir, "CurrentLevelAttemptCount"),
          SavedInt(dataDir, "UserCoin")};
}

// The "level N template result coins attempts" lines autoplay prints, in order.
std::vector<std::string> PlayedLines(const std::string& output) {
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = output.find('\n', at)) != std::string::npos; at = end + 1)
    if (output.compare(at, 6, "level ") == 0) lines.push_back(output.substr(at, end - at));
  return lines;
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    binary = eng::test::CradleBinary();
    if (!fs::exists(binary)) GTEST_SKIP() << "no cradle program at " << binary;
    folder = fs::temp_directory_path() / ("cradle-accept-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
    data = folder / "data";
  }
  void TearDown() override {
    if (collector) collector->Stop();
    std::error_code ec;
    fs::remove_all(folder, ec);
  }

  // Starts the loopback collector; its address for --analytics-url.
  std::string StartCollector() {
    collector::CollectorOptions options;
    options.maxSeconds = 120;
    collector = std::make_unique<collector::Collector>(options);
    std::string error;
    EXPECT_TRUE(collector->Start(error)) << error;
    return collector->BaseUrl();
  }

  // Runs cradle with `arguments` on the scratch data folder; returns the exit status, its output in `log`.
  // No window and no GL: in sanitizer builds the child runs under the suite's own sanitizer options.
  int Run(const std::string& arguments, std::string& log) {
    return eng::test::RunCommandLine("'" + binary + "' " + arguments + " --data-dir '" + data.string() + "'",
                                     (folder / "log.txt").string(), log);
  }

  // A copy of the shipped content to break or change; its path for --assets.
  fs::path CopyShippedAssets() {
    const fs::path copy = folder / "assets";
    fs::copy(kShippedAssets, copy, fs::copy_options::recursive);
    return copy;
  }

  // The events that arrived, of the given types, in arrival order.
  std::vector<eng::OrderedJson> Arrived(std::initializer_list<const char*> types) const {
    std::vector<eng::OrderedJson> out;
    for (const eng::OrderedJson& e : collector->UniqueEvents()) {
      const std::string type = e.value("type", "");
      if (std::find_if(types.begin(), types.end(), [&](const char* t) { return type == t; }) != types.end())
        out.push_back(e);
    }
    return out;
  }

  std::string binary;
  fs::path folder, data;
  std::unique_ptr<collector::Collector> collector;
};

// "type level_id" of each event, for one readable comparison.
std::vector<std::string> Summaries(const std::vector<eng::OrderedJson>& events) {
  std::vector<std::string> out;
  for (const eng::OrderedJson& e : events)
    out.push_back(e.value("type", "?") + " " + std::to_string(e.value("level_id", -1)));
  return out;
}

// The shipped story's levels in play order, with what a win pays: level number x 150 + 300, or a VIP
// level's reward (the playthrough watches the rewarded advertisement of its gate). A cutscene pays nothing and
// counts no progress.
struct ShippedLevel {
  std::string name;
  int64_t vipMoney = -1;  // -1: not a VIP level
  bool cutscene = false;
  int64_t Pays(int64_t levelNumber) const {
    return cutscene ? 0 : vipMoney >= 0 ? vipMoney : levelNumber * 150 + 300;
  }
};

// Coins the levels pay in one lap that starts after `before` completed levels.
int64_t LapPay(const std::vector<ShippedLevel>& levels, int64_t before) {
  int64_t coins = 0, number = before;
  for (const ShippedLevel& level : levels) coins += level.Pays(level.cutscene ? 0 : ++number);
  return coins;
}

int64_t PlayableCount(const std::vector<ShippedLevel>& levels) {
  return static_cast<int64_t>(std::count_if(levels.begin(), levels.end(), [](const ShippedLevel& l) { return !l.cutscene; }));
}

std::vector<ShippedLevel> ShippedLevels(const std::string& templateListing) {
  std::map<std::string, eng::OrderedJson> templates;
  for (const auto& entry : fs::directory_iterator(kShippedAssets / "Levels")) {
    std::ifstream in(entry.path());
    eng::OrderedJson doc = eng::OrderedJson::parse(in, nullptr, false);
    if (doc.is_object() && doc.contains("name")) templates[doc["name"].get<std::string>()] = doc;
  }
  std::vector<ShippedLevel> levels;
  for (size_t at = 0, end; (end = templateListing.find('\n', at)) != std::string::npos; at = end + 1) {
    ShippedLevel level{templateListing.substr(at, end - at)};
    const eng::OrderedJson& components = templates[level.name]["components"];
    for (const eng::OrderedJson& c : components)
      if (c.value("isVIP", false)) level.vipMoney = c["vipData"].value("money", 0);
    for (const eng::OrderedJson& c : components) level.cutscene = level.cutscene || c.value("isCutscene", false);
    levels.push_back(level);
  }
  // A gate (a cutscene that carries the VIP offer) hands the offer's reward to the level after it.
  for (size_t i = 1; i < levels.size(); ++i)
    if (levels[i - 1].cutscene && levels[i - 1].vipMoney >= 0) levels[i].vipMoney = levels[i - 1].vipMoney;
  return levels;
}

TEST_F(ProgramTest, AutoplaySavesProgressLikeAPlayersAndResumesFromIt) {
  std::string listing, log;
  ASSERT_EQ(Run("--list-templates", listing), 0) << listing;
  const std::vector<ShippedLevel> levels = ShippedLevels(listing);
  ASSERT_GE(levels.size(), 2u) << listing;
  const int64_t count = PlayableCount(levels);
  int64_t coins = LapPay(levels, 0);

  ASSERT_EQ(Run("--headless --autoplay --save", log), 0) << log;
  const std::vector<std::string> lines = PlayedLines(log);
  ASSERT_EQ(lines.size(), levels.size()) << log;
  EXPECT_THAT(lines.back(), HasSubstr(levels.back().name + (levels.back().cutscene ? " cutscene " : " won ") +
                                      std::to_string(coins) + " 1"));
  Progress saved = SavedProgress(data);
  EXPECT_EQ(saved.level, count) << "one completed level each";
  EXPECT_EQ(saved.attempts, 1);
  EXPECT_EQ(saved.coins, coins);

  // The second lap resumes from the file and pays the higher level numbers.
  ASSERT_EQ(Run("--headless --autoplay --save", log), 0) << log;
  coins += LapPay(levels, count);
  saved = SavedProgress(data);
  EXPECT_EQ(saved.level, 2 * count);
  EXPECT_EQ(saved.attempts, 1);
  EXPECT_EQ(saved.coins, coins) << log;

  // Without --save the story plays in memory and the file stays as the player left it.
  ASSERT_EQ(Run("--headless --autoplay", log), 0) << log;
  EXPECT_EQ(SavedProgress(data).level, 2 * count);
  EXPECT_EQ(SavedProgress(data).coins, coins);
}

TEST_F(ProgramTest, ASessionArrivesAtTheCollectorWithOneSessionStartAndTheStandardParameters) {
  const std::string url = StartCollector();
  std::string log;
  ASSERT_EQ(Run("--headless --autoplay --analytics-url " + url, log), 0) << log;
  EXPECT_THAT(log, ::testing::Not(HasSubstr("were not delivered"))) << "the run waits for its last events";

  const std::vector<eng::OrderedJson> events = collector->UniqueEvents();
  ASSERT_FALSE(events.empty()) << log;
  const std::vector<eng::OrderedJson> starts = Arrived({"session_start"});
  ASSERT_EQ(starts.size(), 1u) << "one session, one start";
  EXPECT_EQ(Arrived({"install"}).size(), 1u) << "a new installation";
  const std::string sid = starts[0].value("sid", "");
  for (const eng::OrderedJson& e : events) {
    SCOPED_TRACE(e.dump());
    EXPECT_EQ(e.value("sid", ""), sid);
    EXPECT_EQ(e.value("api", 0), 11);
    // The standard parameters come in their own order, whatever the event's own parameters are.
    std::vector<std::string> keys;
    for (auto it = e.begin(); it != e.end(); ++it)
      if (std::find(kDefaultParameters.begin(), kDefaultParameters.end(), it.key()) != kDefaultParameters.end())
        keys.push_back(it.key());
    EXPECT_EQ(keys, kDefaultParameters);
    EXPECT_EQ((--e.end()).key(), "type") << "the event's name comes last";
  }
  EXPECT_EQ(collector->Stats().rejected, 0u);
}

// The level events of a whole session: every level's start and success once, in order, with
// level id = level number x 1000 + 1, and every ad event carries the level being played.
TEST_F(ProgramTest, EveryLevelsStartAndSuccessArriveOnceInOrderWithTheirIds) {
  std::string listing, log;
  ASSERT_EQ(Run("--list-templates", listing), 0) << listing;
  const std::vector<ShippedLevel> levels = ShippedLevels(listing);
  const std::string url = StartCollector();
  ASSERT_EQ(Run("--headless --autoplay --save --analytics-url " + url, log), 0) << log;

  // A watched moment (the birth) that is won without being begun reports its start with its result.
  std::vector<std::string> expected;
  for (size_t n = 1; n <= static_cast<size_t>(PlayableCount(levels)); ++n) {
    expected.push_back("level_start " + std::to_string(n * 1000 + 1));
    expected.push_back("level_success " + std::to_string(n * 1000 + 1));
  }
  // Cutscenes, even those played like a level (the breathing, the first slap), report no start: the
  // level after one starts afresh, not as a replay. The run may end just after the next lap's first
  // level has begun; that start is set apart here.
  std::vector<eng::OrderedJson> levelEvents = Arrived({"level_start", "level_success", "level_failed"});
  if (levelEvents.size() == expected.size() + 1 && levelEvents.back()["type"] == "level_start") levelEvents.pop_back();
  EXPECT_EQ(Summaries(levelEvents), expected) << log;
  for (const eng::OrderedJson& e : levelEvents) {
    SCOPED_TRACE(e.dump());
    if (e["type"] == "level_start") {
      EXPECT_EQ(e.value("replay", true), false) << "each level is played once";
    }
    if (e["type"] == "level_success") {
      EXPECT_GE(e.value("level_duration", -1), 0);
    }
  }
  int32_t playing = 0;
  for (const eng::OrderedJson& e : collector->UniqueEvents()) {
    const std::string type = e.value("type", "");
    if (type == "level_start") playing = e.value("level_id", 0);
    if (type.rfind("ad_", 0) == 0 && playing != 0) {
      EXPECT_EQ(e.value("level_id", -1), playing) << e.dump();
    }
  }
}

// A cutscene counts no progress, so a player who quits after the level that follows one resumes at the
// next unplayed level, with the level number it would have had. Quitting is a script folder that ends
// before the next template (the run stops there, as a closed app would).
TEST_F(ProgramTest, AQuitAfterTheLevelThatFollowsACutsceneResumesAtTheNextUnplayedLevel) {
  const fs::path assets = CopyShippedAssets();
  const std::vector<std::string> kept = {"260_Level18", "270_Level10", "280_Level11", "290_Level12", "310_Level15",
                                         "320_Level16"};
  for (const auto& entry : fs::directory_iterator(assets / "Levels"))
    if (std::find(kept.begin(), kept.end(), entry.path().stem().string()) == kept.end()) fs::remove(entry.path());
  const fs::path shippedScripts = fs::path(CRADLE_SOURCE_DIR) / "tests" / "playthrough";
  // The scripts of the named templates only.
  auto scriptsOf = [&](const std::string& name, std::initializer_list<const char*> templates) {
    const fs::path dir = folder / name;
    fs::create_directories(dir);
    for (const char* t : templates) fs::copy_file(shippedScripts / (std::string(t) + ".json"), dir / (std::string(t) + ".json"));
    return dir;
  };
  auto play = [&](const fs::path& scripts) {
    std::string log;
    Run("--headless --autoplay --save --assets '" + assets.string() + "' --playthrough '" + scripts.string() + "'", log);
    return log;
  };
  const fs::path all = scriptsOf("all", {"Level18", "Level10", "Level11", "Level12", "Level15", "Level16"});

  // Quit after Level11, which follows the breathing: the slap in front of the next level is not replayed.
  std::string log = play(scriptsOf("toLevel11", {"Level18", "Level10", "Level11"}));
  EXPECT_THAT(PlayedLines(log), ::testing::ElementsAre("level 1 Level18 won 450 1", "level 2 Level10 cutscene 450 1",
                                                       "level 2 Level11 won 1050 1", "level 3 Level12 no-script 1050 1"))
      << log;
  EXPECT_EQ(SavedProgress(data).level, 2);
  log = play(all);
  ASSERT_FALSE(PlayedLines(log).empty()) << log;
  EXPECT_EQ(PlayedLines(log).front(), "level 3 Level15 won 1800 1") << log;

  // Quit after Level15, which follows the slap: the story goes on at Level16 as level 4.
  fs::remove_all(data);
  log = play(scriptsOf("toLevel15", {"Level18", "Level10", "Level11", "Level12", "Level15"}));
  EXPECT_THAT(PlayedLines(log), ::testing::ElementsAre("level 1 Level18 won 450 1", "level 2 Level10 cutscene 450 1",
                                                       "level 2 Level11 won 1050 1", "level 3 Level12 cutscene 1050 1",
                                                       "level 3 Level15 won 1800 1", "level 4 Level16 no-script 1800 1"))
      << log;
  EXPECT_EQ(SavedProgress(data).level, 3);
  log = play(all);
  ASSERT_FALSE(PlayedLines(log).empty()) << log;
  EXPECT_EQ(PlayedLines(log).front(), "level 4 Level16 won 2700 1") << log;
}

// The frame count autoplay reports at the end, or -1.
long long StoryFrames(const std::string& output) {
  const std::string marker = "autoplay: the story took ";
  const size_t at = output.find(marker);
  return at == std::string::npos ? -1 : std::atoll(output.c_str() + at + marker.size());
}

// Every random draw of the game comes from one seed per session: the run logs it, and the same seed plays
// the same story frame for frame.
TEST_F(ProgramTest, ASessionLogsItsRandomSeedAndTheSameSeedPlaysTheSameStory) {
  std::string fresh, first, second, other;
  ASSERT_EQ(Run("--headless --autoplay", fresh), 0) << fresh;
  const size_t logged = fresh.find("random seed ");
  ASSERT_NE(logged, std::string::npos) << fresh;
  EXPECT_EQ(fresh.find("random seed ", logged + 1), std::string::npos) << "logged once";
  const std::string seed = std::to_string(std::strtoul(fresh.c_str() + logged + 12, nullptr, 10));

  ASSERT_EQ(Run("--headless --autoplay --seed " + seed, first), 0) << first;
  ASSERT_EQ(Run("--headless --autoplay --seed " + seed, second), 0) << second;
  EXPECT_THAT(first, HasSubstr("random seed " + seed));
  ASSERT_GT(StoryFrames(first), 0) << first;
  EXPECT_EQ(StoryFrames(first), StoryFrames(fresh)) << "the logged seed repeats the run";
  EXPECT_EQ(StoryFrames(first), StoryFrames(second));
  EXPECT_EQ(PlayedLines(first), PlayedLines(second));

  // The pregnancy test's stream sways at random: other seeds take other times to wet the stick.
  ASSERT_EQ(Run("--headless --autoplay --seed 7", first), 0) << first;
  ASSERT_EQ(Run("--headless --autoplay --seed 9", other), 0) << other;
  EXPECT_NE(StoryFrames(first), StoryFrames(other));
  EXPECT_EQ(PlayedLines(first), PlayedLines(other)) << "every seed still wins every level";
}

// A level that can be lost, lost on purpose: the failure screen comes up, the attempt count grows by one,
// no coins are paid, Restart plays it again (a replay), and Skip leaves the next one without a win.
TEST_F(ProgramTest, ALostLevelShowsTheFailureScreenAndIsRestartedAndSkipped) {
  const fs::path assets = CopyShippedAssets();
  fs::remove_all(assets / "Levels");
  fs::copy(kFixtures / "losable" / "Levels", assets / "Levels");
  const std::string url = StartCollector();
  std::string log;
  ASSERT_EQ(Run("--headless --autoplay --save --analytics-url " + url + " --assets '" + assets.string() +
                    "' --playthrough '" + (kFixtures / "losable" / "playthrough").string() + "'",
                log),
            0)
      << log;

  // level, template, result, coins and attempts once the script has left it (after the Restart: one
  // more attempt; after the Skip: the count starts again).
  EXPECT_THAT(PlayedLines(log), ::testing::ElementsAre("level 1 TimedDot lost 0 2", "level 1 TimedDot won 450 1",
                                                       "level 2 SecondDot lost 450 1"))
      << log;
  // The skip from the second of two levels lands at the next lap's fourth position (progress 1 -> 4).
  const Progress saved = SavedProgress(data);
  EXPECT_EQ(saved.level, 4);
  EXPECT_EQ(saved.attempts, 1) << "a skip starts the count again";
  EXPECT_EQ(saved.coins, 450) << "only the win paid";

  const std::vector<eng::OrderedJson> levelEvents = Arrived({"level_start", "level_success", "level_failed"});
  EXPECT_THAT(Summaries(levelEvents),
              ::testing::ElementsAre("level_start 1001", "level_failed 1001", "level_start 1001", "level_success 1001",
                                     "level_start 2001", "level_failed 2001"))
      << log;
  std::vector<bool> replays;
  for (const eng::OrderedJson& e : levelEvents)
    if (e["type"] == "level_start") replays.push_back(e.value("replay", false));
  EXPECT_THAT(replays, ::testing::ElementsAre(false, true, false)) << "the restart replays level 1";

  // A script that loses and restarts every time is stopped, not played forever.
  const fs::path scripts = folder / "scripts";
  fs::create_directories(scripts);
  std::ifstream in(kFixtures / "losable" / "playthrough" / "TimedDot.json");
  eng::OrderedJson alwaysLoses = eng::OrderedJson::parse(in);
  alwaysLoses.erase("replay");
  std::ofstream(scripts / "TimedDot.json") << alwaysLoses.dump();
  fs::remove_all(data);
  EXPECT_EQ(Run("--headless --autoplay --assets '" + assets.string() + "' --playthrough '" + scripts.string() + "'", log),
            1);
  EXPECT_THAT(log, HasSubstr("TimedDot failed")) << log;
  EXPECT_THAT(log, HasSubstr("its script never wins it")) << log;
}

// The bag level's losing script, through the program: a wrong item packed shows the failure screen and
// counts an attempt, its Restart plays the level again and the packing that belongs wins it.
TEST_F(ProgramTest, ThePackedBagWithAWrongItemLosesAndTheRestartWins) {
  const fs::path assets = CopyShippedAssets();
  for (const auto& entry : fs::directory_iterator(assets / "Levels"))
    if (entry.path().filename() != "250_Level17.json") fs::remove(entry.path());
  const std::string url = StartCollector();
  const fs::path scripts = fs::path(CRADLE_SOURCE_DIR) / "tests" / "playthrough" / "lose";
  std::string log;
  ASSERT_EQ(Run("--headless --autoplay --save --analytics-url " + url + " --assets '" + assets.string() +
                    "' --playthrough '" + scripts.string() + "'",
                log),
            0)
      << log;
  EXPECT_THAT(PlayedLines(log), ::testing::ElementsAre("level 1 Level17 lost 0 2", "level 1 Level17 won 450 1")) << log;
  const Progress saved = SavedProgress(data);
  EXPECT_EQ(saved.coins, 450) << "only the win paid";
  EXPECT_THAT(Summaries(Arrived({"level_start", "level_success", "level_failed"})),
              ::testing::ElementsAre("level_start 1001", "level_failed 1001", "level_start 1001", "level_success 1001"))
      << log;
}

// Runs that have no game, or broken content, say so and end with a non-zero status.
TEST_F(ProgramTest, BrokenContentEndsTheRunWithAMessageAndANonZeroStatus) {
  struct Case {
    const char* what;
    const char* file;       // relative to the content copy ("" : none)
    const char* content;    // what it is replaced with
    const char* arguments;
    int status;
    const char* message;
  } cases[] = {
      {"intact content", "", "", "--headless --seconds 1", 0, "ran 60 frames headless"},
      {"a level template that does not parse", "Levels/240_DrawPainting.json", "{\"name\": \"DrawPainting\",",
       "--headless --autoplay", 1, "Levels/240_DrawPainting"},
      {"a level template without a level", "Levels/240_DrawPainting.json", "{\"name\": \"DrawPainting\"}",
       "--headless --seconds 1", 1, "has no level component"},
      {"unreadable SDK settings", "Tidepool/TidepoolSettings.json", "[1, 2", "--headless --seconds 1", 1,
       "SDK settings"},
      {"a game scene that cannot be built", "Scenes/Game.json", "{\"objects\": [", "--headless --autoplay", 1,
       "game scene"},
      {"an absurd scale, checked", "Levels/115_Giant.json",
       "{\"name\": \"Giant\", \"transform\": {\"scale\": 1e38}, \"components\": [{\"type\": \"TapDotLevel\"}]}",
       "--check-assets", 1, "Levels/115_Giant.json: /transform/scale: number 1e+38 is far outside"},
      {"an analytics address that is not one", "", "", "--headless --seconds 1 --analytics-url 'file:///etc'", 2,
       "--analytics-url needs an http"},
      {"a seed that is not a number", "", "", "--headless --seconds 1 --seed seven", 2, "--seed needs a whole number"},
      {"a seed out of range", "", "", "--headless --seconds 1 --seed 4294967296", 2, "--seed needs a whole number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder / "assets");
    fs::remove_all(data);
    const fs::path assets = CopyShippedAssets();
    if (*c.file && *c.content) std::ofstream(assets / c.file, std::ios::trunc) << c.content;
    std::string log;
    EXPECT_EQ(Run(std::string(c.arguments) + " --assets '" + assets.string() + "'", log), c.status) << log;
    EXPECT_THAT(log, HasSubstr(c.message));
  }
}

}  // namespace
