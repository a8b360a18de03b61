/*
 * Checks the debug console entries that SROptions provides: how they are grouped and what they do
 * to the save, the ads, the A/B test groups and the pop-ups. Tests reach an action either by name
 * through eng::DebugConsole or directly on the object returned by Options(). SROptions::Create()
 * makes that object and its entries, so the fixture calls it before each test. Results are read
 * from prefs, log lines, live scene objects and the screen state of the simulated ad network.
 */
#include "sdk/debug/SROptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/debug_console.h"
#include "platform/engine/Application.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "sdk/analytics/ABTestDebugPanel.h"
#include "sdk/foundation/Foundation.h"
#include "sdk/foundation/RatePopup.h"
#include "tests/sdk/ads/AdsFixture.h"

namespace Tidepool::test {
namespace {

class SROptionsTest : public AdsTest {
 protected:
  SROptionsTest() {
    // The console outlives a single test, so old entries go before Create() adds its own;
    // otherwise the count of 13 below would not hold.
    eng::DebugConsole::Clear();
    SROptions::Create();
  }
  ~SROptionsTest() override {
    // Pressing DeleteSave_x5 five times requests a quit, which must not carry over into the next
    // test.
    eng::Application::ClearQuitRequest();
    eng::DebugConsole::Clear();
  }
  // Valid only once Create() has run, since the pointer is dereferenced unchecked.
  SROptions& Options() { return *SROptions::Current(); }
};

TEST_F(SROptionsTest, TheConsoleListsEveryActionUnderItsCategory) {
  EXPECT_EQ(eng::DebugConsole::Categories(), (std::vector<std::string>{"Tidepool", "ADVERT", "MAXSDK", ""}));
  // Invoke() is the left operand, so DeleteSave_x5 is pressed here too and only its return value
  // is excused. One press is harmless because the save goes at the fifth.
  for (const char* name : {"DeleteSave_x5", "AbPanel", "ShowConsent", "RatePopup"})
    EXPECT_TRUE(eng::DebugConsole::Invoke("Tidepool", name) || std::string(name) == "DeleteSave_x5") << name;
  EXPECT_TRUE(eng::DebugConsole::Invoke("", "ProjectTest"));
  EXPECT_EQ(CountLines("ProjectTest"), 1);
  EXPECT_FALSE(eng::DebugConsole::Invoke("ADVERT", "NoSuchAction"));
  SROptions::Create();  // a second start-up makes no second set of entries
  EXPECT_EQ(eng::DebugConsole::Options().size(), 13u);
}

TEST_F(SROptionsTest, DeleteSaveNeedsFivePresses) {
  eng::Prefs::SetInt("CurrentLevel", 7);
  // Four presses leave the level at 7, the fifth deletes it and requests a quit. The sixth,
  // further down, leaves the new value 3 alone, so the action fires at exactly five presses and
  // does not start counting again.
  for (int i = 0; i < 4; ++i) Options().DeleteSave_x5();
  EXPECT_EQ(eng::Prefs::GetInt("CurrentLevel", 0), 7);
  EXPECT_FALSE(eng::Application::QuitRequested());
  Options().DeleteSave_x5();
  EXPECT_EQ(eng::Prefs::GetInt("CurrentLevel", 0), 0);
  EXPECT_TRUE(eng::Application::QuitRequested());
  // Without this the last check would still see the request made by the fifth press.
  eng::Application::ClearQuitRequest();
  eng::Prefs::SetInt("CurrentLevel", 3);
  Options().DeleteSave_x5();
  EXPECT_EQ(eng::Prefs::GetInt("CurrentLevel", 0), 3) << "further presses do nothing";
  EXPECT_FALSE(eng::Application::QuitRequested());
}

TEST_F(SROptionsTest, ToggleBannerInitialisesOnceThenShowsAndHidesInTurn) {
  StartNetwork();
  Options().ToggleBanner();
  // The first toggle has to initialise and load the banner, which takes simulated time. The later
  // toggles take effect at once and need no step.
  StepSeconds(1.5f);
  EXPECT_TRUE(Options().bannerInit);
  EXPECT_TRUE(sim->ScreenState().bannerVisible);
  Options().ToggleBanner();
  EXPECT_FALSE(sim->ScreenState().bannerVisible);
  Options().ToggleBanner();
  EXPECT_TRUE(sim->ScreenState().bannerVisible);
  EXPECT_EQ(sim->LoadRequests(kBanner), 1) << "initialised once";
}

TEST_F(SROptionsTest, ToggleMRecShowsOverAnEmptyRectangleThenHides) {
  std::vector<std::string> changed;
  Options().PropertyChanged.Add([&](const std::string& name) { changed.push_back(name); });
  StartNetwork();
  Options().ToggleMREC();
  // The flag turns true straight after the toggle, with no time stepped for an ad to load.
  EXPECT_TRUE(MnAdvert::mrec->wasActive);
  Options().ToggleMREC();
  EXPECT_FALSE(MnAdvert::mrec->wasActive);
  // Each toggle raises one notification, which carries the name of the changed property.
  EXPECT_EQ(changed, (std::vector<std::string>{"stateMREC", "stateMREC"}));
}

TEST_F(SROptionsTest, AdActionsWriteTheirResults) {
  // Placeholders: every show reports at once that nothing was shown.
  Options().ShowInterstitial();
  Options().ShowRewarded();
  Options().ShowAppOpen();
  Options().ShowOfferwall();
  EXPECT_EQ(CountLines("Interstitial:OnClose:False", eng::LogLevel::Warning), 1);
  // A rewarded ad reports twice, once for closing and once for the reward, and both must say False
  // when nothing was shown.
  EXPECT_EQ(CountLines("Rewarded:OnClose:False", eng::LogLevel::Warning), 1);
  EXPECT_EQ(CountLines("Rewarded:OnReward:False", eng::LogLevel::Warning), 1);
  EXPECT_EQ(CountLines("AppOpen:OnClose:False", eng::LogLevel::Warning), 1);

  // Started from the console, then shown to the end by the network.
  Options().Init_MnAdvert();
  // The console action only begins the start-up; initComplete() turns true after the network has
  // finished its own.
  sim->InitializeSdk("k");
  ASSERT_TRUE(StepUntil([] { return MnAdvert::initComplete(); }, 5));
  // An ad shown before it has loaded would report False again.
  WaitReady();
  Options().ShowRewarded();
  // Seven seconds let the simulated ad play to its end, so that the reward is granted.
  StepSeconds(7);
  EXPECT_EQ(CountLines("Rewarded:OnReward:True", eng::LogLevel::Warning), 1);
  EXPECT_EQ(CountLines("Rewarded:OnClose:True", eng::LogLevel::Warning), 1);
  // Ads started from the console are marked with its own source name, which sets their events
  // apart from those of the game. at(0) throws if no such event was stored.
  EXPECT_EQ(Stored("ad_starting").at(0)["ad_source"], SROptions::kSourceName);
  Options().MediationDebugger_Max();
  EXPECT_TRUE(sim->ScreenState().debuggerOpen);
}

TEST_F(SROptionsTest, ABTestGroupsCanBeForcedFromTheConsole) {
  settings.ABTestElements = {ABTestElement{"colour", 1.0f, 3}};
  Restart();
  // Create() adds nothing while an SROptions exists, so Reset() is needed before the entries are
  // rebuilt with the new A/B test.
  SROptions::Reset();
  SROptions::Create();
  const auto categories = eng::DebugConsole::Categories();
  ASSERT_NE(std::find(categories.begin(), categories.end(), "AB Tests"), categories.end());
  EXPECT_TRUE(eng::DebugConsole::SetNumber("AB Tests", "colour", 2));
  EXPECT_EQ(Analytics::GetGroupForABTest("colour"), 2);
  for (const eng::DebugOption& o : eng::DebugConsole::Options()) {
    if (o.name == "colour") {
      // Reads the group back through the entry's getter, proving that the console shows the forced
      // value and not an earlier one.
      EXPECT_EQ(o.getValue(), 2);
    }
  }
}

TEST_F(SROptionsTest, SdkActionsOpenTheABTestPanelAndTheRatingPopup) {
  eng::RegisterUiComponents();
  RegisterFoundationComponents();
  RegisterABTestPanelComponents();
  settings.ABTestElements = {ABTestElement{"colour", 1.0f, 3}};
  Restart();
  ASSERT_TRUE(eng::DebugConsole::Invoke("Tidepool", "AbPanel"));
  eng::Object* panel = Analytics::abTestPanel.Get();
  ASSERT_NE(panel, nullptr);
  EXPECT_NE(panel->GetComponent<ABTestDebugPanel>(), nullptr);
  EXPECT_TRUE(panel->keptAcrossSceneLoads());
  std::vector<ABTestListElement*> rows;
  panel->GetComponentsInChildren(rows);
  // One row is expected for the one configured A/B test; the ASSERT also guards the rows[0] access
  // below.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->abTest, "colour");

  ASSERT_TRUE(eng::DebugConsole::Invoke("Tidepool", "RatePopup"));
  ASSERT_NE(RatePopup::instance, nullptr);
  EXPECT_EQ(RatePopup::instance->object().name(), "RateCanvas");
  // The panel is kept across scene loads, so the test closes it itself.
  Analytics::HideABTestPanel();
}

TEST_F(SROptionsTest, NumberFieldsClampAndApply) {
  int32_t value = 0;
  // Both lambdas refer to the local value, so the entry must not be used after this test body
  // ends. The fixture's destructor clears it from the console.
  eng::DebugConsole::AddNumber("Levels", "Jump", [&] { return value; }, [&](int32_t v) { value = v; }, 1, 10);
  EXPECT_TRUE(eng::DebugConsole::SetNumber("Levels", "Jump", 4));
  EXPECT_EQ(value, 4);
  // A number outside 1 to 10 is pulled to the nearest limit and still counts as success, so 99
  // stores 10. False is returned for an unknown entry.
  EXPECT_TRUE(eng::DebugConsole::SetNumber("Levels", "Jump", 99));
  EXPECT_EQ(value, 10);
  EXPECT_FALSE(eng::DebugConsole::SetNumber("Levels", "Nope", 1));
}

}  // namespace
}  // namespace Tidepool::test
