/*
 * Checks how a device is put into a test group and how tests are reported as analytics events. The
 * group comes from a stored random number unless a forced group is stored too. Both sit in the
 * device preferences under the test's name, as "abr_" and "abcustom_" rows, so the tests write
 * these rows before building an ABTest or starting the analytics. The later tests go through
 * Start() and Restart() and read back the stored events and the "started_ab" list.
 */
#include "sdk/analytics/ABTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sdk/analytics/AnalyticsFixture.h"

namespace Tidepool::test {
namespace {

using ::testing::ElementsAre;

TEST_F(AnalyticsTest, GroupFollowsTheStoredNumber) {
  // The share below percent is cut into equal groups numbered from 1, and 0 means no group. With
  // 0.5 and 2 groups each is 0.25 wide: 0.1 gives 1, 0.3 gives 2, and exactly 0.25 still belongs
  // to group 1. A number equal to percent is outside.
  const struct {
    float percent;
    int32_t groups;
    float r;
    int32_t group;
  } cases[] = {
      {0.5f, 2, 0.1f, 1}, {0.5f, 2, 0.3f, 2},  {0.5f, 2, 0.5f, 0},  {0.5f, 2, 0.25f, 1},
      {1.0f, 4, 0.0f, 0}, {1.0f, 4, 1.0f, 0},  {1.0f, 4, 0.999f, 4}, {0.2f, 3, 0.19f, 3},
      {0.0f, 3, 0.0f, 0}, {0.6f, 10, 0.3f, 5},  {0.6f, 10, 0.31f, 6},
  };
  for (const auto& c : cases) {
    DevicePrefs::SetFloat("abr_t", c.r);
    ABTest test(c.percent, "t", c.groups);
    EXPECT_EQ(test.GroupID(), c.group) << "percent " << c.percent << " groups " << c.groups << " r " << c.r;
    // The upper bound is exclusive. A number of exactly 0 counts as inside when percent is above
    // 0, yet its group is 0.
    EXPECT_EQ(test.IsInTest(), c.r < c.percent);
  }
}

TEST_F(AnalyticsTest, TheNumberIsDrawnOnceAndKept) {
  ABTest first(0.5f, "kept", 2);
  const float r = first.RandomNumber();
  EXPECT_GE(r, 0.0f);
  EXPECT_LE(r, 1.0f);
  // The default of -1 lies outside the range of the number, so a missing row cannot pass for a
  // stored one.
  EXPECT_EQ(DevicePrefs::GetFloat("abr_kept", -1), r);
  ABTest again(0.9f, "kept", 5);
  EXPECT_EQ(again.RandomNumber(), r) << "a new run (or new settings) reads the same number";
}

TEST_F(AnalyticsTest, ForcedGroupsWinAndAreBounded) {
  DevicePrefs::SetFloat("abr_f", 0.1f);
  ABTest test(0.5f, "f", 2);
  EXPECT_EQ(test.GroupID(), 1);
  test.SetCustomGroupID(3);
  EXPECT_EQ(test.GroupID(), 1) << "above GroupCount: ignored";
  // The refused value was not stored either.
  EXPECT_EQ(DevicePrefs::GetInt("abcustom_f", -1), -1);
  test.SetCustomGroupID(0);
  EXPECT_EQ(test.GroupID(), 0) << "forced out of the test although the number is inside";
  ABTest reloaded(0.5f, "f", 2);
  EXPECT_EQ(reloaded.GroupID(), 0) << "the forced group is stored";
  // Lifts the forced group, so the number decides again: 0.1 is in the first half of 0.5.
  reloaded.SetCustomGroupID(-1);
  EXPECT_EQ(reloaded.GroupID(), 1);
}

TEST_F(AnalyticsTest, AStoredForcedGroupTheTestDoesNotHaveIsIgnored) {
  DevicePrefs::SetFloat("abr_s", 0.1f);  // group 1 of 2 when nothing is forced
  const struct {
    int32_t stored;
    int32_t group;
  } cases[] = {{2, 2}, {0, 0}, {-1, 1}, {3, 1}, {7, 1}, {-5, 1}, {INT32_MAX, 1}};
  for (const auto& c : cases) {
    DevicePrefs::SetInt("abcustom_s", c.stored);
    ABTest test(0.5f, "s", 2);
    EXPECT_EQ(test.GroupID(), c.group) << "stored " << c.stored;
  }
  // The last case's value is still there, so reading an unusable row does not rewrite it.
  EXPECT_EQ(DevicePrefs::GetInt("abcustom_s", 0), INT32_MAX) << "the row is left for the game to change";
}

TEST_F(AnalyticsTest, BadSettingsAreClampedWithAMessage) {
  ABTest test(1.5f, "wide", 12);
  EXPECT_EQ(test.Percent, 1.0f);
  EXPECT_EQ(test.GroupCount, 10);
  ABTest narrow(-1.0f, "narrow", 0);
  EXPECT_EQ(narrow.Percent, 0.0f);
  EXPECT_EQ(narrow.GroupCount, 1);
  // One message for each percent out of range, 1.5 and -1.
  EXPECT_EQ(CountLines("outside 0..1", eng::LogLevel::Error), 2);
}

TEST_F(AnalyticsTest, AbStartAndEndMarkTestsComingAndGoing) {
  settings.ABTestElements = {{"colors", 1.0f, 2}, {"prices", 1.0f, 3}};
  // With all devices in the test, two groups are 0.5 wide, so 0.75 is in group 2. For the three
  // price groups, 0.2 lies below 1/3 and gives group 1.
  DevicePrefs::SetFloat("abr_colors", 0.75f);
  DevicePrefs::SetFloat("abr_prices", 0.2f);
  Start();
  auto starts = Stored("ab_start");
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0]["ab_name"], "colors");
  EXPECT_EQ(starts[0]["ab_variant"], 2);
  EXPECT_EQ(starts[1]["ab_name"], "prices");
  EXPECT_EQ(starts[1]["ab_variant"], 1);
  EXPECT_EQ(starts[1]["ab_prices"], 1) << "every event carries the groups";
  EXPECT_EQ(DevicePrefs::GetString("started_ab", ""), "[\"colors\",\"prices\"]");

  Restart();
  // The event log carries over between runs, so these counts are totals: still 2 means that this
  // run added none.
  EXPECT_EQ(Stored("ab_start").size(), 2u) << "nothing new";

  // Colors is gone, prices stays and sounds is new, so one end and one start are due.
  settings.ABTestElements = {{"prices", 1.0f, 3}, {"sounds", 1.0f, 2}};
  DevicePrefs::SetInt("abcustom_sounds", 2);
  Restart();
  auto ends = Stored("ab_end");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0]["ab_name"], "colors");
  auto newStart = Stored("ab_start").back();
  EXPECT_EQ(newStart["ab_name"], "sounds");
  EXPECT_EQ(newStart["ab_variant"], 2) << "a forced device reports its forced group";
  // The removed test is no longer among the groups that events carry.
  EXPECT_FALSE(newStart.contains("ab_colors"));

  Restart();
  EXPECT_EQ(Stored("ab_end").size(), 1u) << "a removed test ends once, then it is forgotten";
}

TEST_F(AnalyticsTest, TheStartedListIsStoredOnlyAfterItsReports) {
  settings.ABTestElements = {{"colors", 1.0f, 2}};
  Start();
  // Start alone does not write the list; it takes a frame.
  EXPECT_EQ(DevicePrefs::GetString("started_ab", ""), "") << "a crash now must report the start again";
  Step(1);
  EXPECT_EQ(DevicePrefs::GetString("started_ab", ""), "[\"colors\"]");
}

TEST_F(AnalyticsTest, MalformedStartedListStartsEveryTestAgain) {
  settings.ABTestElements = {{"colors", 1.0f, 2}};
  // Text that does not parse, an object instead of a list, and a list of numbers instead of names.
  for (const char* stored : {"not json", "{\"colors\":1}", "[1, 2]"}) {
    DevicePrefs::SetString("started_ab", stored);
    Restart();
    EXPECT_FALSE(Stored("ab_start").empty()) << stored;
    // Ends the run and lets a frame pass before the cache folder is deleted beneath it.
    ResetAnalytics();
    Step(1);
    // Forget what was stored, so the next case counts its own events.
    std::filesystem::remove_all(dir + "/cache");
    std::filesystem::create_directories(dir + "/cache");
  }
}

TEST_F(AnalyticsTest, TestOperationsByName) {
  settings.ABTestElements = {{"colors", 0.5f, 2}};
  DevicePrefs::SetFloat("abr_colors", 0.3f);
  Start();
  // Groups are 0.25 wide, so 0.3 falls into the second.
  EXPECT_EQ(Analytics::GetGroupForABTest("colors"), 2);
  Analytics::OverrideGroupForABTest("colors", 1);
  EXPECT_EQ(Analytics::GetGroupForABTest("colors"), 1);
  Analytics::ClearOverrideGroupForABTest("colors");
  EXPECT_EQ(Analytics::GetGroupForABTest("colors"), 2);
  lines.clear();
  EXPECT_EQ(Analytics::GetGroupForABTest("missing"), -1);
  Analytics::OverrideGroupForABTest("missing", 1);
  // Both calls with the unknown name log the error, the query and the override alike.
  EXPECT_EQ(CountLines("AB Test not found: missing", eng::LogLevel::Error), 2);
  Params p = Analytics::GetABTestParameters();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(*p.Find("ab_colors")->Get<int32_t>(), 2);
}

TEST_F(AnalyticsTest, AbMemberAndEventParameterOfTheSameKeyKeepTheFirstPlaceAndTheEventsValue) {
  settings.ABTestElements = {{"colors", 1.0f, 2}};
  DevicePrefs::SetFloat("abr_colors", 0.75f);
  Start();
  Analytics::LogEvent("clash", Params{{"x", 1}, {"ab_colors", "mine"}});
  auto e = Stored("clash").back();
  // The group members are written ahead of the event's own parameters. On a clash the key keeps
  // that early place and takes the event's value, without appearing twice.
  EXPECT_EQ(e.begin().key(), "ab_colors");
  EXPECT_EQ(e["ab_colors"], "mine");
}

}  // namespace
}  // namespace Tidepool::test
