/*
 * Checks a bat activity at two depths. The first two tests call the static helpers directly, one
 * on joints and one on ray hits built by hand in the fixture's world. The rest boot a real level
 * and drive it with taps through the order the play needs: a tap stops the bar, the bar's result
 * starts the swing routine, and the joints break a short delay after the swing ends. Expected
 * counts are worked out from the power the bar reports, so the tests hold wherever the needle
 * stops.
 */
#include "game/activities/pinata/SLevelPinata.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "game/activities/ActivityRegistration.h"
#include "game/core/ProgressBar.h"
#include "game/core/UIManager.h"
#include "game/toolkit/BarController.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "tests/game/story/StoryLevelFixture.h"

namespace cradle::test {
namespace {

using S::Baseball;
using S::PinataManager;

// The real world's joints: some destroyed, none at all.
TEST_F(StoryLevelFixture, PinataRatioCountsDestroyedJointsAndAnEmptyListIsBroken) {
  std::vector<eng::Ref<eng::FixedJoint>> joints;
  EXPECT_FLOAT_EQ(PinataManager::BrokenRatio(joints), 1) << "no joints: nothing left to break, never 0/0";
  for (int i = 0; i < 4; ++i) {
    eng::Object* piece = world.CreateObject("Piece");
    piece->AddComponent<eng::BoxCollider>();
    piece->AddComponent<eng::Rigidbody>();
    joints.emplace_back(piece->AddComponent<eng::FixedJoint>());
  }
  EXPECT_FLOAT_EQ(PinataManager::BrokenRatio(joints), 0);
  // The list keeps its four entries when a piece goes; one dead reference out of four gives 1/4 =
  // 0.25. The step lets the destruction take effect before the ratio is read.
  world.Destroy(joints[1].Get());
  Step(1);
  EXPECT_FLOAT_EQ(PinataManager::BrokenRatio(joints), 0.25f);
  world.Destroy(joints[0].Get());
  world.Destroy(joints[2].Get());
  world.Destroy(joints[3].Get());
  Step(1);
  EXPECT_FLOAT_EQ(PinataManager::BrokenRatio(joints), 1);
}

// Hits without a body are dropped before the sort, which then orders by the hit object's distance.
TEST_F(StoryLevelFixture, PinataBatKeepsOnlyHitsWithBodiesNearestFirst) {
  // Each hit without a body lies between or beyond the ones with a body, so a missing filter would
  // shift the expected order. The bodies at 3, 1 and 0.2 must come out as 0.2, 1, 3.
  const struct {
    float x;
    bool body;
  } pieces[] = {{3, true}, {0.5f, false}, {1, true}, {2, false}, {0.2f, true}, {5, false}};
  std::vector<eng::RaycastHit> hits;
  for (const auto& p : pieces) {
    eng::Object* o = world.CreateObject("Hit");
    o->transform().SetPosition({p.x, 0, 0});
    eng::RaycastHit hit;
    hit.object = o;
    hit.rigidbody = p.body ? o->AddComponent<eng::Rigidbody>() : nullptr;
    hits.push_back(hit);
  }
  // The helper works in place: the kept hits end up at the front of the same array and the return
  // value says how many of them count. Entries past that number are not checked.
  const int kept = Baseball::KeepBodiesNearestFirst(hits.data(), static_cast<int>(hits.size()), {0, 0, 0});
  ASSERT_EQ(kept, 3);
  const float order[] = {0.2f, 1, 3};
  for (int i = 0; i < kept; ++i) {
    EXPECT_NE(hits[i].rigidbody, nullptr);
    EXPECT_FLOAT_EQ(hits[i].object->transform().position().x, order[i]) << i;
  }
  EXPECT_EQ(Baseball::KeepBodiesNearestFirst(hits.data(), 0, {0, 0, 0}), 0);
}

// The shipped pinata level booted in the game scene, played by taps.
class PinataTest : public StoryLevelFixture {
 protected:
  // Registration has to come before Boot in SetUp, because the level is built from those
  // components.
  PinataTest() { RegisterActivityComponents(); }
  void SetUp() override {
    LevelBase* booted = Boot("SLevelPinata");
    ASSERT_NE(booted, nullptr);
    level = dynamic_cast<S::SLevelPinata*>(booted);
    ASSERT_NE(level, nullptr);
    manager = level->pinataManager.Get();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 3));
  }
  // The press is held for two steps and the release gets one of its own, so the level sees both as
  // separate input frames.
  void Tap() {
    pointer.Press(0, OnScreen(manager->baseball->transform()));
    Step(2);
    pointer.Release(0);
    Step(1);
  }
  // A destroyed joint's reference tests false, so this counts the survivors.
  int Held() const {
    int held = 0;
    for (const auto& j : manager->pinataJoints) held += j ? 1 : 0;
    return held;
  }
  bool BarShown() const { return BarController::Instance && BarController::Instance->object().activeInHierarchy(); }

  S::SLevelPinata* level = nullptr;
  PinataManager* manager = nullptr;
};

// Follows one swing through its phases and taps again in the two where a second swing could start:
// while the bar is still stopping, and while the routine runs.
TEST_F(PinataTest, ATapSwingsOnceAndADoubleTapBeforeTheBarsResultCannotStartASecondSwing) {
  ASSERT_TRUE(BarShown());
  const int before = Held();
  ASSERT_EQ(before, 8);
  Tap();
  EXPECT_TRUE(manager->_barStopping);
  EXPECT_TRUE(manager->Busy());
  EXPECT_FALSE(manager->_hitRoutine.IsRunning()) << "the swing waits for the bar's late result";
  // The second tap lands while the bar still pulses: it must not stop the bar again.
  Tap();
  ASSERT_TRUE(StepUntil([this] { return manager->_hitRoutine.IsRunning(); }, 2));
  EXPECT_FALSE(BarShown());
  const int power = BarController::Instance->Result();  // the stopped needle's zone, 2..5
  // The handle identifies this run of the routine, so comparing it after the next tap shows
  // whether the swing was replaced, which IsRunning alone could not tell.
  const eng::RoutineHandle swing = manager->_hitRoutine;
  Tap();
  EXPECT_EQ(manager->_hitRoutine, swing) << "a tap during the swing is ignored";
  EXPECT_EQ(Held(), before) << "nothing breaks before the bat arrives";
  ASSERT_TRUE(StepUntil([this] { return !manager->_hitRoutine.IsRunning(); }, PinataManager::kSwingSeconds + 0.5f));
  // Joints go 0.1 s after the impulse.
  EXPECT_EQ(Held(), before);
  StepSeconds(Baseball::kBreakDelay + 0.05f);
  // Twice the power of the nearest pieces, at most all of them.
  const int broken = std::min(2 * power, before);
  // With power 2, four of the eight joints break and the ratio is 0.5; with power 5 the doubled
  // value 10 is capped at 8 and the ratio is 1.
  EXPECT_EQ(Held(), before - broken) << "power " << power;
  EXPECT_FLOAT_EQ(manager->completeRatio, static_cast<float>(broken) / before);
  EXPECT_FALSE(manager->Busy());
  // The bar comes back for another turn only while joints are left.
  EXPECT_EQ(BarShown(), broken < before);
}

TEST_F(PinataTest, BreakingEveryJointHidesTheBarDropsTheSweetsAndWins) {
  // At the lowest power of 2 a swing breaks four joints, so two swings are enough for eight; the
  // limit of six only stops a stuck level from looping forever.
  for (int turn = 0; turn < 6 && manager->completeRatio < 1; ++turn) {
    Tap();
    StepUntil([this] { return !manager->Busy(); }, 4);
    // Busy ends before the joints break, so this wait lets completeRatio catch up before the loop
    // tests it.
    StepSeconds(0.3f);
  }
  ASSERT_FLOAT_EQ(manager->completeRatio, 1);
  EXPECT_FALSE(BarShown());
  eng::Object* sweets = manager->sweets.Get();
  ASSERT_NE(sweets, nullptr);
  EXPECT_TRUE(sweets->activeSelf());
  std::vector<eng::Rigidbody*> bodies;
  sweets->GetComponentsInChildren<eng::Rigidbody>(bodies);
  ASSERT_FALSE(bodies.empty());
  const float y = bodies[0]->transform().position().y;
  StepSeconds(0.5f);
  EXPECT_LT(bodies[0]->transform().position().y, y - 0.1f) << "the sweets fall";
  EXPECT_FLOAT_EQ(ProgressBar::Instance.Get()->targetRatio, 1);
  auto successShown = [] {
    return UIManager::Instance && UIManager::Instance->success && UIManager::Instance->success->object().activeInHierarchy();
  };
  EXPECT_TRUE(StepUntil(successShown, 3));
}

}  // namespace
}  // namespace cradle::test
