/*
 * Exercises the debug menu prefab: parsing a typed level number, jumping to that level, and
 * opening and hiding the panel by touch. Parsing and most jumps call DebugMenu directly, while the
 * other tests tap objects on the canvas. A jump shows in GameLoop's statics, in the stored
 * preferences and in the LevelKill raise, which the fixture counts in restarts.
 */
#include "game/core/DebugMenu.h"

#include <gtest/gtest.h>

#include "fixtures/ui/FlowWorld.h"
#include "game/core/Events.h"
#include "platform/prefs.h"

namespace {

using eng::Object;

class DebugMenuTest : public flowtest::FlowWorld {
 protected:
  void SetUp() override {
    FlowWorld::SetUp();
    root = Load("Prefabs/UI/DebugMenu");
    ASSERT_NE(root, nullptr);
    // The component sits on Panel/Menu, but the alpha that shows or hides it belongs to the
    // CanvasGroup on the parent Panel. Both are found by path, so renaming these objects in the
    // prefab breaks the fixture.
    menu = Find(root, "Panel/Menu")->GetComponent<DebugMenu>();
    panel = Find(root, "Panel")->GetComponent<eng::CanvasGroup>();
    killAction = Events::Action::Make(this, 2, [this](int32_t) { ++restarts; }, "count");
    Events::LevelKill.Add(killAction);
  }
  void TearDown() override {
    Events::LevelKill.Remove(killAction);
    FlowWorld::TearDown();
  }
  void Open() {
    for (int i = 0; i < 5; ++i) Tap(Find(root, "SecretButton"));
  }

  Object* root = nullptr;
  DebugMenu* menu = nullptr;
  eng::CanvasGroup* panel = nullptr;
  Events::Action killAction;
  int restarts = 0;
};

TEST_F(DebugMenuTest, LevelNumbersAreParsedWholeAndRangeChecked) {
  struct Case {
    const char* text;
    bool ok;
    int32_t level;
  } cases[] = {
      {"1", true, 1},          {"0", true, 0},          {"42", true, 42},      {"007", true, 7},
      {"100000", true, 100000}, {"100001", false, 0},   {"2147483648", false, 0},
      {"99999999999999999999", false, 0},                {"", false, 0},        {"-3", false, 0},
      {"+3", false, 0},        {" 3", false, 0},        {"3 ", false, 0},      {"3a", false, 0},
      {"0x10", false, 0},      {"1e3", false, 0},       {"1.0", false, 0},     {"\xd9\xa3", false, 0},
  };
  for (const Case& c : cases) {
    // -1 can never be a parsed result, so it reveals whether level was written. The upper limit is
    // 100000: 100001 is refused, and so is 2147483648, one more than int32_t holds, instead of
    // wrapping round.
    int32_t level = -1;
    EXPECT_EQ(DebugMenu::ParseLevelNumber(c.text, level), c.ok) << "\"" << c.text << "\"";
    if (c.ok) EXPECT_EQ(level, c.level) << c.text;
    else EXPECT_EQ(level, -1) << "a refused text leaves the level alone";
  }
}

TEST_F(DebugMenuTest, JumpingStoresTheProgressAndRestarts) {
  struct Case {
    const char* text;
    int32_t currentLevel;
  } cases[] = {{"1", 0}, {"0", 0}, {"25", 24}};
  // The typed number counts from 1 and the stored progress from 0, so "25" becomes 24, while "0"
  // is held at 0 instead of reaching -1. Starting at level 9 with 4 attempts makes a skipped write
  // visible.
  for (const Case& c : cases) {
    GameLoop::CurrentLevel = 9;
    GameLoop::CurrentLevelAttemptCount = 4;
    int before = restarts;
    menu->GoToLevel(c.text);
    EXPECT_EQ(GameLoop::CurrentLevel, c.currentLevel) << c.text;
    EXPECT_EQ(GameLoop::CurrentLevelAttemptCount, 1);
    EXPECT_EQ(eng::Prefs::GetInt("CurrentLevel", -1), c.currentLevel);
    EXPECT_EQ(eng::Prefs::GetInt("CurrentLevelAttemptCount", -1), 1);
    EXPECT_EQ(restarts, before + 1);
  }
}

TEST_F(DebugMenuTest, TextThatIsNotALevelChangesNothing) {
  GameLoop::CurrentLevel = 9;
  eng::Prefs::SetInt("CurrentLevel", 9);
  // "12 " fails on its trailing space although it begins with a valid number, and 999999999 fits
  // an int32_t but is over the limit.
  for (const char* text : {"abc", "", "-1", "12 ", "999999999"}) menu->GoToLevel(text);
  EXPECT_EQ(GameLoop::CurrentLevel, 9);
  EXPECT_EQ(eng::Prefs::GetInt("CurrentLevel"), 9);
  EXPECT_EQ(restarts, 0);
  EXPECT_TRUE(Logged("is not a level number"));
}

TEST_F(DebugMenuTest, FiveQuickTapsOpenTheMenuAndItsFieldJumps) {
  EXPECT_FALSE(eng::Ui::IsOverBlockingUi(world, {621, 1344})) << "the closed menu lets touches through";
  for (int i = 0; i < 4; ++i) Tap(Find(root, "SecretButton"));
  EXPECT_FLOAT_EQ(panel->alpha, 0.0f);
  Tap(Find(root, "SecretButton"));
  EXPECT_FLOAT_EQ(panel->alpha, 1.0f);

  Tap(Find(root, "Panel/Menu/LevelField"));
  eng::Ui::TypeText("12");
  Tap(Find(root, "Panel/Menu/GoButton"));
  EXPECT_EQ(GameLoop::CurrentLevel, 11);
  EXPECT_EQ(restarts, 1);
}

TEST_F(DebugMenuTest, SlowTapsDoNotOpenTheMenu) {
  for (int i = 0; i < 5; ++i) {
    Tap(Find(root, "SecretButton"));
    // With 0.6 s between them the taps do not count as one sequence, though five quick ones are
    // what Open uses.
    StepSeconds(0.6f);
  }
  EXPECT_FLOAT_EQ(panel->alpha, 0.0f);
}

TEST_F(DebugMenuTest, HideMakesThePanelTransparentAndTouchable) {
  int mediation = 0, ab = 0;
  FlowSdk::ShowMediationDebugger = [&] { ++mediation; };
  FlowSdk::ShowABTestPanel = [&] { ++ab; };
  Open();
  Tap(Find(root, "Panel/Menu/MediationButton"));
  Tap(Find(root, "Panel/Menu/ABButton"));
  EXPECT_EQ(mediation, 1);
  EXPECT_EQ(ab, 1);
  Tap(Find(root, "Panel/Menu/HideButton"));
  // Hidden has to mean more than transparent: a panel that still caught touches would block
  // whatever lies under it.
  EXPECT_FLOAT_EQ(panel->alpha, 0.0f);
  EXPECT_FALSE(eng::Ui::IsOverBlockingUi(world, {621, 1344}));
}

}  // namespace
