/*
 * Checks the pedal speed rule as plain arithmetic, then rides a small scene with a simulated
 * finger. The fixture builds a path of three points, a tricycle and a manager that links them, and
 * the ride tests press, release and step time while reading the manager's completion ratio.
 * Contact is simulated by calling the tricycle's hit callback directly, so no obstacle has to be
 * placed.
 */
#include "game/activities/tricycle/TricycleManager.h"

#include <gtest/gtest.h>

#include "platform/engine/Object.h"
#include "tests/game/activities/ActivityFixture.h"

namespace cradle::test {
namespace {

using S::Tricycle;
using S::TricycleManager;

TEST(TricycleRules, TheDriveIsClampedAndScaledByPower) {
  // The two sides are added, clamped to 0..1 and multiplied by power: 0.25 + 0.25 gives 0.5, times
  // 2 is 1, while 0.9 + 0.9 is cut to 1 and gives 2. A negative sum gives 0, not a backward ride.
  const struct {
    float power, left, right, speed;
  } cases[] = {{2, 0.5f, 0.5f, 2}, {2, 0.25f, 0.25f, 1}, {2, 0.9f, 0.9f, 2}, {2, 0, 0, 0}, {2, -1, 0, 0}, {0, 0.5f, 0.5f, 0}};
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(TricycleManager::SpeedFor(c.power, c.left, c.right), c.speed) << c.left << "+" << c.right;
}

// A straight three-point route built in the scene, ridden with a finger held down.
class TricycleRideTest : public ActivityFixture {
 protected:
  void SetUp() override {
    eng::Object* path = world.CreateObject("Path");
    for (int i = 0; i < 3; ++i) {
      eng::Object* p = world.CreateObject("Point");
      p->transform().SetParent(&path->transform());
      p->transform().SetPosition({0, 0, float(i)});
    }
    eng::Object* trikeObject = world.CreateObject("Tricycle");
    trike = trikeObject->AddComponent<Tricycle>();
    eng::Object* ride = world.CreateObject("Ride");
    // The ride object stays inactive until the references and the power are filled in, so the
    // manager is activated with its route and tricycle already in place.
    ride->SetActive(false);
    manager = ride->AddComponent<TricycleManager>();
    manager->tricycle = eng::Ref<Tricycle>(trike);
    manager->pathRoot = eng::Ref<eng::Object>(path);
    manager->power = 4;
    ride->SetActive(true);
    Step(6);
  }

  Tricycle* trike = nullptr;
  TricycleManager* manager = nullptr;
};

TEST_F(TricycleRideTest, HoldingTheFingerRidesTheRouteInTwentySecondsOverPower) {
  EXPECT_FLOAT_EQ(manager->completeRatio(), 0);
  Press({100, 100});
  StepSeconds(2.5f);  // 20 / power = 5 s for the route
  EXPECT_NEAR(manager->completeRatio(), 0.5f, 0.05f);
  // Brings the total to 5.5 s, past the 5 s ride, so the exact 1 below also shows that the ratio
  // stops at the end.
  StepSeconds(3);
  EXPECT_FLOAT_EQ(manager->completeRatio(), 1);
  EXPECT_FALSE(manager->hasFailed);
}

TEST_F(TricycleRideTest, StandsStillUntilPedalledAndCoastsToAStopAfterTheFingerLifts) {
  StepSeconds(1);
  EXPECT_FLOAT_EQ(manager->completeRatio(), 0);
  Press({100, 100});
  StepSeconds(0.5f);
  Release();
  const float atRelease = manager->completeRatio();
  StepSeconds(0.5f);
  EXPECT_GT(manager->completeRatio(), atRelease);  // coasting
  EXPECT_LT(manager->currentSpeed, manager->power);
}

TEST_F(TricycleRideTest, AnyContactStopsTheRideAsFailed) {
  Press({100, 100});
  StepSeconds(1);
  ASSERT_TRUE(trike->onHitSomething);
  trike->onHitSomething("Cone");
  // The finger stays down after the hit, so an unchanged ratio comes from the failure and not from
  // a lack of pedalling.
  const float atHit = manager->completeRatio();
  StepSeconds(1);
  EXPECT_TRUE(manager->hasFailed);
  EXPECT_FLOAT_EQ(manager->completeRatio(), atHit);
}

}  // namespace
}  // namespace cradle::test
