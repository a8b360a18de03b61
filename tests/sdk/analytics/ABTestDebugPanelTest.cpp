// The testers' A/B-test panel made from its real resources and played with taps: a row per active test
// with the right buttons, a tapped group is forced and shown, reset and clear, closing, and a panel that
// outlives scene loads.
#include "sdk/analytics/ABTestDebugPanel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/engine/Object.h"
#include "platform/engine/Resources.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "sdk/analytics/Analytics.h"
#include "sdk/analytics/AnalyticsFixture.h"

namespace Tidepool::test {
namespace {

// Starts the analytics with two tests whose numbers are already stored, which makes the group on
// each row known in advance. The helpers look the panel and its rows up afresh on every call, so
// they hold no pointer to a panel that has been destroyed.
class ABTestDebugPanelTest : public AnalyticsTest {
 protected:
  ABTestDebugPanelTest() {
    // Both registrations come before a panel is opened, because the JSON resources name their
    // components by type.
    eng::RegisterUiComponents();
    RegisterABTestPanelComponents();
    // "colors": everyone in the test, so no group 0; "prices": half, so 0 first.
    settings.ABTestElements = {{"colors", 1.0f, 2}, {"prices", 0.5f, 3}};
    // Stored before Start so that no random number is drawn. With percent 1.0 and two groups a
    // group spans 0.5, so 0.7 falls in the second. For "prices", 0.9 is not below 0.5 and lies
    // outside the test.
    DevicePrefs::SetFloat("abr_colors", 0.7f);  // group 2 of 2
    DevicePrefs::SetFloat("abr_prices", 0.9f);  // outside: group 0
    Start();
  }
  ~ABTestDebugPanelTest() override {
    // The panel outlives scene loads, so it is closed by hand. The resource root is global too,
    // and the last test points it at a temporary folder.
    Analytics::HideABTestPanel();
    eng::Resources::SetRoot(std::string(CRADLE_SOURCE_DIR) + "/assets");
  }

  // Null while no panel is open and again once the panel has been destroyed.
  eng::Object* Panel() { return Analytics::abTestPanel.Get(); }
  std::vector<ABTestListElement*> Rows() {
    std::vector<ABTestListElement*> rows;
    // With no panel the list stays empty, so callers can count rows without checking first.
    if (Panel()) Panel()->GetComponentsInChildren(rows);
    return rows;
  }
  ABTestListElement* Row(const std::string& test) {
    for (ABTestListElement* row : Rows())
      if (row->abTest == test) return row;
    return nullptr;
  }
  std::string RowText(const std::string& test) {
    ABTestListElement* row = Row(test);
    // The fallback text makes a missing row show up as a readable mismatch and not as a null
    // access.
    return row && row->abTestNameAndValueText ? row->abTestNameAndValueText->text : "(no row)";
  }
  // The group numbers on a row's buttons as a finger sees them, left to right, and the one coloured green.
  std::vector<std::string> Labels(const std::string& test, std::string* green = nullptr) {
    std::vector<std::string> labels;
    std::vector<ABTestGroupButton*> buttons;
    if (ABTestListElement* row = Row(test)) row->object().GetComponentsInChildren(buttons);
    for (ABTestGroupButton* button : buttons) {
      std::vector<eng::Text*> texts;
      button->object().GetComponentsInChildren(texts);
      labels.push_back(texts.empty() ? "?" : texts.front()->text);
      const eng::Image* image = button->object().GetComponent<eng::Image>();
      // Labels are appended, so two green buttons would give something like "03" and fail the
      // comparison with "0". The caller must pass an empty string.
      if (green && image && image->color == ABTestListElement::kCurrentColor) *green += labels.back();
    }
    return labels;
  }
  // Taps the middle of the widget through the simulated pointer, so the widget has to be reachable
  // on screen. A failed ASSERT leaves just this helper, and the calling test carries on.
  void TapObject(eng::Object* widget, const std::string& what) {
    ASSERT_NE(widget, nullptr) << what;
    eng::vec2 center;
    ASSERT_TRUE(eng::Ui::ScreenCenterOf(*widget, center)) << what;
    pointer.Tap(0, center);
    Step(3);
  }
  // Picks the button by its GroupID and not by its label, so a wrong label cannot redirect the
  // tap.
  void TapGroup(const std::string& test, int32_t group) {
    std::vector<ABTestGroupButton*> buttons;
    ABTestListElement* row = Row(test);
    ASSERT_NE(row, nullptr) << test;
    row->object().GetComponentsInChildren(buttons);
    for (ABTestGroupButton* button : buttons)
      if (button->GroupID == group) return TapObject(&button->object(), test + " group " + std::to_string(group));
    ADD_FAILURE() << "no button " << group << " on " << test;
  }
};

TEST_F(ABTestDebugPanelTest, OpensWithARowPerTestShowingItsGroupAndButtons) {
  Analytics::ShowABTestPanel();
  ASSERT_NE(Panel(), nullptr);
  ASSERT_EQ(Rows().size(), 2u);
  EXPECT_EQ(Rows()[0]->abTest, "colors") << "settings order";
  const struct {
    const char* test;
    const char* text;
    std::vector<std::string> labels;
    // Three groups in "prices" make four buttons, because 0 stands for being outside the test.
    const char* green;
  } cases[] = {
      {"colors", "colors: 2", {"1", "2"}, "2"},
      {"prices", "prices: 0", {"0", "1", "2", "3"}, "0"},
  };
  for (const auto& c : cases) {
    std::string green;
    EXPECT_EQ(RowText(c.test), c.text);
    EXPECT_EQ(Labels(c.test, &green), c.labels) << c.test;
    EXPECT_EQ(green, c.green) << c.test << ": only the group in force is green";
  }
  EXPECT_FALSE(Panel()->Find("Panel/EmptyNotice")->activeSelf()) << "tests are listed: no empty notice";
  Analytics::ShowABTestPanel();
  Step(1);
  EXPECT_EQ(Rows().size(), 2u) << "a second open keeps the one panel";
}

TEST_F(ABTestDebugPanelTest, WithNoActiveTestItSaysSo) {
  settings.ABTestElements.clear();
  // The fixture has already started with two tests, so the emptied settings need a new run to take
  // effect.
  Restart();
  Analytics::ShowABTestPanel();
  ASSERT_NE(Panel(), nullptr);
  EXPECT_TRUE(Rows().empty());
  eng::Object* notice = Panel()->Find("Panel/EmptyNotice");
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->activeSelf());
}

TEST_F(ABTestDebugPanelTest, TappingAGroupForcesItAndTheRowShowsIt) {
  Analytics::ShowABTestPanel();
  Step(1);
  // The stored 0.9 keeps this device out of the test, so group 3 can come only from the tap.
  TapGroup("prices", 3);
  EXPECT_EQ(Analytics::GetGroupForABTest("prices"), 3);
  EXPECT_EQ(DevicePrefs::GetInt("abcustom_prices", -1), 3) << "stored, so a restart keeps it";
  EXPECT_EQ(RowText("prices"), "prices: 3");
  std::string green;
  Labels("prices", &green);
  EXPECT_EQ(green, "3");
  EXPECT_EQ(RowText("colors"), "colors: 2") << "the other test is untouched";

  // Reset drops the forced group, and 0.9 against percent 0.5 gives 0 again.
  TapObject(Row("prices")->object().Find("ResetButton"), "reset");
  EXPECT_EQ(Analytics::GetGroupForABTest("prices"), 0) << "back to the drawn number";
  EXPECT_EQ(RowText("prices"), "prices: 0");
}

TEST_F(ABTestDebugPanelTest, ClearDeletesTheSavesAndCloseDestroysThePanel) {
  // An ordinary game save, not an analytics value. After the clear, reading it with default 0
  // tells a deleted key from a surviving 7.
  eng::Prefs::SetInt("CurrentLevel", 7);
  Analytics::ShowABTestPanel();
  Step(1);
  TapObject(Panel()->Find("Panel/ClearButton"), "clear");
  EXPECT_EQ(eng::Prefs::GetInt("CurrentLevel", 0), 0);
  ASSERT_NE(Panel(), nullptr) << "clearing keeps the panel open";

  eng::Object* closed = Panel();
  // The name is copied before the tap because the object no longer exists afterwards.
  const std::string name = closed->name();
  TapObject(Panel()->Find("Panel/CloseButton"), "close");
  EXPECT_EQ(Panel(), nullptr);
  // Searching the world as well catches a panel that was merely forgotten by Analytics but still
  // exists.
  EXPECT_EQ(world.FindActive(name), nullptr);
}

TEST_F(ABTestDebugPanelTest, HideDestroysItAndItOutlivesSceneLoads) {
  Analytics::HideABTestPanel();  // nothing open: nothing happens
  Analytics::ShowABTestPanel();
  ASSERT_NE(Panel(), nullptr);
  // A plain scene object serves as the control: it has to vanish, or surviving the load would
  // prove nothing about the panel.
  eng::Ref<eng::Object> sceneObject = world.CreateObject("SceneProp");
  world.LoadScene(1);
  Step(2);
  ASSERT_EQ(sceneObject.Get(), nullptr) << "the load replaced the scene";
  ASSERT_NE(Panel(), nullptr) << "kept across the load";
  EXPECT_EQ(Rows().size(), 2u);
  TapGroup("colors", 1);
  EXPECT_EQ(RowText("colors"), "colors: 1") << "still works after the load";

  Analytics::HideABTestPanel();
  Step(1);
  EXPECT_EQ(Panel(), nullptr);
  EXPECT_EQ(world.FindActive("ABTestCanvas"), nullptr);
  Analytics::ShowABTestPanel();
  EXPECT_NE(Panel(), nullptr) << "it opens again after a hide";
}

TEST_F(ABTestDebugPanelTest, ResourcesThatMakeNoPanelAreReportedAndLeaveNothingBehind) {
  const std::string root = std::string(::testing::TempDir()) + "/abpanel-assets";
  const struct {
    const char* what;
    const char* canvas;
    const char* element;
    const char* message;
  } cases[] = {
      {"canvas without its component", R"({"components":[{"type":"Canvas"}]})", nullptr,
       "\"Tidepool/ABTestCanvas\" made no ABTestDebugPanel"},
      {"row without its component", nullptr, R"({"components":[{"type":"RectTransform"}]})",
       "\"Tidepool/ABTestElement\" made no ABTestListElement"},
  };
  for (const auto& c : cases) {
    // The folder is emptied for every case because copy_file fails when its target exists. It also
    // brings back the intact files, so each case breaks exactly one.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root + "/Tidepool");
    for (const char* file : {"ABTestCanvas", "ABTestElement", "ABTestGroupButton"})
      std::filesystem::copy_file(std::string(CRADLE_SOURCE_DIR) + "/assets/Tidepool/" + file + ".json",
                                 root + "/Tidepool/" + file + ".json");
    // A null entry leaves the copied resource as it is; otherwise the broken text overwrites it.
    if (c.canvas) std::ofstream(root + "/Tidepool/ABTestCanvas.json") << c.canvas;
    if (c.element) std::ofstream(root + "/Tidepool/ABTestElement.json") << c.element;
    eng::Resources::SetRoot(root);
    lines.clear();
    // Counting the world's roots reveals a half-built canvas left behind. In the row case the
    // canvas itself is sound, so there is something to clean up.
    const size_t rootsBefore = world.Roots().size();
    Analytics::ShowABTestPanel();
    Step(1);
    // One message is expected even in the row case, where two tests are active. Reporting every
    // failed row would give 2.
    EXPECT_EQ(CountLines(c.message, eng::LogLevel::Error), 1) << c.what;
    EXPECT_EQ(Rows().size(), 0u) << c.what;
    Analytics::HideABTestPanel();
    Step(1);
    EXPECT_EQ(world.Roots().size(), rootsBefore) << c.what;
  }
}

}  // namespace
}  // namespace Tidepool::test
