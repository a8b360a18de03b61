/*
 * Covers the analytics from a logged event to the stored JSON text: the fields an event carries,
 * when it is written, and how sessions, levels, ads, install, retention and the advertising id are
 * reported. Logged events wait until the frame ends, a pause arrives or Stored flushes them, and a
 * few preference flags are written only after their event is stored. Tests therefore read a flag
 * before and after that moment to check the order. The wall clock and the steady clock are moved
 * by the test, and Restart stands for the next run on the same device.
 */
#include "sdk/analytics/Analytics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "platform/attribution.h"
#include "sdk/analytics/AnalyticsFixture.h"

namespace Tidepool::test {
namespace {

using ::testing::ElementsAre;

// The keys in the order the object holds them. OrderedJson keeps insertion order, which lets a
// test check positions as well as presence.
std::vector<std::string> Keys(const eng::OrderedJson& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

// ---- the event object ----

TEST_F(AnalyticsTest, EventCarriesTheStandardFieldsInOrderThenTheCallersThenType) {
  settings.ABTestElements = {{"colors", 1.0f, 2}};
  DevicePrefs::SetFloat("abr_colors", 0.75f);
  Start();
  // Processes the start-up events before the clock moves, so the custom event is handled on its
  // own at the new time.
  Stored();  // the start-up events
  nowMs += 4500;
  Analytics::LogEvent("custom", Params{{"coins", 5}, {"time", "caller's"}, {"where", "shop"}});
  auto events = Stored("custom");
  ASSERT_EQ(events.size(), 1u);
  const eng::OrderedJson& e = events[0];
  // A/B members first, then the caller's map in its order with the standard values merged in, then "type".
  EXPECT_THAT(Keys(e), ElementsAre("ab_colors", "coins", "time", "where", "api", "event_id", "sid",
                                   "last_interaction", "app_id", "version", "udid", "iid", "os", "os_version", "type"));
  // 0.75 with two groups, each 0.5 wide, falls in group 2.
  EXPECT_EQ(e["ab_colors"], 2);
  EXPECT_EQ(e["coins"], 5);
  EXPECT_EQ(e["time"], nowMs) << "the standard value replaces the caller's, in the caller's place";
  EXPECT_EQ(e["api"], 11);
  EXPECT_EQ(e["event_id"].get<std::string>().size(), 36u);
  EXPECT_EQ(e["sid"].get<std::string>().size(), 32u);
  EXPECT_EQ(e["sid"], Analytics::SESSION_ID());
  EXPECT_EQ(e["app_id"], "com.cradle.test");
  EXPECT_EQ(e["version"], "1.2.3");
  EXPECT_EQ(e["udid"], "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(e["iid"], Analytics::InstallID());
  EXPECT_EQ(e["os"], "android");
  EXPECT_EQ(e["os_version"], -1);
  EXPECT_EQ(e["type"], "custom");
}

TEST_F(AnalyticsTest, EveryEventGetsItsOwnEventId) {
  Start();
  for (int i = 0; i < 20; ++i) Analytics::LogEvent("tick");
  auto events = Stored();
  std::set<std::string> ids;
  for (auto& e : events) ids.insert(e["event_id"].get<std::string>());
  // A repeated id would make the set smaller than the list. Start-up events are in the list too,
  // hence "at least 20" on the next line.
  EXPECT_EQ(ids.size(), events.size());
  EXPECT_GE(ids.size(), 20u);
}

TEST_F(AnalyticsTest, InvalidUtf8InEventTextIsReplacedAndTheEventStillStored) {
  Start();
  // Three kinds of bad input: a byte that never occurs in UTF-8, a two-byte lead cut off by the
  // next letter, and an encoded surrogate.
  Analytics::LogEvent("bad\xff name", Params{{"text", std::string("caf\xc3") + "x\xed\xa0\x80"}});
  auto events = Stored();
  ASSERT_FALSE(events.empty());
  const eng::OrderedJson& e = events.back();
  EXPECT_EQ(e["type"], "bad\xEF\xBF\xBD name");
  // The cut-off lead becomes one replacement character and the x after it survives. The
  // surrogate's three bytes are replaced one by one.
  EXPECT_EQ(e["text"], "caf\xEF\xBF\xBDx\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

// ---- processing moment and durability ----

TEST_F(AnalyticsTest, AnEventIsInTheEventLogFileWhenItsFrameEnds) {
  Start();
  // Lets the start-up events reach the log first, so `before` counts a settled store.
  Step(1);
  const int64_t before = Snowflake().store().PendingCount();
  Analytics::LogEvent("tap");
  EXPECT_EQ(Snowflake().store().PendingCount(), before) << "not processed inside the call";
  Step(1);
  EXPECT_EQ(Snowflake().store().PendingCount(), before + 1);
  EXPECT_TRUE(Snowflake().store().OnDisk());
}

TEST_F(AnalyticsTest, EventsLoggedBeforeStartUpAreKeptAndProcessedAfterIt) {
  Analytics::LogEvent("early");
  // Frames pass with no logger in place, and the early event must not be dropped in them.
  Step(2);
  Start();
  Step(1);
  EXPECT_EQ(Stored("early").size(), 1u);
}

TEST_F(AnalyticsTest, PauseStoresWhatWasLoggedThisFrame) {
  Start();
  Step(1);
  Analytics::LogEvent("before_pause");
  world.NotifyPause(true);
  // Both waiting places must be empty straight after the notification, with no frame in between.
  // Checking this before ResetAnalytics matters, because closing the run flushes too and would
  // hide a pause that stored nothing.
  EXPECT_EQ(Analytics::PendingEventCount(), 0u);
  EXPECT_EQ(Snowflake().StagedCount(), 0u);
  // Read the file through its own connection, as the next run would.
  ResetAnalytics();
  Start();
  EXPECT_EQ(Stored("before_pause").size(), 1u);
}

// ---- sessions ----

TEST_F(AnalyticsTest, InputAfterMoreThanTheTimeoutStartsANewSessionAheadOfWhatItTriggers) {
  // What a touch makes the game log in its Update; its object is older than the analytics hook's, so
  // its Update runs first.
  struct Logger : eng::Component {
    void Update() override {
      if (eng::Input::PointerDown()) Analytics::LogEvent("touched");
    }
  };
  world.CreateObject("Game")->AddComponent<Logger>();
  Start();
  Step(1);
  const std::string first = Analytics::SESSION_ID();

  // 299 s and 301 s lie on either side of the timeout. The press at 299 s counts as input and
  // starts the idle time afresh, so the two waits do not add up.
  Advance(299'000);
  pointer.Press(0, {100, 100});
  Step(1);
  EXPECT_EQ(Analytics::SESSION_ID(), first) << "299 s idle continues the session";
  // Without the release the later Press would not be a new touch.
  pointer.Release(0);
  Step(2);

  Advance(301'000);
  pointer.Press(0, {100, 100});
  Step(1);
  EXPECT_NE(Analytics::SESSION_ID(), first);
  auto types = StoredTypes();
  auto start = std::find(types.rbegin(), types.rend(), "session_start");
  auto touched = std::find(types.rbegin(), types.rend(), "touched");
  ASSERT_NE(touched, types.rend());
  ASSERT_NE(start, types.rend());
  // Both searches run from the end, so a larger distance means an older event. With session_start
  // directly before touched, the distances are 1 and 0.
  EXPECT_GT(start - types.rbegin(), touched - types.rbegin()) << "session_start comes first";
  auto touchedEvent = Stored("touched").back();
  EXPECT_EQ(touchedEvent["sid"], Analytics::SESSION_ID());
}

TEST_F(AnalyticsTest, LoggingDoesNotExtendTheSessionOnlyInputDoes) {
  Start();
  Step(1);
  const std::string first = Analytics::SESSION_ID();
  // 400 s pass with an event every 100 s. Had logging counted as activity, the press that follows
  // would continue the old session.
  for (int i = 0; i < 4; ++i) {
    Advance(100'000);
    Analytics::LogEvent("idle_event");
    Step(1);
  }
  pointer.Press(0, {10, 10});
  Step(1);
  EXPECT_NE(Analytics::SESSION_ID(), first);
}

TEST_F(AnalyticsTest, LastInteractionRoundsHalfToEven) {
  Start();
  // The press fixes the moment of the last interaction, from which the cases below count their
  // milliseconds.
  pointer.Press(0, {10, 10});
  Step(1);
  const struct {
    int64_t ms;
    // Halves go to the even neighbour: 0.5 s gives 0, 1.5 s gives 2 and 2.5 s gives 2 again, while
    // 2.501 s is past the half and gives 3.
    int32_t seconds;
  } cases[] = {{0, 0}, {499, 0}, {500, 0}, {1500, 2}, {2500, 2}, {2501, 3}, {12'000, 12}};
  const double base = steadySeconds;
  for (const auto& c : cases) {
    steadySeconds = base + static_cast<double>(c.ms) / 1000.0;
    EXPECT_EQ(Analytics::LastInteraction(), c.seconds) << c.ms << " ms";
  }
  nowMs -= 3600'000;  // the wall clock is set back an hour: idle time does not care
  EXPECT_EQ(Analytics::LastInteraction(), 12);
}

TEST_F(AnalyticsTest, SessionTimeoutFollowsTheSteadyClockNotTheWallClock) {
  Start();
  pointer.Press(0, {10, 10});
  Step(1);
  pointer.Release(0);
  Step(1);
  const std::string first = Analytics::SESSION_ID();
  // The first two rows move the wall clock by a day while 10 s pass, so a timeout based on the
  // wall clock would misjudge them. The last row sets the wall clock back while 301 s really pass.
  const struct {
    const char* what;
    int64_t wallMs;      // how far the wall clock moves
    double steadySeconds;  // how far the steady clock moves
    bool newSession;
  } cases[] = {
      {"wall clock a day ahead, 10 s passed", 24LL * 3600 * 1000, 10, false},
      {"wall clock set back a day, 10 s passed", -24LL * 3600 * 1000, 10, false},
      {"wall clock set back, 301 s passed", -3600'000, 301, true},
  };
  std::string current = first;
  for (const auto& c : cases) {
    nowMs += c.wallMs;
    steadySeconds += c.steadySeconds;
    // This press restarts the idle time, so every case is judged by its own steadySeconds alone.
    pointer.Press(0, {10, 10});
    Step(1);
    pointer.Release(0);
    Step(1);
    EXPECT_EQ(Analytics::SESSION_ID() != current, c.newSession) << c.what;
    // Each case compares with the session before it, not with the first one.
    current = Analytics::SESSION_ID();
  }
  EXPECT_NE(current, first);
}

// ---- levels ----

TEST_F(AnalyticsTest, ReplayIsTrueOnlyForTheSameLevelIdTwiceInARow) {
  Start();
  Analytics::LogLevelStarted(5001);
  Analytics::LogLevelStarted(5002);
  Analytics::LogLevelStarted(5002);
  auto starts = Stored("level_start");
  // Three starts give replay false, false and true: a change from 5001 to 5002 is no replay, the
  // second 5002 is.
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_EQ(starts[1]["level_id"], 5002);
  EXPECT_EQ(starts[1]["replay"], false);
  EXPECT_EQ(starts[2]["replay"], true);
  EXPECT_EQ(DevicePrefs::GetInt("qv_last_played", 0), 5002);
}

TEST_F(AnalyticsTest, LevelMilestoneFiresOnceTheFirstTimeTheLevelIsReached) {
  settings.platform.LevelAchievedEvents = {{5, "tok_level5", ""}, {6, "tok_level6", ""}};
  Start();
  // Done after Start, so tokens sent during start-up do not count below.
  eng::Attribution::Reset();
  Analytics::LogLevelStarted(4001);
  // The level is the id divided by 1000, so 5001, 5002 and 5003 all belong to level 5. Just the
  // first of them may send tok_level5, and tok_level6 waits for an id from 6000 on.
  Analytics::LogLevelStarted(5001);
  Analytics::LogLevelStarted(5002);
  Analytics::LogLevelStarted(5001);
  Step(2);
  EXPECT_THAT(eng::Attribution::TrackedEvents(), ElementsAre("tok_level5"));
  Restart();
  // The level reached is kept in the preferences, so a new run must not take level 5 for a new
  // one.
  Analytics::LogLevelStarted(5003);
  Step(2);
  EXPECT_THAT(eng::Attribution::TrackedEvents(), ElementsAre("tok_level5")) << "not again in a later run";
  EXPECT_EQ(DevicePrefs::GetInt("qv_last_level", 0), 5);
}

TEST_F(AnalyticsTest, LastLevelIsStoredOnlyOnceItsEventIsStored) {
  Start();
  Step(1);
  Analytics::LogLevelStarted(7001);
  EXPECT_EQ(DevicePrefs::GetInt("qv_last_level", 0), 0) << "a crash now must not skip the event";
  // The frame's end stores the event, and after it the level: 7001 / 1000 = 7.
  Step(1);
  EXPECT_EQ(DevicePrefs::GetInt("qv_last_level", 0), 7);
  EXPECT_EQ(Stored("level_start").size(), 1u);
}

TEST_F(AnalyticsTest, LevelDurationIsMeasuredAndRoundedHalfToEven) {
  double realtime = 100;
  AnalyticsClock::SetRealtimeClock([&realtime] { return realtime; });
  Start();
  const struct {
    double seconds;
    // 12.5 s rounds to 12 and 13.5 s to 14, the even neighbour in both cases.
    int32_t sent;
  } cases[] = {{12.5, 12}, {13.5, 14}, {12.4, 12}, {0.2, 0}};
  for (const auto& c : cases) {
    Analytics::LogLevelStarted(5001);
    realtime += c.seconds;
    // Passing 0 seconds asks for the measured time since the last LogLevelStarted. The failed
    // event right after reports the same time, so reporting a success does not end the
    // measurement.
    Analytics::LogLevelSucceeded(5001, 0);
    Analytics::LogLevelFailed(5001, 0);
    auto success = Stored("level_success").back();
    auto failed = Stored("level_failed").back();
    EXPECT_EQ(success["level_duration"], c.sent) << c.seconds << " s";
    EXPECT_EQ(failed["level_duration"], c.sent) << c.seconds << " s";
  }
  Analytics::LogLevelSucceeded(5001, 42);
  EXPECT_EQ(Stored("level_success").back()["level_duration"], 42) << "given seconds are sent as given";
}

TEST_F(AnalyticsTest, ReservedKeysAreRemovedFromLevelEventsOnlyAndReported) {
  Start();
  Step(1);
  lines.clear();
  // Both reserved keys are taken out of the caller's map. "time" still appears in the event, but
  // with the standard value, and "mode" passes through.
  Analytics::LogLevelStarted(1001, Params{{"ab_test", 1}, {"time", 5}, {"mode", "hard"}});
  Analytics::LogEvent("free", Params{{"ab_test", 1}, {"mode", "hard"}});
  auto start = Stored("level_start").back();
  EXPECT_FALSE(start.contains("ab_test"));
  EXPECT_EQ(start["mode"], "hard");
  EXPECT_EQ(start["time"], nowMs);
  EXPECT_EQ(Stored("free").back()["ab_test"], 1);
  // A count of 1 shows that the free event, which carried the same key, was not reported.
  EXPECT_EQ(CountLines("PROHIBITED ANALYTICS KEY: ab_test, RESERVED FOR AB TESTS", eng::LogLevel::Error), 1);
  EXPECT_EQ(CountLines("PROHIBITED ANALYTICS KEY: time, RESERVED FOR SYSTEM USAGE", eng::LogLevel::Error), 1);
}

TEST_F(AnalyticsTest, BeforeStartUpOnlyTheAbPrefixIsReserved) {
  EXPECT_FALSE(Analytics::isReservedKey("time"));
  EXPECT_TRUE(Analytics::isReservedKey("ab_x"));
  Start();
  EXPECT_TRUE(Analytics::isReservedKey("time"));
  // Start-up reserves the standard keys, not every key a caller might use.
  EXPECT_FALSE(Analytics::isReservedKey("coins"));
}

TEST_F(AnalyticsTest, LevelCallbacksSeeTheParametersSent) {
  Start();
  std::vector<std::pair<int32_t, bool>> seen;
  // The caller passes no parameters, so finding "replay" proves the callback receives the map
  // after the analytics added its own values.
  Analytics::OnLogLevelStarted = [&](int32_t id, const Params& p) { seen.emplace_back(id, p.Contains("replay")); };
  Analytics::OnLogLevelSucceeded = [&](int32_t id, const Params& p) { seen.emplace_back(id, p.Contains("level_duration")); };
  Analytics::LogLevelStarted(3001);
  Analytics::LogLevelSucceeded(3001, 9);
  EXPECT_THAT(seen, ElementsAre(std::make_pair(3001, true), std::make_pair(3001, true)));
  // The callbacks are static and capture the local `seen`, so they are replaced before it goes out
  // of scope.
  Analytics::OnLogLevelStarted = [](int32_t, const Params&) {};
  Analytics::OnLogLevelSucceeded = [](int32_t, const Params&) {};
}

// ---- ads and other standard events ----

TEST_F(AnalyticsTest, AdTypesAreNormalised) {
  // Case does not matter, and several spellings map to one type. An unknown name is sent in upper
  // case and reported as an error, while an empty one becomes UNKNOWN without an error.
  const struct {
    const char* in;
    const char* out;
    bool error;
  } cases[] = {{"inter", "INTERSTITIAL", false},       {"INTER_REGULAR", "INTERSTITIAL", false},
               {"Rewarded_Video", "REWARDED", false},  {"leader", "BANNER", false},
               {"crosspromo", "CROSSPROMO", false},    {"appopen", "APPOPEN", false},
               {"mrec", "MREC", false},                {"", "UNKNOWN", false},
               {"video", "VIDEO", true}};
  for (const auto& c : cases) {
    lines.clear();
    EXPECT_EQ(Analytics::StandardType(c.in), c.out) << c.in;
    EXPECT_EQ(CountLines(std::string("Tidepool:AdTypeNotFound:") + c.out, eng::LogLevel::Error), c.error ? 1 : 0) << c.in;
  }
}

TEST_F(AnalyticsTest, AdEventsCarryTheirFieldsWithUnknownForMissingOnes) {
  Start();
  Analytics::LogLevelStarted(2001);
  Analytics::LogAdWillDisplay("inter", "", "applovin");
  Analytics::LogAdStarted("rewarded", "shop", "", 0.25);
  Analytics::LogAdDisplayed("banner", "top");
  Analytics::LogAdRevenue("mrec", "", "net", 1.5);
  auto starting = Stored("ad_starting").back();
  EXPECT_EQ(starting["ad_type"], "INTERSTITIAL");
  EXPECT_EQ(starting["ad_source"], "UNKNOWN");
  EXPECT_EQ(starting["ad_network"], "applovin");
  // No ad call passes a level; the id comes from the last LogLevelStarted.
  EXPECT_EQ(starting["level_id"], 2001);
  auto started = Stored("ad_started").back();
  EXPECT_EQ(started["ad_network"], "UNKNOWN");
  EXPECT_EQ(started["ad_revenue"], 0.25);
  auto displayed = Stored("ad_displayed").back();
  EXPECT_EQ(displayed["ad_type"], "BANNER");
  // LogAdDisplayed is given no network, so the field is left out. UNKNOWN appears for a field that
  // was passed empty.
  EXPECT_FALSE(displayed.contains("ad_network"));
  auto revenue = Stored("ad_revenue").back();
  EXPECT_EQ(revenue["ad_unit"], "UNKNOWN");
  EXPECT_EQ(revenue["ad_revenue"], 1.5);
}

TEST_F(AnalyticsTest, StandardEventsUseTheirWireNamesAndHardwareInfoIsNeverSent) {
  Start();
  Stored();
  Analytics::LogScreen("shop");
  Analytics::LogButton("shop", "buy");
  Analytics::LogProgress("chapter", "2");
  Analytics::LogStandardEvent(StandardEventType::HardwareInfo);
  Analytics::LogStandardEvent(StandardEventType::Log, Params{{"line", "x"}});
  // Start-up events are in the log as well, so the four names have to be among the types and need
  // not be the whole list.
  EXPECT_THAT(StoredTypes(), ::testing::IsSupersetOf({"screen", "button", "progress", "log"}));
  auto button = Stored("button").back();
  EXPECT_EQ(button["screen_name"], "shop");
  EXPECT_EQ(button["button"], "buy");
  // Catches a standard event stored without a wire name, which would show up as an empty type.
  for (auto& type : StoredTypes()) EXPECT_FALSE(type.empty());
}

// ---- install ----

TEST_F(AnalyticsTest, FirstRunLogsInstallOnceAndTheFlagFollowsTheEvent) {
  Start();
  EXPECT_TRUE(Analytics::IsNewInstallSession());
  EXPECT_EQ(DevicePrefs::GetInt("INSTALL_LOGGED", 0), 0) << "written only once the install event is stored";
  // Reading the events flushes them, and that is what lets the flag on the next line turn to 1.
  auto installs = Stored("install");
  ASSERT_EQ(installs.size(), 1u);
  EXPECT_EQ(DevicePrefs::GetInt("INSTALL_LOGGED", 0), 1);
  EXPECT_EQ(installs[0]["device_model"], "Test Phone");
  EXPECT_EQ(installs[0]["operating_system"], "TestOS 1.0");
  EXPECT_EQ(installs[0]["graphics_memory"], 512);
  EXPECT_EQ(installs[0]["cpu_frequency"], 2000);
  EXPECT_EQ(installs[0]["battery_level"], 0.5);
  // The install event goes out ahead of the session start and the other start-up events.
  EXPECT_EQ(StoredTypes().front(), "install");

  Restart();
  EXPECT_FALSE(Analytics::IsNewInstallSession());
  EXPECT_EQ(Stored("install").size(), 1u) << "the first run's event, still waiting for upload";
  EXPECT_EQ(Stored("session_start").size(), 2u);
}

TEST_F(AnalyticsTest, InstallLoggedAgainAfterACrashKeepsItsEventId) {
  Start();
  // Killed before the end of the first frame: the flag was never written.
  const std::string iid = Analytics::InstallID();
  Analytics::Flush();
  const std::string firstId = Stored("install").at(0)["event_id"];
  // The flush has set the flag, so putting it back to 0 recreates a run that stored its event but
  // died before noting it.
  DevicePrefs::SetInt("INSTALL_LOGGED", 0);
  Restart();
  auto installs = Stored("install");
  ASSERT_EQ(installs.size(), 2u);
  // The second install event must reuse the first one's id and not draw a new one, or one install
  // would count twice.
  EXPECT_EQ(installs[1]["event_id"], firstId) << "the service keeps one of the two";
  EXPECT_EQ(Analytics::InstallID(), iid);
}

TEST_F(AnalyticsTest, InstallIdIsCreatedOnceAndKept) {
  // Asked for before Start: the id is created on first request and does not depend on a running
  // session.
  const std::string id = Analytics::InstallID();
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(DevicePrefs::GetString("INSTALL_ID", ""), id);
  Restart();
  EXPECT_EQ(Analytics::InstallID(), id);
}

// ---- retention ----

TEST_F(AnalyticsTest, RetentionIsSentOnDays1_3_7_14OnlyOnceAndNeverBackwards) {
  settings.platform.RetentionEvents = {{3, "tok_day3", ""}};
  Start();
  EXPECT_TRUE(Stored("retention").empty()) << "install day";
  const int64_t install = nowMs;
  const struct {
    int day;
    // Day 3 counts once however often the app opens, and day 5 is no reporting day. Day 6 after
    // day 7 is a clock set back and adds nothing, and day 15 comes after the last reporting day.
    int expectedTotal;  // retention events stored so far
  } opens[] = {{3, 1}, {3, 1}, {5, 1}, {7, 2}, {6, 2}, {14, 3}, {15, 3}};
  for (const auto& open : opens) {
    // Counted from the install time and not from the previous case, which allows the step back
    // from day 7 to day 6.
    nowMs = install + open.day * kDay;
    Restart();
    EXPECT_EQ(static_cast<int>(Stored("retention").size()), open.expectedTotal) << "day " << open.day;
  }
  auto retention = Stored("retention");
  EXPECT_EQ(retention[0]["retention_day"], 3);
  EXPECT_EQ(retention[1]["retention_day"], 7);
  EXPECT_EQ(retention[2]["retention_day"], 14);
  EXPECT_EQ(DevicePrefs::GetInt("qv_last_cohort", 0), 14);
  Step(2);
  EXPECT_THAT(eng::Attribution::TrackedEvents(), ::testing::Contains("tok_day3"));
}

TEST_F(AnalyticsTest, CohortDaysFollowTheLocalCalendarNotElapsedHours) {
  Start();
  // 23:30 on install day to 00:30 the next day is one calendar day.
  std::tm late{};
  late.tm_year = 2024 - 1900;
  late.tm_mon = 6;
  late.tm_mday = 1;
  late.tm_hour = 23;
  late.tm_min = 30;
  late.tm_isdst = -1;
  DevicePrefs::SetInt("qv_install_timestamp", static_cast<int32_t>(std::mktime(&late)));
  // One hour later is 00:30 on the next day. Elapsed time divided by 24 hours would give 0,
  // whereas the calendar gives 1.
  nowMs = (static_cast<int64_t>(std::mktime(&late)) + 3600) * 1000;
  EXPECT_EQ(Analytics::getCohortDate(), 1);
  EXPECT_EQ(Analytics::getInstallDate().tm_mday, 1);
}

TEST_F(AnalyticsTest, InstallTimeIsStoredIn64BitsAndOlderInt32ValuesKeepTheirDate) {
  std::tm installDay{};
  installDay.tm_year = 2023 - 1900;
  installDay.tm_mon = 0;
  installDay.tm_mday = 15;
  installDay.tm_hour = 12;
  installDay.tm_isdst = -1;
  const int64_t older = static_cast<int64_t>(std::mktime(&installDay));
  // What a 32-bit build left behind, under the per-device key and under the plain key.
  const struct {
    const char* what;
    bool plainKey;
  } legacies[] = {{"per-device int32", false}, {"plain int32", true}};
  for (const auto& legacy : legacies) {
    // Removes what the previous case stored, so the legacy value written next is the sole source
    // of the install date.
    eng::Prefs::DeleteAll();
    if (legacy.plainKey) {
      // Written without the per-device prefix, unlike the DevicePrefs call in the other branch.
      eng::Prefs::SetInt("qv_install_timestamp", static_cast<int32_t>(older));
    } else {
      DevicePrefs::SetInt("qv_install_timestamp", static_cast<int32_t>(older));
    }
    Restart();
    EXPECT_EQ(Analytics::getInstallDate().tm_year, 2023 - 1900) << legacy.what;
    EXPECT_EQ(Analytics::getInstallDate().tm_mday, 15) << legacy.what;
    // After the restart the value must be readable as 64 bits with the same seconds, whichever key
    // it came from.
    EXPECT_EQ(DevicePrefs::GetInt64("qv_install_timestamp", -1), older) << legacy.what;
  }

  // An install after 2038 no longer fits 32 bits; its date must survive a restart.
  eng::Prefs::DeleteAll();
  std::tm future = installDay;
  // The largest 32-bit second count, 2147483647, is reached in January 2038. A date in 2040 would
  // overflow and come back as a wrong year.
  future.tm_year = 2040 - 1900;
  nowMs = static_cast<int64_t>(std::mktime(&future)) * 1000;
  Restart();
  EXPECT_EQ(DevicePrefs::GetInt64("qv_install_timestamp", -1), nowMs / 1000);
  Restart();
  EXPECT_EQ(Analytics::getInstallDate().tm_year, 2040 - 1900);
  // The clock has not moved since this install, so the cohort day is 0.
  EXPECT_EQ(Analytics::getCohortDate(), 0);
}

// ---- advertising id ----

TEST_F(AnalyticsTest, AdvertisingIdIsLoggedWhenItChangesAndStoredAfterItsEvent) {
  delivery.AdvertisingID = "ad-id-1";
  Start();
  // No frame has ended yet, so the id must not be stored: a crash at this point has to lead to
  // another report.
  EXPECT_EQ(DevicePrefs::GetString("QV_IDFA", ""), "");
  auto first = Stored("idfaCollected");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0]["idfa"], "ad-id-1");
  EXPECT_EQ(DevicePrefs::GetString("QV_IDFA", ""), "ad-id-1");
  Restart();
  EXPECT_EQ(Stored("idfaCollected").size(), 1u) << "unchanged id: nothing new";
  delivery.AdvertisingID = "ad-id-2";
  // The new id differs from the stored one, which gives a second event; the run before had the
  // same id and gave none.
  Restart();
  EXPECT_EQ(Stored("idfaCollected").size(), 2u);
}

TEST_F(AnalyticsTest, IdentifiersNeverReachTheLogAboveDebug) {
  // The most detailed log setting gives the search below as many lines as possible.
  settings.LogLevel = LogLevel::DEBUG;
  delivery.AdvertisingID = "secret-ad-id";
  Start();
  Analytics::LogLevelStarted(1001);
  Step(3);
  const std::string udid = "0123456789abcdef0123456789abcdef";
  for (const LogLine& line : lines) {
    // Debug lines may contain identifiers; lines of any other level are searched for the device
    // id, the advertising id and the install id.
    if (line.level == eng::LogLevel::Debug) continue;
    EXPECT_EQ(line.text.find(udid), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find("secret-ad-id"), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find(Analytics::InstallID()), std::string::npos) << line.text;
  }
}

}  // namespace
}  // namespace Tidepool::test
