#include "sdk/analytics/PartnerBridges.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/attribution.h"
#include "platform/engine/Time.h"
#include "platform/social.h"
#include "sdk/analytics/AnalyticsFixture.h"
#include "sdk/analytics/AutomaticEvents.h"
#include "sdk/analytics/MnAdjust.h"
#include "sdk/foundation/ReefApp.h"

namespace Tidepool::test {
namespace {

using ::testing::ElementsAre;

class BridgeTest : public AnalyticsTest {
 protected:
  BridgeTest() {
    eng::Attribution::Reset();
    eng::Social::Reset();
  }
  ~BridgeTest() override {
    // This body runs before the base fixture's destructor, so the partners are cleared while the
    // rest of the fixture still exists.
    eng::Attribution::Reset();
    eng::Social::Reset();
    // Hiding the game sets the scale to 0. If showing it again failed to restore the scale, later
    // tests would run with game time stopped.
    eng::Time::SetTimeScale(1);
  }
};

TEST_F(BridgeTest, AttributionWithSomeFieldsBecomesAnEventWithExactlyThose) {
  Start();
  ExtTask<>::Skip(MnAdjust::InitHandler(nullptr));
  Stored();
  std::vector<std::string> raised;
  MnAdjust::OnAdjustAttributionChanged = [&](const eng::AttributionData& a) { raised.push_back(a.network); };
  eng::AttributionData data;
  data.network = "Organic";
  data.campaign = "spring";
  // The lambda copies data, so the thread reads its own copy. The join below ends the thread
  // before raised is read, which keeps that read free of a race.
  std::thread sdkThread([data] { eng::Attribution::ReportAttribution(data); });  // the partner's own thread
  sdkThread.join();
  EXPECT_TRUE(raised.empty()) << "nothing happens off the main thread";
  Step(2);
  auto events = Stored("attribution_adjust");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["network"], "Organic");
  EXPECT_EQ(events[0]["campaign"], "spring");
  // Fields the partner left empty must be missing from the event, not stored as empty text.
  for (const char* absent : {"adid", "adgroup", "creative", "clickLabel", "trackerName", "trackerToken"})
    EXPECT_FALSE(events[0].contains(absent)) << absent;
  EXPECT_THAT(raised, ElementsAre("Organic"));
}

TEST_F(BridgeTest, TokensAreTrackedAtTheNextDispatchInOrderAndEmptyOnesQueueNothing) {
  // The check compares with the count taken here, so work already pending does not disturb it.
  const size_t before = MnThread::PendingCount();
  MnAdjust::LogEvent("");
  EXPECT_EQ(MnThread::PendingCount(), before);
  MnAdjust::LogEvent("tok1");
  MnAdjust::LogEvent("tok2");
  EXPECT_TRUE(eng::Attribution::TrackedEvents().empty()) << "queued even on the main thread";
  Step(2);
  EXPECT_THAT(eng::Attribution::TrackedEvents(), ElementsAre("tok1", "tok2"));
}

TEST_F(BridgeTest, StartUpWarnsWhenTheSceneStartsThePartnerItself) {
  world.CreateObject("AdjustStartup")->AddComponent<eng::AttributionStartup>();
  Step(1);
  ExtTask<>::Skip(MnAdjust::InitHandler(nullptr));
  // The second call must add nothing: the warning is still counted once below.
  ExtTask<>::Skip(MnAdjust::InitHandler(nullptr));
  EXPECT_EQ(CountLines("MnAdjust:Scene has Adjust Component!"), 1) << "runs once";
  EXPECT_EQ(CountLines("MnAdjust:Init:Started"), 0);
}

TEST_F(BridgeTest, AdCountersFireMilestonesAndRepeatedEvents) {
  // A milestone fires when its counter reaches the given number, a repeated event at every start.
  // The first start sends tok_inter_each; the second sends it again and then tok_inter2, because
  // the count is now 2. The first granted reward reaches 1 and sends tok_rew1, the second reaches
  // 2 and sends nothing.
  settings.platform.WatchInterstitialEvents = {{2, "tok_inter2", ""}};
  settings.platform.RepeatedInterstitialEvent = {"tok_inter_each", ""};
  settings.platform.WatchRewardedEvents = {{1, "tok_rew1", ""}};
  TidepoolSettings::SetInstance(settings);
  AutomaticEvents::OnInterstitialStarted();
  AutomaticEvents::OnInterstitialStarted();
  // Of the two closes only the one passing true is counted, so qv_close_inter ends at 1. The
  // refused reward likewise leaves qv_watch_rewarded alone.
  AutomaticEvents::OnInterstitialClosed(false);
  AutomaticEvents::OnInterstitialClosed(true);
  AutomaticEvents::OnRewardedResult(false);
  AutomaticEvents::OnRewardedResult(true);
  AutomaticEvents::OnRewardedResult(true);
  Step(2);
  EXPECT_THAT(eng::Attribution::TrackedEvents(),
              ElementsAre("tok_inter_each", "tok_inter_each", "tok_inter2", "tok_rew1"));
  EXPECT_EQ(DevicePrefs::GetInt("qv_watch_inter", 0), 2);
  EXPECT_EQ(DevicePrefs::GetInt("qv_close_inter", 0), 1);
  EXPECT_EQ(DevicePrefs::GetInt("qv_watch_rewarded", 0), 2);
}

TEST_F(BridgeTest, SocialSdkInitialisesThenActivatesAndHidesTheGameByTimeScale) {
  MarlinFacebookSdk::Initialize();
  EXPECT_THAT(eng::Social::Calls(), ElementsAre("Init"));
  EXPECT_EQ(CountLines("FB INIT"), 1);
  eng::Social::CompleteInit(true);
  EXPECT_THAT(eng::Social::Calls(), ElementsAre("Init", "ActivateApp"));
  eng::Social::ReportGameShown(false);
  EXPECT_EQ(eng::Time::TimeScale(), 0.0f);
  eng::Social::ReportGameShown(true);
  EXPECT_EQ(eng::Time::TimeScale(), 1.0f);
  // With the SDK already up, a further call skips Init and only activates the app again.
  MarlinFacebookSdk::Initialize();
  EXPECT_THAT(eng::Social::Calls(), ElementsAre("Init", "ActivateApp", "ActivateApp"));
  EXPECT_FALSE(MarlinFacebookSdk::IsInitialized());
}

TEST_F(BridgeTest, AFailedSocialInitIsLoggedAndNotActivated) {
  MarlinFacebookSdk::Initialize();
  eng::Social::CompleteInit(false);
  // ActivateApp is missing from the calls, since activation follows only a successful init.
  EXPECT_THAT(eng::Social::Calls(), ElementsAre("Init"));
  EXPECT_EQ(CountLines("Failed to Initialize"), 1);
}

TEST_F(BridgeTest, ModulesRunInTheirPhaseOrderThroughReefApp) {
  settings.ExperimentElements = {{"exp_a", 1.0f}};
  TidepoolSettings::SetInstance(settings);
  // Registration comes before the phases, because a phase runs the handlers it holds when it is
  // invoked.
  RegisterFoundation();
  RegisterAnalytics();
  ReefApp::AfterAssembliesLoaded();
  ReefApp::BeforeSplashScreen();
  ReefApp::BeforeSceneLoad();
  ReefApp::AfterSceneLoad();
  EXPECT_EQ(CountLines("Analytics:Init"), 0) << "the -20 handler holds the phase for a frame";
  // The frames let the handler at order -20 finish, after which the later orders of the phase run
  // and Analytics starts.
  Step(3);
  EXPECT_EQ(CountLines("Analytics:Init"), 1);
  EXPECT_EQ(CountLines("MnAdjust:Init:Completed"), 1);
  ASSERT_FALSE(Analytics::loggers().empty());
  EXPECT_EQ(Analytics::loggers()[0]->LoggerType(), EndpointType::Snowflake);
  EXPECT_EQ(MachineLearning::Experiments().size(), 1u);
  EXPECT_NE(world.FindActive(Analytics::kObjectName), nullptr);
  EXPECT_NE(world.FindActive(MachineLearning::kObjectName), nullptr);
}

}  // namespace
}  // namespace Tidepool::test
