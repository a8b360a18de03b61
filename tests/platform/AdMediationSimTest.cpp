/*
 * Checks the simulated ad network: scripted loads, shows and endings, banners, consent and
 * configuration parsing, and also the error code names and the screen areas that ads cover. The
 * fixture installs a SimMediation as the current mediation, keeps a plain pointer to it in `sim`
 * and turns its ad callbacks into short strings in `events`. Those callbacks arrive on another
 * thread, so the list is guarded by a mutex. A test typically makes a request, steps time past the
 * scripted delay, then calls Take to compare and empty the list.
 */
#include "platform/backend/sim/SimMediation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/thread.h"
#include "support/HeadlessWorld.h"

namespace eng::test {
namespace {

// Records callbacks in the order they arrive, with the thread they arrived on.
class AdMediationSimTest : public HeadlessWorld {
 protected:
  AdMediationSimTest() { Install(SimMediationConfig{}); }
  // The subscribed callbacks capture this fixture, so the network is taken out in the destructor
  // body, while `mutex` and `events` still exist.
  ~AdMediationSimTest() override { SetAdMediation(nullptr); }

  // Puts a new network in place of the current one and subscribes the recorder to it. Tests call
  // it again to change the configuration or start fresh; scripts set on the earlier network do not
  // carry over, but strings already in `events` stay until Take.
  void Install(SimMediationConfig config) {
    auto owned = std::make_unique<SimMediation>(std::move(config));
    // The pointer is read before the move, since `owned` is empty afterwards. `sim` does not own
    // the network and is only valid until the next Install or SetAdMediation.
    sim = owned.get();
    SetAdMediation(std::move(owned));
    // All three channels write the same kind of string without naming the channel, so tests tell
    // ads apart by unit id. A failed load reads, for example, "failed:u:NoFill".
    for (AdChannel channel : {AdChannel::Interstitial, AdChannel::Rewarded, AdChannel::Banner}) {
      AdChannelCallbacks& c = sim->Callbacks(channel);
      c.OnAdLoadedEvent.Add([this](const std::string& id, const AdInfo&) { Record("loaded:" + id); });
      c.OnAdLoadFailedEvent.Add([this](const std::string& id, const AdError& e) {
        Record("failed:" + id + ":" + AdErrorCodeName(e.code));
      });
      c.OnAdDisplayedEvent.Add([this](const std::string& id, const AdInfo&) { Record("displayed:" + id); });
      c.OnAdDisplayFailedEvent.Add([this](const std::string& id, const AdError& e, const AdInfo&) {
        Record("displayFailed:" + id + ":" + AdErrorCodeName(e.code));
      });
      c.OnAdHiddenEvent.Add([this](const std::string& id, const AdInfo&) { Record("hidden:" + id); });
      c.OnAdClickedEvent.Add([this](const std::string& id, const AdInfo&) { Record("clicked:" + id); });
      c.OnAdReceivedRewardEvent.Add([this](const std::string& id, const AdReward& r, const AdInfo&) {
        Record("reward:" + id + ":" + std::to_string(r.amount));
      });
    }
    sim->OnSdkInitializedEvent.Add([this](const SdkConfiguration&) { Record("initialized"); });
  }
  void Record(std::string what) {
    LockGuard lock(mutex);
    events.push_back(std::move(what));
    // This flag is set but not cleared again, so one callback on the test's own thread at any
    // point is enough to be noticed.
    if (Thread::CurrentId() == mainThread) onMainThread = true;
  }
  // Returns what was recorded since the last call and leaves the list empty. The swap happens
  // under the lock, so a callback arriving meanwhile lands either in this result or in the next
  // one.
  std::vector<std::string> Take() {
    LockGuard lock(mutex);
    std::vector<std::string> out;
    out.swap(events);
    return out;
  }
  /// Loads `unit` on the interstitial channel and returns whether it filled.
  bool LoadOnce(const std::string& unit) {
    sim->LoadAd(AdChannel::Interstitial, unit);
    // The unit's load delay must be under this one second, or a load still in flight would count
    // as unfilled. The recorded strings are dropped because only readiness matters here.
    StepSeconds(1);
    Take();
    return sim->IsAdReady(AdChannel::Interstitial, unit);
  }

  SimMediation* sim = nullptr;
  Mutex mutex;
  std::vector<std::string> events;
  // Taken while the fixture is constructed, which happens on the thread that runs the test body.
  ThreadId mainThread = Thread::CurrentId();
  bool onMainThread = false;
};

TEST_F(AdMediationSimTest, CallbacksArriveOnAnotherThreadAfterTheScriptedDelay) {
  sim->InitializeSdk("key");
  // Starting is asynchronous too: the call returns before the network counts as initialized.
  EXPECT_FALSE(sim->IsInitialized());
  StepSeconds(0.3f);
  EXPECT_TRUE(sim->IsInitialized());
  EXPECT_EQ(Take(), std::vector<std::string>{"initialized"});

  SimAdUnitScript s;
  s.loadDelay = 2;
  sim->SetScript("u", s);
  sim->LoadAd(AdChannel::Interstitial, "u");
  // The two steps bracket the 2 s delay: nothing at 1.9 s, loaded by 2.1 s.
  StepSeconds(1.9f);
  EXPECT_TRUE(Take().empty());
  EXPECT_FALSE(sim->IsAdReady(AdChannel::Interstitial, "u"));
  StepSeconds(0.2f);
  EXPECT_EQ(Take(), std::vector<std::string>{"loaded:u"});
  EXPECT_TRUE(sim->IsAdReady(AdChannel::Interstitial, "u"));
  EXPECT_FALSE(onMainThread);
}

TEST_F(AdMediationSimTest, LoadOutcomesRunInOrderThenTheSeededFillRate) {
  SimAdUnitScript s;
  // Each load consumes one entry in order. "fill" stands for success, while the other entries are
  // error code names that come back in the failure callback.
  s.loadOutcomes = {"NoFill", "NetworkTimeout", "fill"};
  s.loadDelay = 0.1;
  sim->SetScript("u", s);
  std::vector<std::string> seen;
  for (int i = 0; i < 3; ++i) {
    sim->LoadAd(AdChannel::Interstitial, "u");
    StepSeconds(0.5f);
    for (auto& e : Take()) seen.push_back(e);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"failed:u:NoFill", "failed:u:NetworkTimeout", "loaded:u"}));

  // Two networks with the same seed fill the same loads; another seed differs somewhere.
  auto pattern = [this](uint32_t seed) {
    // Every run installs a new network, so the random sequence starts again from the seed and does
    // not continue from the previous run.
    SimMediationConfig config;
    config.seed = seed;
    config.defaults.fillRate = 0.5;
    config.defaults.loadDelay = 0.1;
    Install(config);
    std::string fills;
    for (int i = 0; i < 24; ++i) {
      fills += LoadOnce("v") ? 'F' : '-';
      if (sim->IsAdReady(AdChannel::Interstitial, "v")) {
        sim->ShowAd(AdChannel::Interstitial, "v");  // uses the ad up, so the next load asks again
        // Gives the shown ad time to end before the next load, and drops its events.
        StepSeconds(6);
        Take();
      }
    }
    return fills;
  };
  const std::string a = pattern(7);
  EXPECT_EQ(pattern(7), a);
  EXPECT_NE(pattern(8), a);
  // Both outcomes must occur; if every load filled or every load failed, two equal patterns would
  // prove nothing about the seed.
  EXPECT_NE(a.find('F'), std::string::npos);
  EXPECT_NE(a.find('-'), std::string::npos);
}

TEST_F(AdMediationSimTest, ShownAdsEndAsScripted) {
  struct Case {
    const char* what;
    SimAdUnitScript::Ending ending;
    bool rewardAfterHidden;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"watched, reward first", SimAdUnitScript::Ending::Watched, false, {"displayed:r", "reward:r:1", "hidden:r"}},
      {"watched, reward last", SimAdUnitScript::Ending::Watched, true, {"displayed:r", "hidden:r", "reward:r:1"}},
      {"closed early", SimAdUnitScript::Ending::ClosedEarly, false, {"displayed:r", "hidden:r"}},
      {"never closed", SimAdUnitScript::Ending::NeverClosed, false, {"displayed:r"}},
  };
  for (const Case& c : cases) {
    SimAdUnitScript s;
    s.loadDelay = 0.1;
    s.duration = 3;
    s.ending = c.ending;
    s.rewardAfterHidden = c.rewardAfterHidden;
    // A new network for each case keeps scripts and ads still on screen from leaking into the next
    // one.
    Install(SimMediationConfig{});
    sim->SetScript("r", s);
    sim->LoadAd(AdChannel::Rewarded, "r");
    StepSeconds(0.5f);
    // Drops "loaded:r", so the expected lists start with the display.
    Take();
    sim->ShowAd(AdChannel::Rewarded, "r");
    // Checked before any time is stepped: the screen state changes within ShowAd, while the
    // displayed callback comes later.
    EXPECT_TRUE(sim->ScreenState().fullscreenShowing) << c.what;
    // Well past the 3 s duration, so an ad that is still showing now was scripted never to close.
    StepSeconds(10);
    EXPECT_EQ(Take(), c.expected) << c.what;
    EXPECT_EQ(sim->ScreenState().fullscreenShowing, c.ending == SimAdUnitScript::Ending::NeverClosed) << c.what;
  }
}

TEST_F(AdMediationSimTest, APersonClosingTheAdEarnsTheRewardOnlyWhenWatched) {
  for (bool waitToTheEnd : {false, true}) {
    SimMediationConfig config;
    config.interactive = true;
    config.defaults.loadDelay = 0.1;
    config.defaults.duration = 3;
    Install(config);
    sim->LoadAd(AdChannel::Rewarded, "r");
    StepSeconds(0.5f);
    Take();
    sim->ShowAd(AdChannel::Rewarded, "r");
    // The duration is 3 s: 3.5 s watches the ad to its end, 1 s leaves early. In interactive mode
    // the ad stays up in both cases until the person closes it.
    StepSeconds(waitToTheEnd ? 3.5f : 1.0f);
    AdScreenState state = sim->ScreenState();
    EXPECT_TRUE(state.fullscreenShowing);
    EXPECT_TRUE(state.fullscreenRewarded);
    EXPECT_NEAR(state.fullscreenDuration, 3, 1e-9);
    sim->UserCloseFullscreen();
    StepSeconds(0.2f);
    const std::vector<std::string> expected =
        waitToTheEnd ? std::vector<std::string>{"displayed:r", "reward:r:1", "hidden:r"}
                     : std::vector<std::string>{"displayed:r", "hidden:r"};
    EXPECT_EQ(Take(), expected) << waitToTheEnd;
    EXPECT_FALSE(sim->ScreenState().fullscreenShowing);
  }
}

// Covers three reasons in turn: nothing loaded for the unit, an error scripted for the unit, and
// another fullscreen ad already on screen.
TEST_F(AdMediationSimTest, ShowFailuresNameTheirReason) {
  SimAdUnitScript s;
  s.loadDelay = 0.1;
  s.displayError = AdErrorCode::AdDisplayFailed;
  sim->SetScript("bad", s);
  sim->ShowAd(AdChannel::Interstitial, "nothing-loaded");
  StepSeconds(0.1f);
  EXPECT_EQ(Take(), std::vector<std::string>{"displayFailed:nothing-loaded:FullscreenAdNotReady"});

  sim->LoadAd(AdChannel::Interstitial, "bad");
  // "good" has no script of its own, so it follows the network's defaults and displays normally.
  sim->LoadAd(AdChannel::Interstitial, "good");
  StepSeconds(0.5f);
  Take();
  sim->ShowAd(AdChannel::Interstitial, "bad");
  StepSeconds(0.1f);
  EXPECT_EQ(Take(), std::vector<std::string>{"displayFailed:bad:AdDisplayFailed"});
  sim->ShowAd(AdChannel::Interstitial, "good");
  sim->LoadAd(AdChannel::Interstitial, "bad");
  StepSeconds(0.5f);
  Take();
  // "good" is still on screen. "bad" also has a scripted display error, yet the reported reason is
  // the ad already showing, so that check takes precedence over the script.
  sim->ShowAd(AdChannel::Interstitial, "bad");
  StepSeconds(0.1f);
  EXPECT_EQ(Take(), std::vector<std::string>{"displayFailed:bad:FullscreenAdAlreadyShowing"});
}

TEST_F(AdMediationSimTest, LoadedAdsExpireAndWrongIdsAreCarried) {
  SimAdUnitScript s;
  s.loadDelay = 0.1;
  s.expirySeconds = 5;
  // The wrong id appears only in the callback; readiness and request counts are still kept under
  // the requested id "u".
  s.wrongAdUnitId = "not-u";
  sim->SetScript("u", s);
  sim->LoadAd(AdChannel::Interstitial, "u");
  StepSeconds(0.5f);
  EXPECT_EQ(Take(), std::vector<std::string>{"loaded:not-u"});
  EXPECT_TRUE(sim->IsAdReady(AdChannel::Interstitial, "u"));
  // The ad loaded after about 0.1 s and lives 5 s. At 5.5 s in total it has expired without having
  // been shown.
  StepSeconds(5);
  EXPECT_FALSE(sim->IsAdReady(AdChannel::Interstitial, "u"));
  EXPECT_EQ(sim->LoadRequests("u"), 1);
  sim->LoadAd(AdChannel::Interstitial, "u");
  sim->LoadAd(AdChannel::Interstitial, "u");  // ignored while the first is in flight
  // One request from before the expiry plus one now; the repeated call is not counted.
  EXPECT_EQ(sim->LoadRequests("u"), 2);
}

TEST_F(AdMediationSimTest, BannersShowOnlyOnceCreatedAndLoadedAndRefreshWhileAutoRefreshRuns) {
  SimAdUnitScript s;
  s.loadDelay = 0.1;
  s.bannerRefreshSeconds = 5;
  sim->SetScript("b", s);
  sim->LoadBanner("b");
  EXPECT_EQ(sim->LoadRequests("b"), 0) << "not created";
  sim->CreateBanner("b", BannerPosition::TopCenter);
  sim->SetBannerBackgroundColor("b", Color{1, 0, 0, 1});
  // Showing before anything has loaded is remembered: the banner appears once the load below
  // finishes, without a second ShowBanner.
  sim->ShowBanner("b");
  EXPECT_FALSE(sim->ScreenState().bannerVisible);
  sim->LoadBanner("b");
  StepSeconds(0.5f);
  AdScreenState state = sim->ScreenState();
  EXPECT_TRUE(state.bannerVisible);
  EXPECT_EQ(state.bannerPosition, BannerPosition::TopCenter);
  EXPECT_EQ(state.bannerColor, (Color{1, 0, 0, 1}));
  sim->StartBannerAutoRefresh("b");
  StepSeconds(11);
  // The first load plus two refreshes, since an 11 s wait holds two full 5 s intervals.
  EXPECT_EQ(sim->LoadRequests("b"), 3);
  sim->StopBannerAutoRefresh("b");
  StepSeconds(11);
  // Another 11 s would have added two more requests if refreshing had gone on.
  EXPECT_EQ(sim->LoadRequests("b"), 3);
}

TEST_F(AdMediationSimTest, ConfigurationFilesAreReadFieldByFieldWithClearErrors) {
  std::string error;
  auto json = JsonParse(R"({
    "seed": 42, "initDelay": 0.5, "interactive": true,
    "defaults": {"fillRate": 0.8, "loadDelay": 1.5, "revenue": 0.02},
    "units": {
      "rv": {"ending": "ClosedEarly", "loadOutcomes": ["NoFill", "fill"], "rewardAfterHidden": true},
      "bad": {"fillRate": 3, "ending": "Sometimes", "displayError": "Grumpy", "loadOutcomes": ["fill", 5],
              "colour": "red"}
    }
  })", error);
  ASSERT_TRUE(json) << error;
  std::vector<std::string> errors;
  // A bad field does not make reading fail. It is reported in `errors` and the rest of the
  // configuration is still used.
  SimMediationConfig config = SimMediationConfig::FromJson(*json, "Tidepool/AdMediation.json", errors);
  EXPECT_EQ(config.seed, 42u);
  EXPECT_TRUE(config.interactive);
  EXPECT_DOUBLE_EQ(config.defaults.fillRate, 0.8);
  const SimAdUnitScript& rv = config.units.at("rv");
  EXPECT_EQ(rv.ending, SimAdUnitScript::Ending::ClosedEarly);
  EXPECT_DOUBLE_EQ(rv.loadDelay, 1.5) << "units start from the defaults";
  EXPECT_EQ(rv.loadOutcomes, (std::vector<std::string>{"NoFill", "fill"}));
  const SimAdUnitScript& bad = config.units.at("bad");
  // The file's value of 3 is refused, so the unit keeps the 0.8 it took from the defaults.
  EXPECT_DOUBLE_EQ(bad.fillRate, 0.8);
  EXPECT_EQ(bad.ending, SimAdUnitScript::Ending::Watched);
  EXPECT_FALSE(bad.displayError.has_value());
  // Only the entry that is not a string is dropped; the valid one beside it stays.
  EXPECT_EQ(bad.loadOutcomes, std::vector<std::string>{"fill"});
  // One error for each bad item, and the unknown key "colour" counts as one.
  ASSERT_EQ(errors.size(), 5u);
  for (const char* pointer : {"/units/bad/fillRate", "/units/bad/ending", "/units/bad/displayError",
                              "/units/bad/loadOutcomes/1", "/units/bad/colour"}) {
    bool found = false;
    // A match at position 0 means the message must begin with the file name and the path of the
    // field, so a reader can find the entry.
    for (const auto& e : errors) found |= e.find(std::string("Tidepool/AdMediation.json: ") + pointer) == 0;
    EXPECT_TRUE(found) << pointer;
  }
  std::vector<std::string> notObject;
  // An array at the top level gives a single error and no per-field ones.
  SimMediationConfig::FromJson(OrderedJson::array(), "x.json", notObject);
  EXPECT_EQ(notObject.size(), 1u);
}

TEST_F(AdMediationSimTest, TheConsentFlowGrantsConsentOnceTheNetworkHasStarted) {
  std::vector<std::string> outcomes;
  std::vector<bool> visibility;
  sim->OnConsentScreenVisibilityChanged.Add([&](bool visible) {
    LockGuard lock(mutex);
    visibility.push_back(visible);
  });
  // A null error means the flow completed; otherwise the message is kept for comparison.
  auto done = [&](const AdError* error) {
    LockGuard lock(mutex);
    outcomes.push_back(error ? error->message : "ok");
  };
  EXPECT_TRUE(sim->IsConsentFlowDetailed());
  sim->ShowConsentFlow(done);
  StepSeconds(1);
  EXPECT_EQ(outcomes, std::vector<std::string>{"the network has not started"});
  // A failed flow leaves consent ungranted.
  EXPECT_FALSE(sim->HasUserConsent());
  sim->InitializeSdk("key");
  StepSeconds(0.5f);
  sim->ShowConsentFlow(done);
  StepSeconds(1);
  EXPECT_EQ(outcomes, (std::vector<std::string>{"the network has not started", "ok"}));
  EXPECT_TRUE(sim->HasUserConsent());
  EXPECT_EQ(visibility, (std::vector<bool>{true, true, false}));
}

TEST_F(AdMediationSimTest, AnInteractiveConsentFlowWaitsForThePersonsAnswer) {
  std::vector<std::string> outcomes;
  std::vector<bool> visibility;
  sim->OnConsentScreenVisibilityChanged.Add([&](bool visible) {
    LockGuard lock(mutex);
    visibility.push_back(visible);
  });
  auto done = [&](const AdError* error) {
    LockGuard lock(mutex);
    outcomes.push_back(error ? error->message : "ok");
  };
  sim->SetInteractive(true);
  sim->ShowConsentFlow(done);
  StepSeconds(1);
  EXPECT_FALSE(sim->ConsentDialogOpen()) << "a network that has not started fails the flow without asking";
  EXPECT_EQ(outcomes, std::vector<std::string>{"the network has not started"});
  sim->InitializeSdk("key");
  StepSeconds(0.5f);

  for (bool agreed : {false, true}) {
    // Both passes share these lists, so each starts empty and its exact contents can be compared.
    outcomes.clear();
    visibility.clear();
    sim->ShowConsentFlow(done);
    sim->ShowConsentFlow(done);  // asked again while it is open: the same dialog ends both
    // The dialog has no time limit within these 3 s: without an answer neither request ends.
    StepSeconds(3);
    EXPECT_TRUE(sim->ConsentDialogOpen()) << "nobody answered yet";
    EXPECT_TRUE(outcomes.empty());
    EXPECT_EQ(visibility, std::vector<bool>{true});
    sim->UserAnswerConsent(agreed);
    EXPECT_FALSE(sim->ConsentDialogOpen());
    // The dialog closes as soon as the answer is given, but the completion callbacks need time to
    // be stepped.
    StepSeconds(0.1f);
    // Refusing also ends in "ok", because the outcome only says that the flow completed. The
    // answer itself is read from HasUserConsent.
    EXPECT_EQ(outcomes, (std::vector<std::string>{"ok", "ok"})) << agreed;
    EXPECT_EQ(visibility, (std::vector<bool>{true, false})) << agreed;
    EXPECT_EQ(sim->HasUserConsent(), agreed);
  }
  sim->UserAnswerConsent(false);  // no dialog open: nothing changes
  StepSeconds(0.1f);
  // The last pass agreed, so consent is true here and a stray refusal would show up as false.
  EXPECT_TRUE(sim->HasUserConsent());
  EXPECT_EQ(outcomes.size(), 2u);
}

TEST(AdErrorCodeTest, NamesReadBack) {
  // Walks the codes by number from 0, so it relies on them being contiguous and on InvalidAdUnitId
  // being the last. A code added after that one would go unchecked.
  for (int i = 0; i <= static_cast<int>(AdErrorCode::InvalidAdUnitId); ++i) {
    AdErrorCode code = AdErrorCode::Unspecified;
    ASSERT_TRUE(AdErrorCodeFromName(AdErrorCodeName(static_cast<AdErrorCode>(i)), code));
    EXPECT_EQ(static_cast<int>(code), i);
  }
  AdErrorCode code;
  // "fill" is the success word in loadOutcomes, so it must not read back as an error code.
  EXPECT_FALSE(AdErrorCodeFromName("fill", code));
  EXPECT_STREQ(AdErrorCodeName(static_cast<AdErrorCode>(99)), "Unspecified");
}

}  // namespace
}  // namespace eng::test

namespace eng {
namespace {

// The MREC format stores its left and top edges in percent of the screen (the top counted from the top)
// and its size in percent of the shorter side; the banner is a strip along its edge.
TEST(AdScreenRectsTest, PlacesTheBannerStripAndTheMrecBoxInScreenPixels) {
  AdScreenState state;
  EXPECT_FALSE(ComputeAdScreenRects(state, 1000, 2000).Covers({500, 10})) << "nothing shown covers nothing";
  state.bannerVisible = true;
  state.mrecVisible = true;
  // On a 1000 x 2000 screen the left edge is 10% of 1000 = 100 and the width 80% of 1000 = 800,
  // giving x from 100 to 900. The top lies 50% of 2000 down, at y = 1000 counted from the bottom,
  // and the height is 60% of the shorter side = 600, giving y from 400 to 1000.
  state.mrecXPercent = 10, state.mrecYPercent = 50, state.mrecWidthPercent = 80, state.mrecHeightPercent = 60;
  AdScreenRects rects = ComputeAdScreenRects(state, 1000, 2000);
  // Screen y grows upwards, so the default banner position, starting at y = 0, is the bottom edge.
  EXPECT_EQ(rects.banner.min, vec2(0, 0));
  EXPECT_EQ(rects.banner.max, vec2(1000, BannerHeight(2000)));
  EXPECT_EQ(rects.mrec.min, vec2(100, 400));
  EXPECT_EQ(rects.mrec.max, vec2(900, 1000));
  EXPECT_TRUE(rects.Covers({500, 700}));
  // y = 1100 is above the box's upper edge at 1000 and far from the banner strip.
  EXPECT_FALSE(rects.Covers({500, 1100}));
  state.bannerPosition = BannerPosition::TopCenter;
  EXPECT_EQ(ComputeAdScreenRects(state, 1000, 2000).banner.max.y, 2000.0f);
}

}  // namespace
}  // namespace eng
