/*
 * Drives the ad formats behind `MnAdvert` against the simulated network in stepped time, so delays
 * are checked by stepping to just before and just after they are due. A test usually edits the
 * script of an ad unit first, then calls StartNetwork, then WaitReady, then Show, because the
 * script has to be in place for the first load. StartNetwork and WaitReady both clear the event
 * trace, so later counts cover only what follows them. Results are read from the callbacks given
 * to Show, the trace of hub events, the stored analytics and the log lines. The expected times
 * build on the fixture's script defaults: 0.5 s to load and 5 s on screen.
 */
#include "sdk/ads/MedMaxSdk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/ui.h"
#include "tests/sdk/ads/AdsFixture.h"

namespace Tidepool::test {
namespace {

using Ending = eng::SimAdUnitScript::Ending;

class MedMaxSdkTest : public AdsTest {
 protected:
  // Returns a copy, so edits to it do nothing until the test hands it back with SetScript.
  eng::SimAdUnitScript ScriptFor(const char* unit) { return sim->Script(unit); }
};

// The first interstitial and rewarded loads fall at a point between 1 and 2 s, so the test samples
// outside that window: at 0.9 s neither has been requested, at 2.1 s both have.
TEST_F(MedMaxSdkTest, FirstLoadsComeAfterOneToTwoSecondsAndAppOpenAtOnce) {
  StartNetwork();
  EXPECT_EQ(sim->LoadRequests(kAppOpen), 1);  // 0 s: the next frame
  EXPECT_EQ(sim->LoadRequests(kInter), 0);
  EXPECT_EQ(sim->LoadRequests(kRewarded), 0);
  StepSeconds(0.9f);
  EXPECT_EQ(sim->LoadRequests(kInter), 0);
  EXPECT_EQ(sim->LoadRequests(kRewarded), 0);
  StepSeconds(1.2f);
  EXPECT_EQ(sim->LoadRequests(kInter), 1);
  EXPECT_EQ(sim->LoadRequests(kRewarded), 1);
  EXPECT_EQ(sim->LoadRequests(kBanner), 0) << "banners load when the game initialises them";
  // The latest request comes at 2 s and takes 0.5 s to fill, so by 3.1 s the ads are in.
  StepSeconds(1.0f);
  EXPECT_TRUE(MnAdvert::interstitial->IsAvailable());
  EXPECT_TRUE(MnAdvert::appOpen->IsAvailable());
  EXPECT_EQ(Count("OnReady_Interstitial:True"), 1);
  EXPECT_EQ(Count("OnReady_AppOpen:True"), 1);
}

// Follows one interstitial from Show to the next load request. The pause has to span the whole
// time from Show to the close callback, including the second between the ad hiding and the close.
TEST_F(MedMaxSdkTest, InterstitialShownAndHiddenPausesLogsClosesAndReloads) {
  StartNetwork();
  WaitReady();
  std::vector<bool> closes;
  const double shownAt = eng::Time::UnscaledTime();
  MnAdvert::interstitial->Show("succeeded", [&](bool r) { closes.push_back(r); });
  EXPECT_TRUE(Paused()) << "paused from Show on";

  // Watched for 5 s: hidden, then the close 1 s later; paused until then.
  StepSeconds(5.5f);
  EXPECT_TRUE(Paused()) << "hidden, but the close is still due";
  EXPECT_TRUE(closes.empty());
  ASSERT_TRUE(StepUntil([&] { return !closes.empty(); }, 10));
  const double closedAt = eng::Time::UnscaledTime();
  EXPECT_NEAR(closedAt - shownAt, 5 + 1, 0.2);
  EXPECT_FALSE(Paused());
  EXPECT_EQ(closes, std::vector<bool>{true});
  EXPECT_EQ(Count("OnStart_Interstitial"), 1);
  EXPECT_EQ(Count("OnClose_Interstitial:True"), 1);
  // The whole vector is compared, so both the order of the events and the absence of further "ad_"
  // events count.
  EXPECT_EQ(AdAnalytics(), (std::vector<std::string>{"ad_starting", "ad_started", "ad_revenue", "ad_displayed"}));

  // The next ad is asked for 2 s after the close.
  const int loads = sim->LoadRequests(kInter);
  StepSeconds(1.8f);
  EXPECT_EQ(sim->LoadRequests(kInter), loads);
  StepSeconds(0.4f);
  EXPECT_EQ(sim->LoadRequests(kInter), loads + 1);
}

TEST_F(MedMaxSdkTest, AnalyticsCarryTypeSourceNetworkAndRevenue) {
  eng::SimAdUnitScript s = ScriptFor(kInter);
  s.networkName = "Seal Ads";
  s.revenue = 0.25;
  // Set before the network starts, so that the first ad loaded already carries this network name
  // and revenue.
  sim->SetScript(kInter, s);
  StartNetwork();
  WaitReady();
  MnAdvert::interstitial->Show("failed", nullptr);
  // Long enough for the 5 s ad and the close 1 s after it, but short of the reload 2 s later, so
  // only one ad is in the store.
  StepSeconds(7);
  auto starting = Stored("ad_starting");
  auto started = Stored("ad_started");
  auto revenue = Stored("ad_revenue");
  ASSERT_EQ(starting.size(), 1u);
  ASSERT_EQ(started.size(), 1u);
  ASSERT_EQ(revenue.size(), 1u);
  EXPECT_EQ(starting[0]["ad_type"], "INTERSTITIAL");
  EXPECT_EQ(starting[0]["ad_source"], "failed");
  EXPECT_EQ(starting[0]["ad_network"], "Seal Ads");
  EXPECT_DOUBLE_EQ(started[0]["ad_revenue"].get<double>(), 0.25);
  EXPECT_EQ(revenue[0]["ad_unit"], kInter);
  EXPECT_DOUBLE_EQ(revenue[0]["ad_revenue"].get<double>(), 0.25);
}

// The game gets the reward before the close even if the network reports the reward after hiding
// the ad. Both orders run in one test on one network, hence StartNetworkOnce.
TEST_F(MedMaxSdkTest, RewardAndCloseArriveInOrderWhicheverWayTheNetworkSendsThem) {
  for (bool rewardAfterHidden : {false, true}) {
    SCOPED_TRACE(rewardAfterHidden ? "reward after hidden" : "reward before hidden");
    eng::SimAdUnitScript s = ScriptFor(kRewarded);
    s.rewardAfterHidden = rewardAfterHidden;
    sim->SetScript(kRewarded, s);
    StartNetworkOnce();
    ASSERT_TRUE(StepUntil([] { return MnAdvert::rewarded->IsAvailable(); }, 10));
    // Clears the first pass's events, so the counts of 1 below hold for each pass on its own.
    events.clear();
    std::vector<std::string> calls;
    MnAdvert::rewarded->Show("Claim5x", [&](bool r) { calls.push_back(r ? "close:True" : "close:False"); },
                             [&](bool r) { calls.push_back(r ? "reward:True" : "reward:False"); });
    // Waits for both callbacks instead of a fixed time, as the two network orders need not finish
    // at the same moment.
    ASSERT_TRUE(StepUntil([&] { return calls.size() == 2; }, 10));
    EXPECT_EQ(calls, (std::vector<std::string>{"reward:True", "close:True"}));
    EXPECT_EQ(Count("OnResult_Rewarded:True"), 1);
    EXPECT_EQ(Count("OnClose_Rewarded:True"), 1);
    EXPECT_FALSE(Paused());
    StepSeconds(3);  // reload
  }
}

// An ad left early still counts as shown, so its close is true, but no reward result is raised,
// neither true nor false. The unused reward callback stays in `OnResult_Rewarded_Custom` until
// another Show replaces it.
TEST_F(MedMaxSdkTest, RewardedClosedEarlyGivesNoResultAndKeepsTheRewardCallbackUntilTheNextShow) {
  eng::SimAdUnitScript s = ScriptFor(kRewarded);
  s.ending = Ending::ClosedEarly;
  s.closeAfter = 2;
  sim->SetScript(kRewarded, s);
  StartNetwork();
  WaitReady();
  int rewards = 0, closes = 0;
  // A false close would add 100, so a total of 1 proves exactly one close and that it was true.
  MnAdvert::rewarded->Show("SkipLevel", [&](bool r) { closes += r ? 1 : 100; }, [&](bool) { ++rewards; });
  StepSeconds(5);
  EXPECT_EQ(closes, 1) << "closed with true: the ad was shown";
  EXPECT_EQ(rewards, 0);
  EXPECT_EQ(Count("OnResult_Rewarded:True") + Count("OnResult_Rewarded:False"), 0);
  EXPECT_TRUE(static_cast<bool>(MnEvents::OnResult_Rewarded_Custom));
  EXPECT_FALSE(Paused());
  // Not displayed in full: no "ad_displayed".
  EXPECT_TRUE(Stored("ad_displayed").empty());

  int secondRewards = 0;
  // Gives the reload time to finish, so that the second Show has an ad to work with.
  StepSeconds(3);
  MnAdvert::rewarded->Show("SkipLevel", nullptr, [&](bool) { ++secondRewards; });
  StepSeconds(5);
  EXPECT_EQ(rewards, 0) << "the first show's callback was replaced";
}

// When the network cannot display a loaded ad, both callbacks get false, the reward first, and the
// game resumes.
TEST_F(MedMaxSdkTest, RewardedDisplayFailureReportsAndCallsBackFalse) {
  eng::SimAdUnitScript s = ScriptFor(kRewarded);
  s.displayError = eng::AdErrorCode::AdDisplayFailed;
  sim->SetScript(kRewarded, s);
  StartNetwork();
  WaitReady();
  std::vector<std::string> calls;
  MnAdvert::rewarded->Show("Claim5x", [&](bool r) { calls.push_back(r ? "close:True" : "close:False"); },
                           [&](bool r) { calls.push_back(r ? "reward:True" : "reward:False"); });
  // Shorter than the 1 s between hide and close of a shown ad, so a failed display must not wait
  // for that delay.
  StepSeconds(0.5f);
  EXPECT_EQ(calls, (std::vector<std::string>{"reward:False", "close:False"}));
  EXPECT_FALSE(Paused());
  auto failed = Stored("rewardedFailedToShow");
  ASSERT_EQ(failed.size(), 1u);
  const std::string reason = failed[0].value("reason", "");
  // `rfind` with position 0 can match only at the start, which makes this a prefix check.
  EXPECT_EQ(reason.rfind("errorCode: ", 0), 0u) << reason;
  EXPECT_NE(reason.find("AdDisplayFailed"), std::string::npos) << reason;
  EXPECT_NE(reason.find(std::string("adUnitId: ") + kRewarded), std::string::npos) << reason;
  EXPECT_EQ(CountLines("OnAdDisplayFailedEvent:" + std::string(kRewarded)), 1);
}

// With no fill, a single retry chain must run however often the game calls Show. The first load
// comes at 1-2 s and fails at 1.5-2.5 s, so the retry is due at 11.5-12.5 s.
TEST_F(MedMaxSdkTest, NoFillShowsCloseAtOnceAndRetryEveryTenSecondsWithoutPilingUp) {
  eng::SimAdUnitScript s = ScriptFor(kInter);
  s.fillRate = 0;
  sim->SetScript(kInter, s);
  StartNetwork();
  StepSeconds(2.6f);  // first load at 1-2 s, answered 0.5 s later
  ASSERT_EQ(sim->LoadRequests(kInter), 1);
  EXPECT_GE(CountLines("OnAdLoadFailedEvent:" + std::string(kInter) + ":errorInfo:"), 1);

  // Shows while nothing is loaded: each closes with false the next frame and leaves the game running;
  // their reload requests must not start a second chain beside the 10 s retry.
  std::vector<bool> closes;
  for (int i = 0; i < 3; ++i) {
    MnAdvert::interstitial->Show("succeeded", [&](bool r) { closes.push_back(r); });
    Step(2);
    EXPECT_FALSE(Paused());
  }
  EXPECT_EQ(closes, (std::vector<bool>{false, false, false}));
  EXPECT_EQ(CountLines("Ad_Interstitial:IsAvailable:false"), 3);
  // About 8.6 s in, before the earliest possible retry, so a second request here could only come
  // from one of the refused shows.
  StepSeconds(6);
  EXPECT_EQ(sim->LoadRequests(kInter), 1) << "no extra load from the closes";
  // Now about 12.6 s in, just past the latest retry time of 12.5 s. Shortening the steps before
  // this one would make the check depend on where in the 1-2 s window the first load fell.
  StepSeconds(4);
  EXPECT_EQ(sim->LoadRequests(kInter), 2) << "the retry, 10 s after the failure";
  // The second load fails at 12-13 s, so the third request comes at 22-23 s, before the 23.1 s
  // reached here.
  StepSeconds(10.5f);
  EXPECT_EQ(sim->LoadRequests(kInter), 3);
}

TEST_F(MedMaxSdkTest, AFailedLoadThenAFillMakesTheAdReady) {
  eng::SimAdUnitScript s = ScriptFor(kInter);
  // The outcomes are used up in order, one per load: the first request fails, the retry fills.
  s.loadOutcomes = {"NetworkError", "fill"};
  sim->SetScript(kInter, s);
  StartNetwork();
  StepSeconds(3);
  EXPECT_FALSE(MnAdvert::interstitial->IsAvailable());
  EXPECT_EQ(CountLines("simulated NetworkError"), 1);
  // The failure comes by 2.5 s, the retry by 12.5 s and the fill by 13 s, which leaves a second to
  // spare at 14 s.
  StepSeconds(11);
  EXPECT_TRUE(MnAdvert::interstitial->IsAvailable());
  EXPECT_EQ(Count("OnReady_Interstitial:True"), 1);
}

// If the network never reports the ad as hidden, the format closes it for the game after a
// timeout, so the game cannot stay paused for good. The timeout must be longer than 60 s, as an ad
// may really be on screen that long.
TEST_F(MedMaxSdkTest, NeverClosedAdIsClosedForTheGameAfterTheTimeout) {
  eng::SimAdUnitScript s = ScriptFor(kInter);
  s.ending = Ending::NeverClosed;
  sim->SetScript(kInter, s);
  StartNetwork();
  WaitReady();
  std::vector<bool> closes;
  MnAdvert::interstitial->Show("succeeded", [&](bool r) { closes.push_back(r); });
  StepSeconds(60);
  EXPECT_TRUE(Paused()) << "an ad on screen keeps the game paused";
  EXPECT_TRUE(closes.empty());
  // The 200 s is only an upper limit for the wait; the exact timeout is not pinned here.
  ASSERT_TRUE(StepUntil([&] { return !closes.empty(); }, 200));
  EXPECT_FALSE(Paused());
  EXPECT_EQ(CountLines("Ad_Interstitial:ShowTimeout"), 1);
}

// Asking IsAvailable repeatedly must not raise the readiness event again; only a change from ready
// to not ready, or back, does.
TEST_F(MedMaxSdkTest, ReadinessEventOnlyWhenReadinessChanges) {
  eng::SimAdUnitScript s = ScriptFor(kInter);
  s.expirySeconds = 20;
  sim->SetScript(kInter, s);
  StartNetwork();
  StepSeconds(3);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(MnAdvert::interstitial->IsAvailable());
  EXPECT_EQ(Count("OnReady_Interstitial:True"), 1);
  EXPECT_EQ(Count("OnReady_Interstitial:False"), 0);
  // The ad fills by 2.5 s and expires 20 s later, at 22.5 s at the latest, so it is gone at 23 s.
  StepSeconds(20);  // expired
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(MnAdvert::interstitial->IsAvailable());
  EXPECT_EQ(Count("OnReady_Interstitial:False"), 1);
}

TEST_F(MedMaxSdkTest, CallbacksForAnotherAdUnitAreIgnored) {
  eng::SimAdUnitScript s = ScriptFor(kInter);
  s.wrongAdUnitId = "someone-elses-unit";
  sim->SetScript(kInter, s);
  StartNetwork();
  StepSeconds(3);
  // The network has an ad, but the format never heard of it under its own id: no readiness event.
  EXPECT_EQ(Count("OnReady_Interstitial:True"), 0);
  // Still the initial name, because no loaded callback under the format's own id has replaced it.
  EXPECT_EQ(MnAdvert::interstitial->network, "default");
  EXPECT_EQ(Count("OnReady_Rewarded:True"), 1) << "the other formats are unaffected";
}

// Each click is passed on separately, so two clicks on one ad give two events.
TEST_F(MedMaxSdkTest, ClicksReachTheHub) {
  eng::SimAdUnitScript s = ScriptFor(kInter);
  s.clicks = 2;
  sim->SetScript(kInter, s);
  StartNetwork();
  WaitReady();
  MnAdvert::interstitial->Show("succeeded", nullptr);
  StepSeconds(7);
  EXPECT_EQ(Count("OnClick_Interstitial"), 2);
}

TEST_F(MedMaxSdkTest, EmptyKeyDisablesTheFormat) {
  settings.platform.ApplovinKey_Rewarded = "";
  // The fixture's constructor has already run, so the changed settings must be installed again
  // before StartNetwork for the formats to see them.
  TidepoolSettings::SetInstance(settings);
  StartNetwork();
  StepSeconds(3);
  EXPECT_EQ(sim->LoadRequests(""), 0);
  EXPECT_FALSE(MnAdvert::rewarded->IsAvailable());
  std::vector<std::string> calls;
  // A disabled format still answers a Show: both callbacks get false, the reward first, so a
  // caller waiting for them is not left hanging.
  MnAdvert::rewarded->Show("Claim5x", [&](bool r) { calls.push_back(r ? "close:True" : "close:False"); },
                           [&](bool r) { calls.push_back(r ? "reward:True" : "reward:False"); });
  Step(2);
  EXPECT_EQ(calls, (std::vector<std::string>{"reward:False", "close:False"}));
  EXPECT_EQ(CountLines("Ad_Rewarded:IsAvailable:false"), 1);
}

// The refusal must leave the first ad's state alone: the game stays paused, and the first callback
// still gets its own true close.
TEST_F(MedMaxSdkTest, ASecondShowWhileOneIsUpIsRefusedWithoutResumingTheGame) {
  StartNetwork();
  WaitReady();
  std::vector<bool> first, second;
  MnAdvert::interstitial->Show("succeeded", [&](bool r) { first.push_back(r); });
  StepSeconds(1);
  MnAdvert::interstitial->Show("failed", [&](bool r) { second.push_back(r); });
  // Checked without a step in between, so the refusal has to arrive inside the Show call itself.
  EXPECT_EQ(second, std::vector<bool>{false});
  Step(2);
  EXPECT_TRUE(Paused());
  StepSeconds(6);
  EXPECT_EQ(first, std::vector<bool>{true});
  EXPECT_FALSE(Paused());
}

TEST_F(MedMaxSdkTest, AppOpenShowsAndClosesOnItsOwnUnit) {
  StartNetwork();
  // App-open loads without the 1-2 s wait, so 1 s covers its 0.5 s load. This is why WaitReady,
  // which waits for the other two formats, is not needed.
  StepSeconds(1);
  ASSERT_TRUE(MnAdvert::appOpen->IsAvailable());
  std::vector<bool> closes;
  MnAdvert::appOpen->Show("resume", [&](bool r) { closes.push_back(r); });
  StepSeconds(7);
  EXPECT_EQ(closes, std::vector<bool>{true});
  EXPECT_EQ(Count("OnStart_AppOpen"), 1);
  EXPECT_EQ(Count("OnClose_AppOpen:True"), 1);
  EXPECT_EQ(Count("OnClose_Interstitial:True"), 0) << "the interstitial ignores the app-open unit";
}

// ---- banner ----

TEST_F(MedMaxSdkTest, ConvertPositionMapsNamesAndFallsBackToBottomCenter) {
  // Positions are plain ints so that the table can also hold 12 and -1, which lie outside 0 to 8
  // and must fall back to BottomCenter.
  struct Case {
    int position;
    eng::BannerPosition expected;
  };
  for (Case c : std::vector<Case>{{0, eng::BannerPosition::TopLeft},
                                  {1, eng::BannerPosition::TopCenter},
                                  {2, eng::BannerPosition::TopRight},
                                  {3, eng::BannerPosition::CenterLeft},
                                  {4, eng::BannerPosition::Centered},
                                  {5, eng::BannerPosition::CenterRight},
                                  {6, eng::BannerPosition::BottomLeft},
                                  {7, eng::BannerPosition::BottomCenter},
                                  {8, eng::BannerPosition::BottomRight},
                                  {12, eng::BannerPosition::BottomCenter},
                                  {-1, eng::BannerPosition::BottomCenter}})
    EXPECT_EQ(MedMaxSdk::Ad_Banner::ConvertPosition(static_cast<AdViewPosition>(c.position)), c.expected) << c.position;
  // Pins the number as well as the name: the converted enumerator must have the value 3.
  EXPECT_EQ(static_cast<int>(MedMaxSdk::Ad_Banner::ConvertPosition(AdViewPosition::Centered)), 3);
}

// A Show before the load is remembered: the banner appears by itself once the 0.5 s load is done.
// `wasActive` follows Show and Hide.
TEST_F(MedMaxSdkTest, BannerShownBeforeItLoadedAppearsOnceLoadedAndHides) {
  StartNetwork();
  MnAdvert::banner->Init(eng::Color{1, 1, 1, 1}, AdViewPosition::BottomCenter);
  MnAdvert::banner->Show();
  EXPECT_FALSE(sim->ScreenState().bannerVisible) << "nothing loaded yet";
  StepSeconds(1);
  eng::AdScreenState state = sim->ScreenState();
  EXPECT_TRUE(state.bannerVisible);
  EXPECT_EQ(state.bannerPosition, eng::BannerPosition::BottomCenter);
  EXPECT_TRUE(MnAdvert::banner->wasActive);
  MnAdvert::banner->Hide();
  EXPECT_FALSE(sim->ScreenState().bannerVisible);
  EXPECT_FALSE(MnAdvert::banner->wasActive);
  // The auto-refresh stopped with the hide: no new banner loads while hidden.
  const int loads = sim->LoadRequests(kBanner);
  StepSeconds(40);
  EXPECT_EQ(sim->LoadRequests(kBanner), loads);
}

// The first load fails at 0.5 s and the retry comes 10 s after that, filling at about 11 s, before
// the 11.5 s reached by the second step.
TEST_F(MedMaxSdkTest, BannerRefreshesWhileShownAndRetriesAFailedLoad) {
  eng::SimAdUnitScript s = ScriptFor(kBanner);
  s.bannerRefreshSeconds = 10;
  s.loadOutcomes = {"NoFill", "fill"};
  sim->SetScript(kBanner, s);
  StartNetwork();
  MnAdvert::banner->Init(eng::Color{1, 1, 1, 1});
  MnAdvert::banner->Show();
  StepSeconds(1);
  EXPECT_FALSE(sim->ScreenState().bannerVisible);
  EXPECT_EQ(CountLines("OnAdLoadFailedEvent:" + std::string(kBanner) + ":simulated NoFill"), 1);
  StepSeconds(10.5f);  // retry after 10 s (and the first refresh) fill
  EXPECT_TRUE(sim->ScreenState().bannerVisible);
  const size_t revenueBefore = Stored("ad_revenue").size();
  EXPECT_GE(revenueBefore, 1u);
  // Room for two refreshes at 10 s each; the check needs only one more revenue event than before.
  StepSeconds(21);
  EXPECT_GT(Stored("ad_revenue").size(), revenueBefore) << "each refreshed banner pays";
}

TEST_F(MedMaxSdkTest, BannerCallbacksCountOnlyForTheBannersOwnUnit) {
  StartNetwork();
  MnAdvert::banner->Init(eng::Color{1, 1, 1, 1});
  StepSeconds(1);
  eng::AdInfo info;
  info.adUnitIdentifier = kBanner;
  // Raising the events on the channel by hand lets the test choose the unit id, independent of
  // what the simulated network would send.
  auto& c = eng::AdMediation().Callbacks(eng::AdChannel::Banner);

  // An expanded banner asks for a fresh one 2 s later.
  const int loads = sim->LoadRequests(kBanner);
  c.OnAdExpandedEvent.Raise(kBanner, info);
  StepSeconds(1.5f);
  EXPECT_EQ(sim->LoadRequests(kBanner), loads);
  StepSeconds(1);
  EXPECT_EQ(sim->LoadRequests(kBanner), loads + 1);

  struct Case {
    const char* unit;
    bool counts;
  };
  // `info` names the banner's own unit in both cases, so only the id passed as the first argument
  // can decide whether the callback counts.
  for (Case k : {Case{kBanner, true}, Case{"another-banner", false}}) {
    events.clear();
    c.OnAdExpandedEvent.Raise(k.unit, info);
    c.OnAdCollapsedEvent.Raise(k.unit, info);
    c.OnAdClickedEvent.Raise(k.unit, info);
    Step(2);
    const std::vector<std::string> expected =
        k.counts ? std::vector<std::string>{"OnVisible_Banner:True", "OnVisible_Banner:False", "OnClick_Banner"}
                 : std::vector<std::string>{};
    EXPECT_EQ(events, expected) << k.unit;
  }
}

// ---- MREC ----

class MRecTest : public MedMaxSdkTest {
 protected:
  // A screen of 1000 x 2000 makes the percentages below easy to work out, and its unequal sides
  // show which side a value is measured against.
  void SetUp() override {
    eng::Input::SetScreenSize(1000, 2000);
    StartNetwork();
  }
  // The screen size is set through a static call and outlives the test object, so it is changed
  // back to keep 1000 x 2000 out of later tests.
  void TearDown() override { eng::Input::SetScreenSize(1242, 2688); }
};

TEST_F(MRecTest, PlacementIsStoredInPercentOfTheScreen) {
  // Pixels, bottom-left origin: x 100..700, y 1200..1700.
  MnAdvert::mrec->ShowScreenRect(eng::UiRect{{100, 1200}, {700, 1700}});
  EXPECT_TRUE(MnAdvert::mrec->wasActive);
  EXPECT_FLOAT_EQ(MnAdvert::mrec->xPercentage, 10);
  EXPECT_FLOAT_EQ(MnAdvert::mrec->yPercentage, 15);       // top edge 300 px below the top of 2000
  EXPECT_FLOAT_EQ(MnAdvert::mrec->widthPercentage, 60);   // of the shorter side, 1000
  // Height is measured against the shorter side too: 500 of 1000 is 50, while against the screen
  // height it would be 25.
  EXPECT_FLOAT_EQ(MnAdvert::mrec->heightPercentage, 50);
  EXPECT_TRUE(sim->ScreenState().mrecVisible);
  MnAdvert::mrec->Hide();
  EXPECT_FALSE(MnAdvert::mrec->wasActive);
  EXPECT_FALSE(sim->ScreenState().mrecVisible);
  // Hiding leaves the format initialised; only `wasActive` goes back to false.
  EXPECT_TRUE(MedMaxSdk::Ad_MRec::hasInit);
}

// A centre at (400, 1450) and a size of 600 x 500 give x 100..700 and y 1200..1700, the rectangle
// of the test above, so the same percentages are expected. Measuring the box around the turned
// rectangle would give a width of about 770 px, or 77 percent.
TEST_F(MRecTest, ARotatedRectangleIsMeasuredUprightAndKeepsItsRotation) {
  eng::Object* canvas = world.CreateObject("Canvas");
  canvas->AddComponent<eng::Canvas>()->scaleWithScreenSize = false;  // one unit, one pixel
  eng::Object* place = world.CreateObject("Placeholder", &canvas->transform());
  auto* rect = place->AddComponent<eng::RectTransform>();
  rect->SetAnchors(eng::vec2(0), eng::vec2(0));
  rect->anchoredPosition = eng::vec2(400, 1450);
  rect->sizeDelta = eng::vec2(600, 500);
  place->transform().SetLocalEulerAngles(eng::vec3(0, 0, 30));
  MnAdvert::mrec->Show(rect);
  EXPECT_NEAR(MnAdvert::mrec->xPercentage, 10, 1e-3f);
  EXPECT_NEAR(MnAdvert::mrec->yPercentage, 15, 1e-3f);
  EXPECT_NEAR(MnAdvert::mrec->widthPercentage, 60, 1e-3f);
  EXPECT_NEAR(MnAdvert::mrec->heightPercentage, 50, 1e-3f);
  // The stored angle has the opposite sign to the transform's: 30 becomes -30.
  EXPECT_NEAR(MnAdvert::mrec->rotation, -30, 1e-3f);
  EXPECT_NEAR(place->transform().localEulerAngles().z, 30, 1e-3f) << "the rectangle is left as it was";
  MnAdvert::mrec->Show(nullptr);
  EXPECT_TRUE(MnAdvert::mrec->wasActive) << "a missing rectangle changes nothing";
}

TEST_F(MRecTest, InvalidDimensionsStoreNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    eng::UiRect rect;
  };
  for (const Case& c : std::vector<Case>{
           {"wider than the shorter side", {{0, 1000}, {1100, 1500}}},
           {"left of the screen", {{-50, 1000}, {300, 1500}}},
           {"above the screen", {{0, 1000}, {300, 2100}}},
           {"not a number", {{nan, 1000}, {300, 1500}}},
       }) {
    lines.clear();
    // A valid placement followed by Hide gives each case a known start: x stored as 10 and
    // `wasActive` false. Either value changing shows that the rejected rectangle was stored.
    MnAdvert::mrec->ShowScreenRect(eng::UiRect{{100, 1200}, {700, 1700}});
    MnAdvert::mrec->Hide();
    MnAdvert::mrec->ShowScreenRect(c.rect);
    EXPECT_EQ(CountLines("Invalid dimensions"), 1) << c.what;
    EXPECT_FALSE(MnAdvert::mrec->wasActive) << c.what;
    EXPECT_FLOAT_EQ(MnAdvert::mrec->xPercentage, 10) << c.what;
    // Comparisons with NaN are false, so a simple out-of-range test would let such a rectangle
    // through; isnan is needed to notice it.
    EXPECT_FALSE(std::isnan(MnAdvert::mrec->widthPercentage)) << c.what;
  }
}

// Unlike the banner, the MREC format accepts callbacks under any unit id, so the three made-up ids
// all take effect.
TEST_F(MRecTest, MRecCallbacksAreNotFilteredByAdUnit) {
  eng::AdInfo info;
  info.adFormat = "MREC";
  info.networkName = "Gull";
  auto& c = eng::AdMediation().Callbacks(eng::AdChannel::MRec);
  c.OnAdExpandedEvent.Raise("whatever", info);
  c.OnAdClickedEvent.Raise("anything", info);
  c.OnAdLoadedEvent.Raise("x", info);
  Step(2);
  EXPECT_EQ(Count("OnVisible_MRec:True"), 1);
  EXPECT_EQ(Count("OnClick_MRec"), 1);
  // The loaded callback copies the network name from its ad info, whatever id it came with.
  EXPECT_EQ(MnAdvert::mrec->network, "Gull");
}

}  // namespace
}  // namespace Tidepool::test
