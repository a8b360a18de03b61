// The SDK as the program registers it (app::RegisterSdk), on the shipped content with a small level list:
// what a session stores in its event log, what reaches the experiment service on loopback, and what the
// publisher suite hears. Nothing here assigns a hook by hand.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>
#include <fstream>
#include <string>
#include <vector>

#include "app/App.h"
#include "game/core/GameLoop.h"
#include "game/core/LevelBase.h"
#include "game/core/UIManager.h"
#include "platform/ad_mediation.h"
#include "platform/debug_console.h"
#include "platform/engine/Application.h"
#include "platform/engine/Content.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Resources.h"
#include "platform/input.h"
#include "platform/json.h"
#include "platform/native_analytics.h"
#include "platform/prefs.h"
#include "platform/publisher.h"
#include "platform/ui.h"
#include "sdk/ads/AdsModule.h"
#include "sdk/ads/MnAdvert.h"
#include "sdk/analytics/Analytics.h"
#include "sdk/analytics/AnalyticsModule.h"
#include "sdk/analytics/Endpoint.h"
#include "sdk/analytics/EventStore.h"
#include "sdk/debug/SROptions.h"
#include "sdk/foundation/ExtTask.h"
#include "sdk/foundation/Foundation.h"
#include "sdk/foundation/ReefApp.h"
#include "support/HeadlessWorld.h"
#include "tools/cradle-collector/Collector.h"

namespace {

namespace fs = std::filesystem;
using eng::OrderedJson;

// Level 1 is won with one tap (its interface fits its panel to the safe area); level 2 is lost when its
// 0.6 s run out.
constexpr const char* kWinLevel = R"({"name": "WinRoom",
  "components": [{"type": "TapDotLevel", "sortOrder": 0, "taps": 1, "beginDelay": 0.1, "endDelay": 0.1}],
  "children": [{"name": "Hud", "components": [{"type": "Canvas"}, {"type": "ResolveNotch", "panel": "Hud/SafePanel"}],
                "children": [{"name": "SafePanel", "components": [{"type": "RectTransform"}]}]}]})";
// Fifty taps are far more than the tests send while this level plays, so its outcome is decided by
// the clock alone. The sortOrder of 1 places it after the level above.
constexpr const char* kLoseLevel = R"({"name": "LoseRoom",
  "components": [{"type": "TapDotLevel", "sortOrder": 1, "taps": 50, "beginDelay": 0.1, "endDelay": 0.1,
                  "timeLimit": 0.6}]})";

// Gives each test its own copy of the assets and an empty data folder, so settings and levels can
// be changed without touching the source tree. Most of what SetUp configures is process-wide,
// which is why TearDown has to undo it. A test that needs other settings or the service prepares
// them before StartProgram.
class ShippedWiringTest : public eng::test::HeadlessWorld {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time apart. Tests within one process
    // share the name, so whatever an earlier one left is removed first.
    folder = fs::temp_directory_path() / ("cradle-wiring-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy(fs::path(CRADLE_SOURCE_DIR) / "assets", folder / "assets", fs::copy_options::recursive);
    // The shipped levels go, so the list holds just the two rooms written below. remove_all takes
    // the directory itself too, and an ofstream does not create one, hence the new directory.
    fs::remove_all(folder / "assets" / "Levels");
    fs::create_directories(folder / "assets" / "Levels");
    // The unnamed stream is destroyed at the end of the statement, so the file is flushed and
    // closed before anything reads it.
    std::ofstream(folder / "assets" / "Levels" / "00_WinRoom.json") << kWinLevel;
    std::ofstream(folder / "assets" / "Levels" / "01_LoseRoom.json") << kLoseLevel;
    // A quick, always-filling network so that ads are ready within a second of start.
    std::ofstream(folder / "assets" / "Tidepool" / "AdMediation.json") << R"({
      "seed": 7, "initDelay": 0.1, "interactive": false,
      "defaults": {"fillRate": 1, "loadDelay": 0.2, "duration": 0.5, "ending": "Watched", "revenue": 0.02,
                   "networkName": "TideNet", "bannerRefreshSeconds": 30},
      "units": {"cradle-interstitial": {"adFormat": "INTER"}, "cradle-rewarded": {"adFormat": "REWARDED"},
                "cradle-appopen": {"adFormat": "APPOPEN"}, "cradle-banner": {"adFormat": "BANNER"}}})";
    // Preferences, native analytics and the application's data path share this folder. It starts
    // empty, so no level progress or stored event carries over from an earlier test.
    data = folder / "data";
    fs::create_directories(data / "cache");
    eng::Application::SetDataPath(data.string());
    eng::Application::SetTemporaryCachePath((data / "cache").string());
    eng::Prefs::Open(data.string());
    eng::NativeAnalytics::Configure(data.string());
    eng::Resources::SetRoot((folder / "assets").string());
    GameLoop::ResetStaticsForTests();
    // The tests wait for this flag to turn true. A value left over from an earlier test would end
    // the first wait before any level had begun.
    LevelBase::IsLevelPlayable = false;
    // The sink captures this fixture, so it has to be replaced before the fixture is destroyed;
    // TearDown does that.
    eng::SetLogSink([this](eng::LogLevel level, const std::string& text) {
      if (level >= eng::LogLevel::Warning) warnings.push_back(text);
    });
  }

  // The order matters: the task token is reset and one frame runs while the modules still exist,
  // then the modules are reset, and the folder is deleted last, once the preferences are closed
  // and the resource root points elsewhere.
  void TearDown() override {
    Tidepool::ExtTask<>::ResetGlobalToken();
    Step(1);
    Tidepool::ResetAnalytics();  // closes the clients' connections before the service stops
    service.reset();
    Tidepool::ResetAds();
    Tidepool::ResetFoundation();
    eng::Application::ClearStartupSteps();
    FlowSdk::Reset();
    eng::DebugConsole::Clear();
    Marlin::Core::ResetForTests();
    // The publisher records are process-wide and the tests compare exact counts, so records left
    // here would be added to those of the next test.
    Marlin::Analytics::ClearRecords();
    eng::SetAdMediation(nullptr);
    eng::NativeAnalytics::Reset();
    GameLoop::ResetStaticsForTests();
    eng::Prefs::Close();
    // Back to the source assets, because the copy is deleted below and later tests in this process
    // still need a root that exists.
    eng::Resources::SetRoot(std::string(CRADLE_SOURCE_DIR) + "/assets");
    eng::SetLogSink(nullptr);
    eng::Application::ClearQuitRequest();
    eng::Input::SetSafeAreaInsets({});
    // With an error code, a folder that cannot be deleted does not throw out of the teardown.
    std::error_code ec;
    fs::remove_all(folder, ec);
  }

  // Warnings and errors that mention `part`.
  int CountWarnings(const std::string& part) const {
    int n = 0;
    // The comparison adds 0 or 1, so a line counts once even if it contains the text several
    // times.
    for (const std::string& line : warnings) n += line.find(part) != std::string::npos;
    return n;
  }

  // Writes the settings asset: the shipped one with `extra` members added at its top level.
  void WriteSettings(const OrderedJson& extra) {
    const fs::path path = folder / "assets" / "Tidepool" / "TidepoolSettings.json";
    std::string text, error;
    std::ifstream in(path);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::optional<OrderedJson> settings = eng::JsonParse(text, error);
    ASSERT_TRUE(settings) << error;
    for (auto it = extra.begin(); it != extra.end(); ++it) (*settings)[it.key()] = it.value();
    std::ofstream(path) << settings->dump(2);
  }

  // Registers and boots the program the way main() does.
  void StartProgram() {
    app::RegisterAllComponents();
    Marlin::Core::Register();  // hooked by the line above once per process; an earlier test cleared it
    app::RegisterSdk();
    // The scene builder has to be in place before Boot, which starts the program's content.
    eng::Content::InstallSceneBuilder(world);
    world.Boot(1);
  }

  // Every event the Snowflake endpoint's log holds, oldest first.
  std::vector<OrderedJson> Stored(const std::string& prefix = "") {
    Tidepool::Analytics::Flush();
    std::vector<OrderedJson> events;
    if (Tidepool::Analytics::loggers().empty()) return events;
    auto* endpoint = dynamic_cast<Tidepool::EndpointStandard*>(Tidepool::Analytics::loggers().front().get());
    if (!endpoint) return events;
    // Both limits lie far above what a test can produce, so the whole log comes back.
    for (const auto& entry : endpoint->store().TakeOldest(1000000, SIZE_MAX)) {
      std::string error;
      std::optional<OrderedJson> json = eng::JsonParse(entry.body, error);
      // rfind from position 0 can match only at the start, which makes this a prefix test; the
      // empty prefix matches every type. Bodies that do not parse are skipped.
      if (json && json->value("type", "").rfind(prefix, 0) == 0) events.push_back(*json);
    }
    return events;
  }

  // Taps the active button `name` once the pointer is free; false when it is not shown within `seconds`.
  bool TapButton(const std::string& name, float seconds = 5) {
    bool tapped = false;
    // The tap is sent from inside the condition, in the first frame where the button is active,
    // the pointer idle and a screen position known. Setting `tapped` ends the wait in that same
    // frame, so there is never a second tap.
    StepUntil(
        [&] {
          eng::Object* button = world.FindActive(name);
          eng::vec2 at;
          if (button && pointer.IsIdle() && eng::Ui::ScreenCenterOf(*button, at)) {
            pointer.Tap(0, at);
            tapped = true;
          }
          return tapped;
        },
        seconds);
    Step(2);
    return tapped;
  }

  // Wins the playing level 1 with a tap and leaves its success screen.
  void WinFirstLevel() {
    ASSERT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 10)) << "level 1 begins";
    // The middle of a 1242 by 2688 screen.
    pointer.Tap(0, eng::vec2(621, 1344));
    ASSERT_TRUE(StepUntil([] { return !LevelBase::IsLevelPlayable; }, 5)) << "level 1 is won";
    StepSeconds(0.5f);  // the success panel fades in
    ASSERT_TRUE(TapButton("NoThanksButton"));  // declines the offer and goes on, as Next does
  }

  // Steps frames, giving the loopback server real time too, until `done`; false after `seconds` of real time.
  bool StepUntilReal(const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      Step(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  // The loopback collection and experiment service of this test.
  collector::Collector& StartService() {
    collector::CollectorOptions options;
    options.maxSeconds = 60;
    service = std::make_unique<collector::Collector>(options);
    std::string error;
    // ASSERT needs a function that returns void, so a failed start is recorded here and the test
    // goes on.
    EXPECT_TRUE(service->Start(error)) << error;
    return *service;
  }

  fs::path folder;
  fs::path data;
  std::unique_ptr<collector::Collector> service;
  std::vector<std::string> warnings;
};

TEST_F(ShippedWiringTest, LevelFlowReportsStartsOutcomesReplaysAndLevelIds) {
  StartProgram();
  WinFirstLevel();
  // Level 2 runs out of time; Restart on its failure screen plays it again.
  ASSERT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 10)) << "level 2 begins";
  ASSERT_TRUE(StepUntil([] { return !LevelBase::IsLevelPlayable; }, 5)) << "level 2 is lost";
  StepSeconds(0.5f);
  EXPECT_NE(world.FindActive("FailPanel"), nullptr) << "the failure screen shows";
  ASSERT_TRUE(TapButton("RestartButton"));
  ASSERT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 10)) << "level 2 begins again";
  StepSeconds(0.2f);

  struct Expected {
    const char* type;
    int32_t levelId;
    const char* flag;  // "replay" for starts, "level_duration" for outcomes
    OrderedJson value;
  };
  // Ids are 1001 for the first level and 2001 for the second. Playing level 2 again keeps its id
  // and only turns `replay` to true. The quick win has a duration of 0, the loss at the time limit
  // 1.
  const std::vector<Expected> expected = {
      {"level_start", 1001, "replay", false},   {"level_success", 1001, "level_duration", 0},
      {"level_start", 2001, "replay", false},   {"level_failed", 2001, "level_duration", 1},
      {"level_start", 2001, "replay", true},
  };
  std::vector<OrderedJson> levelEvents = Stored("level_");
  std::string seen;
  for (const OrderedJson& e : levelEvents) seen += e.dump() + "\n";
  // This has to stop the test on a mismatch, because the loop below indexes both lists by the same
  // i. The message prints every level event found.
  ASSERT_EQ(levelEvents.size(), expected.size()) << seen;
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(std::string("event ") + std::to_string(i) + " " + expected[i].type);
    const OrderedJson& e = levelEvents[i];
    EXPECT_EQ(e.value("type", ""), expected[i].type);
    EXPECT_EQ(e.value("level_id", 0), expected[i].levelId);
    // `e` is const, so indexing cannot add a missing key; its presence must be established first.
    ASSERT_TRUE(e.contains(expected[i].flag));
    if (!expected[i].value.is_null()) EXPECT_EQ(e[expected[i].flag], expected[i].value);
    else EXPECT_TRUE(e[expected[i].flag].is_number_integer());
  }

  // Ad events name the level that was being played when they happened.
  int32_t current = 0;
  int adEvents = 0;
  for (const OrderedJson& e : Stored()) {
    const std::string type = e.value("type", "");
    if (type == "level_start") current = e.value("level_id", 0);
    if (type.rfind("ad_", 0) != 0 || current == 0) continue;
    ++adEvents;
    EXPECT_EQ(e.value("level_id", -1), current) << type;
  }
  EXPECT_GT(adEvents, 0) << "the banner of the levels was shown and paid";

  // The publisher suite heard the same levels.
  EXPECT_EQ(Marlin::Analytics::Count(Marlin::AnalyticsRecord::Kind::LevelStarted), 3);
  EXPECT_EQ(Marlin::Analytics::Count(Marlin::AnalyticsRecord::Kind::LevelCompleted), 1);
  EXPECT_EQ(Marlin::Analytics::Count(Marlin::AnalyticsRecord::Kind::LevelFailed), 1);
}

TEST_F(ShippedWiringTest, AdRevenueOfEveryChannelAlsoReachesTheActiveExperiment) {
  collector::Collector& service = StartService();
  const OrderedJson experiment = {{"ExperimentID", "ads_model"}, {"Percent", 1}};
  // The service must already be running here, since its address goes into the settings the program
  // starts with.
  WriteSettings(OrderedJson{{"ExperimentElements", OrderedJson::array({experiment})},
                            {"AnalyticsDelivery", {{"ExperimentURL", service.BaseUrl()}}}});
  StartProgram();
  EXPECT_EQ(CountWarnings("AnalyticsDelivery"), 0) << "the delivery block is a known part of the settings";
  using Tidepool::MnAdvert;
  ASSERT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 10)) << "level 1 shows its banner";
  auto ready = [] {
    // The short circuit leaves the two ad pointers alone until initialization is complete.
    return MnAdvert::initComplete() && MnAdvert::interstitial->IsAvailable() && MnAdvert::rewarded->IsAvailable();
  };
  ASSERT_TRUE(StepUntil(ready, 10)) << "the full-screen ads are ready";
  // The game's own entry points: the paced interstitial hook and the rewarded offer.
  FlowSdk::ShowInterstitial("wiring");
  auto showing = [] { return eng::AdMediation().ScreenState().fullscreenShowing; };
  // Waiting for the ad to appear comes first; a wait for it to close would succeed at once, before
  // it had opened.
  ASSERT_TRUE(StepUntil(showing, 5)) << "the interstitial shows";
  ASSERT_TRUE(StepUntil([&] { return !showing(); }, 5)) << "and closes";
  bool rewarded = false;
  GameLoop::ShowRewardedAd("wiring", [&](bool earned) { rewarded = earned; }, nullptr);
  ASSERT_TRUE(StepUntil([&] { return rewarded; }, 5)) << "the rewarded ad was watched";
  Step(5);

  // One revenue report per ad_revenue event, by channel.
  std::map<std::string, int> revenueEvents;
  for (const OrderedJson& e : Stored("ad_revenue")) {
    ++revenueEvents[e.value("ad_type", "")];
    EXPECT_EQ(e.value("experiment_ads_model", false), true) << "the active experiment goes with the event";
  }
  // At least one each, because a banner can pay more than once. The exact numbers are compared
  // with the reports at the end.
  for (const char* type : {"INTERSTITIAL", "REWARDED", "BANNER"}) EXPECT_GE(revenueEvents[type], 1) << type;
  const std::map<std::string, std::string> channelOf = {
      {"INTERSTITIAL", "interstitial"}, {"REWARDED", "rewarded"}, {"BANNER", "banner"}};
  int expected = 0;
  // Only types with a known channel are awaited. One interstitial, one rewarded and two banner
  // events make 4; an ad type outside the map adds nothing.
  for (const auto& [type, count] : revenueEvents) expected += channelOf.count(type) ? count : 0;
  auto reported = [&] { return static_cast<int>(service.DataRequests("/ml_revenue").size()) >= expected; };
  ASSERT_TRUE(StepUntilReal(reported, 10));
  std::map<std::string, int> reports;
  for (const OrderedJson& data : service.DataRequests("/ml_revenue")) {
    ++reports[data.value("ad_type", "")];
    EXPECT_GT(data.value("revenue", 0.0), 0.0);
  }
  // Equality catches both a lost report and a doubled one. A channel without reports reads as 0.
  for (const auto& [type, channel] : channelOf) EXPECT_EQ(reports[channel], revenueEvents[type]) << channel;
}

TEST_F(ShippedWiringTest, DebugConsoleListsTheABTestsThatAppearAfterIt) {
  const OrderedJson test = {{"Name", "hint_style"}, {"Percent", 1}, {"GroupCount", 3}};
  WriteSettings(OrderedJson{{"ABTestElements", OrderedJson::array({test})}});
  StartProgram();
  Step(10);
  ASSERT_NE(Tidepool::SROptions::Current(), nullptr) << "the console's options exist";
  // Counts the matching options instead of stopping at the first, so a field registered twice
  // would fail the test too.
  int fields = 0;
  for (const eng::DebugOption& option : eng::DebugConsole::Options())
    fields += option.category == "AB Tests" && option.name == "hint_style" && option.getValue;
  EXPECT_EQ(fields, 1) << "one field for the test, made once the analytics built it";
  ASSERT_TRUE(eng::DebugConsole::SetNumber("AB Tests", "hint_style", 2));
  EXPECT_EQ(Tidepool::Analytics::GetGroupForABTest("hint_style"), 2) << "the field forces the group";
}

TEST_F(ShippedWiringTest, DeletingAllSavesFromTheConsoleKeepsTheEventsNotSentYet) {
  StartProgram();
  WinFirstLevel();
  ASSERT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 10)) << "level 2 begins";
  // The stored level counts from zero, so 1 is level 2. The default of -1 lets the check after the
  // deletion tell a missing key from a stored level.
  ASSERT_EQ(eng::Prefs::GetInt("CurrentLevel", -1), 1);
  const size_t stored = Stored().size();
  // Without this, the comparison at the end would also hold for an empty log.
  ASSERT_GT(stored, 0u);
  auto* endpoint = dynamic_cast<Tidepool::EndpointStandard*>(Tidepool::Analytics::loggers().front().get());
  ASSERT_NE(endpoint, nullptr);
  // Copied now, because the endpoint is gone once the analytics are reset.
  const std::string eventLog = endpoint->EventLogPath();

  for (int press = 0; press < 5; ++press) ASSERT_TRUE(eng::DebugConsole::Invoke("Tidepool", "DeleteSave_x5"));
  EXPECT_TRUE(eng::Application::QuitRequested());
  EXPECT_EQ(eng::Prefs::GetInt("CurrentLevel", -1), -1) << "the progress is gone";
  world.NotifyQuit();  // the second pass at quit
  // The log has to be closed before a second EventStore opens the same file below.
  Tidepool::ResetAnalytics();  // closes the event log

  Tidepool::EventStore store;
  ASSERT_TRUE(store.Open(eventLog, {})) << eventLog;
  std::vector<std::string> types;
  for (const auto& entry : store.TakeOldest(1000000, SIZE_MAX)) {
    std::string error;
    if (std::optional<OrderedJson> json = eng::JsonParse(entry.body, error)) types.push_back(json->value("type", ""));
  }
  // Not an exact count, as more events may be logged between the first reading and the quit.
  EXPECT_GE(types.size(), stored) << "every event of the session is still waiting to be sent";
  EXPECT_NE(std::find(types.begin(), types.end(), "level_success"), types.end());
}

TEST_F(ShippedWiringTest, ANotchedScreenFitsTheLevelsPanelToItsSafeArea) {
  eng::Input::SetScreenSize(1242, 2688);
  // The third value is the top inset and the fourth the bottom one, as the anchors checked below
  // show.
  eng::Input::SetSafeAreaInsets({0, 0, 134, 102});  // a phone's notch and home bar
  StartProgram();
  ASSERT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 10));
  eng::Object* panel = world.FindActive("SafePanel");
  // Cleared before the assertions, so a failure cannot leave the insets behind. No frame runs from
  // here to the checks, so the panel keeps the fit it had.
  eng::Input::SetSafeAreaInsets({});
  ASSERT_NE(panel, nullptr);
  auto* rect = panel->GetComponent<eng::RectTransform>();
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->anchorMin, eng::vec2(0, 0)) << "no banner below: the bottom stays";
  EXPECT_NEAR(rect->anchorMax.x, 1.0f, 1e-6);
  // Anchors are fractions of the screen height measured from the bottom: (2688 - 134) / 2688 is
  // about 0.950.
  EXPECT_NEAR(rect->anchorMax.y, (2688.0f - 134) / 2688.0f, 1e-6) << "clear of the notch";
  EXPECT_EQ(CountWarnings("ResolveNotch"), 0);
}

TEST_F(ShippedWiringTest, LosingFocusEndsThePublishersGameOnce) {
  StartProgram();
  Step(3);
  world.NotifyFocus(false);
  world.NotifyFocus(true);
  // Counted after the focus has returned, so this also shows that regaining it adds no second
  // record.
  EXPECT_EQ(Marlin::Analytics::Count(Marlin::AnalyticsRecord::Kind::GameEnded), 1);
}

}  // namespace
