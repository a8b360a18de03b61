/*
 * Runs the waiting side of ExtTask: waits suspend into a shared scheduler, and a per-world Pump
 * resumes them from a stage hook. Each pass first resumes handles posted through PostResume, then
 * the sleepers that are due, cancelled or without a world. The frame and second waits are built on
 * WaitUntilImpl, which polls a predicate between sleeps. TaskCore wakes its waiters directly on
 * the main thread and through the posted queue from other threads. Sleepers belong to the main
 * thread; only the posted queue and the global token are locked.
 */
#include "sdk/foundation/ExtTask.h"

#include <cassert>
#include <string>

#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "sdk/foundation/MnThread.h"
#include "sdk/foundation/Pump.h"
#include "sdk/foundation/SdkLog.h"

namespace Tidepool {

// The base class is initialised before errors_, so the message can still read the parameter before
// it is moved from. Two errors give "2 task(s) failed; first: " and the first one's description.
AggregateError::AggregateError(std::vector<std::exception_ptr> errors)
    : std::runtime_error(std::to_string(errors.size()) + " task(s) failed; first: " +
                         (errors.empty() ? std::string("none") : detail::DescribeError(errors.front()))),
      errors_(std::move(errors)) {}

namespace detail {
namespace {

// One suspended wait. Main thread only.
struct Sleeper {
  eng::coro::coroutine_handle<> handle;
  eng::World* world = nullptr;  // whose clock counts; null once that world is gone
  int64_t startFrame = 0;
  double dueTime = 0;           // unscaled seconds
  std::shared_ptr<CancelToken> token;  // null: not cancellable
  // Points into the SleepAwaiter held by the suspended coroutine, so it may be written only before
  // the handle is resumed.
  bool* abandoned = nullptr;    // set when the world ends first; the wait then fails as cancelled
};

// postedMutex guards `posted` and tokenMutex guards `token`; the other members have no lock and
// must be touched on the main thread alone.
struct Scheduler {
  std::vector<Sleeper> sleepers;
  std::vector<Sleeper> ready;  // reused buffer of one pass
  eng::Mutex postedMutex;
  std::vector<eng::coro::coroutine_handle<>> posted;
  std::vector<eng::coro::coroutine_handle<>> running;  // reused buffer of one pass
  eng::Mutex tokenMutex;
  std::shared_ptr<CancelToken> token = std::make_shared<CancelToken>();
};
// Never destroyed: suspended coroutines stay reachable and workers may post while the process exits.
Scheduler& Sched() {
  static Scheduler* scheduler = new Scheduler();
  return *scheduler;
}

void AddSleeper(eng::coro::coroutine_handle<> h, int sleepMs, std::shared_ptr<CancelToken> token, bool* abandoned) {
  if (!OnMainThread()) {
    LogError("ExtTask: a wait was started off the main thread; it ends as cancelled");
    *abandoned = true;
    // The sleeper list has no lock, so this handle takes the locked queue instead; await_resume
    // then sees the flag and throws on the main thread.
    PostResume(h);
    return;
  }
  EnsurePump();
  Sleeper s;
  s.handle = h;
  s.world = eng::World::CurrentOrNull();
  s.token = std::move(token);
  s.abandoned = abandoned;
  if (s.world) {
    s.startFrame = s.world->time().frameCount;
    // At unscaled time 10.0 a sleep of 250 ms is due at 10.25; zero or a negative sleep is due at
    // once, but the frame test in PollSleepers still holds it until a later frame.
    s.dueTime = s.world->time().unscaledTime + (sleepMs > 0 ? sleepMs / 1000.0 : 0.0);
  } else {
    *abandoned = true;  // nothing will ever advance a clock for it
  }
  Sched().sleepers.push_back(std::move(s));
}

// Suspends until at least the next pump pass and `sleepMs` of real time; throws TaskCanceled when the
// token was cancelled meanwhile (or the world ended). It has a constructor on purpose: g++ 12 destroys
// an aggregate temporary written directly as a co_await operand twice.
struct SleepAwaiter {
  SleepAwaiter(int ms, std::shared_ptr<CancelToken> t) : sleepMs(ms), token(std::move(t)) {}
  int sleepMs = 0;
  std::shared_ptr<CancelToken> token;
  bool abandoned = false;
  bool await_ready() const noexcept { return false; }
  void await_suspend(eng::coro::coroutine_handle<> h) { AddSleeper(h, sleepMs, token, &abandoned); }
  void await_resume() const {
    if (abandoned || (token && token->IsCancelled())) throw TaskCanceled();
  }
};

void RunPosted() {
  Scheduler& s = Sched();
  std::vector<eng::coro::coroutine_handle<>>& batch = s.running;  // spare buffer: no allocation per frame
  {
    eng::LockGuard lock(s.postedMutex);
    if (s.posted.empty()) return;
    batch.swap(s.posted);
  }
  // The lock is already released here, so a resumed coroutine can call PostResume; its handle
  // lands in the emptied `posted`, not in the batch being walked.
  for (auto h : batch) h.resume();  // continuations posted meanwhile wait for the next pass
  batch.clear();
}

void PollSleepers(eng::World& world) {
  Scheduler& s = Sched();
  if (s.sleepers.empty()) return;
  const int64_t frame = world.time().frameCount;
  const double now = world.time().unscaledTime;
  std::vector<Sleeper>& ready = s.ready;  // spare buffer: no allocation per frame
  size_t kept = 0;
  // Splits the list in place and keeps the order of those still waiting: with A, B, C and only B
  // ready, C moves to slot 1 and the list shrinks to two. Nothing is resumed inside this loop,
  // because a resumed coroutine may append to `sleepers` and invalidate the reference `e`.
  for (size_t i = 0; i < s.sleepers.size(); ++i) {
    Sleeper& e = s.sleepers[i];
    bool cancelled = e.token && e.token->IsCancelled();
    bool orphan = e.world == nullptr;
    // A wait counts only on its own world's clock, whereas cancelled and orphaned ones are
    // released by whichever world runs the pass. The small tolerance absorbs rounding in the sum
    // that made dueTime.
    bool due = e.world == &world && frame > e.startFrame && now + 1e-9 >= e.dueTime;
    if (cancelled || orphan || due) {
      if (orphan) *e.abandoned = true;
      ready.push_back(std::move(e));
    } else {
      if (kept != i) s.sleepers[kept] = std::move(e);
      ++kept;
    }
  }
  s.sleepers.resize(kept);
  // Resumed waits may start new ones: those go to `sleepers` and are due in a later frame.
  for (Sleeper& e : ready) e.handle.resume();
  ready.clear();
}

// Walks nested aggregates down to their leaves, so each underlying failure gets its own log line.
void LogErrorTree(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const AggregateError& aggregate) {
    for (const std::exception_ptr& inner : aggregate.errors()) LogErrorTree(inner);
  } catch (...) {
    LogError("ExtTask: %s", DescribeError(std::current_exception()).c_str());
  }
}

}  // namespace

std::string DescribeError(const std::exception_ptr& error) {
  if (!error) return "no error";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// An aggregate counts as a cancellation only if all its inner errors do: two cancelled tasks and
// one real failure give false. An aggregate without errors gives true.
bool IsCancellation(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const TaskCanceled&) {
    return true;
  } catch (const AggregateError& aggregate) {
    for (const std::exception_ptr& inner : aggregate.errors())
      if (!IsCancellation(inner)) return false;
    return true;
  } catch (...) {
    return false;
  }
}

bool OnMainThread() { return MnThread::IsMainThread(); }

void PostResume(eng::coro::coroutine_handle<> h) {
  Scheduler& s = Sched();
  eng::LockGuard lock(s.postedMutex);
  s.posted.push_back(h);
}

void EnsurePump() {
  if (!OnMainThread()) return;
  if (eng::World* world = eng::World::CurrentOrNull()) world->Module<Pump>();
}

bool TaskCore::IsDone() const {
  eng::LockGuard lock(mutex_);
  return done_;
}

// Null both while the task is running and after it succeeded, so the result means success only
// once IsDone is true.
std::exception_ptr TaskCore::Error() const {
  eng::LockGuard lock(mutex_);
  return error_;
}

// The done check and the insertion share one lock, so Finish cannot slip between them and miss the
// waiter. On false the handle was not stored and nothing here will resume it.
bool TaskCore::AddWaiter(eng::coro::coroutine_handle<> waiter) {
  eng::LockGuard lock(mutex_);
  if (done_) return false;
  waiters_.push_back(waiter);
  return true;
}

// The first call settles the task and later ones change nothing. The returned handle is for the
// caller to resume: with three waiters on the main thread, the first two are resumed here in order
// and the third is returned. The no-op handle stands in when there is nobody left to wake.
eng::coro::coroutine_handle<> TaskCore::Finish(std::exception_ptr error) {
  std::vector<eng::coro::coroutine_handle<>> waiters;
  {
    eng::LockGuard lock(mutex_);
    if (done_) return eng::coro::noop_coroutine();
    done_ = true;
    error_ = std::move(error);
    // Waiters are taken out under the lock but resumed after it, since a resumed coroutine may
    // query this same task.
    waiters.swap(waiters_);
  }
  if (waiters.empty()) return eng::coro::noop_coroutine();
  if (!OnMainThread()) {
    for (auto h : waiters) PostResume(h);
    return eng::coro::noop_coroutine();
  }
  for (size_t i = 0; i + 1 < waiters.size(); ++i) waiters[i].resume();
  return waiters.back();
}

ExtTask<void> WaitUntilImpl(std::function<bool()> predicate, int sleepMs, std::function<void()> call) {
  // The token is fetched once, so a later reset cancels this wait even though new waits already
  // get a fresh token. A predicate that is true at the start ends the wait without suspending.
  std::shared_ptr<CancelToken> token = GlobalTokenImpl();
  if (token->IsCancelled()) throw TaskCanceled();
  while (predicate && !predicate()) co_await SleepAwaiter{sleepMs, token};
  // Checked again because the token may have been cancelled during the last predicate call; `call`
  // must not run then.
  if (token->IsCancelled()) throw TaskCanceled();
  if (call) call();
}

ExtTask<void> WaitFramesImpl(int delayFrames, int sleepMs, std::function<void()> call) {
  // Called in frame 100 with a delay of 1, endFrame is 100 and the wait ends in frame 101. A delay
  // of 0 gives 99, which has already passed, so it finishes without suspending.
  const int64_t endFrame = eng::Time::FrameCount() + delayFrames - 1;
  co_await WaitUntilImpl([endFrame] { return eng::Time::FrameCount() > endFrame; }, sleepMs, nullptr);
  if (call) call();
}

ExtTask<void> WaitSecondsImpl(float delaySeconds, bool unscaled, std::function<void()> call) {
  auto clock = [unscaled] { return unscaled ? eng::Time::UnscaledTime() : eng::Time::GameTime(); };
  const double endTime = clock() + delaySeconds;
  // The comparison is strict, so even a delay of 0 waits until the chosen clock moves. The 1 ms
  // sleep makes the check run at most once a frame.
  co_await WaitUntilImpl([clock, endTime] { return clock() > endTime; }, 1, nullptr);
  if (call) call();
}

// Without a token a global reset does not cut the yield short, but the end of its world still
// makes it throw.
ExtTask<void> YieldImpl() { co_await SleepAwaiter{0, nullptr}; }

ExtTask<void> CaptureErrorsImpl(ExtTask<void> task) {
  std::exception_ptr error;
  try {
    co_await task;
  } catch (...) {
    error = std::current_exception();
  }
  if (error) LogErrorTree(error);
}

// Awaits the tasks one after another and carries on past failures, so it ends only when all have
// finished. Errors are gathered in list order, not in the order they occurred.
ExtTask<void> WhenAllImpl(std::vector<ExtTask<void>> tasks) {
  std::vector<std::exception_ptr> errors;
  for (const ExtTask<void>& task : tasks) {
    try {
      co_await task;
    } catch (...) {
      errors.push_back(std::current_exception());
    }
  }
  if (!errors.empty()) throw AggregateError(std::move(errors));
}

void ResetGlobalTokenImpl() {
  Scheduler& s = Sched();
  std::shared_ptr<CancelToken> old;
  {
    eng::LockGuard lock(s.tokenMutex);
    old = s.token;
    // The new token is in place before the old one is cancelled, so a wait started from here on is
    // not caught by this reset.
    s.token = std::make_shared<CancelToken>();
  }
  if (old && !old->IsCancelled()) {
    LogWarning("ResetGlobalToken");
    old->Cancel();
  }
}

std::shared_ptr<CancelToken> GlobalTokenImpl() {
  Scheduler& s = Sched();
  eng::LockGuard lock(s.tokenMutex);
  return s.token;
}

// ---- the pump ------------------------------------------------------------------------------------

Pump::Pump(eng::World& world) : world_(world) {
  // The thread that constructs a Pump becomes the main thread for every OnMainThread check.
  MnThread::SetMainThread();
  hookId_ = world.AddStageHook(eng::Stage::MainThreadQueue, [this] { Pass(); });
}

Pump::~Pump() {
  world_.RemoveStageHook(hookId_);
  for (Sleeper& e : Sched().sleepers)
    if (e.world == &world_) {
      // The sleeper stays listed as an orphan, and the next pass of another world resumes it with
      // TaskCanceled.
      e.world = nullptr;
      *e.abandoned = true;
    }
}

void Pump::Pass() {
  RunMainThreadWork(world_);
  // A negative dispatchAfterFrame keeps the queue closed; with 5, draining starts in frame 6,
  // after that frame's coroutine work.
  if (dispatchAfterFrame >= 0 && world_.time().frameCount > dispatchAfterFrame) MnThread::Drain();
}

void RunMainThreadWork(eng::World& world) {
  // A nested pass would swap or clear the reused buffers while the outer pass is still iterating
  // over them.
  static bool running = false;  // a continuation that steps a world must not re-enter the pass
  if (running) return;
  running = true;
  RunPosted();
  PollSleepers(world);
  running = false;
}

// Counts sleepers only: posted handles and waiters held by a TaskCore are not included.
size_t PendingWaitCount() { return Sched().sleepers.size(); }

}  // namespace detail
}  // namespace Tidepool
