/*
 * Checks a button that opens and closes its animation item on configurable game events, optionally
 * only when the level is marked skippable and playable. Tests build the button through one helper,
 * raise events and read the item's shown state; the last one builds it without an item.
 */
#include "game/toolkit/OnScreenButton.h"

#include <gtest/gtest.h>

#include "game/toolkit/UIAnimationItem.h"
#include "tests/game/core/CoreFixture.h"

namespace cradle::test {
namespace {

class OnScreenButtonTest : public CoreFixture {
 protected:
  OnScreenButton* Make(bool showOnEnable, bool needsSkippable, bool needsPlayable) {
    eng::Object* o = world.CreateObject("SkipButton");
    // Kept inactive while the fields are filled in, because the button reads them when it is
    // enabled; activating it earlier would use the defaults.
    o->SetActive(false);
    item = o->AddComponent<UIAnimationItem>();
    auto* button = o->AddComponent<OnScreenButton>();
    button->showOnEnable = showOnEnable;
    button->checkIfLevelSkippable = needsSkippable;
    button->checkIfLevelPlayable = needsPlayable;
    button->showButtonOn = {Events::EventName::LevelBegin, Events::EventName::RoundReset};
    button->hideButtonOn = {Events::EventName::LevelEnd};
    o->SetActive(true);
    return button;
  }
  UIAnimationItem* item = nullptr;
};

TEST_F(OnScreenButtonTest, ShowsAndHidesOnItsEventsWhenTheLevelAllows) {
  Make(false, true, true);
  EXPECT_FALSE(item->isShown);
  Events::LevelBegin(1);  // neither skippable nor playable yet
  EXPECT_FALSE(item->isShown);
  // The two level flags are static and are raised one at a time, which proves that both are needed
  // and that one alone keeps the button closed.
  LevelBase::IsLevelSkippable = true;
  Events::LevelBegin(1);  // skippable but not playable
  EXPECT_FALSE(item->isShown);
  LevelBase::IsLevelPlayable = true;
  Events::RoundReset(0);  // any configured name works, also one nothing in the game raises
  EXPECT_TRUE(item->isShown);
  Events::LevelEnd(1);
  EXPECT_FALSE(item->isShown);
  // Leaves the closing animation time to finish, so a deactivation at its end would be noticed.
  StepSeconds(0.5f);
  // Closed, not hidden: it keeps hearing its events.
  EXPECT_TRUE(item->object().activeSelf());
  Events::LevelBegin(2);
  EXPECT_TRUE(item->isShown);
}

TEST_F(OnScreenButtonTest, ShowOnEnableOpensAtOnce) {
  Make(true, false, false);
  EXPECT_TRUE(item->isShown);
}

TEST_F(OnScreenButtonTest, WithoutAnAnimationItemTheStepsAreSkipped) {
  eng::Object* o = world.CreateObject("Bare");
  auto* button = o->AddComponent<OnScreenButton>();
  button->showButtonOn = {Events::EventName::LevelBegin};
  // The component was enabled when it was added, before its event list was set; switching the
  // object off and on makes it subscribe with the list in place.
  o->SetActive(false);
  o->SetActive(true);
  Events::LevelBegin(1);
  EXPECT_EQ(LogCount("no UIAnimationItem"), 1);
}

}  // namespace
}  // namespace cradle::test
