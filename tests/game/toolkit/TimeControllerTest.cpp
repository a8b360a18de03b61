/*
 * Drives the static TimeControl calls against one live TimeController and reads the outcome from
 * the engine's time scale, physics step and mixer pitches. Changes run as routines that advance
 * with stepped frames, so a test starts one, steps until the controller is idle and then compares.
 * The physics step follows the scale as 0.02 times the scale, except at 0, where it has to stay
 * positive. Reaching a target is compared with plain equality, because a change has to land
 * exactly on it and not merely close.
 */
#include "game/toolkit/TimeController.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/audio.h"
#include "platform/engine/Time.h"
#include "tests/fixtures/toolkit/ToolkitWorld.h"

namespace toolkittest {
namespace {

using Type = TimeControl::ControlType;

class TimeControllerTest : public ToolkitWorld {
 protected:
  TimeControllerTest() {
    eng::Object* o = world.CreateObject("TimeController");
    sfx = eng::AudioMixerGroup::Make("SFX");
    music = eng::AudioMixerGroup::Make("Music");
    controller = o->AddComponent<TimeController>();
    controller->soundEffectMixerGroup = sfx;
    controller->musicMixerGroup = music;
    Step();
  }
  // Time scale and physics step are global and outlive the world, so a test that ends at 0.2 would
  // slow down the next one without this.
  ~TimeControllerTest() override {
    eng::Time::SetTimeScale(1);
    eng::Time::SetFixedDeltaTime(0.02f);
  }
  static float Scale() { return eng::Time::TimeScale(); }
  static float Pitch(const eng::AudioMixerGroup& g) {
    // No test expects -1, so an unset parameter cannot pass for a real pitch.
    float p = -1;
    EXPECT_TRUE(g.GetFloat("Pitch", p));
    return p;
  }
  /// Steps until the controller is idle; false on timeout.
  bool UntilIdle(float seconds = 20) {
    return StepUntil([&] { return !controller->IsWorking(); }, seconds);
  }

  TimeController* controller = nullptr;
  std::shared_ptr<eng::AudioMixerGroup> sfx, music;
};

TEST_F(TimeControllerTest, RegistersItselfAndANewControllerReplacesTheOld) {
  EXPECT_EQ(TimeControl::instance.Get(), controller);
  eng::Object* second = world.CreateObject("Second");
  auto* replacement = second->AddComponent<TimeController>();
  Step(2);
  EXPECT_EQ(TimeControl::instance.Get(), replacement);
  // The first controller was created earlier, so finding the second one shows that the old one is
  // gone and not just unregistered.
  EXPECT_EQ(world.FindComponent<TimeController>(), replacement);
}

TEST_F(TimeControllerTest, ChangeThenNormalizeFallsHoldsForRealSecondsAndEndsExactlyOnOne) {
  // The fourth argument is the hold of 2 seconds that is measured below.
  TimeControl::SmoothChangeThenNormalize(0.3f, 4, 1, 2, Type::StartIfNotWorking, true);
  std::vector<float> scales;
  // -1 marks a moment that has not been seen yet.
  double reachedLow = -1, leftLow = -1;
  // At 60 frames per second this gives up after 1200 frames, or 20 seconds.
  while (scales.size() < 60 * 20) {
    Step();
    float s = Scale();
    scales.push_back(s);
    // The hold is timed on the unscaled clock. At scale 0.3 the scaled clock would advance only
    // 0.6 s during 2 real seconds.
    double now = world.time().unscaledTime;
    if (reachedLow < 0 && s == 0.3f) {
      reachedLow = now;
      EXPECT_FLOAT_EQ(eng::Time::FixedDeltaTime(), 0.006f);
      EXPECT_FLOAT_EQ(Pitch(*sfx), 0.3f);
    }
    if (reachedLow >= 0 && leftLow < 0 && s > 0.3f) leftLow = now;
    if (leftLow >= 0 && !controller->IsWorking()) break;
  }
  ASSERT_GE(reachedLow, 0);
  ASSERT_GE(leftLow, 0);
  // Both moments are seen only at frame ends, so three frames (0.05 s) of difference are allowed.
  EXPECT_NEAR(leftLow - reachedLow, 2.0, 3.0 / 60);
  for (size_t i = 1; i < scales.size(); ++i)
    if (scales[i] < 0.3f) ADD_FAILURE() << "went below the target at frame " << i;
  EXPECT_EQ(Scale(), 1.0f);
  EXPECT_FLOAT_EQ(eng::Time::FixedDeltaTime(), 0.02f);
  EXPECT_FLOAT_EQ(Pitch(*sfx), 1.0f);
  EXPECT_FALSE(controller->IsWorking());
}

TEST_F(TimeControllerTest, TheLoweringSlowsDownAsTheScaleDrops) {
  TimeControl::SmoothChangeTimeScale(0.2f, 2, Type::StartIfNotWorking, false);
  Step();
  float a = Scale();
  Step(20);
  float b = Scale();
  Step();
  float c = Scale();
  // 1 - a is the drop in the first frame and b - c the drop in the 22nd. The change must still be
  // running then, so the late drop has to be above zero yet smaller than the first.
  EXPECT_GT(b - c, 0.0f);
  EXPECT_LT(b - c, 1 - a) << "steps shrink with the scaled frame time";
  ASSERT_TRUE(UntilIdle());
  EXPECT_EQ(Scale(), 0.2f);
  EXPECT_FLOAT_EQ(eng::Time::FixedDeltaTime(), 0.004f);
  EXPECT_FLOAT_EQ(Pitch(*sfx), 1.0f) << "mixers were not asked for";
}

// A second change to 0.2 at speed 2 while a change to 0.5 runs, under each control type.
TEST_F(TimeControllerTest, ControlTypesRefuseQueueOrCancel) {
  struct Case {
    Type type;
    float endsAt;       // scale when everything is idle
    bool passesBelowHalf;  // the first change's end was skipped or followed by the second
  };
  for (Case c : {Case{Type::StartIfNotWorking, 0.5f, false}, Case{Type::AddToQueue, 0.2f, true},
                 Case{Type::Immediate, 0.2f, true}}) {
    SCOPED_TRACE(static_cast<int>(c.type));
    // Cancels what the previous case left behind and puts scale and mixers back to 1, so that the
    // cases do not depend on their order.
    TimeControl::SetImmediately(1, true);
    TimeControl::SmoothChangeTimeScale(0.5f, 1, Type::StartIfNotWorking, true);
    // Ten frames leave the first change under way, which the two assertions below confirm before
    // the second request is made.
    Step(10);
    float reached = Scale();
    ASSERT_GT(reached, 0.5f);
    ASSERT_TRUE(controller->IsWorking());
    TimeControl::SmoothChangeTimeScale(0.2f, 2, c.type, true);
    if (c.type == Type::Immediate) {
      EXPECT_LE(Scale(), reached) << "starts from the scale reached so far";
      Step();
      EXPECT_LT(Scale(), reached);
    }
    bool sawHalf = false;
    for (int i = 0; i < 60 * 20 && controller->IsWorking(); ++i) {
      Step();
      // The exact value 0.5 shows up after a frame only if the first change was allowed to finish.
      sawHalf = sawHalf || Scale() == 0.5f;
    }
    EXPECT_FALSE(controller->IsWorking());
    EXPECT_EQ(Scale(), c.endsAt);
    // Queued: the first change ends exactly on 0.5 before the second starts; cancelled: it never does.
    if (c.type == Type::AddToQueue) {
      EXPECT_TRUE(sawHalf);
    } else if (c.type == Type::Immediate) {
      EXPECT_FALSE(sawHalf);
    }
    // A refused change ends on 0.5, which is not below 0.5; the other two types end on 0.2.
    EXPECT_EQ(Scale() < 0.5f, c.passesBelowHalf);
  }
}

// Changes to and from 0 must finish, and the physics step never becomes 0.
TEST_F(TimeControllerTest, ChangesToAndFromZeroFinish) {
  TimeControl::SmoothChangeTimeScale(0, 3, Type::StartIfNotWorking, true);
  ASSERT_TRUE(UntilIdle(15));
  EXPECT_EQ(Scale(), 0.0f);
  EXPECT_GT(eng::Time::FixedDeltaTime(), 0.0f);
  EXPECT_FLOAT_EQ(Pitch(*sfx), 0.0f);
  int64_t steps = world.time().physicsStepCount;
  Step(30);
  EXPECT_EQ(world.time().physicsStepCount, steps) << "no physics steps at scale 0";

  // Leaving 0 cannot depend on scaled frame time: that is zero here, so the scale would never
  // rise.
  TimeControl::Normalize(2, Type::StartIfNotWorking, true);
  ASSERT_TRUE(UntilIdle(15));
  EXPECT_EQ(Scale(), 1.0f);
  EXPECT_FLOAT_EQ(eng::Time::FixedDeltaTime(), 0.02f);

  // A delayed change and a queued one at scale 0 do not wait forever.
  TimeControl::SetImmediately(0, false);
  // The last argument is a delay of half a second. Counted in game time it would never run out at
  // scale 0.
  TimeControl::SmoothChangeTimeScale(0.5f, 2, Type::AddToQueue, false, 0.5f);
  // Waits for the change to 0.5, goes back down to 0, holds and then rises, so the final scale of
  // 1 shows that the whole queue ran.
  TimeControl::SmoothChangeThenNormalize(0, 2, 2, 1, Type::AddToQueue, false);
  ASSERT_TRUE(UntilIdle(20));
  EXPECT_EQ(Scale(), 1.0f);
}

TEST_F(TimeControllerTest, AQueuedChangeGoesOnWhenTheRunningOneIsStoppedFromOutside) {
  TimeControl::SmoothChangeTimeScale(0.4f, 1, Type::StartIfNotWorking, false);
  TimeControl::SmoothChangeTimeScale(0.25f, 1, Type::AddToQueue, false);
  Step(5);
  // Something stops the running routine without StopAll (e.g. a stray StopRoutine).
  controller->StopRoutine(controller->workingCorouitines.front());
  // The stopped change never reached 0.4. A queued change that waited for that would leave the
  // scale where it stood, and this would time out.
  ASSERT_TRUE(StepUntil([] { return eng::Time::TimeScale() == 0.25f; }, 20));
  EXPECT_TRUE(UntilIdle());
}

TEST_F(TimeControllerTest, SetImmediatelyCancelsAndAppliesAtOnce) {
  TimeControl::SmoothChangeThenNormalize(0.3f, 1, Type::StartIfNotWorking, true);
  Step(5);
  TimeControl::SetImmediately(0.5f, true);
  EXPECT_EQ(Scale(), 0.5f);
  EXPECT_FLOAT_EQ(eng::Time::FixedDeltaTime(), 0.01f);
  EXPECT_FLOAT_EQ(Pitch(*sfx), 0.5f);
  EXPECT_FALSE(controller->IsWorking());
  EXPECT_TRUE(controller->workingCorouitines.empty());
  // Two seconds of frames would let a routine that survived the cancel move the scale away from
  // 0.5.
  Step(120);
  EXPECT_EQ(Scale(), 0.5f);
  // Mixer pitch can be reset by itself; the scale is still 0.5 at this point.
  TimeControl::ResetMixers();
  EXPECT_FLOAT_EQ(Pitch(*sfx), 1.0f);
}

TEST_F(TimeControllerTest, WithoutAControllerTheFacadeIsSafe) {
  world.Destroy(&controller->object());
  Step();
  EXPECT_FALSE(TimeControl::instance);
  TimeControl::SmoothChangeTimeScale(0.3f, 2, Type::Immediate, true);
  TimeControl::ResetMixers();
  TimeControl::SetMusicMixerPitchToScale(1, false, 0.5f);
  // The request for 0.5 above is not stored when there is no controller to carry it out.
  EXPECT_EQ(TimeControl::GetLastMusicMixerScale(), 1.0f);
  Step(10);
  EXPECT_EQ(Scale(), 1.0f);
  // An immediate change does not need a routine, so it takes effect without a controller.
  TimeControl::SetImmediately(0.7f, true);
  EXPECT_EQ(Scale(), 0.7f);
}

TEST_F(TimeControllerTest, MusicPitchEasesOnRealTimeAndEndsOnTheTarget) {
  TimeControl::SetImmediately(0, false);  // real time drives the music pitch, also at scale 0
  TimeControl::SetMusicMixerPitchToScale(0.5f, false, 0.6f);
  // The target is stored when the request is made, long before the pitch gets there.
  EXPECT_EQ(TimeControl::GetLastMusicMixerScale(), 0.6f);
  Step(30);  // half a second at 0.5 per second: 1 -> 0.75
  EXPECT_NEAR(Pitch(*music), 0.75f, 0.02f);
  ASSERT_TRUE(StepUntil([&] { return !controller->lastMixerCo.IsRunning(); }, 5));
  EXPECT_EQ(Pitch(*music), 0.6f);
  // useCurrent follows the time scale and leaves the stored target alone.
  TimeControl::SetImmediately(0.9f, false);
  // With useCurrent set, the 0.1 is ignored and the pitch heads for the time scale of 0.9.
  TimeControl::SetMusicMixerPitchToScale(2, true, 0.1f);
  ASSERT_TRUE(StepUntil([&] { return !controller->lastMixerCo.IsRunning(); }, 5));
  EXPECT_EQ(Pitch(*music), 0.9f);
  EXPECT_EQ(TimeControl::GetLastMusicMixerScale(), 0.6f);
}

}  // namespace
}  // namespace toolkittest
