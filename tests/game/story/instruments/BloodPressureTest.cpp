#include "game/story/instruments/BloodPressure.h"

#include <gtest/gtest.h>

#include "game/core/TimeCounterUI.h"
#include "platform/particles.h"
#include "tests/game/story/instruments/InstrumentWorld.h"

namespace instrumenttest {
namespace {

constexpr eng::vec3 kBulbAt{0, 0.25f, 0};

// A bulb on the floor under the camera, the cuff, the gauge needle, the burst effect and the countdown.
class BloodPressureTest : public InstrumentWorld {
 protected:
  BloodPressureTest() {
    MakeTopDownCamera();
    MakeFloor();
    eng::Object* dial = world.CreateObject("TimeCounter");
    timer = dial->AddComponent<TimeCounterUI>();
  }
  /// Builds the meter with the cuff already at `cuffWeight`.
  void Build(float cuffWeight) {
    cuff = MakeShaped("Cuff", 1);
    cuff->SetBlendShapeWeight(0, cuffWeight);
    needle = world.CreateObject("Needle");
    burst = world.CreateObject("Burst")->AddComponent<eng::ParticleSystem>();
    bulb = MakeShaped("Bulb", 1);
    bulb->transform().SetPosition(kBulbAt);
    bulb->object().AddComponent<eng::BoxCollider>()->size = eng::vec3(0.5f);
    // The meter takes the touches of the bulb's collider, so it sits on the bulb itself.
    meter = bulb->object().AddComponent<BloodPressure>();
    meter->balloonPart = bulb;
    meter->armPart = cuff;
    meter->UIArrow = needle;
    meter->particle = burst;
    Step();
  }
  /// Squeezes and lets go of the bulb, then waits until the cuff has pumped its step.
  void Pump() {
    pointer.Tap(0, Screen(kBulbAt));
    Step(2);
    StepUntil([this] { return !meter->pumping; }, 2);
  }

  TimeCounterUI* timer = nullptr;
  eng::SkinnedMeshRenderer* cuff = nullptr;
  eng::SkinnedMeshRenderer* bulb = nullptr;
  eng::Object* needle = nullptr;
  eng::ParticleSystem* burst = nullptr;
  BloodPressure* meter = nullptr;
};

TEST(BloodPressureSteps, EachReleaseAddsLessTheFullerTheCuffIsAndNeverPassesFull) {
  struct Case {
    float from, to;
  };
  for (Case c : {Case{0, 15}, Case{19.9f, 34.9f}, Case{20, 31}, Case{39.5f, 50.5f}, Case{40, 47}, Case{93, 100},
                 Case{98, 100}, Case{100, 100}}) {
    SCOPED_TRACE(c.from);
    EXPECT_FLOAT_EQ(BloodPressure::InflationTarget(c.from), c.to);
  }
}

TEST_F(BloodPressureTest, SqueezingTheBulbPumpsTheCuffUpAStepAtTheSteadySpeed) {
  Build(0);
  EXPECT_EQ(BloodPressure::Instance.Get(), meter);
  pointer.Press(0, Screen(kBulbAt));
  Step(12);
  EXPECT_FLOAT_EQ(bulb->GetBlendShapeWeight(0), 100);  // 700 points a second: squeezed in 1/7 s
  EXPECT_FALSE(meter->pumping);                         // the air goes in on release
  pointer.Release(0);
  Step(3);
  EXPECT_TRUE(meter->pumping);
  StepSeconds(0.5f);
  EXPECT_NEAR(meter->CuffWeight(), 20 * 33 * kFrame, 0.34f);  // 20 points a second since the release
  EXPECT_FLOAT_EQ(bulb->GetBlendShapeWeight(0), 0);
  StepUntil([this] { return !meter->pumping; }, 2);
  EXPECT_NEAR(meter->CuffWeight(), 15, 0.01f);
  EXPECT_NEAR(cuff->GetBlendShapeWeight(0), 15, 0.01f);
  EXPECT_NEAR(meter->rate, 0.15f, 1e-4f);

  // The next pumps: 15 more below 20, then 11 below 40, then 7.
  const float rises[] = {15, 11, 7};
  for (float rise : rises) {
    const float before = meter->CuffWeight();
    Pump();
    EXPECT_NEAR(meter->CuffWeight() - before, rise, 0.2f) << "from " << before;
  }
}

TEST_F(BloodPressureTest, WithoutANeedleTheCuffStillPumpsAndLetsOut) {
  Build(0);
  meter->UIArrow.Reset();  // the level hands the needle over; until then there is none
  const eng::quat before = needle->transform().localRotation();
  Pump();
  EXPECT_NEAR(meter->CuffWeight(), 15, 0.01f);
  StepSeconds(1);
  EXPECT_NEAR(meter->CuffWeight(), 11, 0.1f);
  EXPECT_EQ(needle->transform().localRotation(), before);  // no longer the meter's
}

TEST_F(BloodPressureTest, QuickPumpsOverlapIntoOneStepThatRisesNoFaster) {
  Build(0);
  for (int i = 0; i < 5; ++i) {
    pointer.Tap(0, Screen(kBulbAt));
    Step(3);
  }
  // Five releases in a quarter second: the cuff rose at its one steady speed, and the last release
  // pumps on from where the cuff was.
  const float afterTaps = meter->CuffWeight();
  EXPECT_LE(afterTaps, 20 * 16 * kFrame + 0.01f);
  StepUntil([this] { return !meter->pumping; }, 3);
  EXPECT_NEAR(meter->CuffWeight(), 15 + 20 * 4 * 3 * kFrame, 0.5f);
}

TEST_F(BloodPressureTest, ALeftCuffFallsFromEightyToTheBandsFloorInSevenSeconds) {
  Build(80);
  StepSeconds(7);
  EXPECT_NEAR(meter->CuffWeight(), 52, 0.1f);
  EXPECT_NEAR(meter->rate, 0.52f, 0.001f);
  // The needle shows the reading: +110 degrees empty, -110 full.
  const eng::quat shown = needle->transform().localRotation();
  const eng::quat expected = eng::EulerToQuat(eng::vec3(-(meter->rate * 220 - 110), 0, 0));
  EXPECT_GT(std::abs(glm::dot(shown, expected)), 0.99999f);
  StepSeconds(20);
  EXPECT_EQ(meter->CuffWeight(), 0);  // never below empty
}

TEST_F(BloodPressureTest, TheBandIsOpenAtBothEnds) {
  Build(0);
  struct Case {
    float rate;
    bool right;
  };
  for (Case c : {Case{0.52f, false}, Case{0.5201f, true}, Case{0.65f, true}, Case{0.7999f, true}, Case{0.8f, false},
                 Case{0.3f, false}, Case{0.95f, false}}) {
    SCOPED_TRACE(c.rate);
    meter->rate = c.rate;
    EXPECT_EQ(meter->IsItCorrect(), c.right);
    EXPECT_EQ(meter->isItCorrect, c.right);
  }
}

TEST_F(BloodPressureTest, StrainAddsUpOverSeveralPumpsUntilTheCuffBursts) {
  // The level may ask for the reading too: the strain still counts once a frame.
  world.AddStageHook(eng::Stage::EndOfFrame, [this] {
    if (meter) meter->IsItCorrect();
  });
  Build(99.9f);
  StepSeconds(0.6f);  // down through 98 after 0.475 s
  EXPECT_NEAR(meter->totalMaxedOut, 0.475f, 0.03f);
  EXPECT_FALSE(meter->isExploded);
  Pump();  // back to 100; the next half second above 98 passes the second in all
  StepUntil([this] { return meter->isExploded; }, 1);
  ASSERT_TRUE(meter->isExploded);
  EXPECT_GT(meter->totalMaxedOut, BloodPressure::kBurstSeconds);
  EXPECT_LT(meter->totalMaxedOut, BloodPressure::kBurstSeconds + 2 * kFrame);
  EXPECT_FALSE(cuff->object().activeSelf());
  EXPECT_TRUE(burst->isEmitting());
  EXPECT_FALSE(meter->isItCorrect);
  EXPECT_TRUE(timer->IsActive());
  EXPECT_EQ(timer->currentTime, 0);  // the burst ends the countdown at once
  // A burst cuff reads wrong whatever the needle says.
  meter->rate = 0.6f;
  EXPECT_FALSE(meter->IsItCorrect());
}

TEST_F(BloodPressureTest, AReleaseInTheBandStartsOrResumesTheCountdownAndOneAboveItPausesIt) {
  Build(75);
  Pump();  // released at 75: the 4 s count starts
  ASSERT_TRUE(timer->IsActive());
  EXPECT_NEAR(timer->totalTime, 4.0f / timer->timeCycle, 1e-5f);
  StepSeconds(0.2f);
  Pump();  // released above 0.8: the count stops where it is
  const float pausedAt = timer->currentTime;
  StepSeconds(1);
  EXPECT_EQ(timer->currentTime, pausedAt);
  StepUntil([this] { return meter->rate < 0.78f; }, 3);
  Pump();  // back in the band: the same count goes on instead of waiting for ever
  StepSeconds(0.5f);
  EXPECT_LT(timer->currentTime, pausedAt);
  EXPECT_NEAR(timer->totalTime, 4.0f / timer->timeCycle, 1e-5f);
  StepUntil([this] { return timer->currentTime == 0; }, 5);
  EXPECT_EQ(timer->currentTime, 0);
}

}  // namespace
}  // namespace instrumenttest
