/*
 * Exercises how MnAdvert starts and how its ad formats answer Show calls. A test either boots a
 * world through the registered start-up steps with BootWith, calls MnAdvert::Init itself, or lets
 * the StartNetwork helper do the work, and then steps frames until initComplete turns true. Until
 * the mediation network has started, placeholder formats answer Show at once with false, and
 * afterwards the network's own formats take their place. The formats and the one-shot callback
 * slots are static state of MnAdvert and MnEvents, so the order of shows, closes and starts inside
 * a test matters.
 */
#include "sdk/ads/MnAdvert.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Application.h"
#include "sdk/ads/MedMaxSdk.h"
#include "sdk/foundation/Foundation.h"
#include "sdk/foundation/ReefApp.h"
#include "tests/sdk/ads/AdsFixture.h"

namespace Tidepool::test {
namespace {

class MnAdvertTest : public AdsTest {
 protected:
  /// Boots a world through the start-up phases with `initNetwork` in the settings.
  void BootWith(const std::string& initNetwork) {
    settings.initNetwork = initNetwork;
    TidepoolSettings::SetInstance(settings);
    // The list of start-up steps is static, so it is emptied before the two modules register
    // again. Otherwise a boot would also run what an earlier test had registered.
    eng::Application::ClearStartupSteps();
    world.SetSceneBuilder([](eng::World& w, int) {
      w.CreateObject("Scene");
      return true;
    });
    RegisterFoundation();
    RegisterAds();
    world.Boot(1);
  }
  // Tells the network's formats from the placeholders by dynamic type. The cast yields null for a
  // placeholder and also for an empty pointer, so false means "not replaced by the network".
  static bool Mediated() { return dynamic_cast<MedMaxSdk::Ad_Rewarded*>(MnAdvert::rewarded.get()) != nullptr; }
};

TEST_F(MnAdvertTest, StartsThirtyFiveFramesIntoTheSceneWithTheMediationNetwork) {
  BootWith("");
  // The start is bracketed and not pinned to a frame: off after 30 frames, on after 40.
  Step(30);
  EXPECT_FALSE(MnAdvert::initStarted);
  Step(10);
  EXPECT_TRUE(MnAdvert::initStarted);
  EXPECT_EQ(MnAdvert::SelectedSDK(), "MAXSDK");
  // Counted before the network reports, because the "MnAdvert:Init:End" line contains the same
  // text and would raise this count to 2.
  EXPECT_EQ(CountLines("MnAdvert:Init:"), 1);
  EXPECT_EQ(CountLines("MnAdvert:SelectedSDK:MAXSDK"), 1);
  EXPECT_EQ(Stored("admanager_setup").size(), 1u);
  EXPECT_FALSE(MnAdvert::initComplete()) << "the network has not reported that it started";
  sim->InitializeSdk("sdk-key");
  ASSERT_TRUE(StepUntil([] { return MnAdvert::initComplete(); }, 3));
  EXPECT_TRUE(Mediated());
  EXPECT_EQ(CountLines("MnAdvert:Init:End"), 1);
}

TEST_F(MnAdvertTest, ManualStartWaitsForTheGame) {
  BootWith("MANUAL");
  // The network is ready from the outset here, so the setting is what holds the start back. It
  // also shows that a network that started before Init still lets Init complete.
  sim->InitializeSdk("sdk-key");
  StepSeconds(3);
  EXPECT_FALSE(MnAdvert::initStarted);
  EXPECT_FALSE(Mediated());
  std::vector<bool> closes;
  MnAdvert::interstitial->Show("succeeded", [&](bool r) { closes.push_back(r); });
  EXPECT_EQ(closes, std::vector<bool>{false}) << "the placeholder closes before Show returns";

  ExtTask<>::Skip(MnAdvert::Init());
  ASSERT_TRUE(StepUntil([] { return MnAdvert::initComplete(); }, 3));
  EXPECT_TRUE(Mediated());
  EXPECT_EQ(CountLines("MnAdvert:Init:"), 2) << "one start (empty preference) and its end";
  EXPECT_EQ(CountLines("MnAdvert:Init:End"), 1);
  EXPECT_EQ(MnAdvert::SelectedSDK(), "MAXSDK");
}

TEST_F(MnAdvertTest, NoneKeepsThePlaceholdersThatCloseAtOnce) {
  BootWith("NONE");
  bool tracking = false;
  // Added after Boot but before the first stepped frame, so the NONE start has to raise the
  // tracking answer while frames run.
  MnTracking::OnRequestAuthorizationTrackingComplete.Add([&](bool granted) { tracking = granted; });
  ASSERT_TRUE(StepUntil([] { return MnAdvert::initComplete(); }, 3));
  EXPECT_TRUE(tracking);
  EXPECT_EQ(MnAdvert::SelectedSDK(), "NONE");
  std::vector<std::string> calls;
  MnAdvert::rewarded->Show("Claim5x", [&](bool r) { calls.push_back(r ? "close:True" : "close:False"); },
                           [&](bool r) { calls.push_back(r ? "reward:True" : "reward:False"); });
  // The close callback comes before the reward callback, and the shared events on the next line
  // follow the same order. Both carry false because no ad was shown.
  EXPECT_EQ(calls, (std::vector<std::string>{"close:False", "reward:False"}));
  EXPECT_EQ(events, (std::vector<std::string>{"OnClose_Rewarded:False", "OnResult_Rewarded:False"}));
  EXPECT_EQ(MnAdvert::rewarded->source, "Claim5x");
}

TEST_F(MnAdvertTest, OneShotCallbacksAreReplacedByTheNextShowAndClearedOnceCalled) {
  // Placeholders raise at once, which makes the one-shot rule easy to see.
  int first = 0, second = 0;
  // Plants a stale callback straight into the slot. Show has to overwrite it, or `first` would
  // count a close that belongs to another show.
  MnEvents::OnClose_Interstitial_Custom = [&](bool) { ++first; };  // a Show that never closed
  MnAdvert::interstitial->Show("a", [&](bool) { ++second; });
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_FALSE(static_cast<bool>(MnEvents::OnClose_Interstitial_Custom));
  MnEvents::OnClose_Interstitial.Invoke(true);  // a close without a new Show
  EXPECT_EQ(second, 1);

  // A callback that starts the next show keeps that show's callback.
  int chained = 0;
  // The slot has to be emptied before its callback runs. Clearing it afterwards would wipe the
  // callback assigned inside, and `chained` would stay 0 after the second close.
  MnEvents::OnClose_Rewarded_Custom = [&](bool) {
    MnEvents::OnClose_Rewarded_Custom = [&](bool) { ++chained; };
  };
  MnEvents::OnClose_Rewarded.Invoke(true);
  EXPECT_TRUE(static_cast<bool>(MnEvents::OnClose_Rewarded_Custom));
  MnEvents::OnClose_Rewarded.Invoke(true);
  EXPECT_EQ(chained, 1);
}

TEST_F(MnAdvertTest, TheGamesListenerHearsEveryInterstitialCloseIncludingRefusals) {
  StartNetwork();
  std::vector<bool> heard;
  MnEvents::OnClose_Interstitial.Add([&](bool r) { heard.push_back(r); });
  MnAdvert::interstitial->Show("succeeded", nullptr);  // nothing loaded yet
  Step(2);
  ASSERT_TRUE(StepUntil([] { return MnAdvert::interstitial->IsAvailable(); }, 5));
  MnAdvert::interstitial->Show("succeeded", nullptr);
  StepSeconds(7);
  // The refused show gives false and the one that played to its end gives true. Both reach the
  // listener although neither Show passed a callback.
  EXPECT_EQ(heard, (std::vector<bool>{false, true}));
}

TEST_F(MnAdvertTest, RepeatedStartsMakeOneSetOfFormats) {
  StartNetwork();
  auto formats = MnAdvert::interstitial;
  auto network = std::dynamic_pointer_cast<MnMaxSdk>(MnAdvert::selectedNetwork);
  ASSERT_TRUE(network);
  lines.clear();
  // Four ways to start again: Init with another network name, the SDK's own report, CreateAdUnits,
  // and the network's Init. Together they may log three warnings but must neither replace the
  // formats nor change the selected network.
  ExtTask<>::Skip(MnAdvert::Init("NONE", 0));
  network->OnSdkInitialized(eng::SdkConfiguration{});
  network->CreateAdUnits();
  ExtTask<>::Skip(network->Init());
  Step(3);
  EXPECT_EQ(MnAdvert::interstitial, formats);
  EXPECT_EQ(MnAdvert::SelectedSDK(), "MAXSDK");
  EXPECT_EQ(CountLines("initStep:3", eng::LogLevel::Warning), 3);
  EXPECT_EQ(CountLines("MnAdvert:Init:"), 0);
}

TEST_F(MnAdvertTest, ANetworkThatNeverStartsLeavesThePlaceholders) {
  ExtTask<>::Skip(MnAdvert::Init());
  StepSeconds(10);
  EXPECT_FALSE(MnAdvert::initComplete());
  EXPECT_FALSE(Mediated());
  // Begins as true so that the false below proves the callback ran.
  bool rewarded = true;
  MnAdvert::rewarded->Show("Claim5x", nullptr, [&](bool r) { rewarded = r; });
  EXPECT_FALSE(rewarded);
}

TEST_F(MnAdvertTest, OnReadyRunsOnceTheNetworkIsReady) {
  int ready = 0;
  // Registered before the network starts. The counter would reach 2 if readiness were announced
  // twice.
  MnAdvert::OnReady.Register(true, TaskDelegate<std::nullptr_t>(std::function<ExtTask<>(std::nullptr_t)>([&](std::nullptr_t) -> ExtTask<> {
                               ++ready;
                               return ExtTask<>::WaitInstant();
                             })),
                             ViewCore::ConstClient, 0, false);
  StartNetwork();
  EXPECT_EQ(ready, 1);
}

TEST_F(MnAdvertTest, RevenueAndConsentReachAnalyticsAndTheNetwork) {
  eng::AdInfo info;
  info.adUnitIdentifier = "u";
  info.networkName = "n";
  info.revenue = 0.5;
  MnMaxSdk::OnAdRevenuePaidEvent("REWARDED", &info);
  // A null info must be dropped without a crash, which is why one stored event is expected from
  // two calls.
  MnMaxSdk::OnAdRevenuePaidEvent("REWARDED", nullptr);
  auto revenue = Stored("ad_revenue");
  ASSERT_EQ(revenue.size(), 1u);
  EXPECT_EQ(revenue[0]["ad_type"], "REWARDED");
  EXPECT_EQ(revenue[0]["ad_unit"], "u");
  MnMaxSdk::OnConsentChanged_Advertising(true);
  EXPECT_TRUE(sim->HasUserConsent());
  // Withdrawing consent has to reach the network as well, so an earlier true must not stick.
  MnMaxSdk::OnConsentChanged_Advertising(false);
  EXPECT_FALSE(sim->HasUserConsent());
}

}  // namespace
}  // namespace Tidepool::test
