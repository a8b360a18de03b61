/*
 * Exercises the settings panel together with the level screen it covers: stored sound and haptic
 * switches, opening and closing, the privacy dialog and the outgoing links. LoadPanel brings up
 * both screens and runs one step, in which the stored values reach the cached flags, the listener
 * volume and the check or cross icons. Preferences therefore have to be written before LoadPanel.
 * Calls that leave the game are replaced by lambdas or collected in a list, and the last test
 * covers the handler list on its own.
 */
#include "game/core/SettingsController.h"

#include <gtest/gtest.h>

#include "fixtures/ui/FlowWorld.h"
#include "platform/audio.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "sdk/foundation/TidepoolSettings.h"

namespace {

using eng::Object;

class SettingsTest : public flowtest::FlowWorld {
 protected:
  void SetUp() override {
    FlowWorld::SetUp();
    // Both notifications are static. Handlers left by an earlier test hold references to that
    // test's local variables, and raising them here would write to memory that is gone.
    SettingsController::SettingsOpened.Clear();
    SettingsController::SettingsClosed.Clear();
  }
  void LoadPanel() {
    flow = Load("Prefabs/UI/LevelFlowCanvas");
    root = Load("Prefabs/UI/SettingsPanel");
    ASSERT_NE(root, nullptr);
    panel = Find(root, "Panel")->GetComponent<SettingsController>();
    ASSERT_NE(panel, nullptr);
    Step();  // Start applies the stored switches
  }
  std::string SpriteOf(const char* path) { return Find(root, path)->GetComponent<eng::Image>()->sprite; }

  Object* flow = nullptr;
  Object* root = nullptr;
  SettingsController* panel = nullptr;
};

TEST_F(SettingsTest, FirstStartTurnsBothSwitchesOnAndStoresThem) {
  LoadPanel();
  EXPECT_TRUE(GameLoop::isSoundEnabledCached);
  EXPECT_TRUE(GameLoop::isHapticEnabledCached);
  // The default of -1 tells a missing entry from a stored 0, so this proves that the first start
  // really wrote the value.
  EXPECT_EQ(eng::Prefs::GetInt("SoundOn", -1), 1);
  EXPECT_EQ(eng::Prefs::GetInt("HapticOn", -1), 1);
  EXPECT_EQ(SpriteOf("Panel/Card/SoundRow/SoundButton"), "Check");
  EXPECT_EQ(SpriteOf("Panel/Card/HapticRow/HapticButton"), "Check");
  EXPECT_FLOAT_EQ(eng::Audio::ListenerVolume(), 1.0f);
}

TEST_F(SettingsTest, StoredSwitchesAreAppliedUnchanged) {
  // Stored before LoadPanel, since the values are read in the panel's Start. Sound off and haptics
  // on also differ, which would expose swapped keys.
  eng::Prefs::SetInt("SoundOn", 0);
  eng::Prefs::SetInt("HapticOn", 1);
  LoadPanel();
  EXPECT_FALSE(GameLoop::isSoundEnabledCached);
  EXPECT_EQ(eng::Prefs::GetInt("SoundOn", -1), 0);
  EXPECT_FLOAT_EQ(eng::Audio::ListenerVolume(), 0.0f);
  EXPECT_EQ(SpriteOf("Panel/Card/SoundRow/SoundButton"), "Cross");
  EXPECT_EQ(SpriteOf("Panel/Card/HapticRow/HapticButton"), "Check");
}

TEST_F(SettingsTest, OpeningThePanelByTouchFadesTheFlowScreenAndNotifies) {
  LoadPanel();
  int opened = 0, closed = 0, mediumRectHides = 0;
  SettingsController::SettingsOpened.Add([&] { ++opened; });
  // The id is kept because a handler can only be removed by it, as happens at the end of this
  // test.
  int closedId = SettingsController::SettingsClosed.Add([&] { ++closed; });
  FlowSdk::HideMediumRect = [&] { ++mediumRectHides; };
  // Must be in place before the panel opens, as the privacy button's visibility is settled at that
  // moment.
  FlowSdk::IsConsentDetailed = [] { return true; };

  Tap(Find(root, "SettingsButton"));
  EXPECT_TRUE(panel->isSettingsVisible);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(mediumRectHides, 1);
  EXPECT_TRUE(Find(root, "Panel/BG")->activeSelf());
  EXPECT_TRUE(Find(root, "Panel/Card/PrivacyButton")->activeSelf()) << "detailed consent shows the privacy button";
  StepSeconds(0.3f);
  EXPECT_FLOAT_EQ(panel->object().GetComponent<eng::CanvasGroup>()->alpha, 1.0f);
  // The two screens fade against each other: when the panel has reached alpha 1, the level screen
  // behind it is at 0. Closing reverses this.
  EXPECT_FLOAT_EQ(flow->GetComponent<eng::CanvasGroup>()->alpha, 0.0f);

  Tap(Find(root, "Panel/Card/SoundRow/SoundButton"));
  EXPECT_FALSE(GameLoop::IsSoundEnabled());
  EXPECT_EQ(eng::Prefs::GetInt("SoundOn"), 0);
  EXPECT_EQ(SpriteOf("Panel/Card/SoundRow/SoundButton"), "Cross");
  Tap(Find(root, "Panel/Card/HapticRow/HapticButton"));
  EXPECT_FALSE(GameLoop::IsHapticEnabled());
  EXPECT_EQ(SpriteOf("Panel/Card/HapticRow/HapticButton"), "Cross");

  Tap(Find(root, "Panel/Card/CloseButton"));
  EXPECT_FALSE(panel->isSettingsVisible);
  EXPECT_EQ(closed, 1);
  StepSeconds(0.3f);
  EXPECT_FALSE(Find(root, "Panel/BG")->activeSelf());
  EXPECT_FLOAT_EQ(flow->GetComponent<eng::CanvasGroup>()->alpha, 1.0f);
  EXPECT_FALSE(eng::Ui::IsOverBlockingUi(world, {621, 1344})) << "a closed panel lets touches reach the game";

  SettingsController::SettingsClosed.Remove(closedId);
  // A second round of opening and closing after the removal: the counter stays at 1 although the
  // panel closes again.
  panel->ShowPanel();
  panel->HidePanel();
  EXPECT_EQ(closed, 1) << "a removed handler is not called";
}

TEST_F(SettingsTest, EveryPartOfASwitchRowFlipsItOnTheFirstTapAndOffLooksOff) {
  LoadPanel();
  Tap(Find(root, "SettingsButton"));
  StepSeconds(0.3f);
  // Taken while sound is still on, as the reference for every comparison in the loop.
  const eng::Color onColour = Find(root, "Panel/Card/SoundRow")->GetComponent<eng::Image>()->color;
  // The label, the row's empty left end and the check icon: each tap flips the switch once.
  eng::vec2 rowCenter;
  ASSERT_TRUE(eng::Ui::ScreenCenterOf(*Find(root, "Panel/Card/SoundRow"), rowCenter));
  const eng::UiRect row = Find(root, "Panel/Card/SoundRow")->GetComponent<eng::RectTransform>()->ScreenRect();
  struct Case {
    const char* what;
    eng::vec2 at;
  } cases[] = {
      {"label", rowCenter + eng::vec2(-120, 0)},
      {"left end of the row", eng::vec2(row.min.x + 30, rowCenter.y)},
      {"check icon", rowCenter + eng::vec2(270 * row.size().x / 780, 0)},
  };
  bool on = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pointer.Tap(0, c.at);
    Step(3);
    // The expected state alternates off, on, off. If both the row and the button inside it reacted
    // to one tap, the switch would flip twice and appear unchanged, which this catches.
    on = !on;
    EXPECT_EQ(GameLoop::IsSoundEnabled(), on);
    EXPECT_EQ(SpriteOf("Panel/Card/SoundRow/SoundButton"), on ? "Check" : "Cross");
    const eng::Color rowColour = Find(root, "Panel/Card/SoundRow")->GetComponent<eng::Image>()->color;
    EXPECT_EQ(rowColour == onColour, on) << "the off row is coloured differently";
  }
}

TEST_F(SettingsTest, PrivacyButtonStaysHiddenWithoutDetailedConsent) {
  LoadPanel();
  panel->ShowPanel();
  EXPECT_FALSE(Find(root, "Panel/Card/PrivacyButton")->activeSelf());
  std::function<void(const std::string&, int32_t)> done;
  // Keeps the callback instead of showing a dialog, so the test can finish the consent flow
  // itself, once with success and once with an error.
  FlowSdk::ShowConsentFlow = [&](std::function<void(const std::string&, int32_t)> d) { done = std::move(d); };
  panel->DisplayPrivacy();
  ASSERT_TRUE(done);
  // An empty message means success, whatever is logged for it; a message with text is logged
  // together with its code, as in the second call.
  done("", 0);
  EXPECT_TRUE(Logged("Max Consent Showing"));
  done("network down", 7);
  EXPECT_TRUE(Logged("network down ERROR CODE: 7"));
}

TEST_F(SettingsTest, LinksOpenOnlyForWebAndStoreAddresses) {
  Tidepool::TidepoolSettings settings;
  settings.Website = "https://example.com/cradle/";
  Tidepool::TidepoolSettings::SetInstance(settings);
  LoadPanel();
  panel->ShowPanel();
  StepSeconds(0.3f);
  Tap(Find(root, "Panel/Card/LinkButton"));
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/cradle/"})) << "an empty link opens the web site";
  // The first two are turned down for their scheme, the third for what follows the address: https
  // alone is not enough when a space and a semicolon come after it. Only the market link is added
  // to the list.
  panel->OpenLink("javascript:alert(1)");
  panel->OpenLink("file:///etc/passwd");
  panel->OpenLink("https://example.com/privacy; rm -rf ~");
  panel->OpenLink("market://details?id=com.cradle.family");
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/cradle/", "market://details?id=com.cradle.family"}));
  // With neither a link nor a website there is no address to fall back on, so nothing opens and
  // the count stays at 2.
  settings.Website.clear();
  Tidepool::TidepoolSettings::SetInstance(settings);
  panel->OpenLink("");
  EXPECT_EQ(opened.size(), 2u);
  Tidepool::TidepoolSettings::Unload();
}

TEST_F(SettingsTest, NotificationsToleratHandlersThatRemoveThemselves) {
  SettingsNotification n;
  int calls = 0;
  // Declared before Add because the handler captures it by reference: the id is assigned only when
  // Add returns, and the handler reads it later, during Raise.
  int id = 0;
  id = n.Add([&] {
    ++calls;
    n.Remove(id);
  });
  n.Add([&] { ++calls; });
  EXPECT_EQ(n.Add(nullptr), 0);
  n.Raise();
  n.Raise();
  // The first Raise reaches both handlers, the second only the one that stayed: 2 + 1 = 3. Removal
  // during a Raise must not make it skip the next handler. The null handler got id 0 and was not
  // stored, so one is left.
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(n.Count(), 1);
}

}  // namespace
