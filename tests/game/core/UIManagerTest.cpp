/*
 * Loads the level-flow canvas prefab into a stepped test world and checks what its result screens
 * show and what they ask of the outside: interstitials, rewarded advertisements, result reports,
 * coins and scene reloads. SetUp replaces the outgoing hooks with recorders, so a test calls the
 * screen or taps a button, steps time, then reads the recorded vectors and counters. A rewarded
 * request stays pending until FinishRewarded answers it, which exposes the state in between.
 * Interstitial pacing is mostly driven by shifting the screen's two timestamps. A result panel
 * takes button input only after its fade, hence the 0.3 s steps before taps.
 */
#include "game/core/UIManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/ui/FlowWorld.h"
#include "game/core/Events.h"
#include "game/core/Localization.h"
#include "game/core/ProgressBar.h"
#include "game/toolkit/BarController.h"
#include "game/toolkit/UIAnimationItem.h"
#include "platform/ad_mediation.h"
#include "platform/audio.h"
#include "platform/engine/Time.h"

namespace {

using eng::Object;

// GoogleTest builds a new fixture object for each test, so the recorders start empty. The hooks
// capture this object and therefore have to be installed again in every SetUp.
class UIManagerTest : public flowtest::FlowWorld {
 protected:
  void SetUp() override {
    FlowWorld::SetUp();
    root = Load("Prefabs/UI/LevelFlowCanvas");
    ASSERT_NE(root, nullptr);
    screen = root->GetComponent<UIManager>();
    // The prefab has to publish itself as the singleton while loading, before the Step at the end
    // of this method.
    ASSERT_EQ(UIManager::Instance.Get(), screen);
    FlowSdk::ShowInterstitial = [this](const std::string& src) { interstitials.push_back(src); };
    FlowSdk::PlayConfetti = [this] { ++confetti; };
    // Both arguments are stored as one sum. Tests that compare it exactly do so straight after
    // ShowSuccess or ShowFail, before more seconds can add to it.
    FlowSdk::LogLevelSucceeded = [this](int32_t id, int32_t seconds) { succeeded.push_back(id + seconds); };
    FlowSdk::LogLevelFailed = [this](int32_t id, int32_t seconds) { failed.push_back(id + seconds); };
    // Neither callback runs here; both are kept until the test decides the outcome. A second
    // request before that replaces the stored pair.
    GameLoop::SetRewardedAdProvider([this](const std::string& src, std::function<void(bool)> onClose,
                                           std::function<void(bool)> onReward) {
      rewardedSources.push_back(src);
      pendingClose = std::move(onClose);
      pendingReward = std::move(onReward);
    });
    // The action is kept in a field because TearDown must remove this same one. LevelKill is
    // static, and a leftover entry would call a lambda whose fixture no longer exists.
    killAction = Events::Action::Make(this, 1, [this](int32_t) { ++levelKills; }, "count");
    Events::LevelKill.Add(killAction);
    Step();
  }
  void TearDown() override {
    Events::LevelKill.Remove(killAction);
    FlowWorld::TearDown();
  }
  // The rewarded advertisement ends with `result` (reward step, then close step).
  void FinishRewarded(bool result) {
    ASSERT_TRUE(pendingReward && pendingClose);
    // Both functions are moved to locals before either runs, so a callback that asks for another
    // advertisement can fill the pending fields without replacing the function being executed.
    auto reward = std::move(pendingReward);
    auto close = std::move(pendingClose);
    reward(result);
    close(result);
  }
  // ShowAd reads these static settings when it is called, so they can be changed after the screen
  // has loaded.
  void SetPacing(int32_t minLevel, int32_t cooldownInter, int32_t cooldownRV) {
    MarlinSatoriConfigs::ads_inter_minLevel = minLevel;
    MarlinSatoriConfigs::ads_inter_cooldownInter = cooldownInter;
    MarlinSatoriConfigs::ads_inter_cooldownRV = cooldownRV;
  }
  // Sets the two clocks so that the last interstitial and rewarded ad are this many seconds ago.
  void SetAges(float interstitialAge, float rewardedAge) {
    // The stamps are plain differences and may be negative: with the clock at 2 s, an age of 100
    // stores -98, which still reads back as 100 s ago.
    auto now = static_cast<float>(eng::Time::GameTime());
    screen->lastInterstitialShownTime = now - interstitialAge;
    screen->lastRVShownTime = now - rewardedAge;
  }
  // A clip made in memory, loud and long enough to occupy a voice while the tests count the
  // playing voices.
  static std::shared_ptr<eng::AudioClip> Jingle() {
    auto clip = std::make_shared<eng::AudioClip>();
    clip->samples.assign(22050, 0.1f);  // one second
    return clip;
  }
  // Reads the state in the whole hierarchy, so a child of an inactive panel counts as not shown
  // even if its own flag is on. The path must exist, since the result of Find is dereferenced.
  bool Shown(const char* path) { return Find(root, path)->activeInHierarchy(); }
  BarController* Bar() { return screen->claimBar.Get(); }

  Object* root = nullptr;
  UIManager* screen = nullptr;
  std::vector<std::string> interstitials, rewardedSources;
  std::vector<int32_t> succeeded, failed;
  std::function<void(bool)> pendingClose, pendingReward;
  int confetti = 0;
  int levelKills = 0;
  Events::Action killAction;
};

TEST_F(UIManagerTest, EveryFlowPrefabLoadsCleanlyAndItsLabelsAreInTheTable) {
  std::vector<Object*> roots{root};
  for (const char* prefab : {"Prefabs/UI/SettingsPanel", "Prefabs/UI/RatingPrompt", "Prefabs/UI/DebugMenu"}) {
    roots.push_back(Load(prefab));
    ASSERT_NE(roots.back(), nullptr) << prefab;
  }
  int labels = 0;
  for (Object* r : roots) {
    std::vector<Localization*> found;
    r->GetComponentsInChildren<Localization>(found, true);
    for (Localization* l : found) {
      ++labels;
      EXPECT_FALSE(Localization::TableText(l->key, Localization::Language::English).empty())
          << l->object().name() << ": no table entry \"" << l->key << "\"";
    }
  }
  // Without a minimum count, a search that found no labels would let the loop above pass having
  // checked nothing.
  EXPECT_GT(labels, 10);
  // A frame runs first so that everything just loaded takes part in the hit tests. The points are
  // pixels on a 1242 by 2688 screen, where (621, 1344) is the exact centre.
  Step();
  // The screens must leave the play area to the level: only their buttons take touches.
  for (eng::vec2 p : {eng::vec2{621, 1344}, eng::vec2{621, 2350}, eng::vec2{621, 560}, eng::vec2{1100, 1900},
                      eng::vec2{300, 2460}})
    EXPECT_FALSE(eng::Ui::IsOverBlockingUi(world, p)) << p.x << ", " << p.y;
  // These two hits give the misses above their meaning: a hit test that answered false everywhere
  // would fail here.
  EXPECT_TRUE(eng::Ui::IsOverBlockingUi(world, {130, 310})) << "the baby-room button";
  EXPECT_TRUE(eng::Ui::IsOverBlockingUi(world, {115, 2483})) << "the settings button";
}

// ---- interstitial pacing ------------------------------------------------------------------------

TEST_F(UIManagerTest, InterstitialPacingFollowsLevelAndBothCooldowns) {
  // The last two fields tell the refusals apart: the level gate refuses silently, while a cooldown
  // refusal writes three log lines.
  struct Case {
    int32_t level;
    float interstitialAge, rewardedAge;
    bool shows, logs;
  } cases[] = {
      {3, 100, 100, false, false},  // at the minimum level: nothing, not even a log line
      {4, 20, 40, true, false},
      {4, 20, 20, false, true},     // rewarded too recent
      {4, 10, 40, false, true},     // interstitial too recent
      {4, 15, 30, true, false},     // exactly at both cooldowns
      {50, 1000, 1000, true, false},
  };
  // The level must exceed 3, while the ages need only reach 15 and 30. In the third row the
  // interstitial age 20 meets 15 but the rewarded age 20 falls short of 30, so the request is
  // refused and logged.
  SetPacing(3, 15, 30);
  for (const Case& c : cases) {
    interstitials.clear();
    logs.clear();
    GameLoop::CurrentLevel = c.level;
    // No frame may pass between this call and ShowAd, or the row with ages of exactly 15 and 30
    // would no longer sit on the limit.
    SetAges(c.interstitialAge, c.rewardedAge);
    screen->ShowAd("succeeded");
    EXPECT_EQ(interstitials.size(), c.shows ? 1u : 0u) << "level " << c.level << " ages " << c.interstitialAge
                                                       << "/" << c.rewardedAge;
    EXPECT_EQ(Logged("111 CANT SHOW INTER YET DUE TO TIME COOLDOWNS."), c.logs);
    EXPECT_EQ(Logged("LastInterstitialShownTime is "), c.logs);
    EXPECT_EQ(Logged("RVCooldown time is "), c.logs);
    // For the level gate the whole log must be empty, not just free of the three cooldown lines.
    if (!c.shows && !c.logs) {
      EXPECT_TRUE(logs.empty());
    }
  }
}

TEST_F(UIManagerTest, RefusedInterstitialLogsTheAgesAsNumbers) {
  SetPacing(3, 15, 30);
  GameLoop::CurrentLevel = 4;
  SetAges(20, 20);
  screen->ShowAd("failed");
  std::string line;
  for (const std::string& l : logs)
    if (l.find("RVCooldown time is ") != std::string::npos) line = l;
  ASSERT_FALSE(line.empty());
  // Parsing starts just behind the three characters of "is ". If no number followed, strtof would
  // return 0 and the comparison with 20 would fail.
  float age = std::strtof(line.c_str() + line.find("is ") + 3, nullptr);
  EXPECT_NEAR(age, 20.0f, 0.01f);
}

TEST_F(UIManagerTest, BeforeThePublisherSuiteStartsEveryNextMayShowAnInterstitial) {
  // SetPacing is not called here, so the settings keep their starting values, and under those even
  // level 1 with a fresh clock is allowed an interstitial.
  GameLoop::CurrentLevel = 1;
  screen->ShowSuccess(false, false);
  StepSeconds(0.3f);
  Tap(Find(root, "SuccessPanel/Card/NoThanksButton"));
  EXPECT_EQ(interstitials, (std::vector<std::string>{"succeeded"}));
  EXPECT_EQ(Marlin::Analytics::Count(Marlin::AnalyticsRecord::Kind::InterstitialShown), 1);
}

TEST_F(UIManagerTest, AdvertisementNotificationsRestartTheCooldowns) {
  SetPacing(3, 15, 30);
  GameLoop::CurrentLevel = 10;
  StepSeconds(1);
  SetAges(100, 100);
  UIManager::NotifyAd(UIManager::AdNotice::RewardedHidden);
  // The notice reset the rewarded age to 0, so 20 s is under the cooldown of 30. The further 11 s
  // below bring it to 31, and the interstitial age, 100 at the start, has long passed 15.
  StepSeconds(20);
  screen->ShowAd("succeeded");
  EXPECT_TRUE(interstitials.empty()) << "20 s after a rewarded advertisement closed";
  StepSeconds(11);
  screen->ShowAd("succeeded");
  EXPECT_EQ(interstitials.size(), 1u);
  // This restarts the other clock: 5 s later the interstitial age is below 15, so the count stays
  // at 1 although the rewarded cooldown is over.
  UIManager::NotifyAd(UIManager::AdNotice::InterstitialDisplayed);
  StepSeconds(5);
  screen->ShowAd("succeeded");
  EXPECT_EQ(interstitials.size(), 1u);
}

// NotifyAd is static, so a notice can arrive when no screen exists. It must then return normally,
// and the singleton reference must read as null.
TEST_F(UIManagerTest, ADestroyedScreenHearsNoMoreNotifications) {
  world.Destroy(root);
  Step();
  UIManager::NotifyAd(UIManager::AdNotice::InterstitialHidden);  // must not touch the freed screen
  EXPECT_EQ(UIManager::Instance.Get(), nullptr);
}

// ---- success, claim, next -----------------------------------------------------------------------

TEST_F(UIManagerTest, SuccessShowsTheRewardAndTheOfferThenNoThanksLeaves) {
  BarController::BaseCoin = 1350;
  ProgressBar::CurrentLevel = 7;
  GameLoop::SetSoundEnabled(true);
  screen->audioClip = Jingle();
  // The count is compared as a difference, so voices that were already playing do not matter.
  int voicesBefore = eng::Audio::PlayingVoices();
  screen->ShowSuccess(false, true);
  EXPECT_EQ(succeeded, (std::vector<int32_t>{7001}));
  EXPECT_EQ(confetti, 1);
  EXPECT_FALSE(screen->CanMove);
  EXPECT_EQ(Find(root, "SuccessPanel/Card/RewardBox/RewardText")->GetComponent<eng::Text>()->text, "1350");
  EXPECT_TRUE(Shown("SuccessPanel/Card/GetMorePanel"));
  EXPECT_TRUE(Shown("SuccessPanel/Card/NoThanksButton"));
  EXPECT_FALSE(Shown("SuccessPanel/Card/NextButton"));
  EXPECT_EQ(eng::Audio::PlayingVoices() - voicesBefore, 1) << "the jingle plays";
  auto* panel = screen->success.Get();
  EXPECT_FALSE(panel->interactable) << "input waits for the fade";
  StepSeconds(0.3f);
  EXPECT_FLOAT_EQ(panel->alpha, 1.0f);
  EXPECT_TRUE(panel->interactable);

  Tap(Find(root, "SuccessPanel/Card/NoThanksButton"));
  // Movement returns with the tap itself, while the panel is still fading out; the panel goes
  // inactive only after the next 0.3 s.
  EXPECT_TRUE(screen->CanMove);
  EXPECT_TRUE(Logged("Level Started"));
  StepSeconds(0.3f);
  EXPECT_FALSE(panel->object().activeSelf());
}

TEST_F(UIManagerTest, SilentSuccessGoesStraightThroughNext) {
  GameLoop::CurrentLevel = 5;
  GameLoop::SetSoundEnabled(true);
  screen->audioClip = Jingle();
  int voicesBefore = eng::Audio::PlayingVoices();
  // With the first argument true, ShowSuccess runs the next step itself. Movement and the
  // interstitial are therefore checked before any frame has passed and without a tap.
  screen->ShowSuccess(true, false);
  EXPECT_EQ(succeeded.size(), 1u);
  EXPECT_TRUE(screen->CanMove);
  EXPECT_EQ(interstitials.size(), 1u);
  EXPECT_EQ(eng::Audio::PlayingVoices(), voicesBefore) << "no jingle";
  StepSeconds(0.3f);
  EXPECT_FALSE(screen->success->object().activeSelf());
}

TEST_F(UIManagerTest, ClaimThroughTheBarPaysTheMultipliedReward) {
  BarController::BaseCoin = 1350;
  GameLoop::SetCurrentCoin(1350);
  screen->ShowSuccess(false, false);
  StepSeconds(0.3f);
  ASSERT_NE(Bar(), nullptr);
  Bar()->SetSweepPosition(0.25);
  // The speed is almost nothing, so the frames that pass around the tap cannot carry the needle
  // out of the zone and change the multiplier.
  Bar()->currentBarSpeed = 0.0001f;  // resting on the best zone
  Tap(Find(root, "SuccessPanel/Card/GetMorePanel/ClaimButton"));
  EXPECT_TRUE(Bar()->slowDown);
  // The tap only slows the bar. The advertisement is requested some frames later, so the test
  // steps until the request appears or 2 s have gone.
  ASSERT_TRUE(StepUntil([&] { return !rewardedSources.empty(); }, 2.0f)) << "the bar reports after its pulse";
  EXPECT_EQ(rewardedSources, (std::vector<std::string>{"Claim5x"}));
  EXPECT_EQ(screen->multiplier, 5);
  FinishRewarded(true);
  EXPECT_EQ(screen->rewardText->text, "6750");
  // The label shows the full 1350 * 5 = 6750, but only the four extra shares are paid. The balance
  // of 1350 set above stands for the base reward already held, so it also ends at 6750.
  EXPECT_EQ(GameLoop::CurrentCoin(), 1350 + 1350 * 4);
  EXPECT_FALSE(Shown("SuccessPanel/Card/GetMorePanel"));
  EXPECT_FALSE(Shown("SuccessPanel/Card/NoThanksButton"));
  EXPECT_TRUE(Shown("SuccessPanel/Card/NextButton"));
  EXPECT_TRUE(screen->tweener.IsActive()) << "the reward pulses";

  Tap(Find(root, "SuccessPanel/Card/NextButton"));
  EXPECT_TRUE(screen->CanMove);
  StepSeconds(0.3f);
  EXPECT_FALSE(screen->success->object().activeSelf());
}

TEST_F(UIManagerTest, ADeclinedClaimRestartsTheBarAndKeepsTheOffer) {
  BarController::BaseCoin = 500;
  screen->ShowSuccess(false, false);
  StepSeconds(0.3f);
  // The needle is left wherever the sweep has taken it, so this test makes no claim about which
  // multiplier the request names.
  Tap(Find(root, "SuccessPanel/Card/GetMorePanel/ClaimButton"));
  ASSERT_TRUE(StepUntil([&] { return !rewardedSources.empty(); }, 2.0f));
  int32_t coins = GameLoop::CurrentCoin();
  FinishRewarded(false);
  // A refusal must undo what the claim tap did: the bar sweeps again and its button can be pressed
  // for another try.
  EXPECT_FALSE(Bar()->slowDown);
  EXPECT_GT(Bar()->currentBarSpeed, 0.0f);
  EXPECT_TRUE(Find(root, "SuccessPanel/Card/GetMorePanel/ClaimButton")->GetComponent<eng::Button>()->interactable);
  EXPECT_TRUE(Shown("SuccessPanel/Card/GetMorePanel"));
  EXPECT_FALSE(Shown("SuccessPanel/Card/NextButton"));
  EXPECT_EQ(GameLoop::CurrentCoin(), coins);
  EXPECT_EQ(screen->rewardText->text, "500");
}

TEST_F(UIManagerTest, ClaimWithoutABarTakesFive) {
  BarController::BaseCoin = 1350;
  screen->ShowSuccess(false, false);
  // With no bar there is no pulse to wait for, so the request is made inside this call, without a
  // frame.
  screen->ClaimMore(nullptr);
  EXPECT_EQ(rewardedSources, (std::vector<std::string>{"Claim5x"}));
  FinishRewarded(true);
  EXPECT_EQ(screen->rewardText->text, "6750");
  // The balance starts at 0 here, so it ends with just the four extra shares, 5400, while the
  // label shows 6750.
  EXPECT_EQ(GameLoop::CurrentCoin(), 1350 * 4);
}

TEST_F(UIManagerTest, ASecondTapDuringTheFadeOutDoesNotRunNextTwice) {
  GameLoop::CurrentLevel = 1;
  screen->ShowSuccess(false, false);
  StepSeconds(0.3f);
  Object* noThanks = Find(root, "SuccessPanel/Card/NoThanksButton");
  Tap(noThanks);
  // The panel is still fading out at this point, so the button is still there to be hit; only the
  // first tap may count.
  Tap(noThanks);
  EXPECT_EQ(CountLogged("Level Started"), 1);
  EXPECT_EQ(interstitials.size(), 1u);
}

TEST_F(UIManagerTest, AClosingResultScreenLetsTouchesThroughAndAnOpeningOneHoldsThemBack) {
  GameLoop::CurrentLevel = 1;
  eng::vec2 middle;
  ASSERT_TRUE(eng::Ui::ScreenCenterOf(screen->success->object(), middle));
  // The probe point has to be free beforehand, otherwise a later hit could come from something
  // other than the result panel.
  ASSERT_FALSE(eng::Ui::IsOverBlockingUi(world, middle)) << "something else covers the middle of the screen";

  screen->ShowSuccess(false, false);
  Step();
  EXPECT_TRUE(eng::Ui::IsOverBlockingUi(world, middle)) << "from the first frame of the fade-in";
  StepSeconds(0.3f);
  Tap(Find(root, "SuccessPanel/Card/NoThanksButton"));
  // If the fade had already ended, the panel would be inactive and the next check would pass
  // without testing the fade-out.
  ASSERT_TRUE(screen->success->object().activeSelf()) << "the fade-out should still be running";
  EXPECT_FALSE(eng::Ui::IsOverBlockingUi(world, middle)) << "the next level is playable already";
  StepSeconds(0.3f);
  ASSERT_FALSE(screen->success->object().activeSelf());

  // Shown again once gone: the previous fade-out left it letting touches through.
  screen->ShowSuccess(false, false);
  Step();
  EXPECT_TRUE(eng::Ui::IsOverBlockingUi(world, middle));
  // Holding touches back and accepting button presses are separate states: the first begins with
  // the opening frame, the second when the fade is complete.
  EXPECT_FALSE(screen->success->interactable) << "its buttons wait for the fade";
}

// ---- failure, restart, skip ---------------------------------------------------------------------

TEST_F(UIManagerTest, FailureOffersRestartWhichReloadsTheScene) {
  ProgressBar::CurrentLevel = 3;
  // The two level counters differ, so the 3001 below shows that the report follows ProgressBar's 3
  // and not GameLoop's 2.
  GameLoop::CurrentLevel = 2;
  screen->ShowFail();
  EXPECT_EQ(failed, (std::vector<int32_t>{3001}));
  EXPECT_FALSE(screen->CanMove);
  StepSeconds(0.3f);
  EXPECT_TRUE(screen->fail->interactable);
  Tap(Find(root, "FailPanel/Card/RestartButton"));
  EXPECT_EQ(levelKills, 1) << "the restart raises LevelKill before the reload";
  EXPECT_EQ(interstitials, (std::vector<std::string>{"failed"}));
  // The tap has reloaded the scene, so from there on only the fixture's recorders and the world
  // are read, not root or screen.
  EXPECT_EQ(world.SceneIndex(), GameLoop::kGameSceneIndex);
}

TEST_F(UIManagerTest, SkipNeedsARewardedAdvertisement) {
  screen->ShowFail();
  StepSeconds(0.3f);
  Tap(Find(root, "FailPanel/Card/SkipButton"));
  EXPECT_EQ(rewardedSources, (std::vector<std::string>{"SkipLevel"}));
  FinishRewarded(false);
  // Two more frames give a skip that was merely delayed the chance to show up before the level is
  // checked.
  Step(2);
  EXPECT_EQ(levelKills, 0);
  EXPECT_EQ(GameLoop::CurrentLevel, 0);

  Tap(Find(root, "FailPanel/Card/SkipButton"));
  FinishRewarded(true);
  EXPECT_EQ(levelKills, 1);
  EXPECT_EQ(GameLoop::CurrentLevel, 1);
  // The new level must also be in the stored preferences, not only in memory.
  EXPECT_EQ(eng::Prefs::GetInt("CurrentLevel"), 1);
}

// ---- placements and the rest --------------------------------------------------------------------

TEST_F(UIManagerTest, MediumRectangleShowsInsideItsPlaceholder) {
  eng::UiRect shownIn;
  int hides = 0;
  FlowSdk::ShowMediumRect = [&](const eng::UiRect& r) { shownIn = r; };
  FlowSdk::HideMediumRect = [&] { ++hides; };
  screen->ShowCrossPromo();
  EXPECT_NEAR(shownIn.size().x, 720, 1e-3f);
  EXPECT_NEAR(shownIn.size().y, 600, 1e-3f);
  EXPECT_NEAR(shownIn.min.y, 200, 1e-3f);

  // A shorter phone (16:9) with the success card open: a smaller box of the same shape in the band
  // between the banner strip and the card, clear of the room button.
  eng::Input::SetScreenSize(1080, 1920);
  screen->ShowSuccess(false, false);
  StepSeconds(0.3f);
  // The placement is worked out again on this call, so it comes after the fade, when the card is
  // in its final place.
  screen->ShowCrossPromo();
  const eng::UiRect card = Find(root, "SuccessPanel/Card")->GetComponent<eng::RectTransform>()->ScreenRect();
  const eng::UiRect roomRect = Find(root, "RoomButton")->GetComponent<eng::RectTransform>()->ScreenRect();
  EXPECT_LT(shownIn.max.y, card.min.y);
  EXPECT_GT(shownIn.min.y, eng::BannerHeight(1920));
  EXPECT_GT(shownIn.min.x, roomRect.max.x);
  EXPECT_NEAR(shownIn.size().x / shownIn.size().y, 720.0f / 600, 1e-3f);
  // Scaled by screen width, the 600 high box would be 600 * 1080 / 1242, about 522 pixels. It may
  // shrink further to fit the band, but must stay above that height times kSmallestCrossPromo.
  EXPECT_GT(shownIn.size().y, 600 * 1080 / 1242.0f * UIManager::kSmallestCrossPromo);
  // The screen size is static state, and other tests probe fixed pixel positions on this larger
  // size.
  eng::Input::SetScreenSize(1242, 2688);

  screen->HideBabyRoomButton();
  EXPECT_EQ(hides, 1);
  auto* room = Find(root, "RoomButton")->GetComponent<UIAnimationItem>();
  EXPECT_FALSE(room->isShown);
  StepSeconds(0.4f);
  EXPECT_TRUE(room->object().activeSelf()) << "closed, not hidden";
}

TEST_F(UIManagerTest, WholeScreenFadesOnRealTime) {
  auto* group = root->GetComponent<eng::CanvasGroup>();
  // With game time stopped, the fades can finish only if they run on unscaled time.
  eng::Time::SetTimeScale(0);
  screen->HideCanvas();
  StepSeconds(0.3f);
  EXPECT_FLOAT_EQ(group->alpha, 0.0f);
  screen->ShowCanvas();
  StepSeconds(0.3f);
  EXPECT_FLOAT_EQ(group->alpha, 1.0f);
}

TEST_F(UIManagerTest, ResultScreensHideTheLevelHelpers) {
  auto* bar = Find(root, "ProgressBar")->GetComponent<ProgressBar>();
  bar->SetLevel(4, 1);
  StepSeconds(0.8f);
  EXPECT_NEAR(bar->transform().localScale().x, 1.0f, 1e-4f);
  screen->ShowFail();
  // The title must be gone the moment the panel accepts input, whereas the bar's own shrinking is
  // given another 0.8 s.
  ASSERT_TRUE(StepUntil([&] { return screen->fail->interactable; }, 1.0f));
  EXPECT_FALSE(bar->levelText->object().activeSelf()) << "the level title is gone once the panel is up";
  StepSeconds(0.8f);
  EXPECT_NEAR(bar->transform().localScale().x, 0.0f, 1e-4f);
}

// The needle sweeps across the multiplier labels: wherever it stands (and while it pulses), no part of it
// crosses a label's line of text.
TEST_F(UIManagerTest, TheBarsNeedleNeverCrossesAMultiplierLabel) {
  screen->ShowSuccess(false, false);
  StepSeconds(0.3f);
  ASSERT_NE(Bar(), nullptr);
  std::vector<eng::Text*> labels;
  Bar()->object().GetComponentsInChildren<eng::Text>(labels);
  ASSERT_EQ(labels.size(), 7u);
  std::vector<eng::Image*> needleParts;
  Bar()->needle->object().GetComponentsInChildren<eng::Image>(needleParts);
  ASSERT_FALSE(needleParts.empty());
  auto overlap = [](const eng::UiRect& a, const eng::UiRect& b) {
    // The comparisons are strict, so rectangles that only share an edge do not count as crossing.
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
  };
  for (double t = 0; t < 1.0; t += 0.02) {
    Bar()->SetSweepPosition(t);
    Bar()->needle->transform().SetLocalScale(eng::vec3(t < 0.5 ? 1.0f : 1.9f));  // up to its pulse
    for (eng::Text* label : labels) {
      eng::UiRect line = label->object().GetComponent<eng::RectTransform>()->ScreenRect();
      // Screen height over sizeDelta gives pixels per canvas unit. This holds for labels whose
      // anchors do not stretch vertically, because only then is sizeDelta.y the real height.
      const float pixelsPerUnit = line.size().y / label->object().GetComponent<eng::RectTransform>()->sizeDelta.y;
      const float half = 0.5f * label->fontSize * pixelsPerUnit;
      const float middle = line.center().y;
      line.min.y = middle - half;
      line.max.y = middle + half;
      for (eng::Image* part : needleParts)
        EXPECT_FALSE(overlap(part->object().GetComponent<eng::RectTransform>()->ScreenRect(), line))
            << "at " << t << " the needle's " << part->object().name() << " crosses " << label->text;
    }
  }
}

}  // namespace
