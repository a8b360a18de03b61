/*
 * Covers the experiment side of analytics: reading a prediction answer, enrolling and activating
 * experiments at start, building a request body and reacting to ad revenue. One table test calls
 * the parser directly; the others run on AnalyticsTest, where a test fills
 * settings.ExperimentElements before Start() or Restart() reads it. Results are read back from the
 * device preferences, the stored events, the captured log and the count of requests in flight.
 * Preferences outlive Restart(), which therefore acts as a later launch of the same install unless
 * they are deleted first.
 */
#include "sdk/analytics/MachineLearning.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/ad_mediation.h"
#include "sdk/analytics/AnalyticsFixture.h"

namespace Tidepool::test {
namespace {

using ::testing::ElementsAre;

// A failed answer must also leave prediction at 0, so no half-parsed number leaks out. The range
// is that of int32_t: "2147483647" is accepted, while "2147483648" fails instead of wrapping to a
// negative number. Text must be a number from its first to its last character, so " 1" and "1x"
// both fail.
TEST(PredictionAnswerTest, OnlyAZeroErrAndAnInt32PredictionSucceed) {
  // The err member is compared as a number: 0.0 counts as zero, 0.5 is not truncated to it, and
  // the string "0", null or a missing member is a failure. The last rows are broken input: an
  // object without its closing brace and a string holding the byte 0xff, which is not valid UTF-8.
  const struct {
    const char* body;
    PredictionResult result;
  } cases[] = {
      {R"({"err":0,"prediction":"1"})", {true, 1}},
      {R"({"err":0,"prediction":"-17"})", {true, -17}},
      {R"({"err":0.0,"prediction":"0"})", {true, 0}},
      {R"({"prediction":"2147483647","err":0})", {true, 2147483647}},
      {R"({"err":0,"prediction":5})", {true, 5}},
      {R"({"err":3})", {false, 0}},
      {R"({"err":3,"prediction":"1"})", {false, 0}},
      {R"({"err":0.5,"prediction":"1"})", {false, 0}},
      {R"({"prediction":"1"})", {false, 0}},
      {R"({"err":"0","prediction":"1"})", {false, 0}},
      {R"({"err":null,"prediction":"1"})", {false, 0}},
      {R"({"err":0})", {false, 0}},
      {R"({"err":0,"prediction":"2147483648"})", {false, 0}},
      {R"({"err":0,"prediction":"-2147483649"})", {false, 0}},
      {R"({"err":0,"prediction":"1.5"})", {false, 0}},
      {R"({"err":0,"prediction":" 1"})", {false, 0}},
      {R"({"err":0,"prediction":"1x"})", {false, 0}},
      {R"({"err":0,"prediction":""})", {false, 0}},
      {R"({"err":0,"prediction":"-"})", {false, 0}},
      {R"({"err":0,"prediction":1.5})", {false, 0}},
      {R"({"err":0,"prediction":true})", {false, 0}},
      {R"({"err":0,"prediction":null})", {false, 0}},
      {R"({"err":0,"prediction":99999999999})", {false, 0}},
      {R"({"err":0,"prediction":18446744073709551615})", {false, 0}},
      {R"({"err":1e400,"prediction":"1"})", {false, 0}},
      {R"([{"err":0,"prediction":"1"}])", {false, 0}},
      {"not json", {false, 0}},
      {"", {false, 0}},
      {"{\"err\":0,\"prediction\":\"1\"", {false, 0}},
      {"{\"err\":0,\"prediction\":\"\xff\"}", {false, 0}},
  };
  for (const auto& c : cases) {
    const PredictionResult got = ParsePredictionAnswer(c.body);
    EXPECT_EQ(got.success, c.result.success) << c.body;
    EXPECT_EQ(got.prediction, c.result.prediction) << c.body;
  }
}

TEST_F(AnalyticsTest, AFreshInstallIsEnrolledAndActiveExperimentsGoWithEveryEvent) {
  // The stored expr_ value is held against the number in the element: 0.2 lies below 0.3, so exp_a
  // is active, while 0.6 lies above it, so exp_b is not. Both values must be stored before Start()
  // for the outcome to be fixed.
  settings.ExperimentElements = {{"exp_a", 0.3f}, {"exp_b", 0.3f}};
  DevicePrefs::SetFloat("expr_exp_a", 0.2f);
  DevicePrefs::SetFloat("expr_exp_b", 0.6f);
  Start();
  EXPECT_EQ(DevicePrefs::GetInt("ML_NEW_INSTALL", 0), 1);
  // These keys record enrolment, not activity, which is why exp_b also reads 1.
  EXPECT_EQ(DevicePrefs::GetInt("experiment_exp_a", 0), 1);
  EXPECT_EQ(DevicePrefs::GetInt("experiment_exp_b", 0), 1);
  EXPECT_TRUE(MachineLearning::IsExperimentActive("exp_a"));
  EXPECT_FALSE(MachineLearning::IsExperimentActive("exp_b")) << "enrolled, not active";
  EXPECT_FALSE(MachineLearning::IsExperimentActive("exp_c"));
  Analytics::LogEvent("any");
  auto e = Stored("any").back();
  EXPECT_EQ(e["experiment_exp_a"], true);
  EXPECT_FALSE(e.contains("experiment_exp_b"));
  EXPECT_EQ(e.begin().key(), "experiment_exp_a") << "experiment members precede the event's own";
}

TEST_F(AnalyticsTest, ExperimentsAddedLaterNeverEnrolAnExistingInstall) {
  settings.ExperimentElements = {{"exp_a", 1.0f}};
  Start();
  // With 1.0 exp_new would be active if it were enrolled, so its absence below can only come from
  // the enrolment made at the first start.
  settings.ExperimentElements = {{"exp_a", 1.0f}, {"exp_new", 1.0f}};
  Restart();
  ASSERT_EQ(MachineLearning::Experiments().size(), 1u);
  EXPECT_EQ(MachineLearning::Experiments()[0].experimentId, "exp_a");
  EXPECT_EQ(DevicePrefs::GetInt("experiment_exp_new", 0), 0);
  // The parameters are keyed by "experiment_" plus the id, the same name as the preference key.
  Params p = MachineLearning::GetExperimentParameters();
  EXPECT_EQ(p.size(), 1u);
  EXPECT_TRUE(p.Contains("experiment_exp_a"));
}

TEST_F(AnalyticsTest, WithoutExperimentsNothingIsEnrolledOrStored) {
  Start();
  EXPECT_TRUE(MachineLearning::Experiments().empty());
  // HasKey tells a missing key from a stored 0, which GetInt with a default of 0 cannot.
  EXPECT_FALSE(DevicePrefs::HasKey("ML_NEW_INSTALL"));
}

TEST_F(AnalyticsTest, RequestBodyHasTheStandardEntriesFirstThenTheCallersThenTheExperiment) {
  Start();
  const std::string id = "exp_a";
  // Seven entries go in and four come out: the empty value, the JSON object and the int16_t are
  // dropped, while the int, the enum, the float and the bool stay in the caller's order.
  const std::string body = MachineLearning::RequestBody(
      Params{{"level", 5}, {"skipped", ParamValue()}, {"json", ParamValue::Json(eng::OrderedJson::object())},
             {"mode", ParamValue::Enum("Hard")}, {"ratio", 0.5f}, {"win", true}, {"n16", int16_t{3}}},
      &id);
  std::string error;
  auto data = eng::JsonParse(body, error);
  // The test has to stop here on a parse error, because data is dereferenced below.
  ASSERT_TRUE(data) << error;
  std::vector<std::string> keys;
  for (auto it = data->begin(); it != data->end(); ++it) keys.push_back(it.key());
  EXPECT_THAT(keys, ElementsAre("udid", "app_id", "version", "sid", "time", "os", "level", "mode", "ratio", "win",
                                "experiment_id"));
  EXPECT_EQ((*data)["udid"], "0123456789abcdef0123456789abcdef");
  EXPECT_EQ((*data)["sid"], Analytics::SESSION_ID());
  EXPECT_EQ((*data)["time"], nowMs);
  EXPECT_EQ((*data)["os"], "editor");
  EXPECT_EQ((*data)["mode"], "Hard");
  // 0.5 has an exact binary form, so the float survives the trip through text and an exact
  // comparison holds.
  EXPECT_EQ((*data)["ratio"], 0.5);
  EXPECT_EQ((*data)["experiment_id"], "exp_a");
  EXPECT_EQ(CountLines("invalid type", eng::LogLevel::Error), 0) << "request entries are skipped silently";
}

TEST_F(AnalyticsTest, PredictionForAnUnknownExperimentFailsAtOnce) {
  settings.ExperimentElements = {{"exp_a", 1.0f}};
  Start();
  std::vector<std::pair<bool, int32_t>> answers;
  // The callback runs before the call returns; no Step() is needed to receive the answer.
  MachineLearning::PredictBooleanWithExperiment("nope", Params{}, [&](bool ok, int32_t p) { answers.emplace_back(ok, p); });
  EXPECT_THAT(answers, ElementsAre(std::make_pair(false, 0)));
  EXPECT_EQ(CountLines("Experiment not found", eng::LogLevel::Warning), 1);
  // Enrolled but no service address: fails too, without a request.
  MachineLearning::PredictBooleanWithExperiment("exp_a", Params{}, [&](bool ok, int32_t p) { answers.emplace_back(ok, p); });
  EXPECT_EQ(answers.size(), 2u);
  EXPECT_EQ(MachineLearning::RequestsInFlight(), 0u);
}

// Only a device active in an experiment listens to the channels' paid impressions, and a shutdown
// leaves the network's handlers as they were.
TEST_F(AnalyticsTest, OnlyAnActiveExperimentListensToPaidImpressions) {
  const struct {
    const char* name;
    std::vector<ExperimentElement> experiments;
    size_t handlersPerChannel;
  } cases[] = {
      {"active", {{"exp_a", 1.0f}}, 1},
      {"enrolled, not active", {{"exp_a", 0.0f}}, 0},
      {"no experiment", {}, 0},
  };
  const eng::AdChannel channels[] = {eng::AdChannel::Interstitial, eng::AdChannel::Rewarded, eng::AdChannel::Banner};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto handlers = [](eng::AdChannel channel) {
      return eng::AdMediation().Callbacks(channel).OnAdRevenuePaidEvent.Count();
    };
    // Other code may already listen on these channels, so the test compares with the counts taken
    // before the start instead of with fixed numbers.
    std::vector<size_t> before;
    for (eng::AdChannel channel : channels) before.push_back(handlers(channel));
    settings.ExperimentElements = c.experiments;
    Restart();
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(handlers(channels[i]), before[i] + c.handlersPerChannel);
    // Must bring each count back to where it was, or every further start would add another
    // handler.
    ResetAnalytics();
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(handlers(channels[i]), before[i]);
    eng::Prefs::DeleteAll();  // the next case is a fresh install again
  }
}

TEST_F(AnalyticsTest, RevenueFromOtherThreadsIsQueuedAndBounded) {
  settings.ExperimentElements = {{"exp_a", 1.0f}};
  Start();
  std::vector<eng::Thread> threads;
  // Four threads with 400 calls each make 1600 entries while no frame runs to drain them, which is
  // more than the queue takes. The warning is expected once, not once per rejected entry.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back("revenue", [] {
      for (int i = 0; i < 400; ++i) MachineLearning::OnAdRevenue("interstitial", 0.01f);
    });
  // All threads have to finish before the log is counted, otherwise the number could still change.
  for (auto& thread : threads) thread.Join();
  EXPECT_EQ(CountLines("revenue queue full", eng::LogLevel::Warning), 1);
  Step(1);  // drained; no address is set, so nothing is sent
  EXPECT_EQ(MachineLearning::RequestsInFlight(), 0u);
}

}  // namespace
}  // namespace Tidepool::test
