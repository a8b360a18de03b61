/*
 * Checks that idle time is measured by a clock that runs on without frames, and that neither the
 * clock nor an idle timer goes backwards. The source can be replaced for the whole process, so the
 * fixture resets it after each of its tests.
 */
#include "sdk/foundation/SteadyClock.h"

#include <gtest/gtest.h>

#include "platform/thread.h"
#include "tests/sdk/foundation/FoundationFixture.h"

namespace Tidepool::test {
namespace {

class SteadyClockTest : public FoundationTest {
 protected:
  ~SteadyClockTest() override { SteadyClock::SetSource(nullptr); }
};

TEST_F(SteadyClockTest, IdleTimeKeepsCountingWhileNoFramesRun) {
  IdleTimer idle;
  Step(1);
  double frameClockBefore = world.time().unscaledTime;
  eng::Thread::Sleep(0.05);  // the application in the background: no frames
  EXPECT_GE(idle.IdleSeconds(), 0.045);
  EXPECT_EQ(world.time().unscaledTime, frameClockBefore) << "the frame clock did not see that time";
  idle.Touch();
  EXPECT_LT(idle.IdleSeconds(), 0.045);
}

TEST_F(SteadyClockTest, AnIdleTimerMeasuresFromTheLastTouchAndNeverGoesNegative) {
  double now = 1000;
  SteadyClock::SetSource([&now] { return now; });
  IdleTimer idle;
  now += 299;
  EXPECT_DOUBLE_EQ(idle.IdleSeconds(), 299);
  idle.Touch();
  // Touch() happened at 1299 and the clock now reads 1600, which gives 301.
  now += 301;
  EXPECT_DOUBLE_EQ(idle.IdleSeconds(), 301);
  // The clock now reads 600, and 600 - 1299 = -699 is reported as 0.
  now -= 1000;  // a source that jumps back (a faulty one) never yields a negative idle time
  EXPECT_EQ(idle.IdleSeconds(), 0);
}

TEST(SteadyClock, NeverGoesBackwards) {
  double previous = SteadyClock::Seconds();
  for (int i = 0; i < 100000; ++i) {
    double now = SteadyClock::Seconds();
    // Equal readings are allowed, since two calls may fall within one tick.
    ASSERT_GE(now, previous);
    previous = now;
  }
}

}  // namespace
}  // namespace Tidepool::test
