/*
 * Tests how the settings are loaded, checked and used. TidepoolSettings::ins() reads the file
 * under the resource root once and remembers the outcome, so a test that changes the root must
 * call Unload() before the next read. FromJson is tested directly with good and bad fields: a bad
 * one costs a single warning and leaves usable settings. The last test installs settings through
 * SetInstance and checks which log calls their level lets through.
 */
#include "sdk/foundation/TidepoolSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "platform/engine/Resources.h"
#include "sdk/foundation/ReefApp.h"
#include "sdk/foundation/SdkLog.h"
#include "tests/sdk/foundation/FoundationFixture.h"

namespace Tidepool::test {
namespace {

namespace fs = std::filesystem;

class TidepoolSettingsTest : public FoundationTest {
 protected:
  TidepoolSettingsTest() : previousRoot(eng::Resources::Root()) {}
  // Puts the root back before deleting the folder it may point to. The error_code form of
  // remove_all reports failure without throwing, which matters in a destructor.
  ~TidepoolSettingsTest() override {
    eng::Resources::SetRoot(previousRoot);
    std::error_code ec;
    // Tests that never called UseAssets have no folder to delete.
    if (!tempRoot.empty()) fs::remove_all(tempRoot, ec);
  }
  // An assets folder holding only `settingsText` as the settings file (or nothing when empty).
  void UseAssets(const std::string& settingsText) {
    // Process id and test name together keep the folder apart from those of other tests and of
    // other runs at the same time.
    tempRoot = fs::temp_directory_path() / ("sdkf-assets-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(tempRoot / "Tidepool");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // anything reads it.
    if (!settingsText.empty()) std::ofstream(tempRoot / "Tidepool" / "TidepoolSettings.json") << settingsText;
    eng::Resources::SetRoot(tempRoot.string());
    // Drops what was loaded from the old root; otherwise ins() would go on returning it.
    TidepoolSettings::Unload();
  }
  std::string previousRoot;
  fs::path tempRoot;
};

TEST_F(TidepoolSettingsTest, TheShippedAssetLoadsWithItsDefaultsAndAndroidActive) {
  eng::Resources::SetRoot(std::string(CRADLE_SOURCE_DIR) + "/assets");
  TidepoolSettings::Unload();
  const TidepoolSettings* s = TidepoolSettings::ins();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(CountLines("TidepoolSettings", eng::LogLevel::Warning), 0) << "the shipped file is clean";
  EXPECT_FLOAT_EQ(s->PushInterval, 3);
  EXPECT_EQ(s->LogLevel, LogLevel::WARNING);
  EXPECT_EQ(s->NotificationTitle, "We missed you!");
  EXPECT_EQ(s->platform_Android.PlatformKey, "Android");
  EXPECT_EQ(s->platform_IOS.PlatformKey, "IOS");
  EXPECT_EQ(s->platform.PlatformKey, "Android");
  // The same pointer comes back, so callers share one object instead of parsing the file again.
  EXPECT_EQ(TidepoolSettings::ins(), s) << "loaded once";
}

TEST_F(TidepoolSettingsTest, MissingSettingsAreLoggedOnceAndEveryReaderGetsNull) {
  UseAssets("");
  RegisterFoundation();
  world.Boot(-1);  // the foundation's phases run without settings
  Step(3);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(TidepoolSettings::ins(), nullptr);
  // Boot, three frames and five direct reads still give one line: a failed load is remembered and
  // not tried again on each call.
  EXPECT_EQ(CountLines("TidepoolSettings:null", eng::LogLevel::Error), 1);
  // With no settings to ask, the log level falls back to WARNING, so code that logs needs no null
  // check of its own.
  EXPECT_EQ(TidepoolSettings::CurrentLogLevel(), LogLevel::WARNING);
  EXPECT_NE(ReefApp::ins(), nullptr);
}

TEST_F(TidepoolSettingsTest, UnreadableSettingsCountAsMissing) {
  // The text breaks off after the colon and does not parse, which must end the same way as having
  // no file.
  UseAssets("{ \"PushInterval\": ");
  EXPECT_EQ(TidepoolSettings::ins(), nullptr);
  EXPECT_EQ(CountLines("TidepoolSettings:null", eng::LogLevel::Error), 1);
}

// A bad field is logged with the file and its path and keeps its default; the value of a string is never shown.
struct BadField {
  // One faulty input, the field path that the warning must name, and a check of the settings that
  // result.
  const char* json;
  const char* path;  // named in the message
  std::function<bool(const TidepoolSettings&)> check;
};

TEST_F(TidepoolSettingsTest, BadFieldsAreLoggedByNameAndKeepTheirDefaults) {
  // A wrong type or an unknown level name keeps the default: "fast" leaves PushInterval at 3. A
  // number out of range is moved to the nearest limit instead: -1 becomes 0.1 and a GroupCount of
  // 11 becomes 10. A list entry that is not an object is dropped, so [3, {...}] leaves one
  // element, while the warning still uses the index from the file. An unknown key changes nothing
  // but is reported, which brings misspellings to light.
  std::vector<BadField> cases = {
      {R"({"PushInterval": "fast"})", "PushInterval", [](const TidepoolSettings& s) { return s.PushInterval == 3; }},
      {R"({"PushInterval": -1})", "PushInterval", [](const TidepoolSettings& s) { return s.PushInterval == 0.1f; }},
      {R"({"LogLevel": "LOUD"})", "LogLevel", [](const TidepoolSettings& s) { return s.LogLevel == LogLevel::WARNING; }},
      {R"({"LogLevel": 7})", "LogLevel", [](const TidepoolSettings& s) { return s.LogLevel == LogLevel::WARNING; }},
      {R"({"ApplicationID": 1.5})", "ApplicationID", [](const TidepoolSettings& s) { return s.ApplicationID == 0; }},
      {R"({"enableAdjust": "yes"})", "enableAdjust", [](const TidepoolSettings& s) { return s.enableAdjust; }},
      {R"({"ABTestElements": [{"Name": "a", "Percent": 2, "GroupCount": 2}]})", "ABTestElements[0].Percent",
       [](const TidepoolSettings& s) {
         // Percent 2 is cut to 1, and the rest of the element is still read: GroupCount stays 2.
         return s.ABTestElements.size() == 1 && s.ABTestElements[0].Percent == 1 && s.ABTestElements[0].GroupCount == 2;
       }},
      {R"({"ABTestElements": [{"Name": "a", "GroupCount": 11}]})", "ABTestElements[0].GroupCount",
       [](const TidepoolSettings& s) { return s.ABTestElements[0].GroupCount == 10; }},
      {R"({"ExperimentElements": [3, {"ExperimentID": "e"}]})", "ExperimentElements[0]",
       [](const TidepoolSettings& s) { return s.ExperimentElements.size() == 1 && s.ExperimentElements[0].ExperimentID == "e"; }},
      {R"({"platform_Android": {"ApplovinKey": 12, "AdjustToken": "tok-SECRET-1"}})", "platform_Android.ApplovinKey",
       [](const TidepoolSettings& s) { return s.platform_Android.ApplovinKey.empty() && s.platform_Android.AdjustToken == "tok-SECRET-1"; }},
      {R"({"platform_Android": {"WatchRewardedEvents": [{"count": "five", "adjustToken": "tok-SECRET-2"}]}})",
       "platform_Android.WatchRewardedEvents[0].count",
       [](const TidepoolSettings& s) { return s.platform_Android.WatchRewardedEvents.at(0).count == 1; }},
      {R"({"platform_IOS": "none"})", "platform_IOS", [](const TidepoolSettings& s) { return s.platform_IOS.ApplovinKey.empty(); }},
      {R"({"PushIntervall": 5})", "PushIntervall", [](const TidepoolSettings& s) { return s.PushInterval == 3; }},
      {R"([1, 2])", "expected an object", [](const TidepoolSettings& s) { return s.PushInterval == 3; }},
  };
  for (const BadField& c : cases) {
    lines.clear();
    // The file name is used for the messages only; the JSON has already been parsed here.
    TidepoolSettings s = TidepoolSettings::FromJson(eng::Json::parse(c.json), "Tidepool/TidepoolSettings.json");
    EXPECT_TRUE(c.check(s)) << c.json;
    // Exactly one line: the bad field is reported once, and its good neighbours cause no warning.
    ASSERT_EQ(lines.size(), 1u) << c.json;
    EXPECT_EQ(lines[0].level, eng::LogLevel::Warning);
    EXPECT_NE(lines[0].text.find("Tidepool/TidepoolSettings.json"), std::string::npos) << lines[0].text;
    EXPECT_NE(lines[0].text.find(c.path), std::string::npos) << lines[0].text;
    // Two of the rows put a token next to the bad field, so a message that printed the whole
    // surrounding object would be caught here.
    EXPECT_EQ(lines[0].text.find("SECRET"), std::string::npos) << "a key leaked: " << lines[0].text;
  }
}

TEST_F(TidepoolSettingsTest, GoodFieldsAreRead) {
  const char* json = R"({
    "initNetwork": "MANUAL", "PushInterval": 7.5, "LogLevel": "DEBUG", "GDPRBannerAnchorY": 0.25,
    "ABTestElements": [{"Name": "color", "Percent": 0.5, "GroupCount": 3}],
    "ExperimentElements": [{"ExperimentID": "ml1", "Percent": 0.1}],
    "platform_Android": {"ApplovinKey": "k", "RepeatedRewardedEvent": {"adjustToken": "r"},
                         "LevelAchievedEvents": [{"count": 5, "adjustToken": "l5"}]}})";
  TidepoolSettings s = TidepoolSettings::FromJson(eng::Json::parse(json), "test");
  // Every key here is known and in range, so not even a warning may appear.
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(s.initNetwork, "MANUAL");
  EXPECT_FLOAT_EQ(s.PushInterval, 7.5f);
  EXPECT_EQ(s.LogLevel, LogLevel::DEBUG);
  EXPECT_FLOAT_EQ(s.GDPRBannerAnchorY, 0.25f);
  ASSERT_EQ(s.ABTestElements.size(), 1u);
  EXPECT_EQ(s.ABTestElements[0].GroupCount, 3);
  EXPECT_EQ(s.ExperimentElements.at(0).ExperimentID, "ml1");
  EXPECT_EQ(s.platform_Android.ApplovinKey, "k");
  EXPECT_EQ(s.platform_Android.RepeatedRewardedEvent.adjustToken, "r");
  EXPECT_EQ(s.platform_Android.LevelAchievedEvents.at(0).count, 5);
  // Reset() works on the object in place and has to bring back the defaults of fields that were
  // read from JSON.
  s.Reset();
  EXPECT_TRUE(s.initNetwork.empty());
  EXPECT_EQ(s.LogLevel, LogLevel::WARNING);
  EXPECT_FLOAT_EQ(s.GDPRBannerAnchorY, 0.8f);
}

// A threshold and whether each kind of message gets through it.
struct Gate {
  LogLevel threshold;
  bool debug, warning, error;
};

TEST_F(TidepoolSettingsTest, TheLogLevelGatesSdkMessagesButNotStartUpTraces) {
  // A message passes when its level is at or above the threshold: WARNING stops debug lines only,
  // and FATAL stops all three kinds. LogAlways ignores the threshold, so its line is expected in
  // every row.
  std::vector<Gate> gates = {{LogLevel::DEBUG, true, true, true},
                             {LogLevel::WARNING, false, true, true},
                             {LogLevel::ERROR, false, false, true},
                             {LogLevel::FATAL, false, false, false}};
  for (const Gate& g : gates) {
    TidepoolSettings s;
    s.LogLevel = g.threshold;
    // Installs the settings without a file, so the test does not depend on the resource root.
    TidepoolSettings::SetInstance(s);
    // Cleared after the settings are in place, so that only the four calls below are counted.
    lines.clear();
    LogDebug("d-line");
    LogWarning("w-line");
    LogError("e-line");
    LogAlways("a-line");
    EXPECT_EQ(CountLines("d-line"), g.debug ? 1 : 0) << static_cast<int>(g.threshold);
    EXPECT_EQ(CountLines("w-line"), g.warning ? 1 : 0) << static_cast<int>(g.threshold);
    EXPECT_EQ(CountLines("e-line"), g.error ? 1 : 0) << static_cast<int>(g.threshold);
    EXPECT_EQ(CountLines("a-line"), 1);
  }
}

}  // namespace
}  // namespace Tidepool::test
