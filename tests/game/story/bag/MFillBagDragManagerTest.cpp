/*
 * Plays the bag-packing game on a small fixture scene and checks how items are picked up, matched
 * to places, counted and judged. Build makes the scene, and Carry, Drop and Pack build on one
 * another to move an item by touch: hold it over a point, let it go there, or also wait until it
 * has settled in its place. The tests then read the state of the manager, items and places, the
 * progress bar's target and the haptic counts. Completion, correctness and the events are static,
 * so tests that run several cases call Rebuild between them and remove the handlers they add.
 */
#include "game/story/bag/MFillBagDragManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/core/ProgressBar.h"
#include "game/core/SettingsController.h"
#include "platform/animation.h"
#include "platform/camera.h"
#include "platform/haptics.h"
#include "platform/particles.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "support/AllocationCounter.h"
#include "tests/game/story/StoryLevelFixture.h"

namespace cradle::test {
namespace {

using Selection = MFillBagDragManager::ESelectionState;
using ItemState = MBagItem::EBagItemState;

// tests/fixtures/bag/BagGame.json, built through the program's registration: a camera straight above the
// table (screen up is world +z, about 233 pixels per metre) that holds dragged items 9 m below it, two
// places in the bag (P1 of kind Pos1 on the left, P2 of kind Pos2 on the right, 700 pixels apart) and three
// items below them: Right1 (Pos1, belongs, never lower than 2.5), Wrong1 (Pos1, does not belong) and
// Right2 (Pos2, belongs).
class MFillBagDragManagerTest : public StoryLevelFixture {
 protected:
  // Haptics are switched on because several tests count the ticks.
  MFillBagDragManagerTest() {
    GameLoop::SetHapticEnabled(true);
    GameLoop::ResetPerLevelState();
  }

  /// Builds the fixture (with `edit` applied to its JSON first) under the level-flow screens.
  void Build(const std::function<void(eng::Json&)>& edit = {}) {
    eng::ContentResult screens = eng::Content::InstantiateFile(world, "Prefabs/UI/LevelFlowCanvas");
    ASSERT_TRUE(screens.errors.empty()) << screens.errors.front();
    std::ifstream in(std::string(CRADLE_FIXTURES_DIR) + "/bag/BagGame.json");
    eng::Json doc = eng::Json::parse(in);
    // The edit works on the parsed JSON before it is turned back into text and loaded, so a test
    // can change a setting that the manager reads at start-up.
    if (edit) edit(doc);
    eng::ContentResult made = eng::Content::LoadTemplateText(world, doc.dump(), "BagGame.json");
    ASSERT_TRUE(made.errors.empty()) << made.errors.front();
    // Tests work on this instance, not on the loaded template object.
    root = world.Instantiate(*made.root());
    ASSERT_NE(root, nullptr);
    manager = root->GetComponent<MFillBagDragManager>();
    ASSERT_NE(manager, nullptr);
    // Start-up finishes within these two frames; the test with no place to fill expects the
    // verdict as soon as Build returns.
    Step(2);
  }

  /// A fresh game: the scene torn down, the process state and the level statics reset, the fixture built.
  void Rebuild() {
    // A copy of the list, so destroying the roots cannot disturb the loop that walks it.
    const std::vector<eng::Object*> roots = world.Roots();
    for (eng::Object* r : roots) world.DestroyNow(r);
    ResetProcessState();
    // Repeats the constructor's set-up after the process state has been reset. Item, place, root
    // and manager pointers taken before a rebuild are dead afterwards and must be fetched again.
    GameLoop::SetHapticEnabled(true);
    GameLoop::ResetPerLevelState();
    Build();
  }

  MBagItem* Item(const std::string& name) { return root->Find("Items/" + name)->GetComponent<MBagItem>(); }
  MBagItemPlace* Place(const std::string& name) { return root->Find("Bag/Body/" + name)->GetComponent<MBagItemPlace>(); }
  eng::vec2 ScreenOf(eng::vec3 p) { return eng::vec2(eng::Camera::Main(world)->WorldToScreenPoint(p)); }
  eng::vec2 ScreenOf(const eng::Component* c) { return ScreenOf(c->transform().position()); }
  // Gives -1 when there is no bar, so a test that expects 0 also proves that a bar exists.
  float BarTarget() { return ProgressBar::Instance ? ProgressBar::Instance->targetRatio : -1; }

  /// Finger down on `item`, over to `to`, held a moment (the hover shows), not lifted.
  void Carry(MBagItem* item, eng::vec2 to) {
    pointer.Press(0, ScreenOf(item));
    // The item has to be picked up before the finger starts to move away from it.
    Step(2);
    pointer.Drag(0, to, 0.2f);
    StepUntil([this] { return pointer.IsIdle(); }, 2);
    Step(2);
  }
  /// Carries `item` to `to` and lifts the finger.
  void Drop(MBagItem* item, eng::vec2 to) {
    Carry(item, to);
    pointer.Release(0);
    // Two frames are enough for the release to be handled but not for the item to finish its move,
    // and the tests about items still on their way in rely on that.
    Step(2);
  }
  /// Drops `item` on `place` and waits out its move in.
  void Pack(MBagItem* item, MBagItemPlace* place) {
    Drop(item, ScreenOf(place));
    // Longer than the 0.25 s an item takes to move into its place, so it has arrived and been
    // counted on return.
    StepSeconds(0.4f);
  }

  eng::Object* root = nullptr;
  MFillBagDragManager* manager = nullptr;
};

// The offsets bracket the reach: 390 pixels still fits and 410 does not. Right2 dropped on P1
// cannot slip into its own place, because P2 is 700 pixels away and out of reach.
TEST_F(MFillBagDragManagerTest, AnItemFitsOnlyAFreePlaceOfItsKindNearEnoughAndElseGoesHome) {
  struct Case {
    const char* what;
    const char* item;
    const char* packFirst;  // an item packed into P1 before the drop ("" none)
    eng::vec2 offset;       // from P1's screen point
    bool fits;
  } cases[] = {
      {"its kind, on the place", "Right1", "", {0, 0}, true},
      {"its kind, 390 px off", "Wrong1", "", {0, 390}, true},
      {"its kind, 410 px off", "Wrong1", "", {0, 410}, false},
      {"a wrong item of the right kind", "Wrong1", "", {30, -20}, true},
      {"another kind", "Right2", "", {0, 0}, false},
      {"its kind, but the place is full", "Wrong1", "Right1", {0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rebuild();
    MBagItemPlace* p1 = Place("P1");
    if (*c.packFirst) Pack(Item(c.packFirst), p1);
    MBagItem* item = Item(c.item);
    const eng::vec3 home = item->transform().position();
    // Taken after the optional first item is packed, so the checks below see just the effect of
    // the drop under test.
    const size_t packedBefore = manager->itemsInBag.size();

    Drop(item, ScreenOf(p1) + c.offset);
    // Long enough for either outcome, the move into the place or the way back home.
    StepSeconds(0.6f);
    EXPECT_EQ(manager->selectionState, Selection::Idle);
    EXPECT_EQ(manager->currentBagItem.Get(), nullptr);
    if (c.fits) {
      EXPECT_EQ(item->bagItemState, ItemState::InBag);
      EXPECT_EQ(item->bagItemPlace.Get(), p1);
      EXPECT_EQ(item->transform().parent(), &p1->transform());
      EXPECT_NEAR(glm::distance(item->transform().position(), p1->transform().position()), 0, 1e-3f);
      EXPECT_TRUE(p1->GetIsFull());
      EXPECT_FALSE(p1->collider->Enabled()) << "a packed item can be touched through its place";
      // Being wrong for the bag does not keep an item out: Wrong1 is packed and listed like
      // Right1, and only the final verdict tells them apart.
      EXPECT_EQ(manager->itemsInBag.size(), packedBefore + 1);
      EXPECT_EQ(eng::Haptics::Count(eng::HapticPreset::Heavy), 1 + (*c.packFirst ? 1 : 0));
    } else {
      EXPECT_EQ(item->bagItemState, ItemState::OnGround);
      EXPECT_EQ(item->bagItemPlace.Get(), nullptr);
      EXPECT_NEAR(glm::distance(item->transform().position(), home), 0, 1e-3f) << "back where it lay";
      EXPECT_EQ(manager->itemsInBag.size(), packedBefore);
      EXPECT_FALSE(p1->meshRenderer->Enabled()) << "no highlight left behind";
    }
  }
}

TEST_F(MFillBagDragManagerTest, TheCountAndTheBarMoveWhenTheItemArrivesAndGoBackWhenItIsTakenOut) {
  Build();
  MBagItem* item = Item("Right1");
  MBagItemPlace* p1 = Place("P1");
  // Both places of the fixture are still to be filled.
  EXPECT_EQ(manager->numberOfRemainingItems, 2);

  Drop(item, ScreenOf(p1));
  EXPECT_EQ(item->bagItemState, ItemState::InBag);
  // State and count change at different moments: the item is InBag as soon as it is released over
  // a place, but it is counted on arrival.
  EXPECT_EQ(manager->numberOfRemainingItems, 2) << "released, still on its way in";
  EXPECT_FLOAT_EQ(BarTarget(), 0);
  StepSeconds(0.3f);
  EXPECT_EQ(manager->numberOfRemainingItems, 1) << "arrived after 0.25 s";
  // One of two places filled gives 1 / 2 = 0.5.
  EXPECT_FLOAT_EQ(BarTarget(), 0.5f);

  // Picked out of the bag again and dropped off the bag: one place more to fill, the bar goes back.
  Drop(item, ScreenOf(eng::vec3(-1.5f, 0, -2)));
  // Checked two frames after the release, before the item has to be back on the ground: the count
  // and the bar do not wait for the end of its way home.
  EXPECT_EQ(manager->numberOfRemainingItems, 2);
  EXPECT_FLOAT_EQ(BarTarget(), 0);
  EXPECT_FALSE(p1->GetIsFull());
  EXPECT_TRUE(p1->collider->Enabled());
  EXPECT_TRUE(manager->itemsInBag.empty());
  EXPECT_EQ(item->transform().parent(), &root->Find("Items")->transform()) << "back under its own parent";
  StepSeconds(0.6f);
  EXPECT_EQ(item->bagItemState, ItemState::OnGround);
  EXPECT_FALSE(MFillBagDragManager::IsItCompleted);
}

TEST_F(MFillBagDragManagerTest, AnItemCaughtOnItsWayIntoTheBagStopsThereAndIsNeverCountedTwice) {
  Build();
  MBagItem* item = Item("Right1");
  MBagItemPlace* p1 = Place("P1");
  int arrivals = 0, removals = 0;
  // These events are static and the handlers hold references to local counters, so both are
  // removed at the end of the test.
  const int arrivalId = MBagItem::OnSetIntoBag.Add([&] { ++arrivals; });
  const int removalId = MBagItem::OnItemReclimbFromBag.Add([&] { ++removals; });

  Drop(item, ScreenOf(p1));
  // With the two frames inside Drop this is roughly 0.08 s into the 0.25 s move. The assertion
  // below makes sure that the item really is caught under way.
  StepSeconds(0.05f);
  const eng::vec3 caughtAt = item->transform().position();
  ASSERT_GT(glm::distance(caughtAt, p1->transform().position()), 0.01f) << "still moving in";
  pointer.Press(0, ScreenOf(item));
  Step(1);
  EXPECT_EQ(item->bagItemState, ItemState::Dragging);
  EXPECT_FALSE(p1->GetIsFull());
  // The item is held for twice the length of the move, so an arrival that was still pending would
  // have been reported by now.
  pointer.Wait(0, 0.5f);
  StepSeconds(0.5f);
  EXPECT_EQ(arrivals, 0) << "the stopped move never reports its arrival";
  EXPECT_EQ(removals, 0) << "an item that never arrived was never counted";
  EXPECT_EQ(manager->numberOfRemainingItems, 2);

  // Dropped in properly, it counts once; the other place fills the bag and decides the level.
  pointer.Drag(0, ScreenOf(p1), 0.2f);
  StepUntil([this] { return pointer.IsIdle(); }, 2);
  pointer.Release(0);
  StepSeconds(0.4f);
  EXPECT_EQ(arrivals, 1);
  EXPECT_EQ(manager->numberOfRemainingItems, 1);
  // The second arrival takes the count from 1 to 0, and that is what triggers the verdict.
  Pack(Item("Right2"), Place("P2"));
  EXPECT_EQ(manager->numberOfRemainingItems, 0);
  EXPECT_TRUE(MFillBagDragManager::IsItCompleted);
  EXPECT_TRUE(MFillBagDragManager::IsItCorrect);
  MBagItem::OnSetIntoBag.Remove(arrivalId);
  MBagItem::OnItemReclimbFromBag.Remove(removalId);
}

TEST_F(MFillBagDragManagerTest, TheLastPlaceDecidesAndOnlyAnAllRightBagWins) {
  struct Case {
    const char* what;
    const char* first;
    bool win;
  } cases[] = {{"every item belongs", "Right1", true}, {"a wrong item of the right kind", "Wrong1", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rebuild();
    eng::Transform& camera = eng::Camera::Main(world)->transform();
    auto* confetti = root->Find("Confetti1")->GetComponent<eng::ParticleSystem>();
    auto* bag = root->Find("Bag")->GetComponent<eng::Animator>();
    int decisions = 0;
    // Starts as the opposite of the expected verdict, so an event that never fires cannot pass by
    // accident.
    bool announced = !c.win;
    const int id = MFillBagDragManager::OnLevelIsDone.Add([&](bool allRight) {
      ++decisions;
      announced = allRight;
    });

    MBagItem* packed = Item("Right2");
    Pack(Item(c.first), Place("P1"));
    EXPECT_FALSE(MFillBagDragManager::IsItCompleted) << "one place is still empty: nothing shows yet";
    Pack(packed, Place("P2"));
    StepSeconds(0.6f);
    EXPECT_EQ(decisions, 1);
    EXPECT_EQ(announced, c.win);
    EXPECT_TRUE(MFillBagDragManager::IsItCompleted);
    EXPECT_EQ(MFillBagDragManager::IsItCorrect, c.win);
    // None, unlike Idle, means that no further item can be picked up.
    EXPECT_EQ(manager->selectionState, Selection::None);
    // The bar shows filled places, not right ones, so it is full on a lost level too.
    EXPECT_FLOAT_EQ(BarTarget(), 1);
    EXPECT_TRUE(bag->GetCurrentStateInfo(0).IsName(c.win ? "Win" : "Lose"));
    EXPECT_EQ(confetti->isPlaying(), c.win);
    EXPECT_EQ(eng::Haptics::Count(eng::HapticPreset::Success), c.win ? 1 : 0);
    const eng::vec3 pose = c.win ? eng::vec3(0, 8, 1) : eng::vec3(0, 10, 0);
    EXPECT_NEAR(glm::distance(camera.localPosition(), pose), 0, 1e-3f) << "the camera moves in only on a win";

    // The bag is closed to the finger now: a packed item stays where it is.
    Drop(packed, ScreenOf(eng::vec3(0, 0, -1)));
    EXPECT_EQ(packed->bagItemState, ItemState::InBag);
    EXPECT_EQ(decisions, 1);
    // Removed in each pass, because the handler refers to variables that live only for that pass.
    MFillBagDragManager::OnLevelIsDone.Remove(id);
  }
  // The next level starts undecided.
  GameLoop::ResetPerLevelState();
  // The verdict lives in statics, so without this reset it would carry over into the next level.
  EXPECT_FALSE(MFillBagDragManager::IsItCompleted);
  EXPECT_FALSE(MFillBagDragManager::IsItCorrect);
}

TEST_F(MFillBagDragManagerTest, TheNearestPlaceLightsUpInTheColourOfWhetherTheItemWouldFit) {
  Build();
  MBagItemPlace* p1 = Place("P1");
  MBagItemPlace* p2 = Place("P2");
  const eng::Color right = p1->trueColor, wrong = p1->wrongColor;
  auto lit = [](MBagItemPlace* p) { return p->meshRenderer->Enabled(); };
  // Reads the colour the renderer shows now, to be compared with the two colours configured on the
  // place.
  auto colour = [](MBagItemPlace* p) { return p->meshRenderer->material().GetColor("_Color"); };

  // Carry leaves the finger down, so the highlight is still live and the drags below continue the
  // same touch.
  Carry(Item("Right1"), ScreenOf(p1));
  EXPECT_TRUE(lit(p1));
  EXPECT_EQ(colour(p1), right) << "free and of its kind";
  EXPECT_FALSE(lit(p2));
  pointer.Drag(0, ScreenOf(p2), 0.2f);
  StepSeconds(0.3f);
  EXPECT_FALSE(lit(p1)) << "only the nearest place is lit";
  EXPECT_TRUE(lit(p2));
  EXPECT_EQ(colour(p2), wrong) << "another kind";
  pointer.Drag(0, ScreenOf(eng::vec3(0, 0, -4)), 0.2f);
  StepSeconds(0.3f);
  EXPECT_FALSE(lit(p1) || lit(p2)) << "nothing within reach";
  pointer.Drag(0, ScreenOf(p1), 0.2f);
  StepSeconds(0.3f);
  pointer.Release(0);
  StepSeconds(0.4f);
  EXPECT_FALSE(lit(p1)) << "a filled place is not lit";

  Carry(Item("Wrong1"), ScreenOf(p1));
  EXPECT_TRUE(lit(p1));
  EXPECT_EQ(colour(p1), wrong) << "its kind, but full";
  // Lifting the finger ends the carry, so no touch is left open when the test finishes.
  pointer.Release(0);
  Step(2);
}

TEST_F(MFillBagDragManagerTest, TheClosestPlaceIsTheNearestWithinReachAndTheFirstOfEquals) {
  Build();
  MBagItemPlace* p1 = Place("P1");
  MBagItemPlace* p2 = Place("P2");
  const eng::vec2 a = ScreenOf(p1), b = ScreenOf(p2);
  // The places are 700 pixels apart, so the midpoint is 350 from each: inside a reach of 400,
  // outside one of 300. One pixel to the right makes it 351 from P1 and 349 from P2, which is
  // enough to choose P2.
  const eng::vec2 mid = (a + b) * 0.5f;
  struct Case {
    const char* what;
    eng::vec2 point;
    float reach;
    MBagItemPlace* expected;
  } cases[] = {
      {"on P1", a, 400, p1},
      {"nearer P2", mid + eng::vec2(1, 0), 400, p2},
      {"halfway: the first in order", mid, 400, p1},
      {"halfway but out of a short reach", mid, 300, nullptr},
      {"just inside the reach", a + eng::vec2(0, -399), 400, p1},
      {"just outside", a + eng::vec2(0, -401), 400, nullptr},
  };
  // Using the place's own depth makes the depth difference zero, so the cases test the distance
  // across the screen alone.
  const float depth = eng::Camera::Main(world)->WorldToScreenPoint(p1->transform().position()).z;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(manager->GetClosestItemPlaceViaScreenCoord(manager->itemPlaces, eng::vec3(c.point, depth), c.reach),
              c.expected);
  }
  // The depth counts in the distance as well.
  EXPECT_EQ(manager->GetClosestItemPlaceViaScreenCoord(manager->itemPlaces, eng::vec3(a, depth + 500), 400), nullptr);
}

TEST_F(MFillBagDragManagerTest, ADraggedItemFollowsTheFingerButNeverGoesBelowItsLowestHeight) {
  Build();
  MBagItem* item = Item("Right1");
  pointer.Press(0, ScreenOf(item));
  Step(2);
  float lowest = 1e9f;
  pointer.DragPath(0, {ScreenOf(eng::vec3(-3, 0, -4)), ScreenOf(eng::vec3(3, 0, 4)), ScreenOf(eng::vec3(0, 0, -1))}, 1);
  // 70 frames at 60 per second outlast the one-second path, so the last point is reached and the
  // finger rests there.
  for (int i = 0; i < 70; ++i) {
    Step(1);
    lowest = std::min(lowest, item->transform().position().y);
  }
  // Held 9 m below the camera would be 1 m high: the item's floor of 2.5 wins.
  EXPECT_NEAR(lowest, 2.5f, 1e-4f);
  const eng::vec3 at = item->transform().position();
  EXPECT_NEAR(at.x, 0, 0.05f) << "it still follows the finger across";
  // From the camera at height 10, the ray to (0, 0, -1) drops 9 of its 10 m, which gives z = -1 *
  // 9 / 10 = -0.9 at height 1. Raising the item to 2.5 changes its height alone, so z stays at
  // -0.9.
  EXPECT_NEAR(at.z, -0.9f, 0.02f) << "on the finger's ray 9 m down, then lifted straight up";
  pointer.Release(0);
  Step(2);
}

TEST_F(MFillBagDragManagerTest, CarryingAnItemBetweenThePlacesAllocatesNothing) {
  Build();
  MBagItemPlace* p1 = Place("P1");
  MBagItemPlace* p2 = Place("P2");
  Carry(Item("Right1"), ScreenOf(p1));
  pointer.Drag(0, ScreenOf(p2), 0.2f);
  StepSeconds(0.3f);  // both highlights have been lit once
  // The path is queued before the counter is read, so the memory for its points is not counted.
  pointer.DragPath(0, {ScreenOf(p1), ScreenOf(p2), ScreenOf(p1), ScreenOf(p2)}, 1.5f);
  const long before = eng::test::AllocationCount();
  // One second of a path that lasts 1.5, so the item is moving for the whole measurement.
  Step(60);
  EXPECT_EQ(eng::test::AllocationCount() - before, 0);
  // Guards the zero above: it would mean little if the item had been dropped and nothing were
  // being lit.
  EXPECT_TRUE(p1->meshRenderer->Enabled() || p2->meshRenderer->Enabled()) << "still carried over the bag";
}

TEST_F(MFillBagDragManagerTest, TouchesWaitWhileTheSettingsPanelIsOpen) {
  Build();
  MBagItem* item = Item("Right1");
  // The events are raised directly, so the manager's response is tested without opening a panel.
  SettingsController::SettingsOpened.Raise();
  pointer.Press(0, ScreenOf(item));
  Step(3);
  EXPECT_EQ(item->bagItemState, ItemState::OnGround);
  EXPECT_EQ(manager->selectionState, Selection::Idle);
  // The blocked touch ends before the panel closes, so the next press is a new touch and not the
  // old one taking effect late.
  pointer.Release(0);
  Step(2);
  SettingsController::SettingsClosed.Raise();
  pointer.Press(0, ScreenOf(item));
  Step(3);
  EXPECT_EQ(item->bagItemState, ItemState::Dragging);
  pointer.Release(0);
  Step(2);
}

TEST_F(MFillBagDragManagerTest, ABagWithNoPlaceToFillIsDecidedAtOnceAsPacked) {
  // With zero places to fill, no arrival can trigger the verdict, so it has to come at start-up.
  Build([](eng::Json& doc) { doc["components"][0]["totanNumberOfEmptyPlace"] = 0; });
  EXPECT_TRUE(MFillBagDragManager::IsItCompleted);
  EXPECT_TRUE(MFillBagDragManager::IsItCorrect) << "nothing packed, nothing wrong";
  EXPECT_EQ(manager->selectionState, Selection::None);
  EXPECT_FLOAT_EQ(BarTarget(), 1);
  // Right1 would normally fit in P1, which is free and of its kind; it stays on the ground because
  // the game is already decided.
  Drop(Item("Right1"), ScreenOf(Place("P1")));
  EXPECT_EQ(Item("Right1")->bagItemState, ItemState::OnGround);
}

TEST_F(MFillBagDragManagerTest, MorePlacesToFillThanTheBagHasIsReported) {
  Build([](eng::Json& doc) { doc["components"][0]["totanNumberOfEmptyPlace"] = 3; });
  // Logged exactly once. With two places, filling the bag would still leave 3 - 2 = 1 to go, so
  // the level must not count as completed.
  EXPECT_EQ(LogCount("MFillBagDragManager BagGame: totanNumberOfEmptyPlace is 3 but itemPlaces has 2"), 1);
  EXPECT_FALSE(MFillBagDragManager::IsItCompleted);
}

}  // namespace
}  // namespace cradle::test
