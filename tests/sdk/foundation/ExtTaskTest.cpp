/*
 * Checks the coroutine task type and its waits by stepping a headless world frame by frame and
 * looking at task state in between. Small coroutines start at once, suspend on a wait and are
 * resumed as frames run, so the number of steps before each expectation is part of what is tested.
 * Errors and cancellation are kept in the task and surface when it is awaited or inspected. The
 * later tests finish tasks from worker threads, with awaiters resuming on the main thread, and end
 * a world while a wait is pending.
 */
#include "sdk/foundation/ExtTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/Time.h"
#include "platform/thread.h"
#include "sdk/foundation/MnThread.h"
#include "sdk/foundation/Pump.h"
#include "tests/sdk/foundation/FoundationFixture.h"

namespace Tidepool::test {
namespace {

class ExtTaskTest : public FoundationTest {};

// Logs on both sides of its suspension, which lets a test see how far the coroutine has come.
ExtTask<int> Twice(std::vector<std::string>* log, int x) {
  log->push_back("before");
  co_await ExtTask<>::WaitFrames(1);
  log->push_back("after");
  co_return x * 2;
}

ExtTask<int> Sum(std::vector<std::string>* log) {
  int a = co_await Twice(log, 2);
  // This task already has its result, so awaiting it costs no further frame: one step is enough
  // for the whole sum, 2 * 2 + 10 = 14.
  int b = co_await ExtTask<int>::FromResult(10);
  co_return a + b;
}

TEST_F(ExtTaskTest, ATaskRunsAtOnceToItsFirstSuspensionAndKeepsItsResult) {
  std::vector<std::string> log;
  ExtTask<int> sum = Sum(&log);
  EXPECT_EQ(log, std::vector<std::string>{"before"}) << "started synchronously";
  EXPECT_FALSE(sum.IsDone());
  Step(1);
  EXPECT_TRUE(sum.IsDone());
  EXPECT_EQ(sum.Result(), 14);
  EXPECT_EQ(log, (std::vector<std::string>{"before", "after"}));

  // A default-constructed task is a finished one holding a default value, not an invalid handle.
  ExtTask<int> empty;
  EXPECT_TRUE(empty.IsDone());
  EXPECT_EQ(empty.Result(), 0);
}

// Fails either during the initial call or after a resume. In both cases the exception is stored in
// the task, and the caller of `Throws` doesn't see it.
ExtTask<> Throws(bool afterSuspension) {
  if (afterSuspension) co_await ExtTask<>::Yield();
  throw std::runtime_error("boom");
}

// The task is taken by value so that the coroutine frame owns its handle while suspended. Copies
// share their state, which lets the caller go on inspecting the same task.
ExtTask<std::string> Catches(ExtTask<> inner) {
  try {
    co_await inner;
  } catch (const std::runtime_error& e) {
    co_return std::string("caught ") + e.what();
  }
  co_return "nothing";
}

TEST_F(ExtTaskTest, ErrorsAreKeptAndRethrownToTheAwaiter) {
  for (bool afterSuspension : {false, true}) {
    ExtTask<> failing = Throws(afterSuspension);
    ExtTask<std::string> outer = Catches(failing);
    // Needed only for the case that yields first; the other has failed before this step.
    Step(1);
    ASSERT_TRUE(failing.IsFaulted()) << afterSuspension;
    EXPECT_FALSE(failing.IsCanceled());
    EXPECT_EQ(detail::DescribeError(failing.Error()), "boom");
    ASSERT_TRUE(outer.IsDone());
    EXPECT_EQ(outer.Result(), "caught boom");
  }
}

// Done status of a wait, checked frame by frame.
struct WaitCase {
  const char* name;
  // A factory rather than a task, so each wait begins when its case runs. Tasks stored in the
  // table would all start at the same frame and be finished too early for the later cases.
  std::function<ExtTask<>()> start;
  int framesUntilDone;  // 0: finished at once
};

TEST_F(ExtTaskTest, WaitsEndAtTheFrameTheirClockPasses) {
  Step(3);  // not at frame 0: the waits count from the current frame
  // A zero wait in seconds still takes a frame, while zero frames end at once. The 31 frames for
  // 0.51 s fit 60 frames a second: 0.51 * 60 = 30.6, so the 31st frame is the first past the
  // deadline.
  std::vector<WaitCase> cases = {
      {"WaitFrames(0)", [] { return ExtTask<>::WaitFrames(0); }, 0},
      {"WaitFrames(1)", [] { return ExtTask<>::WaitFrames(1); }, 1},
      {"WaitFrames(5)", [] { return ExtTask<>::WaitFrames(5); }, 5},
      {"WaitSeconds(0)", [] { return ExtTask<>::WaitSeconds(0); }, 1},
      {"WaitSeconds(0.51)", [] { return ExtTask<>::WaitSeconds(0.51f); }, 31},
      {"WaitUntil(true)", [] { return ExtTask<>::WaitUntil([] { return true; }); }, 0},
      {"Yield", [] { return ExtTask<>::Yield(); }, 1},
      {"WaitInstant", [] { return ExtTask<>::WaitInstant(); }, 0},
  };
  for (const WaitCase& c : cases) {
    ExtTask<> wait = c.start();
    int frames = 0;
    // The cap turns a wait that never ends into a failed comparison instead of a hanging test.
    while (!wait.IsDone() && frames < 200) {
      Step(1);
      ++frames;
    }
    EXPECT_EQ(frames, c.framesUntilDone) << c.name;
    EXPECT_FALSE(wait.IsFaulted()) << c.name;
  }
}

TEST_F(ExtTaskTest, CallbacksRunWhenTheWaitEnds) {
  int called = 0;
  ExtTask<> wait = ExtTask<>::WaitFrames(2, 1, [&called] { ++called; });
  Step(1);
  // The callback belongs to the end of the wait: after one of two frames it must not have run yet.
  EXPECT_EQ(called, 0);
  Step(1);
  EXPECT_EQ(called, 1);
  EXPECT_TRUE(wait.IsDone());
}

TEST_F(ExtTaskTest, ConditionsAreCheckedEverySleepOfRealTimeAtMostOnceAFrame) {
  int checks = 0;
  ExtTask<> coarse = ExtTask<>::WaitUntil([&checks] {
    ++checks;
    return false;
  });  // default sleep 100 ms
  StepSeconds(1.0f);
  // One second holds ten sleeps of 100 ms, plus the check made at the start. The range leaves room
  // for sleeps that end between two frames.
  EXPECT_GE(checks, 9);
  EXPECT_LE(checks, 12);

  int fine = 0;
  ExtTask<> perFrame = ExtTask<>::WaitUntil(
      [&fine] {
        ++fine;
        return false;
      },
      0);  // no sleep still means once a frame, never a busy loop
  Step(10);
  // One check at the call itself and one for each of the 10 frames.
  EXPECT_EQ(fine, 11);
}

TEST_F(ExtTaskTest, UnscaledSecondsPassWhileGameTimeIsStopped) {
  eng::Time::SetTimeScale(0);
  ExtTask<> real = ExtTask<>::WaitSeconds(2, true);
  ExtTask<> game = ExtTask<>::WaitSeconds(2, false);
  // Slightly more than the 2 s wait, so that rounding of the frame time can't decide the outcome.
  StepSeconds(2.1f);
  EXPECT_TRUE(real.IsDone());
  EXPECT_FALSE(game.IsDone());
  eng::Time::SetTimeScale(1);
  // The time that passed at scale 0 added nothing to the scaled wait, so it needs its full 2 s
  // from here.
  StepSeconds(2.1f);
  EXPECT_TRUE(game.IsDone());
}

TEST_F(ExtTaskTest, ResettingTheGlobalTokenCancelsRunningWaitsOnly) {
  ExtTask<> running = ExtTask<>::WaitFrames(10);
  ExtTask<> yield = ExtTask<>::Yield();  // not a token wait
  Step(2);
  ExtTask<>::ResetGlobalToken();
  EXPECT_EQ(CountLines("ResetGlobalToken", eng::LogLevel::Warning), 1);
  // Cancellation is delivered by the next frame. The wait has then seen 3 of its 10 frames, so
  // being done can only come from the reset.
  Step(1);
  ASSERT_TRUE(running.IsDone());
  EXPECT_TRUE(running.IsCanceled());
  EXPECT_TRUE(yield.IsDone());
  EXPECT_FALSE(yield.IsFaulted());

  // A reset affects waits that are already running; one started afterwards runs to its normal end.
  ExtTask<> later = ExtTask<>::WaitFrames(2);
  Step(2);
  EXPECT_TRUE(later.IsDone());
  EXPECT_FALSE(later.IsFaulted());
}

// The message is passed by value, because a reference could dangle by the time the coroutine
// resumes and throws.
ExtTask<> FailAfter(int frames, std::string what) {
  co_await ExtTask<>::WaitFrames(frames);
  throw std::runtime_error(what);
}

TEST_F(ExtTaskTest, WaitForAllWaitsForEveryTaskAndKeepsEveryError) {
  std::vector<ExtTask<>> tasks = {FailAfter(1, "first"), ExtTask<>::WaitFrames(3), FailAfter(2, "second")};
  ExtTask<> all = ExtTask<>::WhenAll(tasks);
  // Both failing tasks have ended by frame 2, yet the 3-frame wait holds the combined task open:
  // an error doesn't cut the waiting short.
  Step(2);
  EXPECT_FALSE(all.IsDone()) << "the slowest task still runs";
  Step(1);
  ASSERT_TRUE(all.IsFaulted());
  try {
    // `rethrow_exception` never returns, so the checks in the handler can't be skipped silently:
    // any other exception type would escape and fail the test.
    std::rethrow_exception(all.Error());
  } catch (const AggregateError& e) {
    ASSERT_EQ(e.errors().size(), 2u);
    EXPECT_EQ(detail::DescribeError(e.errors()[0]), "first");
    EXPECT_EQ(detail::DescribeError(e.errors()[1]), "second");
  }

  // The capturing wrapper ends normally and logs each collected error on its own, so a caller that
  // doesn't await it still leaves a trace of both.
  ExtTask<> captured = ExtTask<>::CaptureErrors(ExtTask<>::WhenAll({FailAfter(1, "x1"), FailAfter(1, "x2")}));
  Step(1);
  EXPECT_TRUE(captured.IsDone());
  EXPECT_FALSE(captured.IsFaulted());
  EXPECT_EQ(CountLines("x1", eng::LogLevel::Error), 1);
  EXPECT_EQ(CountLines("x2", eng::LogLevel::Error), 1);

  // With no tasks to wait for, the combined task is finished without a frame.
  EXPECT_TRUE(ExtTask<>::WhenAll({}).IsDone());
}

// Records the thread on which the code after the await runs. The target of `resumedOn` must
// outlive the coroutine, as it is written only after the resume.
ExtTask<int> AwaitSource(ExtTask<int> task, eng::ThreadId* resumedOn) {
  int value = co_await task;
  *resumedOn = eng::Thread::CurrentId();
  co_return value + 1;
}

TEST_F(ExtTaskTest, ContinuationsOfTasksFinishedOnAWorkerResumeOnTheMainThread) {
  // Makes the test's thread the one on which continuations have to run.
  MnThread::SetMainThread();
  TaskSource<int> source;
  eng::ThreadId resumedOn{};
  ExtTask<int> awaiting = AwaitSource(source.Task(), &resumedOn);
  std::atomic<bool> set{false};
  eng::Thread worker("task-source", [&] {
    source.SetResult(41);
    set = true;
  });
  // After the join the result is certainly set, so the awaiter still being unfinished shows that
  // the worker didn't resume it.
  worker.Join();
  ASSERT_TRUE(set);
  EXPECT_FALSE(awaiting.IsDone()) << "the continuation waits for the main thread";
  Step(1);
  ASSERT_TRUE(awaiting.IsDone());
  EXPECT_EQ(awaiting.Result(), 42);
  EXPECT_EQ(resumedOn, eng::Thread::CurrentId());
  // A second result is refused with false instead of replacing the 41.
  EXPECT_FALSE(source.SetResult(7)) << "only the first outcome counts";
}

TEST_F(ExtTaskTest, ManyWorkersFinishingTasksAtOnceResumeEachAwaiterOnce) {
  MnThread::SetMainThread();
  constexpr int kTasks = 64;
  std::vector<TaskSource<int>> sources(kTasks);
  std::vector<ExtTask<int>> awaiting;
  // Sized up front, since the coroutines keep pointers to its elements and a reallocation would
  // leave them dangling.
  std::vector<eng::ThreadId> resumedOn(kTasks);
  for (int i = 0; i < kTasks; ++i) awaiting.push_back(AwaitSource(sources[i].Task(), &resumedOn[i]));
  {
    // The inner block destroys the threads before the step below, which expects all results to be
    // set.
    std::vector<eng::Thread> workers;
    for (int w = 0; w < 4; ++w)
      workers.emplace_back("finisher", [&sources, w] {
        // Steps of 4 from a different start give each worker 16 sources of its own: worker 1 takes
        // 1, 5, 9 and so on up to 61. No source is set twice, while the workers compete in handing
        // over continuations.
        for (int i = w; i < kTasks; i += 4) sources[i].SetResult(i);
      });
  }
  Step(1);
  for (int i = 0; i < kTasks; ++i) {
    ASSERT_TRUE(awaiting[i].IsDone()) << i;
    EXPECT_EQ(awaiting[i].Result(), i + 1);
    EXPECT_EQ(resumedOn[i], eng::Thread::CurrentId());
  }
}

// Uses no fixture, because the test has to create and end its worlds itself.
TEST(ExtTaskWorldEnd, WaitsOfAWorldThatEndsFinishAsCancelledInTheNextWorld) {
  ExtTask<> orphan;
  {
    eng::World first;
    orphan = ExtTask<>::WaitFrames(100);
    // Only 1 of 100 frames passes, so the wait is certainly pending when its world ends.
    first.Frame(1.0f / 60);
  }
  EXPECT_FALSE(orphan.IsDone());
  eng::World second;
  ExtTask<> fresh = ExtTask<>::WaitFrames(1);  // makes the pump of the new world
  second.Frame(1.0f / 60);
  // The end of a world doesn't finish its waits; the first frame of the next one does, as
  // cancelled, so that an awaiter isn't left suspended for good.
  EXPECT_TRUE(orphan.IsCanceled());
  EXPECT_TRUE(fresh.IsDone());
  EXPECT_FALSE(fresh.IsFaulted());
  // Neither the cancelled wait nor the completed one may stay registered.
  EXPECT_EQ(detail::PendingWaitCount(), 0u);
}

}  // namespace
}  // namespace Tidepool::test
