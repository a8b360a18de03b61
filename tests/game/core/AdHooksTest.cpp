/*
 * Runs the level-flow screen and the ad manager against a simulated ad network, and checks what
 * the game does around each ad. A test sets the network's script, starts the ads, triggers an ad
 * through the screen, the game loop or a level, and steps time until it has run its course.
 * Results are read from the simulated screen state, the time scale, the listener volume, stored
 * counters and the level-kill event. Ads are started by the tests rather than by SetUp, so a test
 * can change how a unit behaves before anything is loaded.
 */
#include "game/core/AdHooks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixtures/ui/FlowWorld.h"
#include "game/core/Events.h"
#include "game/core/LevelBase.h"
#include "platform/audio.h"
#include "platform/backend/sim/SimMediation.h"
#include "platform/engine/Application.h"
#include "sdk/ads/AdsModule.h"
#include "sdk/ads/MnAdvert.h"
#include "sdk/ads/MnEvents.h"
#include "sdk/foundation/DevicePrefs.h"
#include "sdk/foundation/Foundation.h"
#include "sdk/foundation/MnThread.h"
#include "sdk/foundation/ReefApp.h"
#include "sdk/foundation/TidepoolSettings.h"
#include "support/SimulatedAds.h"

namespace {

using Tidepool::MnAdvert;
using Ending = eng::SimAdUnitScript::Ending;

// The level-flow screen with the real ad manager over a simulated network, as the game runs it.
class AdHooksTest : public flowtest::FlowWorld {
 protected:
  void SetUp() override {
    FlowWorld::SetUp();
    eng::SimMediationConfig config;
    // These delays set the waits used below: an ad runs for 5 s, so stepping 7 or 8 s gets past
    // its close.
    config.initDelay = 0.1;
    config.defaults.loadDelay = 0.3;
    config.defaults.duration = 5;
    sim = cradle::test::InstallSimulatedAds(world, config);

    root = Load("Prefabs/UI/LevelFlowCanvas");
    ASSERT_NE(root, nullptr);
    screen = root->GetComponent<UIManager>();
    // The action is kept as a member because TearDown has to pass the same one to Remove; its
    // callback captures this and must not outlive the fixture.
    killAction = Events::Action::Make(this, 1, [this](int32_t) { ++levelKills; }, "count");
    Events::LevelKill.Add(killAction);
    Step();
  }
  void TearDown() override {
    Events::LevelKill.Remove(killAction);
    // Removing the ads steps the world once, so it has to come before the base class tears that
    // world down.
    cradle::test::RemoveSimulatedAds([this] { Step(1); });
    FlowWorld::TearDown();
  }
  // Returns once both full-screen formats are loaded. A failed assertion here leaves only this
  // helper, and the calling test carries on.
  void StartAds() {
    Tidepool::ExtTask<>::Skip(MnAdvert::Init());
    sim->InitializeSdk("key");
    ASSERT_TRUE(StepUntil([] { return MnAdvert::initComplete(); }, 5));
    ASSERT_TRUE(StepUntil([] { return MnAdvert::interstitial->IsAvailable() && MnAdvert::rewarded->IsAvailable(); }, 5));
    Step(2);
  }
  static bool Paused() { return eng::Time::TimeScale() == 0; }

  eng::SimMediation* sim = nullptr;
  eng::Object* root = nullptr;
  UIManager* screen = nullptr;
  int levelKills = 0;
  Events::Action killAction;
};

TEST_F(AdHooksTest, SkipPaysOnlyForARewardedAdWatchedToItsEnd) {
  struct Case {
    const char* what;
    Ending ending;
    bool skips;
  };
  // Becomes null when the screen is destroyed, which the raw screen pointer cannot show.
  eng::Ref<UIManager> current = screen;
  for (const Case& c : {Case{"watched", Ending::Watched, true}, Case{"closed early", Ending::ClosedEarly, false}}) {
    if (!current.Get()) {  // the last case's skip reloaded the scene, and the flow canvas went with it
      root = Load("Prefabs/UI/LevelFlowCanvas");
      ASSERT_NE(root, nullptr);
      screen = root->GetComponent<UIManager>();
      current = screen;
      Step();
    }
    // Starts from the current script so that only the ending changes and the load delay and
    // duration stay as configured.
    eng::SimAdUnitScript s = sim->Script("rewarded");
    s.ending = c.ending;
    sim->SetScript("rewarded", s);
    // Only the first case starts the ads, after its ending is set; the second reuses the running
    // manager.
    if (!MnAdvert::initComplete()) StartAds();
    ASSERT_TRUE(StepUntil([] { return MnAdvert::rewarded->IsAvailable(); }, 10)) << c.what;
    Step(2);
    // The totals carry over from one case to the next, so each case compares against its own
    // starting values.
    const int kills = levelKills;
    const int collected = Marlin::Analytics::Count(Marlin::AnalyticsRecord::Kind::RewardedCollected);
    // A volume other than full shows that the earlier value is restored and not simply set to 1.
    eng::Audio::SetListenerVolume(0.8f);
    screen->SkipLevel();
    EXPECT_TRUE(Paused()) << c.what;
    EXPECT_EQ(eng::Audio::ListenerVolume(), 0) << "sound pauses with the game";
    StepSeconds(8);
    EXPECT_FALSE(Paused()) << c.what;
    EXPECT_FLOAT_EQ(eng::Audio::ListenerVolume(), 0.8f) << c.what;
    EXPECT_EQ(levelKills - kills, c.skips ? 1 : 0) << c.what;
    EXPECT_EQ(Marlin::Analytics::Count(Marlin::AnalyticsRecord::Kind::RewardedCollected) - collected, c.skips ? 1 : 0)
        << c.what;
  }
  // Both ads were started but only one was watched to its end, hence 2 and 1.
  EXPECT_EQ(Tidepool::DevicePrefs::GetInt("qv_start_rewarded", 0), 2);
  EXPECT_EQ(Tidepool::DevicePrefs::GetInt("qv_watch_rewarded", 0), 1);
}

TEST_F(AdHooksTest, ARewardedRequestWithNothingLoadedLeavesTheGameRunning) {
  eng::SimAdUnitScript s = sim->Script("rewarded");
  s.fillRate = 0;
  sim->SetScript("rewarded", s);
  // StartAds can't be used here: it waits for a rewarded ad to become available, and with a fill
  // rate of 0 none does.
  Tidepool::ExtTask<>::Skip(MnAdvert::Init());
  sim->InitializeSdk("key");
  ASSERT_TRUE(StepUntil([] { return MnAdvert::initComplete(); }, 5));
  StepSeconds(3);
  // Both flags start at the opposite of what is expected, so the test passes only if both
  // callbacks have run.
  bool rewarded = true, closed = false;
  GameLoop::ShowRewardedAd("Claim5x", [&](bool r) { rewarded = r; }, [&] { closed = true; });
  Step(2);
  EXPECT_FALSE(rewarded);
  EXPECT_TRUE(closed);
  EXPECT_FALSE(Paused());
}

TEST_F(AdHooksTest, NextShowsAPacedInterstitialAndItsDisplayRestartsTheCooldown) {
  StartAds();
  // Every pacing condition is met: level 4 is above the minimum of 3, and 100 s have passed
  // against cooldowns of 15 and 30.
  MarlinSatoriConfigs::ads_inter_minLevel = 3;
  MarlinSatoriConfigs::ads_inter_cooldownInter = 15;
  MarlinSatoriConfigs::ads_inter_cooldownRV = 30;
  GameLoop::CurrentLevel = 4;
  const auto now = static_cast<float>(eng::Time::GameTime());
  screen->lastInterstitialShownTime = now - 100;
  screen->lastRVShownTime = now - 100;
  screen->Next();
  EXPECT_TRUE(sim->ScreenState().fullscreenShowing);
  EXPECT_TRUE(Paused());
  StepSeconds(7);
  EXPECT_FALSE(sim->ScreenState().fullscreenShowing);
  EXPECT_FALSE(Paused());
  EXPECT_GT(screen->lastInterstitialShownTime, now - 1) << "the network's display and hidden reports move the clock";
  EXPECT_EQ(Tidepool::DevicePrefs::GetInt("qv_watch_inter", 0), 1);
  EXPECT_EQ(Tidepool::DevicePrefs::GetInt("qv_close_inter", 0), 1);

  // Clears earlier output so that the message can only come from the second request. That request
  // comes about 7 s after the first ad was shown, inside the 15 s cooldown.
  logs.clear();
  screen->ShowAd("succeeded");
  EXPECT_FALSE(sim->ScreenState().fullscreenShowing);
  EXPECT_TRUE(Logged("111 CANT SHOW INTER YET DUE TO TIME COOLDOWNS."));
}

TEST_F(AdHooksTest, BannerShowsWithTheLevelAndHidesBehindTheVipScreen) {
  StartAds();
  eng::Object* levelObject = world.CreateObject("Level");
  auto* level = levelObject->AddComponent<LevelBase>();
  level->InitLevel();
  StepSeconds(1);
  EXPECT_TRUE(sim->ScreenState().bannerVisible);
  EXPECT_EQ(sim->ScreenState().bannerPosition, eng::BannerPosition::BottomCenter);
  // This call is more than a query: it also hides the banner, so the visible banner has to be
  // checked before it.
  EXPECT_TRUE(level->CanPassVIP());
  EXPECT_FALSE(sim->ScreenState().bannerVisible);
}

TEST_F(AdHooksTest, MediumRectangleFillsTheResultScreensPlaceholder) {
  StartAds();
  screen->ShowCrossPromo();
  eng::AdScreenState state = sim->ScreenState();
  EXPECT_TRUE(state.mrecVisible);
  // Both sides are percentages of the 1242 width, the height included: 720 gives about 57.97 and
  // 600 about 48.31.
  EXPECT_NEAR(state.mrecWidthPercent, 720.0f / 1242 * 100, 0.01f);
  EXPECT_NEAR(state.mrecHeightPercent, 600.0f / 1242 * 100, 0.01f);
  screen->HideCrossPromo();
  EXPECT_FALSE(sim->ScreenState().mrecVisible);
}

TEST_F(AdHooksTest, ThePrivacyButtonsConsentFlowReportsBackOnTheMainThread) {
  // Both hooks are callable objects that may be empty, so they are tested before being called.
  ASSERT_TRUE(FlowSdk::IsConsentDetailed && FlowSdk::ShowConsentFlow);
  EXPECT_TRUE(FlowSdk::IsConsentDetailed());
  StartAds();
  std::vector<std::string> results;
  FlowSdk::ShowConsentFlow([&](const std::string& error, int32_t code) {
    EXPECT_TRUE(Tidepool::MnThread::IsMainThread());
    results.push_back(error + "/" + std::to_string(code));
  });
  StepSeconds(1);
  // Comparing the whole list also proves that the callback ran exactly once.
  EXPECT_EQ(results, std::vector<std::string>{"/0"});
  EXPECT_TRUE(sim->HasUserConsent());
}

}  // namespace
