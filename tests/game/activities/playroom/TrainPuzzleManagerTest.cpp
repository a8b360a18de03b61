/*
 * Tests the train puzzle on a small floor built in code, where slots, pieces and waypoints have
 * known positions and can be varied or left out. Build wires everything to the manager while the
 * level object is inactive and then activates it. The tests then follow a piece through grab, slot
 * highlight and release, which ends either in a fall or in a snap into the train. Once no piece is
 * left the train drives its waypoints, and the ratio goes from 0.8 to 1.
 */
#include "game/activities/playroom/TrainPuzzleManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/core/GameLoop.h"
#include "game/toolkit/TutorialHandArrow.h"
#include "platform/haptics.h"
#include "platform/particles.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "tests/game/activities/ActivityFixture.h"

namespace cradle::test {
namespace {

using S::TrainPuzzleManager;

// A floor seen straight from above (screen up is world +z, about 390 pixels per unit): the train's two
// slots stand in a row up the screen, the loose pieces lie below it, far outside each other's reach.
class TrainPuzzleManagerTest : public ActivityFixture {
 protected:
  // The name matters as much as the place: a piece fits a slot when their objects have the same
  // name.
  struct Spot {
    const char* name;
    eng::vec3 at;
  };

  void Build(std::vector<Spot> slotSpots = {{"A", {-1, 0.2f, 1}}, {"B", {1, 0.2f, 1}}},
             std::vector<Spot> pieces = {{"A", {-1, 0.15f, -1.5f}}, {"B", {1, 0.15f, -1.5f}}}) {
    eng::Object* cam = world.CreateObject("Main Camera");
    cam->transform().SetPosition({0, 6, 0});
    cam->transform().SetEulerAngles({90, 0, 0});
    cam->AddComponent<eng::Camera>();
    LoadFlowScreens();

    eng::Object* ground = world.CreateObject("Ground");
    ground->transform().SetPosition({0, -0.05f, 0});
    ground->AddComponent<eng::BoxCollider>()->size = {20, 0.1f, 20};

    root = world.CreateObject("TrainLevel");
    // Kept inactive until every reference is set, so the manager starts with the full scene;
    // activating it earlier would start it with empty lists.
    root->SetActive(false);
    manager = root->AddComponent<TrainPuzzleManager>();
    manager->placementOffset = {0, 0.3f, 0};

    train = world.CreateObject("Train", &root->transform());
    train->transform().SetPosition({0, 0, 1});
    manager->train = train;
    for (const Spot& s : slotSpots) {
      eng::Object* o = world.CreateObject(s.name, &train->transform());
      o->transform().SetPosition(s.at);
      // The slots are turned and the pieces are not, so a snap that copied only the position would
      // fail the rotation check.
      o->transform().SetEulerAngles({0, 30, 0});
      auto* r = o->AddComponent<eng::MeshRenderer>();
      r->SetEnabled(true);  // the manager hides every slot when it starts
      manager->expectedPieces.push_back(r);
      // The fixture keeps its own lists in build order, because the manager removes placed pieces
      // and filled slots from its own and the indexes there would shift.
      slots.push_back(r);
    }
    for (const Spot& p : pieces) {
      eng::Object* o = world.CreateObject(p.name, &root->transform());
      o->transform().SetPosition(p.at);
      o->AddComponent<eng::BoxCollider>()->size = {0.3f, 0.3f, 0.3f};
      auto* body = o->AddComponent<eng::Rigidbody>();
      body->mass = 0.3f;
      manager->piecesToPlace.push_back(body);
      bodies.push_back(body);
    }
    // The train starts at z = 1, so the first leg is 1.1 units straight ahead and the second 2.2
    // units along +x, which forces a quarter turn.
    for (eng::vec3 w : {eng::vec3(0, 0, 2.1f), eng::vec3(2.2f, 0, 2.1f)}) {
      eng::Object* o = world.CreateObject("W", &root->transform());
      o->transform().SetPosition(w);
      manager->trainWaypoints.push_back(o);
    }
    smoke = world.CreateObject("Smoke", &train->transform())->AddComponent<eng::ParticleSystem>();
    // Off, so that smoke seen playing later was started by the manager.
    smoke->playOnAwake = false;
    manager->smokeParticles = smoke;

    root->SetActive(true);
    Step(2);
  }

  eng::MeshRenderer* Slot(int i) const { return slots[static_cast<size_t>(i)]; }
  eng::vec2 SlotAt(int i) const { return ScreenOf(&Slot(i)->object()); }
  eng::vec2 PieceAt(int i) const { return ScreenOf(&bodies[static_cast<size_t>(i)]->object()); }

  // Piece i carried over slot j and let go there.
  void Carry(int piece, int slot) {
    Press(PieceAt(piece));
    DragTo(SlotAt(slot), 0.4f);
    StepSeconds(0.3f);
    Release();
  }

  eng::Object* root = nullptr;
  eng::Object* train = nullptr;
  TrainPuzzleManager* manager = nullptr;
  eng::ParticleSystem* smoke = nullptr;
  std::vector<eng::Rigidbody*> bodies;
  std::vector<eng::MeshRenderer*> slots;
};

TEST_F(TrainPuzzleManagerTest, APieceIsGrabbedOnlyWithinReachOfTheFingerAndTheNearestWins) {
  Build();
  for (eng::MeshRenderer* slot : {Slot(0), Slot(1)}) EXPECT_FALSE(slot->Enabled()) << "slots start hidden";
  // Finger offsets (pixels, to the right of piece A) and what they grab.
  const struct {
    // The pieces are 2 units, about 780 pixels, apart. At 260 the finger is beyond reach of A and
    // still about 520 from B, so nothing is grabbed; at 600 it is only about 180 from B, which
    // wins.
    float offset;
    int grabbed;  // piece index, -1 none
  } cases[] = {{0, 0}, {150, 0}, {199, 0}, {260, -1}, {600, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    Press(PieceAt(0) + eng::vec2(c.offset, 0));
    if (c.grabbed < 0) {
      EXPECT_FALSE(manager->_currentPiece);
    } else {
      ASSERT_EQ(manager->_currentPiece.Get(), bodies[static_cast<size_t>(c.grabbed)]);
      // While held, the piece is kinematic, so gravity does not pull it from the finger.
      EXPECT_TRUE(bodies[static_cast<size_t>(c.grabbed)]->isKinematic);
    }
    Release();
    // Lets the dropped piece come to rest, since the next case measures its offset from where
    // piece A then lies.
    StepSeconds(0.5f);
  }
}

TEST_F(TrainPuzzleManagerTest, TheNearestSlotLightsGreenForItsOwnPieceRedForAnyOtherAndKeepsItsTint) {
  Build();
  Press(PieceAt(0));
  DragTo(SlotAt(1));
  EXPECT_TRUE(Slot(1)->Enabled());
  EXPECT_EQ(Slot(1)->material().color(), TrainPuzzleManager::kWrongSlotTint);
  EXPECT_EQ(manager->_closestPlace.Get(), Slot(1));

  // Moving over the same slot does not tint it again.
  Slot(1)->material().SetColor(eng::Color{1, 1, 1, 1});
  // The white set just before serves as a marker: tinting again would overwrite it. The move is 50
  // pixels, small enough for the same slot to stay the nearest.
  DragTo(SlotAt(1) + eng::vec2(40, 30));
  EXPECT_EQ(Slot(1)->material().color(), (eng::Color{1, 1, 1, 1}));

  // Changing the nearest slot must do both halves at once, hiding the old one and lighting the new
  // one in its own tint.
  DragTo(SlotAt(0));
  EXPECT_FALSE(Slot(1)->Enabled());
  EXPECT_TRUE(Slot(0)->Enabled());
  EXPECT_EQ(Slot(0)->material().color(), TrainPuzzleManager::kRightSlotTint);

  // Out of every slot's reach: nothing is lit.
  DragTo(SlotAt(0) + eng::vec2(0, -500));
  EXPECT_FALSE(Slot(0)->Enabled());
  EXPECT_FALSE(manager->_closestPlace);
  Release();
}

TEST_F(TrainPuzzleManagerTest, APieceLetGoOverTheWrongSlotOrNoSlotFallsAndCanBeGrabbedAgain) {
  Build();
  // The first point is over the other piece's slot. The second is about 460 pixels from slot A,
  // out of its reach, so no slot is lit there.
  for (eng::vec2 letGo : {SlotAt(1), SlotAt(0) + eng::vec2(-350, -300)}) {
    Press(PieceAt(0));
    DragTo(letGo);
    StepSeconds(0.5f);
    // Read before the release, as the height from which the fall is measured.
    const float carriedHeight = bodies[0]->transform().position().y;
    Release();
    EXPECT_FALSE(bodies[0]->isKinematic);
    EXPECT_FALSE(Slot(1)->Enabled()) << "the lit slot goes out";
    StepSeconds(1);
    EXPECT_LT(bodies[0]->transform().position().y, carriedHeight - 0.1f) << "it fell";
    EXPECT_EQ(manager->piecesToPlace.size(), 2u);
    EXPECT_FLOAT_EQ(manager->completeRatio, 0);
    // PieceAt reads the body's present position, so this press follows the piece to its landing
    // place. Grabbing it there shows that a failed drop leaves it in play.
    Press(PieceAt(0));  // where it landed
    EXPECT_EQ(manager->_currentPiece.Get(), bodies[0]);
    Release();
  }
}

TEST_F(TrainPuzzleManagerTest, TheRightSlotTakesThePieceAndTheRatioCountsPlacedPiecesToPointEight) {
  GameLoop::SetHapticEnabled(true);
  Build();
  eng::Haptics::ResetCounts();
  Carry(0, 0);
  EXPECT_EQ(manager->piecesToPlace.size(), 1u);
  EXPECT_EQ(manager->expectedPieces.size(), 1u);
  // One of two pieces placed gives 0.8 * 1/2 = 0.4. It counts at the release, before the snap
  // movement has finished.
  EXPECT_FLOAT_EQ(manager->completeRatio, 0.4f);
  EXPECT_EQ(eng::Haptics::Count(eng::HapticPreset::Heavy), 1);
  EXPECT_FALSE(manager->_currentPiece);
  StepSeconds(TrainPuzzleManager::kSnapSeconds + 0.05f);
  eng::Transform& placed = bodies[0]->transform();
  EXPECT_NEAR(glm::distance(placed.position(), Slot(0)->transform().position()), 0, 1e-3f);
  // A quaternion and its negative describe the same rotation, so the absolute value of the dot
  // product is compared with 1.
  EXPECT_NEAR(std::abs(glm::dot(placed.rotation(), Slot(0)->transform().rotation())), 1, 1e-4f);
  EXPECT_EQ(placed.parent(), &train->transform()) << "in its slot it rides with the train";
  EXPECT_FALSE(Slot(0)->Enabled());
  EXPECT_FALSE(manager->isDriving());
}

// Covers the whole drive: it starts with the last placement, ignores presses on the way, turns
// into the second leg and stops its smoke at the end.
TEST_F(TrainPuzzleManagerTest, WithEveryPieceInTheTrainDrivesItsRouteTurningAlongItAndInputIsIgnored) {
  Build();
  Carry(0, 0);
  Carry(1, 1);
  EXPECT_FLOAT_EQ(manager->completeRatio, 0.8f);
  EXPECT_TRUE(manager->isDriving());
  EXPECT_TRUE(manager->hasPlacedAllPieces());
  EXPECT_TRUE(smoke->isPlaying());

  // While it drives a press grabs nothing, not even a piece riding on the train.
  StepSeconds(1.5f);
  Press(PieceAt(0));
  EXPECT_FALSE(manager->_currentPiece);
  Release();

  // Two waypoints: 0.8 on the first, 0.875 on the second, then 1.
  const float secondLeg = 2.2f / TrainPuzzleManager::kTrainSpeed;
  // Waiting for the waypoint itself fixes the start of the second leg, so the half-leg wait below
  // does not depend on how long the first leg took.
  ASSERT_TRUE(StepUntil([this] { return glm::distance(train->transform().position(), eng::vec3(0, 0, 2.1f)) < 1e-3f; }, 2));
  EXPECT_FLOAT_EQ(manager->completeRatio, 0.8f);
  StepSeconds(secondLeg * 0.5f);
  EXPECT_FLOAT_EQ(manager->completeRatio, 0.8f);
  // Half-way along the second leg the train has turned most of the way to face it (+x).
  EXPECT_GT(glm::dot(train->transform().forward(), eng::vec3(1, 0, 0)), 0.95f);
  ASSERT_TRUE(StepUntil([this] { return manager->completeRatio >= 1; }, secondLeg + 0.2f));
  EXPECT_NEAR(glm::distance(train->transform().position(), eng::vec3(2.2f, 0, 2.1f)), 0, 1e-3f);
  EXPECT_FALSE(manager->isDriving());
  EXPECT_FALSE(smoke->isPlaying());
  // The slot is a child of the train and has moved with it, so matching its present position
  // proves that the piece was carried along.
  EXPECT_NEAR(glm::distance(bodies[0]->transform().position(), Slot(0)->transform().position()), 0, 1e-3f)
      << "the pieces came along";
}

TEST_F(TrainPuzzleManagerTest, TwoSlotsOfOneNameTakeEitherPiece) {
  Build({{"A", {-1, 0.2f, 1}}, {"A", {1, 0.2f, 1}}}, {{"A", {-1, 0.15f, -1.5f}}, {"A", {1, 0.15f, -1.5f}}});
  // Crossing the pieces matters here: a manager that paired pieces and slots by list index would
  // refuse both. Each placement uses up the slot it was dropped on, which leaves the other free
  // for the second piece.
  Carry(0, 1);  // the left piece into the right slot
  EXPECT_FLOAT_EQ(manager->completeRatio, 0.4f);
  Carry(1, 0);
  EXPECT_FLOAT_EQ(manager->completeRatio, 0.8f);
  EXPECT_TRUE(manager->isDriving());
}

TEST_F(TrainPuzzleManagerTest, APieceWithoutASlotOfItsNameNeverFits) {
  Build({{"A", {-1, 0.2f, 1}}}, {{"C", {-1, 0.15f, -1.5f}}});
  // The drop is right on the slot and well within reach, so only the name can turn the piece away.
  // It stays in the list, and the train never starts.
  Carry(0, 0);
  EXPECT_EQ(manager->piecesToPlace.size(), 1u);
  EXPECT_FLOAT_EQ(manager->completeRatio, 0);
  EXPECT_FALSE(manager->isDriving());
}

TEST_F(TrainPuzzleManagerTest, WithNoPiecesThePuzzleIsSolvedAtOnceAndTheHandHintIsSkipped) {
  Build({}, {});
  EXPECT_FALSE(std::isnan(manager->completeRatio));
  // With no pieces, placed over total would be 0/0; the ratio must instead be the full 0.8 of a
  // solved puzzle.
  EXPECT_FLOAT_EQ(manager->completeRatio, 0.8f);
  EXPECT_TRUE(manager->isDriving());
  // Longer than the 1.5 seconds after which the hand is moving in the test below, so a hint that
  // was merely late would show up here.
  StepSeconds(2.5f);
  TutorialHandArrow* hand = TutorialHandArrow::Instance.Get();
  ASSERT_NE(hand, nullptr);
  EXPECT_FALSE(eng::Tween::IsTweening(*hand->object().GetComponent<eng::RectTransform>()));
  EXPECT_TRUE(StepUntil([this] { return manager->completeRatio >= 1; }, 3));
}

TEST_F(TrainPuzzleManagerTest, TheHandShowsTheFirstPieceToItsSlotUntilAnyTouch) {
  Build();
  TutorialHandArrow* hand = TutorialHandArrow::Instance.Get();
  ASSERT_NE(hand, nullptr);
  auto* rect = hand->object().GetComponent<eng::RectTransform>();
  auto* group = hand->object().GetComponent<eng::CanvasGroup>();
  ASSERT_NE(group, nullptr);
  StepSeconds(1.5f);
  EXPECT_TRUE(eng::Tween::IsTweening(*rect));
  EXPECT_GT(group->alpha, 0.9f);
  // The hand runs from the first piece toward its slot (canvas units go the way screen pixels do).
  const eng::vec2 a = rect->anchoredPosition;
  // Six frames are enough to see a direction. The positive dot product asks only that the hand
  // moves toward the slot, not for an exact path or speed.
  Step(6);
  const eng::vec2 toSlot = SlotAt(0) - PieceAt(0);
  EXPECT_GT(glm::dot(rect->anchoredPosition - a, toSlot), 0) << "it moves toward the slot";
  // Shown for a second at least; after that a touch far from every piece grabs nothing but ends the hint.
  StepSeconds(0.6f);
  Press(PieceAt(0) + eng::vec2(0, 900));
  EXPECT_FALSE(manager->_currentPiece);
  Release();
  StepSeconds(0.5f);
  // Both must hold: the movement has stopped and the hand has faded out, so it neither runs on
  // unseen nor stays visible in place.
  EXPECT_FALSE(eng::Tween::IsTweening(*rect));
  EXPECT_LT(group->alpha, 0.1f);
}

}  // namespace
}  // namespace cradle::test
