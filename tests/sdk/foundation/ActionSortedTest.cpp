/*
 * Checks ActionSorted, which keeps handlers in levels by order number and runs them as tasks,
 * together with its per-view and result-returning relatives. Register() adds a handler when its
 * first argument is true and removes it when false; Invoke() walks the levels upwards, starts the
 * handlers of a level together and moves on once their tasks have ended. Handlers write into a
 * shared log, and its order and counts are what the tests examine. Those that do not wait finish
 * inside Invoke(), the others need the fixture to step frames or game time.
 */
#include "sdk/foundation/ActionSorted.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/sdk/foundation/FoundationFixture.h"

namespace Tidepool::test {
namespace {

using Null = std::nullptr_t;

// Records "name:start" at once and "name:end" after `waitSeconds` of game time (0: no wait).
ExtTask<> Record(std::vector<std::string>* log, std::string name, float waitSeconds) {
  log->push_back(name + ":start");
  // The name is a by-value parameter, so the coroutine keeps its own copy across the wait. The log
  // is only pointed to and has to outlive the task.
  if (waitSeconds > 0) co_await ExtTask<>::WaitSeconds(waitSeconds);
  log->push_back(name + ":end");
}

// Fails after a frame, so the error ends up in a task that was already returned and does not
// escape from the call itself.
ExtTask<> FailAfterFrame(std::vector<std::string>* log, std::string name) {
  log->push_back(name + ":start");
  co_await ExtTask<>::WaitFrames(1);
  throw std::runtime_error(name + " broke");
}

class ActionSortedTest : public FoundationTest {
 protected:
  // Each call wraps a new lambda and so gives a distinct delegate, even for the same name. A test
  // that wants to register twice or unregister must keep the returned delegate and pass that.
  TaskDelegate<Null> Handler(const std::string& name, float waitSeconds = 0) {
    return TaskDelegate<Null>([this, name, waitSeconds](Null) { return Record(&log, name, waitSeconds); });
  }
  int Count(const std::string& entry) const { return static_cast<int>(std::count(log.begin(), log.end(), entry)); }
  // A missing entry yields log.size() and so ranks after all present ones. A comparison of two
  // indexes therefore needs a separate check that the later entry exists.
  size_t IndexOf(const std::string& entry) const {
    return static_cast<size_t>(std::find(log.begin(), log.end(), entry) - log.begin());
  }

  ActionSorted<Null> action;
  std::vector<std::string> log;
};

TEST_F(ActionSortedTest, LevelsRunByAscendingOrderWhateverTheRegistrationOrder) {
  std::vector<int> orders = {10, -20, 1, -1};
  // The fixed seed repeats the same shuffles on every run with a given standard library, so a
  // failure can be reproduced.
  std::mt19937 random(7);
  for (int round = 0; round < 4; ++round) {
    // A new action for each round keeps the handlers of earlier rounds out of the log.
    ActionSorted<Null> fresh;
    std::shuffle(orders.begin(), orders.end(), random);
    log.clear();
    for (int order : orders) fresh.Register(true, Handler(std::to_string(order)), order, false);
    ExtTask<> run = fresh.Invoke(nullptr, false);
    EXPECT_TRUE(run.IsDone());
    // Orders compare as numbers: sorted as text, "-1" would come before "-20".
    EXPECT_EQ(log, (std::vector<std::string>{"-20:start", "-20:end", "-1:start", "-1:end", "1:start", "1:end", "10:start",
                                             "10:end"}));
  }
}

TEST_F(ActionSortedTest, HandlersOfOneLevelStartTogetherAndTheNextLevelWaitsForAllOfThem) {
  action.Register(true, Handler("slow", 2.0f), 1, false);
  action.Register(true, Handler("quick"), 1, false);
  action.Register(true, Handler("next"), 2, false);
  action.Register(true, Handler("a", 0.5f), -10, false);
  action.Register(true, Handler("b", 0.5f), -10, false);

  ExtTask<> run = action.Invoke(nullptr, false);
  // Both order -10 handlers started before either finished.
  EXPECT_EQ(log, (std::vector<std::string>{"a:start", "b:start"}));
  // Handlers a and b end at about 0.5 s, so order 1 has started by 0.6 s. The slow handler then
  // runs until about 2.5 s: at 1.6 s "next" is still held back, and at 2.6 s it has run.
  StepSeconds(0.6f);
  EXPECT_EQ(Count("slow:start"), 1);
  EXPECT_EQ(Count("quick:end"), 1) << "the quick handler of order 1 is not held up by the slow one";
  EXPECT_EQ(Count("next:start"), 0);
  StepSeconds(1.0f);
  EXPECT_EQ(Count("next:start"), 0) << "order 2 waits for every order 1 handler";
  StepSeconds(1.0f);
  EXPECT_EQ(Count("next:end"), 1);
  EXPECT_LT(IndexOf("slow:end"), IndexOf("next:start"));
  EXPECT_TRUE(run.IsDone());
  EXPECT_FALSE(run.IsFaulted());
}

TEST_F(ActionSortedTest, AFailingHandlerTaskIsLoggedAndLaterLevelsStillRun) {
  action.Register(true, TaskDelegate<Null>([this](Null) { return FailAfterFrame(&log, "bad"); }), 1, false);
  action.Register(true, Handler("good"), 1, false);
  action.Register(true, Handler("later"), 2, false);
  ExtTask<> run = action.Invoke(nullptr, false);
  // One frame lets "bad" resume and throw; the second leaves room for the next level to follow.
  Step(2);
  EXPECT_EQ(Count("later:end"), 1);
  EXPECT_TRUE(run.IsDone());
  // The error is logged and goes no further, so a caller that awaits the invocation does not learn
  // of it from the task.
  EXPECT_FALSE(run.IsFaulted());
  EXPECT_EQ(CountLines("bad broke", eng::LogLevel::Error), 1);
}

TEST_F(ActionSortedTest, AHandlerThrowingBeforeItReturnsATaskFailsTheInvocationAndSkipsTheRest) {
  // Without co_await or co_return this lambda is an ordinary function, so the exception leaves the
  // call itself and there is no task to hold it. The return type must be written out, since a body
  // that only throws would be deduced as void.
  action.Register(true, TaskDelegate<Null>([](Null) -> ExtTask<> { throw std::runtime_error("no task"); }), 1, false);
  action.Register(true, Handler("later"), 2, false);
  ExtTask<> run = action.Invoke(nullptr, false);
  EXPECT_TRUE(run.IsFaulted());
  EXPECT_EQ(detail::DescribeError(run.Error()), "no task");
  EXPECT_EQ(Count("later:start"), 0);
}

TEST_F(ActionSortedTest, EqualHandlersAreKeptOncePerLevel) {
  // The delegate is kept in a variable because two calls of Handler("h") would give unequal
  // delegates, and both would be registered.
  TaskDelegate<Null> once = Handler("h");
  action.Register(true, once, 3, false);
  action.Register(true, once, 3, false);
  action.Invoke(nullptr, false);
  EXPECT_EQ(Count("h:start"), 1);

  log.clear();
  action.Register(true, once, 4, false);
  action.Invoke(nullptr, false);
  // The handler now sits at orders 3 and 4. Duplicates are dropped within one level only, so it
  // starts twice.
  EXPECT_EQ(Count("h:start"), 2) << "registered at two orders, it runs once per level";

  // A lambda delegate equals only its copies; two delegates of the same lambda text are distinct.
  EXPECT_FALSE(Handler("x") == Handler("x"));
}

// Two objects of this type share one log and one method, so only the target pointer tells their
// delegates apart.
struct Module {
  std::vector<std::string>* log;
  ExtTask<> OnPhase(Null) {
    // Both targets write the same text, so the count of entries equals the number of delegates
    // that ran.
    log->push_back("module");
    co_return;
  }
};

ExtTask<> FreeHandler(Null) { co_return; }

TEST_F(ActionSortedTest, DelegatesOfTheSameFunctionOrMethodAndTargetAreEqual) {
  Module first{&log}, second{&log};
  EXPECT_TRUE(TaskDelegate<Null>::Bind<&Module::OnPhase>(&first) == TaskDelegate<Null>::Bind<&Module::OnPhase>(&first));
  EXPECT_FALSE(TaskDelegate<Null>::Bind<&Module::OnPhase>(&first) == TaskDelegate<Null>::Bind<&Module::OnPhase>(&second));
  EXPECT_TRUE(TaskDelegate<Null>(&FreeHandler) == TaskDelegate<Null>(&FreeHandler));

  action.Register(true, TaskDelegate<Null>::Bind<&Module::OnPhase>(&first), 0, false);
  action.Register(true, TaskDelegate<Null>::Bind<&Module::OnPhase>(&first), 0, false);
  // Three registrations leave two handlers: the repeated binding to first is dropped, while the
  // same method on second is a different delegate.
  action.Register(true, TaskDelegate<Null>::Bind<&Module::OnPhase>(&second), 0, false);
  action.Invoke(nullptr, false);
  EXPECT_EQ(Count("module"), 2);
  // A newly bound delegate can remove the earlier one, because equality rests on method and target
  // and not on the delegate object.
  action.Register(false, TaskDelegate<Null>::Bind<&Module::OnPhase>(&first), 0, false);
  EXPECT_EQ(action.HandlerCount(0), 1u);
}

TEST_F(ActionSortedTest, UnregisteringTheLastHandlerRemovesItsLevel) {
  TaskDelegate<Null> low = Handler("low"), mid = Handler("mid"), high = Handler("high");
  action.Register(true, low, -5, false);
  action.Register(true, mid, 0, false);
  action.Register(true, high, 5, false);
  action.Register(false, low, 0, false);  // wrong order: not found, nothing changes
  EXPECT_EQ(action.LevelCount(), 3u);
  action.Register(false, low, -5, false);
  EXPECT_EQ(action.LevelCount(), 2u);
  // With -5 gone, the first handler comes from order 0 and the last from order 5.
  action.InvokeFirst(nullptr);
  action.InvokeLast(nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"mid:start", "mid:end", "high:start", "high:end"}));

  action.ClearOrder(0);
  EXPECT_EQ(action.LevelCount(), 1u);
  action.Clear();
  EXPECT_EQ(action.LevelCount(), 0u);
  // An action without levels still returns a usable task, and it is already done.
  EXPECT_TRUE(action.Invoke(nullptr, false).IsDone());
}

TEST_F(ActionSortedTest, InvokeFirstAndLastPickByRegistrationOrderAndLetFailuresThrough) {
  action.Register(true, Handler("first"), 1, false);
  action.Register(true, Handler("second"), 1, false);
  // Both handlers share one order, so here it is registration order that decides which is first
  // and which is last.
  action.InvokeFirst(nullptr);
  action.InvokeLast(nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"first:start", "first:end", "second:start", "second:end"}));

  ActionSorted<Null> failing;
  failing.Register(true, TaskDelegate<Null>([this](Null) { return FailAfterFrame(&log, "f"); }), 0, false);
  // The only handler is both first and last, so it runs twice and gives two separate failing
  // tasks.
  ExtTask<> first = failing.InvokeFirst(nullptr);
  ExtTask<> last = failing.InvokeLast(nullptr);
  Step(1);
  EXPECT_TRUE(first.IsFaulted());
  EXPECT_TRUE(last.IsFaulted());
  EXPECT_EQ(CountLines("f broke", eng::LogLevel::Error), 0) << "not captured: the caller sees it";
}

TEST_F(ActionSortedTest, LateRegistrantsCatchUpWithTheBufferedValueOnlyWhenTheyAsk) {
  ActionSorted<bool> focus;
  std::vector<bool> seen;
  // Returns a finished task without being a coroutine, so the value is recorded and the handler
  // done within the call.
  auto recorder = [&seen](bool v) -> ExtTask<> {
    seen.push_back(v);
    return ExtTask<>::WaitInstant();
  };
  // No handler is registered yet; the second argument asks the action to keep the value for later
  // registrants.
  focus.Invoke(true, true);
  EXPECT_TRUE(focus.HasBuffer());
  // The last argument makes Register() call the new handler at once with the buffered true.
  focus.Register(true, TaskDelegate<bool>(recorder), 0, true);
  EXPECT_EQ(seen, std::vector<bool>{true});
  focus.Register(true, TaskDelegate<bool>(recorder), 1, false);
  EXPECT_EQ(seen.size(), 1u) << "without canBuffer it waits for the next invocation";
  focus.Invoke(false, false);
  // The leading true is the replay from registration. The invocation with false then reaches the
  // handlers at orders 0 and 1, which adds two entries.
  EXPECT_EQ(seen, (std::vector<bool>{true, false, false}));
  EXPECT_TRUE(focus.BufferValue()) << "an invocation without canBuffer leaves the buffer";

  focus.ClearBuffer();
  focus.Register(true, TaskDelegate<bool>(recorder), 2, true);
  // With the buffer cleared there is nothing to replay, so asking for it leaves the three entries
  // as they were.
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(ActionSortedTest, ViewWrappersServeTheRightActionAndBuffers) {
  ActionSortedSingle<bool> single(true);
  std::vector<bool> seen;
  auto recorder = [&seen](bool v) -> ExtTask<> {
    seen.push_back(v);
    return ExtTask<>::WaitInstant();
  };
  single.Register(true, TaskDelegate<bool>(recorder), "Client", 0, true);
  EXPECT_EQ(seen, std::vector<bool>{true}) << "a default value is buffered from the start";
  // All view names lead to one and the same action here, unlike in the Multi variant below.
  EXPECT_EQ(&single.GetActionSorted("A"), &single.GetActionSorted("B"));
  single.ClearAll();
  // Clearing keeps or restores the default value, so later registrants can still catch up.
  EXPECT_TRUE(single.GetActionSorted("Client").HasBuffer());

  ActionSortedMulti<bool> multi;
  multi.Register(true, TaskDelegate<bool>(recorder), "A", 0, false);
  seen.clear();
  multi.Invoke(true, "B", false);
  // The handler belongs to view A, and an invocation for view B must not reach it.
  EXPECT_TRUE(seen.empty());
  multi.Invoke(true, "A", false);
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_FALSE(multi.GetActionSorted("C").HasBuffer());

  ActionSortedMulti<bool> buffered(true);
  // The default applies to each view when it is first asked for, so a view nobody registered with
  // starts out buffered as well.
  EXPECT_TRUE(buffered.GetActionSorted("late view").HasBuffer());
  EXPECT_TRUE(buffered.GetActionSorted("late view").BufferValue());
  buffered.ClearAll();
  EXPECT_EQ(buffered.ViewCount(), 0u);
}

// Handlers that change the action while it runs a level: none of this may break the iteration.
class ReentrantActionTest : public ActionSortedTest {};

TEST_F(ReentrantActionTest, HandlersAddedToTheRunningLevelWaitForTheNextInvocation) {
  TaskDelegate<Null> added = Handler("added");
  action.Register(true, TaskDelegate<Null>([this, added](Null) {
                    // Adding 64 handlers is meant to make the level's storage grow while it is
                    // being run. An iteration holding a reference or iterator into a vector would
                    // be left dangling by that.
                    for (int i = 0; i < 64; ++i) action.Register(true, Handler("flood" + std::to_string(i)), 1, false);
                    action.Register(true, added, 1, false);
                    return Record(&log, "adder", 0);
                  }),
                  1, false);
  action.Register(true, Handler("neighbour"), 1, false);
  action.Invoke(nullptr, false);
  EXPECT_EQ(Count("adder:end"), 1);
  EXPECT_EQ(Count("neighbour:end"), 1);
  EXPECT_EQ(Count("added:start"), 0);
  log.clear();
  // The adder runs a second time and registers more flood handlers, but "added" is already in this
  // level and is not kept twice, so it runs once.
  action.Invoke(nullptr, false);
  EXPECT_EQ(Count("added:start"), 1);
}

TEST_F(ReentrantActionTest, HandlersRemovedBeforeTheirTurnAreSkipped) {
  TaskDelegate<Null> victim = Handler("victim");
  // Declared before its value is assigned, so the lambda can refer to the very delegate that wraps
  // it and unregister itself by equality.
  TaskDelegate<Null> self;
  self = TaskDelegate<Null>([this, &victim, &self](Null) {
    action.Register(false, victim, 1, false);
    // The lambda still uses its captured this after the removal, so the invocation has to keep the
    // callable alive until the call returns.
    action.Register(false, self, 1, false);  // and itself, while running
    return Record(&log, "remover", 0);
  });
  action.Register(true, self, 1, false);
  action.Register(true, victim, 1, false);
  action.Invoke(nullptr, false);
  EXPECT_EQ(Count("remover:end"), 1);
  EXPECT_EQ(Count("victim:start"), 0);
  // Both handlers removed themselves or were removed during the run, and the emptied level has
  // gone with them.
  EXPECT_EQ(action.LevelCount(), 0u);
}

TEST_F(ReentrantActionTest, HandlersAddedToALaterLevelRunInThisInvocation) {
  action.Register(true, Handler("existing"), 5, false);
  action.Register(true, TaskDelegate<Null>([this](Null) {
                    action.Register(true, Handler("joined"), 5, false);   // a level still to come: visited
                    action.Register(true, Handler("new level"), 3, false);  // a level made now: not visited
                    return Record(&log, "first", 0);
                  }),
                  1, false);
  // The orders to visit are settled when the invocation starts, but the handlers of a level are
  // read when its turn comes. So "joined" at 5 runs, while the level made at 3 is passed over
  // although 3 lies between 1 and 5.
  action.Invoke(nullptr, false);
  EXPECT_EQ(Count("joined:end"), 1);
  EXPECT_EQ(Count("new level:start"), 0);
}

TEST_F(ReentrantActionTest, ClearingAndReinvokingFromAHandlerIsSafe) {
  int nested = 0;
  action.Register(true, TaskDelegate<Null>([this, &nested](Null) {
                    // The counter stops the recursion: the outer call sees 0 and invokes again,
                    // the nested call sees 1 and goes straight on to Clear().
                    if (nested++ == 0) action.Invoke(nullptr, false);  // an overlapping invocation
                    action.Clear();
                    return Record(&log, "clearer", 0.1f);
                  }),
                  1, false);
  action.Register(true, Handler("same level"), 1, false);
  action.Register(true, Handler("later"), 2, false);
  ExtTask<> run = action.Invoke(nullptr, false);
  // Both runs of the clearing handler wait 0.1 s, so 0.3 s is enough for the outer invocation to
  // end.
  StepSeconds(0.3f);
  EXPECT_TRUE(run.IsDone());
  EXPECT_EQ(Count("later:start"), 0) << "its level was emptied before its turn";
  EXPECT_EQ(action.LevelCount(), 0u);
}

TEST_F(ActionSortedTest, ResultActionsReturnTheHandlersValueOrTheDefault) {
  ActionResult<Null, int> result;
  ExtTask<int> none = result.Invoke(nullptr);
  EXPECT_TRUE(none.IsDone());
  // With no function set the call still gives a finished task, holding the default value 0, and
  // logs an error.
  EXPECT_EQ(none.Result(), 0);
  EXPECT_EQ(CountLines("task is null!, returns default(R)", eng::LogLevel::Error), 1);

  result.Set([](Null) { return ExtTask<int>::FromResult(42); });
  EXPECT_EQ(result.Invoke(nullptr).Result(), 42);

  ActionResultMulti<Null, int> multi;
  multi.Set([](Null) { return ExtTask<int>::FromResult(1); }, "A");
  multi.Set([](Null) { return ExtTask<int>::FromResult(2); }, "B");
  EXPECT_EQ(multi.Invoke(nullptr, "B").Result(), 2);
  multi.ClearAll();
  // After ClearAll() both views fall back to the default, so the earlier 1 and 2 are gone.
  EXPECT_EQ(multi.Invoke(nullptr, "A").Result(), 0);
  EXPECT_EQ(multi.Invoke(nullptr, "B").Result(), 0);

  ActionResultSingle<Null, int> failing;
  // The task has failed before it is returned. Its error must reach the caller, and must not be
  // replaced by the default value as an unset function is.
  failing.Set([](Null) { return ExtTask<int>::FromError(std::make_exception_ptr(std::runtime_error("x"))); }, "Client");
  EXPECT_TRUE(failing.Invoke(nullptr, "Client").IsFaulted());
}

}  // namespace
}  // namespace Tidepool::test
