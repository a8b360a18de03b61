/*
 * Checks the screen that offers an item before a level: the player takes it through a rewarded
 * advertisement or declines it, and then the level may start. The fixture first puts the screen
 * prefab alone in the world, where Offer records the two callbacks and AnswerAd plays the
 * advertisement's outcome. Tests that need the level sequencer call LoadGameScene and hand it a
 * fixture level through PlayOnly before stepping. Closing is a fade, so the screen still counts as
 * open for a few tenths of a second after a button press.
 */
#include "game/rewards/FakeUnlock.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "game/core/Playthrough.h"
#include "game/core/levels/TapDotLevel.h"
#include "game/rewards/UIRender.h"
#include "platform/engine/Content.h"
#include "platform/engine/Object.h"
#include "platform/render.h"
#include "tests/game/rewards/RewardsFixture.h"

namespace cradle::test {
namespace {

// The shipped fake-unlock screen on its own, with a first level already shown in this process.
class FakeUnlockTest : public RewardsFixture {
 protected:
  void SetUp() override {
    // The root must be set before the prefab is instantiated, because the prefab path is relative
    // to it.
    eng::Resources::SetRoot(std::string(CRADLE_SOURCE_DIR) + "/assets");
    screen = eng::Content::InstantiateFile(world, "Prefabs/UI/FakeUnlockScreen").root();
    ASSERT_NE(screen, nullptr);
    Step();
    // While this is false an offer passes at once, as the table test below shows. Level 5 differs
    // from the -1 that the reset leaves in _lastShownAtLevel, so the first offer is not taken for
    // a repeat.
    GameLoop::IsAnyLevelLoaded = true;
    GameLoop::CurrentLevel = 5;
  }

  // Offers `item` as the level gate does; the steps record what they were called with.
  void Offer(FakeUnlockItem item) {
    // The get-it callback receives true both when the item is collected and when the gate passes
    // without a screen. To tell these apart, tests also look at whether the screen is open and
    // whether the preference is stored.
    FakeUnlock::ShowFakeUnlockScreen(
        item, [this](bool result) { getIt.push_back(result); }, [this] { ++loseIt; }, true, true, nullptr, true);
  }
  bool LoseItShown() { return world.FindActive("FakeUnlockLoseIt") != nullptr; }
  int Count(const std::string& event) const {
    int n = 0;
    for (const std::string& e : events) n += e == event;
    return n;
  }

  eng::Object* screen = nullptr;
  std::vector<bool> getIt;
  int loseIt = 0;
};

TEST_F(FakeUnlockTest, ShowsTheItemsModelUnderItsHeaderAndOffersLoseItAfterTwoSeconds) {
  Offer(FakeUnlockItem::GEL_BOTTLE);
  EXPECT_TRUE(FakeUnlock::isFakeUnlockScreenOpen());
  EXPECT_TRUE(getIt.empty());
  EXPECT_EQ(loseIt, 0);
  EXPECT_EQ(FakeUnlock::prefsName, "FakeUnlock_GEL_BOTTLE");
  EXPECT_EQ(FakeUnlock::s_instance->header->text, "GEL BOTTLE\nUNLOCKED !");
  EXPECT_TRUE(world.FindActive("FakeUnlockGetIt"));
  // The two steps bracket the delay: at 1.9 s the button is still hidden, at 2.1 s it is there.
  StepSeconds(1.9f);
  EXPECT_FALSE(LoseItShown());
  StepSeconds(0.2f);
  EXPECT_TRUE(LoseItShown());
  // The model turns in front of its camera, which films it into the screen's picture.
  UIRenderCamera* camera = FakeUnlock::s_instance->uiRenderCamera.Get();
  ASSERT_TRUE(camera->HasModel());
  EXPECT_GT(camera->Picture()->RenderCount(), 0);
  // The widget must show the very texture the camera renders into; a rising render count alone
  // would not prove that the picture is visible.
  EXPECT_EQ(world.FindPath("FakeUnlockScreen/Canvas/Panel/Card/ViewFrame/View")->GetComponent<eng::RawImage>()->texture,
            camera->Picture()->Handle());
}

TEST_F(FakeUnlockTest, GetItWithAPayingAdvertisementStoresTheItemAndClosesTheScreen) {
  Offer(FakeUnlockItem::GEL_BOTTLE);
  StepSeconds(0.3f);
  ASSERT_TRUE(TapWidget("FakeUnlockGetIt"));
  EXPECT_TRUE(LoseItShown());  // at once once get-it was pressed
  ASSERT_EQ(ads.size(), 1u);
  EXPECT_EQ(ads[0].src, "fake_unlock_GEL_BOTTLE");
  AnswerAd(true);
  EXPECT_EQ(getIt, std::vector<bool>{true});
  EXPECT_EQ(loseIt, 1);  // the close step lets the level start as well
  EXPECT_EQ(eng::Prefs::GetInt("FakeUnlock_GEL_BOTTLE"), 1);
  EXPECT_EQ(Count("fake_unlock_get_it_GEL_BOTTLE"), 1);
  StepSeconds(0.4f);
  EXPECT_FALSE(FakeUnlock::isFakeUnlockScreenOpen());
  // The model has to go with the screen, so the camera has nothing left to film.
  EXPECT_FALSE(FakeUnlock::s_instance->uiRenderCamera->HasModel());

  // Never offered again for that item: the next level passes at once.
  GameLoop::CurrentLevel = 9;
  // The level has changed from 5 to 9, so the rule against repeating an offer on the same level
  // cannot explain the pass; only the stored preference can.
  Offer(FakeUnlockItem::GEL_BOTTLE);
  EXPECT_FALSE(FakeUnlock::isFakeUnlockScreenOpen());
  EXPECT_EQ(getIt, (std::vector<bool>{true, true}));
}

TEST_F(FakeUnlockTest, AnAdvertisementClosedWithoutRewardStartsTheLevelButKeepsTheScreen) {
  Offer(FakeUnlockItem::TOYS);
  StepSeconds(0.3f);
  ASSERT_TRUE(TapWidget("FakeUnlockGetIt"));
  AnswerAd(false);
  EXPECT_EQ(getIt, std::vector<bool>{false});
  EXPECT_EQ(loseIt, 1);
  // The level is released although the screen is still up, and no preference is written, so the
  // item does not count as collected.
  EXPECT_TRUE(FakeUnlock::isFakeUnlockScreenOpen());
  EXPECT_FALSE(eng::Prefs::HasKey("FakeUnlock_TOYS"));
}

TEST_F(FakeUnlockTest, LoseItPassesWithoutStoringAndIsOfferedAgainAtALaterLevel) {
  Offer(FakeUnlockItem::CASTLE_SANDBOX);
  StepSeconds(2.2f);
  ASSERT_TRUE(TapWidget("FakeUnlockLoseIt"));
  EXPECT_EQ(loseIt, 1);
  EXPECT_TRUE(getIt.empty());
  EXPECT_TRUE(ads.empty());
  EXPECT_FALSE(eng::Prefs::HasKey("FakeUnlock_CASTLE_SANDBOX"));
  EXPECT_EQ(Count("fake_unlock_lose_it_CASTLE_SANDBOX"), 1);
  StepSeconds(0.4f);
  EXPECT_FALSE(FakeUnlock::isFakeUnlockScreenOpen());

  // The same level again (a restart): no screen. A later level: offered again.
  Offer(FakeUnlockItem::CASTLE_SANDBOX);
  EXPECT_FALSE(FakeUnlock::isFakeUnlockScreenOpen());
  // The repeat on level 5 passes through the get-it callback with true although nothing was
  // collected. Moving to level 6 is then enough to bring the offer back.
  EXPECT_EQ(getIt, std::vector<bool>{true});
  GameLoop::CurrentLevel = 6;
  Offer(FakeUnlockItem::CASTLE_SANDBOX);
  EXPECT_TRUE(FakeUnlock::isFakeUnlockScreenOpen());
}

TEST_F(FakeUnlockTest, CasesThatPassAtOnce) {
  struct Case {
    const char* what;
    void (*arrange)();
    FakeUnlockItem item;
    const char* logged;  // "" for nothing
  };
  // The row that clears the screen has to stay last: nothing in the loop brings the instance back,
  // so later rows would pass for that reason instead of their own.
  const Case cases[] = {
      {"first level after the game starts", [] { GameLoop::IsAnyLevelLoaded = false; }, FakeUnlockItem::GEL_BOTTLE, ""},
      {"already collected", [] { eng::Prefs::SetInt("FakeUnlock_BALLOONS", 1); }, FakeUnlockItem::BALLOONS, ""},
      {"an item the screen has no model for", [] {}, FakeUnlockItem::TRICYCLE, "Item TRICYCLE does not exist"},
      {"no screen in the scene", [] { FakeUnlock::Clear(); }, FakeUnlockItem::GEL_BOTTLE,
       "FakeUnlockScreenInstance is null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    getIt.clear();
    logLines.clear();
    // A new level for each row rules out the same-level repeat as the cause of the pass.
    GameLoop::CurrentLevel += 1;
    c.arrange();
    Offer(c.item);
    EXPECT_FALSE(FakeUnlock::isFakeUnlockScreenOpen());
    EXPECT_EQ(getIt, std::vector<bool>{true});
    // An empty string skips the log check; for the other rows the line must appear exactly once.
    if (*c.logged) {
      EXPECT_EQ(LogCount(c.logged), 1);
    }
    EXPECT_FALSE(eng::Prefs::HasKey("FakeUnlock_TRICYCLE"));
    // The first row turns this off, and left off it would make the remaining rows pass for the
    // wrong reason.
    GameLoop::IsAnyLevelLoaded = true;
  }
}

TEST_F(FakeUnlockTest, TheSequencerHoldsALevelBackUntilLoseItIsPressed) {
  // The shipped game scene with a fixture level that asks for the gel bottle.
  LoadGameScene();
  LevelBase* gated = FixtureLevel("TapTwice");
  ASSERT_NE(gated, nullptr);
  gated->fakeUnlockType = FakeUnlockItem::GEL_BOTTLE;
  // The level list is swapped before the first frame, so the sequencer never starts on the shipped
  // levels.
  PlayOnly({gated});
  Step(3);
  ASSERT_TRUE(FakeUnlock::isFakeUnlockScreenOpen());
  EXPECT_EQ(world.FindComponent<LevelBase>(), nullptr);  // made but hidden
  StepSeconds(2.2f);
  ASSERT_TRUE(TapWidget("FakeUnlockLoseIt"));
  // Until the offer is answered, the search for an active level finds nothing. Its first result
  // therefore marks the moment the level is let through.
  ASSERT_TRUE(StepUntil([this] { return world.FindComponent<LevelBase>() != nullptr; }, 2));
  EXPECT_EQ(world.FindComponent<LevelBase>()->object().name(), "TapTwice");
  EXPECT_TRUE(world.FindComponent<LevelBase>()->CanPassFakeUnlock());
}

TEST_F(FakeUnlockTest, TheLevelTakesTapsWhileTheScreenIsStillFadingOut) {
  struct Case {
    const char* what;
    bool throughAdvertisement;
  };
  const Case cases[] = {{"declined", false}, {"collected through the advertisement", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this reset and the cleared preferences, the second case would run into the first
    // one's last shown level, and the gate could pass without opening the screen.
    ResetRewardsState();
    eng::Prefs::DeleteAll();
    // This static flag has to start false, or the wait further down would end at once on the value
    // left by the previous case.
    LevelBase::IsLevelPlayable = false;
    LoadGameScene();
    auto* gated = dynamic_cast<TapDotLevel*>(FixtureLevel("TapTwice"));
    ASSERT_NE(gated, nullptr);
    gated->fakeUnlockType = FakeUnlockItem::GEL_BOTTLE;
    gated->beginDelay = 0;  // playable on its first frame, well inside the screen's fade
    PlayOnly({gated});
    Step(3);
    ASSERT_TRUE(FakeUnlock::isFakeUnlockScreenOpen());
    ASSERT_FALSE(LevelBase::IsLevelPlayable);
    StepSeconds(2.2f);
    if (c.throughAdvertisement) {
      ASSERT_TRUE(TapWidget("FakeUnlockGetIt"));
      AnswerAd(true);
    } else {
      ASSERT_TRUE(TapWidget("FakeUnlockLoseIt"));
    }
    // The limit of 0.15 s is shorter than the fade, so a level that waited for the screen to close
    // would fail here.
    ASSERT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 0.15f));
    ASSERT_TRUE(FakeUnlock::isFakeUnlockScreenOpen()) << "the fade should still be running";
    auto* level = world.FindComponent<TapDotLevel>();
    ASSERT_NE(level, nullptr);
    eng::Camera* camera = eng::Camera::Main(world);
    ASSERT_NE(camera, nullptr);
    // The dot's world position is projected to screen pixels, and that same point serves both the
    // hit test and the tap.
    const eng::vec3 dot = camera->WorldToScreenPoint(level->dot->transform().position());
    EXPECT_FALSE(eng::Ui::IsOverBlockingUi(world, eng::vec2(dot.x, dot.y)))
        << "the closing screen still covers the level";
    pointer.Tap(0, eng::vec2(dot.x, dot.y));
    Step(3);
    // If the screen had closed by now, the counted tap would prove nothing about playing during
    // the fade.
    EXPECT_TRUE(FakeUnlock::isFakeUnlockScreenOpen()) << "the tap landed after the fade";
    EXPECT_EQ(level->tapsDone, 1);
    StepSeconds(0.3f);
    EXPECT_FALSE(FakeUnlock::isFakeUnlockScreenOpen());
  }
}

TEST_F(FakeUnlockTest, PlaythroughsDeclineTheOfferAndPlayTheLevelBehindIt) {
  LoadGameScene();
  LevelBase* gated = FixtureLevel("TapTwice");
  ASSERT_NE(gated, nullptr);
  gated->fakeUnlockType = FakeUnlockItem::PAINT_COLORS;
  PlayOnly({gated});
  std::map<std::string, PlaythroughScript> scripts;
  std::string error;
  ASSERT_TRUE(PlaythroughScript::Load(FixturePath("TapTwice.playthrough.json"), scripts["TapTwice"], error)) << error;
  // The test presses nothing itself; the runner has to decline the offer and then play the script
  // stored under the level's template name.
  PlaythroughRunner runner(world, pointer);
  std::vector<PlayedLevel> played;
  EXPECT_TRUE(runner.PlayLevelList(scripts, [&](const PlayedLevel& p) { played.push_back(p); }));
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].templateName, "TapTwice");
  EXPECT_EQ(played[0].result, "won") << played[0].message;
  EXPECT_EQ(Count("fake_unlock_lose_it_PAINT_COLORS"), 1);
  EXPECT_EQ(Count("fake_unlock_get_it_PAINT_COLORS"), 0);
  EXPECT_TRUE(ads.empty());
  EXPECT_FALSE(eng::Prefs::HasKey("FakeUnlock_PAINT_COLORS"));
}

// This runs on RewardsFixture directly, so the only fake-unlock screen is the one that comes with
// the shipped scene.
TEST_F(RewardsFixture, TheShippedStoryOffersItsItemsAndPlaysOnPastEveryOffer) {
  // A player who watches every advertisement to its end (the VIP level asks for one).
  GameLoop::SetRewardedAdProvider([](const std::string&, std::function<void(bool)> onClose,
                                     std::function<void(bool)> onReward) {
    // The answer comes inside the request itself, and this provider replaces the fixture's, so
    // nothing is left waiting in ads.
    onReward(true);
    onClose(true);
  });
  LoadGameScene();
  GameLoop* loop = GameLoop::Find();
  ASSERT_NE(loop, nullptr);
  ASSERT_NE(FakeUnlock::s_instance.Get(), nullptr);
  // An item the screen has no model for would let its level pass without an offer, unnoticed.
  std::vector<std::string> expected;
  for (size_t i = 0; i < loop->LevelList.size(); ++i) {
    const FakeUnlockItem item = loop->LevelList[i]->fakeUnlockType;
    if (item == FakeUnlockItem::NONE) continue;
    bool modelled = false;
    for (const FakeUnlock::FakeItemObject& entry : FakeUnlock::s_instance->fakeItemObjects)
      modelled = modelled || (entry.type == item && !entry.pfObject.empty());
    EXPECT_TRUE(modelled) << loop->LevelList[i]->object().name() << " asks for " << FakeUnlockItemName(item);
    // The first level in the list is left out because the gate passes without an offer until a
    // level has been loaded.
    if (i > 0) expected.push_back(std::string("fake_unlock_lose_it_") + FakeUnlockItemName(item));  // never first
  }
  EXPECT_FALSE(expected.empty()) << "no shipped level offers an item";

  std::vector<std::string> errors;
  auto scripts = PlaythroughScript::LoadFolder(std::string(CRADLE_SOURCE_DIR) + "/tests/playthrough", errors);
  PlaythroughRunner runner(world, pointer);
  EXPECT_TRUE(runner.PlayLevelList(scripts, [](const PlayedLevel& p) {
    EXPECT_TRUE(p.result == "won" || p.result == "cutscene") << p.Line() << ": " << p.message;
  }));
  std::vector<std::string> offers;
  for (const std::string& e : events)
    if (e.rfind("fake_unlock_", 0) == 0) offers.push_back(e);
  // Order and count must match exactly. A get-it event shares the prefix, so it would land in
  // offers and break the equality.
  EXPECT_EQ(offers, expected);  // declined every time, never collected
}

TEST_F(FakeUnlockTest, AnOlderScreenBeingDestroyedLeavesTheNewerOne) {
  eng::Object* newer = eng::Content::InstantiateFile(world, "Prefabs/UI/FakeUnlockScreen").root();
  Step();
  FakeUnlock* newest = newer->GetComponent<FakeUnlock>();
  ASSERT_EQ(FakeUnlock::s_instance.Get(), newest);
  world.Destroy(screen);
  Step();
  // A destroyed screen may clear the shared instance only if it still is that instance; otherwise
  // removing the old screen would cut off the new one.
  EXPECT_EQ(FakeUnlock::s_instance.Get(), newest);
}

}  // namespace
}  // namespace cradle::test
