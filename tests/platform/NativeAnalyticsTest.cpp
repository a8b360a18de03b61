// The native analytics spool: one JSON line per call, append-only, rotated past its limit, never broken
// by what an event text holds; the advertising id comes from its setting.
#include "platform/native_analytics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/json.h"

namespace eng {
namespace {

// NativeAnalytics keeps its state in statics, so it is reset both before and after each test.
// Otherwise one test's folder or line count could reach the next.
class NativeAnalyticsTest : public ::testing::Test {
 protected:
  NativeAnalyticsTest() {
    // mkdtemp writes the generated name over the X characters, so the pattern has to be a writable
    // array and not a string literal.
    char pattern[] = "/tmp/cradle-native-XXXXXX";
    dir = mkdtemp(pattern);
    NativeAnalytics::Reset();
  }
  ~NativeAnalyticsTest() override {
    NativeAnalytics::Reset();
    std::filesystem::remove_all(dir);
  }
  // Reads by physical line, so a line break written unescaped inside an event would split its
  // record and fail the parse check. A file that does not exist gives an empty list.
  std::vector<OrderedJson> Lines(const std::string& path) {
    std::vector<OrderedJson> lines;
    std::ifstream in(path);
    std::string line, error;
    while (std::getline(in, line)) {
      auto json = JsonParse(line, error);
      EXPECT_TRUE(json.has_value()) << line;
      if (json) lines.push_back(*json);
    }
    return lines;
  }
  std::string dir;
};

TEST_F(NativeAnalyticsTest, EachCallAppendsOneLineWithItsMethodAndTheTextUnchanged) {
  NativeAnalytics::Configure(dir);
  // Holds a real line break as well as escaped quotes. The event is stored as a JSON string and
  // not as a nested object, which is why it comes back byte for byte and why text that is not JSON
  // is accepted too.
  const std::string awkward = "{\"a\":\"two\nlines\",\"b\":\"\\\"q\\\"\"}";
  NativeAnalytics::addSnowflakeEvent("{\"type\":\"install\"}");
  NativeAnalytics::AddEvent(awkward);
  NativeAnalytics::addSnowflakeEvent("not json at all");
  const auto lines = Lines(dir + "/" + NativeAnalytics::kSpoolFileName);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["method"], "addSnowflakeEvent");
  EXPECT_EQ(lines[0]["event"], "{\"type\":\"install\"}");
  EXPECT_EQ(lines[1]["method"], "AddEvent");
  EXPECT_EQ(lines[1]["event"], awkward);
  EXPECT_EQ(lines[2]["event"], "not json at all");
  EXPECT_EQ(NativeAnalytics::LinesWritten(), 3u);
  EXPECT_EQ(NativeAnalytics::SpoolPath(), dir + "/" + NativeAnalytics::kSpoolFileName);
}

TEST_F(NativeAnalyticsTest, AppendsAcrossRunsAndRotatesPastTheLimit) {
  const std::string path = dir + "/" + NativeAnalytics::kSpoolFileName;
  // A limit of 200 bytes is small enough for ten short records to force a rotation.
  NativeAnalytics::Configure(dir, 200);
  NativeAnalytics::AddEvent("{\"n\":0}");
  NativeAnalytics::Reset();  // a new run appends to what the last one left
  NativeAnalytics::Configure(dir, 200);
  NativeAnalytics::AddEvent("{\"n\":1}");
  ASSERT_EQ(Lines(path).size(), 2u);
  for (int n = 2; n < 10; ++n) NativeAnalytics::AddEvent("{\"n\":" + std::to_string(n) + "}");
  EXPECT_LE(std::filesystem::file_size(path), 200u);
  // The rotated file holds the older lines, so it is read first and the current file is appended
  // to keep them in order.
  std::vector<OrderedJson> kept = Lines(path + ".1");
  ASSERT_FALSE(kept.empty()) << "rotated";
  for (auto& line : Lines(path)) kept.push_back(line);
  // Only one old file is kept: the newest lines survive, in order, ending with the last one.
  EXPECT_LT(kept.size(), 10u);
  // The survivors must be the last ones without a gap. With 6 kept, for example, the first must be
  // number 10 - 6 + 0 = 4 and the last number 9.
  for (size_t i = 0; i < kept.size(); ++i)
    EXPECT_EQ(kept[i]["event"], "{\"n\":" + std::to_string(10 - kept.size() + i) + "}") << i;
}

TEST_F(NativeAnalyticsTest, AnUnusableFolderAcceptsCallsAndWritesNothing) {
  // The temporary folder exists but this path below it does not, and Configure is not expected to
  // create it. Calls are accepted all the same, so callers need no check of their own.
  NativeAnalytics::Configure(dir + "/missing/folder");
  NativeAnalytics::AddEvent("{}");
  NativeAnalytics::Configure("");
  NativeAnalytics::addSnowflakeEvent("{}");
  EXPECT_EQ(NativeAnalytics::LinesWritten(), 0u);
  EXPECT_EQ(NativeAnalytics::SpoolPath(), "");
}

// Configure is not called here: the id works without a spool, and Reset clears it.
TEST_F(NativeAnalyticsTest, AdvertisingIdComesFromItsSetting) {
  EXPECT_EQ(NativeAnalytics::getAdvertisingID(), "");
  NativeAnalytics::SetAdvertisingID("ad-123");
  EXPECT_EQ(NativeAnalytics::getAdvertisingID(), "ad-123");
  NativeAnalytics::Reset();
  EXPECT_EQ(NativeAnalytics::getAdvertisingID(), "");
}

}  // namespace
}  // namespace eng
