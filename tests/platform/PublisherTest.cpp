/*
 * Checks the publisher layer: who is told of initialisation, how analytics reports are kept, and
 * how ad pacing is read from a JSON file. That layer's state is global, so the fixture resets it
 * before and after each test and points the resource root at a fresh temporary directory. A pacing
 * test writes the file, reloads it, calls SetSatoriValue, then compares the static values and the
 * captured log lines.
 */
#include "platform/publisher.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"

namespace {

class PublisherTest : public ::testing::Test {
 protected:
  PublisherTest() {
    Marlin::Core::ResetForTests();
    Marlin::Analytics::ClearRecords();
    MarlinSatoriConfigs::ResetForTests();
    // mkdtemp overwrites the X's in place, so this has to be a writable array and not a pointer to
    // a literal.
    char pattern[] = "/tmp/cradle-publisher-XXXXXX";
    root_ = mkdtemp(pattern);
    std::filesystem::create_directories(root_ + "/Publisher");
    eng::Resources::SetRoot(root_);
    // Reloading after the root has changed drops settings read from the earlier root; the new
    // directory holds no file yet.
    Marlin::RemoteConfig::Reload();
    eng::SetLogSink([this](eng::LogLevel, const std::string& line) { logs.push_back(line); });
  }
  ~PublisherTest() override {
    // The sink captured this fixture, so it goes first, before later steps can log and before logs
    // is destroyed.
    eng::SetLogSink({});
    eng::Resources::SetRoot(std::string(CRADLE_SOURCE_DIR) + "/assets");
    Marlin::RemoteConfig::Reload();
    MarlinSatoriConfigs::ResetForTests();
    Marlin::Core::ResetForTests();
    std::filesystem::remove_all(root_);
  }
  // The temporary stream closes at the end of its statement, so the text is on disk before Reload
  // reads it.
  void WriteConfig(const std::string& text) {
    std::ofstream(root_ + "/Publisher/RemoteConfig.json") << text;
    Marlin::RemoteConfig::Reload();
  }
  int LogsWith(const std::string& a, const std::string& b = "") const {
    int n = 0;
    for (const auto& l : logs)
      if (l.find(a) != std::string::npos && l.find(b) != std::string::npos) ++n;
    return n;
  }
  std::string root_;
  std::vector<std::string> logs;
};

TEST_F(PublisherTest, InitialisedNotifiesEachLiveListenerOnce) {
  std::vector<std::string> calls;
  // Captured by reference because the first listener is registered before this id exists; it reads
  // the value only when notified.
  int second = 0;
  Marlin::Core::AddInitialisedListener([&] {
    calls.push_back("first");
    Marlin::Core::RemoveListener(second);  // removed while notifying: not called
  });
  second = Marlin::Core::AddInitialisedListener([&] { calls.push_back("second"); });
  int removed = Marlin::Core::AddInitialisedListener([&] { calls.push_back("removed"); });
  Marlin::Core::RemoveListener(removed);
  Marlin::Core::RemoveListener(12345);  // unknown ids are ignored
  EXPECT_FALSE(Marlin::Core::IsInitialised());
  Marlin::Core::Initialise();
  Marlin::Core::Initialise();
  EXPECT_TRUE(Marlin::Core::IsInitialised());
  EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
  EXPECT_EQ(Marlin::Core::AddInitialisedListener(nullptr), 0);
}

TEST_F(PublisherTest, AnalyticsKeepsEveryReportWithItsValuesAndStaysBounded) {
  Marlin::Analytics::LevelStarted(3, 0, 0, "Level", "Level");
  Marlin::Analytics::LevelCompleted(3, 2, "Level", "Level");
  Marlin::Analytics::LevelAbandoned(3, 1, "Level", "Level");
  Marlin::Analytics::LevelUp("3");
  Marlin::Analytics::RewardedShown("top", "unknown");
  Marlin::Analytics::RewardedCollected("top");
  Marlin::Analytics::InterstitialShown("top", "unknown");
  const auto& r = Marlin::Analytics::Records();
  ASSERT_EQ(r.size(), 7u);
  EXPECT_EQ(r[1].kind, Marlin::AnalyticsRecord::Kind::LevelCompleted);
  EXPECT_EQ(r[1].attempt, 2);
  EXPECT_EQ(r[3].name, "3");
  EXPECT_EQ(r[4].network, "unknown");
  EXPECT_EQ(r[5].placement, "top");
  EXPECT_EQ(Marlin::Analytics::Count(Marlin::AnalyticsRecord::Kind::InterstitialShown), 1);

  // With the seven reports above this makes kMaxRecords + 17, so some must be dropped to stay
  // within the limit.
  for (size_t i = 0; i < Marlin::Analytics::kMaxRecords + 10; ++i) Marlin::Analytics::GameStarted();
  EXPECT_LE(Marlin::Analytics::Records().size(), Marlin::Analytics::kMaxRecords);
  EXPECT_EQ(Marlin::Analytics::Records().back().kind, Marlin::AnalyticsRecord::Kind::GameStarted);
}

TEST_F(PublisherTest, PacingComesFromTheRemoteConfiguration) {
  WriteConfig(R"({"ads_inter_minLevel": 5, "ads_inter_cooldownInter": 20, "ads_inter_cooldownRV": 45})");
  MarlinSatoriConfigs::SetSatoriValue();
  EXPECT_EQ(MarlinSatoriConfigs::ads_inter_minLevel, 5);
  EXPECT_EQ(MarlinSatoriConfigs::ads_inter_cooldownInter, 20);
  EXPECT_EQ(MarlinSatoriConfigs::ads_inter_cooldownRV, 45);
  EXPECT_EQ(LogsWith("5 : 20 : 30"), 0);
  EXPECT_EQ(LogsWith("5 : 20 : 45"), 1);
}

TEST_F(PublisherTest, BadOrMissingValuesFallBackToTheDefaultsNamingFileAndField) {
  // Each field falls back on its own: "7" is a string, so minLevel stays 3 while the valid 9 is
  // taken and the absent third value becomes 30. Likewise 1.5, -1 and 99999999999, which exceeds
  // int32_t, give defaults.
  struct Case {
    const char* text;  // null: no file
    const char* field;
    int32_t minLevel, cooldownInter, cooldownRV;
  } cases[] = {
      {nullptr, "RemoteConfig.json", 3, 15, 30},
      {"{not json", "RemoteConfig.json", 3, 15, 30},
      {"[1, 2]", "expected an object", 3, 15, 30},
      {R"({"ads_inter_minLevel": "7", "ads_inter_cooldownInter": 9})", "/ads_inter_minLevel", 3, 9, 30},
      {R"({"ads_inter_minLevel": 2, "ads_inter_cooldownInter": 1.5, "ads_inter_cooldownRV": 10})",
       "/ads_inter_cooldownInter", 2, 15, 10},
      {R"({"ads_inter_minLevel": 2, "ads_inter_cooldownInter": 4, "ads_inter_cooldownRV": -1})",
       "/ads_inter_cooldownRV", 2, 4, 30},
      {R"({"ads_inter_minLevel": 99999999999})", "/ads_inter_minLevel", 3, 15, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(no file)");
    // Clears the previous case's file; remove just returns false when there is none.
    std::filesystem::remove(root_ + "/Publisher/RemoteConfig.json");
    if (c.text) {
      WriteConfig(c.text);
    } else {
      Marlin::RemoteConfig::Reload();
    }
    // Drops messages logged while loading, so the problem must be reported during SetSatoriValue
    // itself.
    logs.clear();
    // The values are static and survive from case to case, so defaults must be written back: the
    // last case expects 3 after a 2.
    MarlinSatoriConfigs::SetSatoriValue();
    EXPECT_EQ(MarlinSatoriConfigs::ads_inter_minLevel, c.minLevel);
    EXPECT_EQ(MarlinSatoriConfigs::ads_inter_cooldownInter, c.cooldownInter);
    EXPECT_EQ(MarlinSatoriConfigs::ads_inter_cooldownRV, c.cooldownRV);
    EXPECT_GE(LogsWith("Publisher/RemoteConfig", c.field), 1);
  }
}

}  // namespace
