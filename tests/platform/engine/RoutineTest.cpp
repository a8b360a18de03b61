/*
 * Checks the timing and lifetime of coroutines run by a component, frame by frame, in a world
 * stepped by hand. Each test starts routines on a host, advances the world, and compares the trace
 * of marks or the handles with exact frame numbers. Starting happens on frame 0, and the routine
 * body runs at once up to its first wait, so marks made before any step carry "@0". Later marks
 * depend on how many frames were stepped, which makes the order of starting, stepping and changing
 * state part of what is tested.
 */
#include "platform/engine/Routine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/RoutineScheduler.h"
#include "support/AllocationCounter.h"
#include "support/HeadlessWorld.h"

namespace eng {
namespace {

// A component that runs whatever routine a test hands it and keeps a trace.
class Host : public Component {
 public:
  std::vector<std::string> trace;
  int64_t Frame() const { return Time::FrameCount(); }
  // Joins the text with the current frame, so a mark of "tick" made on frame 3 is stored as
  // "tick@3" and one comparison checks both order and timing.
  void Mark(const std::string& what) { trace.push_back(what + "@" + std::to_string(Frame())); }
};

class RoutineTest : public test::HeadlessWorld {
 protected:
  void SetUp() override { host = world.CreateObject("Host")->AddComponent<Host>(); }
  Host* host = nullptr;
};

using Trace = std::vector<std::string>;

// Marks one tick per wait and then "done" after the last wait: with times = 2 and a next-frame
// wait, that is tick@0, tick@1, done@2. The host is held by reference across the waits, so it must
// outlive the running routine.
Routine MarkThenWait(Host& h, WaitAwaiter (*wait)(), int times) {
  for (int i = 0; i < times; ++i) {
    h.Mark("tick");
    co_await wait();
  }
  h.Mark("done");
}

TEST_F(RoutineTest, StartRunsSynchronouslyToTheFirstWait) {
  RoutineHandle r = host->StartRoutine(MarkThenWait(*host, &Wait::NextFrame, 2));
  EXPECT_EQ(host->trace, (Trace{"tick@0"}));
  EXPECT_TRUE(r.IsRunning());
  Step(2);
  EXPECT_EQ(host->trace, (Trace{"tick@0", "tick@1", "done@2"}));
  EXPECT_FALSE(r.IsRunning());
  EXPECT_EQ(world.routines().RunningCount(), 0u);
}

TEST_F(RoutineTest, RoutineWithoutWaitsEndsInsideStart) {
  auto instant = [](Host& h) -> Routine {
    h.Mark("ran");
    co_return;
  };
  RoutineHandle r = host->StartRoutine(instant(*host));
  EXPECT_FALSE(r.IsRunning());
  EXPECT_EQ(host->trace, (Trace{"ran@0"}));
}

// The frame on which each wait kind resumes, started at frame 0 before the first frame.
TEST_F(RoutineTest, EachWaitKindResumesOnItsFrame) {
  // For the timed waits the expected frame is the delay times 60 frames per second: 0.9 s gives 54
  // and 0.25 s gives 15. Zero and NaN still cost one frame.
  struct Case {
    const char* name;
    std::function<WaitAwaiter()> wait;
    int64_t expectedFrame;
  };
  bool flag = false;
  int calls = 0;
  std::vector<Case> cases = {
      {"next frame", [] { return Wait::NextFrame(); }, 1},
      {"three frames", [] { return Wait::Frames(3); }, 3},
      {"zero frames counts as one", [] { return Wait::Frames(0); }, 1},
      {"0.5 game seconds", [] { return Wait::Seconds(0.5f); }, 30},
      {"0.9 game seconds", [] { return Wait::Seconds(0.9f); }, 54},
      {"zero seconds waits a frame", [] { return Wait::Seconds(0); }, 1},
      {"NaN seconds waits a frame", [] { return Wait::Seconds(NAN); }, 1},
      {"real seconds", [] { return Wait::RealSeconds(0.25f); }, 15},
      {"until", [&] { return Wait::Until([&] { return flag; }); }, 10},
      {"while", [&] { return Wait::While([&] { return !flag; }); }, 10},
      {"until already true checks next frame", [&] { return Wait::Until([&] { ++calls; return true; }); }, 1},
  };
  for (const Case& c : cases) {
    // A fresh world for each case makes the frame numbers start again from 0, so the expected
    // frames don't depend on the cases before.
    World w;
    Host* h = w.CreateObject("H")->AddComponent<Host>();
    flag = false;
    // The wait factory is taken by value, so the coroutine frame holds its own copy; a lambda
    // capture would live in the closure object instead.
    auto run = [](Host& host, std::function<WaitAwaiter()> wait) -> Routine {
      co_await wait();
      host.Mark("resumed");
    };
    h->StartRoutine(run(*h, c.wait));
    // The limit of 80 lies above the largest expected frame, 54, so a wait that never resumes
    // fails the size check below instead of looping forever.
    for (int f = 1; f <= 80 && h->trace.empty(); ++f) {
      // Set before the tenth frame runs, so the conditional waits see the change during frame 10
      // itself.
      if (f == 10) flag = true;
      w.Frame(kFrame);
    }
    ASSERT_EQ(h->trace.size(), 1u) << c.name;
    EXPECT_EQ(h->trace[0], "resumed@" + std::to_string(c.expectedFrame)) << c.name;
  }
  EXPECT_EQ(calls, 1) << "a condition is not tested in the frame its wait began";
}

TEST_F(RoutineTest, GameSecondsFollowTheTimeScaleAndRealSecondsDoNot) {
  auto wait = [](Host& h, bool real) -> Routine {
    if (real) {
      co_await Wait::RealSeconds(1.0f);
    } else {
      co_await Wait::Seconds(1.0f);
    }
    h.Mark(real ? "real" : "game");
  };
  host->StartRoutine(wait(*host, false));
  host->StartRoutine(wait(*host, true));
  // With game time frozen, 120 frames end only the real-time wait, at frame 60. At scale 2 the
  // whole game second is still to pass and takes 30 frames, hence frame 150.
  Time::SetTimeScale(0);
  Step(120);
  EXPECT_EQ(host->trace, (Trace{"real@60"})) << "time scale 0 freezes game-time waits without hanging";
  Time::SetTimeScale(2);
  Step(30);
  EXPECT_EQ(host->trace, (Trace{"real@60", "game@150"}));
}

TEST_F(RoutineTest, PhysicsStepWaitResumesAfterTheNextStep) {
  world.time().fixedDeltaTime = 0.05f;  // a step every third frame
  auto run = [](Host& h) -> Routine {
    for (int i = 0; i < 3; ++i) {
      co_await Wait::PhysicsStep();
      // The flag is turned into "1" or "0", so "step1" shows that the routine resumes while the
      // physics step is still in progress.
      h.Mark("step" + std::to_string(Time::InPhysicsStep()));
    }
  };
  host->StartRoutine(run(*host));
  Step(9);
  EXPECT_EQ(host->trace, (Trace{"step1@3", "step1@6", "step1@9"}));
}

// The second wait begins inside the end-of-frame stage of frame 1. If that same stage picked it up
// again, both marks would read "end@1".
TEST_F(RoutineTest, EndOfFrameWaitFromTheEndOfFrameGoesToTheNextFrame) {
  auto run = [](Host& h) -> Routine {
    co_await Wait::EndOfFrame();
    h.Mark("end");
    co_await Wait::EndOfFrame();
    h.Mark("end");
  };
  host->StartRoutine(run(*host));
  Step();
  EXPECT_EQ(host->trace, (Trace{"end@1"}));
  Step();
  EXPECT_EQ(host->trace, (Trace{"end@1", "end@2"}));
}

TEST_F(RoutineTest, AwaitingARoutineRunsItAsAChildAndWaitsForIt) {
  auto child = [](Host& h) -> Routine {
    h.Mark("child-start");
    co_await Wait::Frames(2);
    h.Mark("child-end");
  };
  auto parent = [child](Host& h) -> Routine {
    h.Mark("parent-start");
    co_await child(h);
    h.Mark("parent-end");
  };
  host->StartRoutine(parent(*host));
  // Parent and child both count as running, because the start runs through the parent into the
  // child's first wait.
  EXPECT_EQ(world.routines().RunningCount(), 2u);
  Step(4);
  // The child ends on frame 2 but the parent resumes on frame 3, one frame later than a waiter
  // that was started after the routine it waits for.
  EXPECT_EQ(host->trace, (Trace{"parent-start@0", "child-start@0", "child-end@2", "parent-end@3"}));
}

TEST_F(RoutineTest, WaitForAnotherRoutineByHandle) {
  RoutineHandle slow = host->StartRoutine(MarkThenWait(*host, &Wait::NextFrame, 3));
  auto waiter = [](Host& h, RoutineHandle other) -> Routine {
    co_await Wait::For(other);
    h.Mark("other-ended");
  };
  host->StartRoutine(waiter(*host, slow));
  Step(5);
  EXPECT_EQ(host->trace.back(), "other-ended@3") << "the waiter is checked after the other ended in the same stage";
}

TEST_F(RoutineTest, StopByHandleAndStopAll) {
  RoutineHandle a = host->StartRoutine(MarkThenWait(*host, &Wait::NextFrame, 100));
  RoutineHandle b = host->StartRoutine(MarkThenWait(*host, &Wait::NextFrame, 100));
  Step();
  a.Stop();
  EXPECT_FALSE(a.IsRunning());
  EXPECT_TRUE(b.IsRunning());
  host->StopAllRoutines();
  EXPECT_FALSE(b.IsRunning());
  size_t before = host->trace.size();
  Step(3);
  EXPECT_EQ(host->trace.size(), before);
  a.Stop();  // stopping twice is harmless
  RoutineHandle().Stop();
}

TEST_F(RoutineTest, ARoutineMayStopItselfAndItsSiblings) {
  RoutineHandle sibling = host->StartRoutine(MarkThenWait(*host, &Wait::NextFrame, 100));
  auto stopper = [](Host& h) -> Routine {
    co_await Wait::NextFrame();
    h.Mark("stopping");
    h.StopAllRoutines();   // includes this one: it ends at its next wait
    h.Mark("still-running");
    co_await Wait::NextFrame();
    h.Mark("never");
  };
  RoutineHandle self = host->StartRoutine(stopper(*host));
  Step(3);
  EXPECT_FALSE(self.IsRunning());
  EXPECT_FALSE(sibling.IsRunning());
  // Frame 2 is where the last mark would land if the second wait resumed, one frame after
  // "still-running@1".
  EXPECT_EQ(std::count(host->trace.begin(), host->trace.end(), "never@2"), 0);
  EXPECT_NE(std::find(host->trace.begin(), host->trace.end(), "still-running@1"), host->trace.end());
}

TEST_F(RoutineTest, DeactivationStopsRoutinesButDisablingTheComponentDoesNot) {
  RoutineHandle r = host->StartRoutine(MarkThenWait(*host, &Wait::NextFrame, 100));
  host->SetEnabled(false);
  Step(2);
  EXPECT_TRUE(r.IsRunning());
  // The three entries are ticks from frames 0, 1 and 2, so the routine kept running while its
  // component was disabled.
  EXPECT_EQ(host->trace.size(), 3u);
  host->object().SetActive(false);
  EXPECT_FALSE(r.IsRunning());
  host->object().SetActive(true);
  Step(2);
  EXPECT_EQ(host->trace.size(), 3u) << "a stopped routine does not come back";
}

// The call is due after 0.1 s, about 6 frames, and 21 are stepped to go well past it. After the
// destruction only the handles and the counter are read, not the host.
TEST_F(RoutineTest, DestructionStopsRoutinesAndDelayedCalls) {
  int called = 0;
  RoutineHandle r = host->StartRoutine(MarkThenWait(*host, &Wait::NextFrame, 100));
  RoutineHandle call = host->Invoke([&] { ++called; }, 0.1f);
  world.Destroy(&host->object());
  Step();
  EXPECT_FALSE(r.IsRunning());
  EXPECT_FALSE(call.IsRunning());
  Step(20);
  EXPECT_EQ(called, 0);
}

TEST_F(RoutineTest, DelayedCallRunsOnceAfterItsDelay) {
  // Starts at -1 so that a call that never ran can't be mistaken for one made on frame 0.
  int64_t calledAt = -1;
  host->Invoke([&] { calledAt = Time::FrameCount(); }, 0.075f);
  Step(10);
  EXPECT_EQ(calledAt, 5);  // 0.075 s at 60 fps: the first frame at or past 75 ms
}

TEST_F(RoutineTest, StartingOnAnInactiveObjectIsRefused) {
  host->object().SetActive(false);
  RoutineHandle r = host->StartRoutine(MarkThenWait(*host, &Wait::NextFrame, 1));
  EXPECT_FALSE(r.IsRunning());
  // An empty trace shows that the body did not run even up to its first wait.
  EXPECT_TRUE(host->trace.empty());
}

// The throw happens during frame 1, inside a step. The second step and the other routine carry on,
// so the exception must not escape into the frame loop.
TEST_F(RoutineTest, AnExceptionEndsOnlyThatRoutine) {
  auto thrower = [](Host& h) -> Routine {
    co_await Wait::NextFrame();
    h.Mark("throwing");
    throw std::runtime_error("boom");
  };
  RoutineHandle bad = host->StartRoutine(thrower(*host));
  RoutineHandle good = host->StartRoutine(MarkThenWait(*host, &Wait::NextFrame, 5));
  Step(2);
  EXPECT_FALSE(bad.IsRunning());
  EXPECT_TRUE(good.IsRunning());
}

TEST_F(RoutineTest, ManyRoutinesRunSideBySide) {
  for (int i = 0; i < 200; ++i) host->StartRoutine(MarkThenWait(*host, &Wait::NextFrame, 1000));
  Step(3);
  EXPECT_EQ(world.routines().RunningCount(), 200u);
  // Each routine ticks on frames 0 to 3, so 200 routines leave 800 marks.
  EXPECT_EQ(host->trace.size(), 800u);
}

// Frames of ended routines are reused: starting routines of the sizes seen before, while earlier ones
// end and others still wait, allocates nothing; a frame too big for the pool still runs and ends.
TEST_F(RoutineTest, RoutinesStartedInSteadyFramesAllocateNothing) {
  int small = 0, large = 0;
  // Counts in an integer instead of marking the trace, since building strings and growing the
  // vector could allocate and spoil the measurement.
  auto counting = [](int& count, int frames) -> Routine {
    co_await Wait::Frames(frames);
    ++count;
  };
  auto bulky = [](int& count) -> Routine {
    volatile char scratch[4096] = {};  // kept across the wait: the frame is larger than any pooled one
    scratch[4095] = 1;
    co_await Wait::NextFrame();
    count += scratch[4095];
  };
  RoutineHandle waiting = host->StartRoutine(counting(small, 1000));
  // Warms up with eight short routines that wait 1, 2 or 3 frames. The measured loop has at most
  // four short ones alive at once, so enough ended frames are there to reuse.
  for (int i = 0; i < 8; ++i) host->StartRoutine(counting(small, 1 + i % 3));
  Step(4);
  ASSERT_EQ(small, 8);

  const long before = test::AllocationCount();
  for (int frame = 0; frame < 30; ++frame) {
    host->StartRoutine(counting(small, 1 + frame % 3));
    host->StartRoutine(counting(small, 2));
    Step();
  }
  EXPECT_EQ(test::AllocationCount() - before, 0);
  // The last routine with a 3-frame wait starts in the final pass and is still waiting after the
  // loop; these steps let it end, giving 8 + 2 * 30 = 68.
  Step(3);
  EXPECT_EQ(small, 8 + 60);
  EXPECT_TRUE(waiting.IsRunning()) << "a waiting routine's frame is never handed to another";

  host->StartRoutine(bulky(large));
  host->StartRoutine(bulky(large));
  Step(2);
  // Each routine adds the 1 it stored before its wait, so 2 also shows that the large frame kept
  // its contents.
  EXPECT_EQ(large, 2);
}

}  // namespace
}  // namespace eng
