/*
 * Tests the queue that carries actions from other threads to the main thread. ExecuteInThread
 * stores an action, and the loop begun by StartDispatch, or by the foundation's start-up, drains
 * the queue once a frame. The tests check order, single execution, survival of a throwing action
 * and the variant that runs work on its own thread.
 */
#include "sdk/foundation/MnThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "platform/thread.h"
#include "sdk/foundation/ReefApp.h"
#include "tests/sdk/foundation/FoundationFixture.h"

namespace Tidepool::test {
namespace {

class MnThreadTest : public FoundationTest {
 protected:
  // The thread that builds the fixture also steps the frames, so it is the one that counts as
  // main.
  MnThreadTest() { MnThread::SetMainThread(); }
};

TEST_F(MnThreadTest, ConcurrentProducersHaveEveryItemRunOnceInTheirOwnOrder) {
  constexpr int kProducers = 6;
  constexpr int kItems = 4000;
  MnThread::StartDispatch(world);
  std::vector<std::vector<int>> seen(kProducers);  // touched by the main thread only
  int offMainThread = 0;
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::atomic<int> finished{0};
  {
    std::vector<eng::Thread> producers;
    for (int p = 0; p < kProducers; ++p)
      producers.emplace_back("producer", [&, p] {
        // The producers report in and spin until `go`, so that they all push at the same time
        // rather than one after another.
        ++ready;
        while (!go) eng::Thread::Yield();
        for (int i = 0; i < kItems; ++i)
          MnThread::ExecuteInThread([&seen, &offMainThread, p, i] {
            if (!MnThread::IsMainThread()) ++offMainThread;
            seen[p].push_back(i);
          });
        ++finished;
      });
    while (ready < kProducers) eng::Thread::Yield();
    go = true;
    // Frames run while the producers post: drains overlap with pushes.
    while (finished < kProducers) Step(1);
  }
  // A producer may push its last items after the last drain of the loop above and only then count
  // itself finished, so one more frame empties the queue.
  Step(1);
  EXPECT_EQ(MnThread::PendingCount(), 0u);
  EXPECT_EQ(offMainThread, 0);
  for (int p = 0; p < kProducers; ++p) {
    ASSERT_EQ(seen[p].size(), static_cast<size_t>(kItems)) << "producer " << p;
    // Together with the size check, finding i at index i rules out lost, repeated and reordered
    // items.
    for (int i = 0; i < kItems; ++i) ASSERT_EQ(seen[p][i], i) << "producer " << p;
  }
}

TEST_F(MnThreadTest, ActionsQueuedFromAWorkerRunInOrderInOnePassAndTheirOwnQueuedActionsToo) {
  MnThread::StartDispatch(world);
  std::vector<int> order;
  eng::Thread worker("poster", [&order] {
    for (int i = 1; i <= 3; ++i) MnThread::ExecuteInThread([&order, i] {
        order.push_back(i);
        // Action 3 queues action 4 while the drain is running, and the same pass has to pick it
        // up: one Step gives 1, 2, 3, 4.
        if (i == 3) MnThread::ExecuteInThread([&order] { order.push_back(4); });
      });
  });
  worker.Join();
  EXPECT_TRUE(order.empty()) << "nothing runs before the frame's drain";
  Step(1);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(MnThreadTest, AFailingActionIsLoggedAndTheRestStillRun) {
  MnThread::StartDispatch(world);
  int ran = 0;
  MnThread::ExecuteInThread([] { throw std::runtime_error("action broke"); });
  MnThread::ExecuteInThread([&ran] { ++ran; });
  Step(1);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(CountLines("action broke", eng::LogLevel::Error), 1);
}

TEST_F(MnThreadTest, DispatchStartsTheFrameAfterTheStartUpHandlerRuns) {
  int ran = 0;
  MnThread::ExecuteInThread([&ran] { ++ran; });
  Step(2);
  EXPECT_EQ(ran, 0) << "no dispatch loop yet";
  RegisterFoundation();
  world.Boot(-1);  // no scene: the phases still run; InitAfterSceneLoad starts the loop
  EXPECT_EQ(ran, 0);
  Step(1);
  EXPECT_EQ(ran, 1);
}

TEST_F(MnThreadTest, WorkOffTheMainThreadRunsOnANewThread) {
  std::atomic<bool> onMain{true};
  std::atomic<bool> done{false};
  MnThread::ExecuteInThread(
      [&] {
        // `onMain` is written before `done`, so whoever sees `done` also sees the result. It
        // starts as true, so the test cannot pass unless the action wrote it.
        onMain = MnThread::IsMainThread();
        done = true;
      },
      false, eng::ThreadPriority::BelowNormal);
  // Gives the new thread up to 2000 sleeps of a millisecond, about two seconds.
  for (int i = 0; i < 2000 && !done; ++i) eng::Thread::Sleep(0.001);
  ASSERT_TRUE(done);
  EXPECT_FALSE(onMain);
}

}  // namespace
}  // namespace Tidepool::test
