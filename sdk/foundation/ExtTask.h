// The SDK's asynchronous tasks: C++20 coroutines that start at once and run to their first suspension,
// keep their result or error, and resume whoever awaits them on the main thread. The waits (frames,
// seconds, conditions) are checked once a frame and end with TaskCanceled when the global token is reset.
//   ExtTask<> Init(std::nullptr_t) { co_await ExtTask<>::WaitFrames(1); co_return; }
// Await tasks only inside ExtTask coroutines (engine Routines have waits of their own).
#pragma once
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/coro.h"
#include "platform/thread.h"

namespace Tidepool {

/// The error a wait ends with when the global cancellation token is reset.
class TaskCanceled : public std::runtime_error {
 public:
  TaskCanceled() : std::runtime_error("task was cancelled") {}
};

/// The errors of a wait-for-all, one per failed task, in the order of the tasks.
class AggregateError : public std::runtime_error {
 public:
  explicit AggregateError(std::vector<std::exception_ptr> errors);
  /// Every inner error (never empty).
  const std::vector<std::exception_ptr>& errors() const { return errors_; }

 private:
  std::vector<std::exception_ptr> errors_;
};

/// A cancellation flag; waits started while it is the global token end when it is cancelled.
class CancelToken {
 public:
  /// True once Cancel was called (thread safe).
  bool IsCancelled() const { return cancelled_.load(std::memory_order_acquire); }
  /// Marks the token cancelled (thread safe).
  void Cancel() { cancelled_.store(true, std::memory_order_release); }

 private:
  std::atomic<bool> cancelled_{false};
};

template <class R = void>
class ExtTask;

namespace detail {

/// "what()" of an error, or a description for errors that are not std::exception.
std::string DescribeError(const std::exception_ptr& error);
/// True when `error` is (or wraps only) a TaskCanceled.
bool IsCancellation(const std::exception_ptr& error);
/// True on the thread that runs the world (see MnThread::IsMainThread).
bool OnMainThread();
/// Runs `h` at the main thread's next pump pass; callable from any thread.
void PostResume(eng::coro::coroutine_handle<> h);
/// Makes sure the current world polls waits and posted continuations (main thread; no-op elsewhere).
void EnsurePump();

// The shared part of one task: outcome and awaiters. Completion may happen on any thread; awaiters
// always continue on the main thread.
class TaskCore {
 public:
  bool IsDone() const;
  std::exception_ptr Error() const;
  // Adds an awaiter; false when the task is already done (the awaiter continues at once).
  bool AddWaiter(eng::coro::coroutine_handle<> waiter);
  // Marks the task done with `error` (null: success) and returns the coroutine to continue with
  // (an awaiter on the main thread, or noop when they were posted / none exist).
  eng::coro::coroutine_handle<> Finish(std::exception_ptr error);

 private:
  mutable eng::Mutex mutex_;
  bool done_ = false;
  std::exception_ptr error_;
  std::vector<eng::coro::coroutine_handle<>> waiters_;
};

template <class R>
class TaskState : public TaskCore {
 public:
  std::optional<R> value;
};
template <>
class TaskState<void> : public TaskCore {};

/// Base of every ExtTask promise: only ExtTask coroutines may await an ExtTask.
struct TaskPromiseTag {};

template <class R>
struct PromiseReturn : TaskPromiseTag {
  std::shared_ptr<TaskState<R>> state = std::make_shared<TaskState<R>>();
  void return_value(R value) { state->value.emplace(std::move(value)); }
};
template <>
struct PromiseReturn<void> : TaskPromiseTag {
  std::shared_ptr<TaskState<void>> state = std::make_shared<TaskState<void>>();
  void return_void() {}
};

// At the end of a task coroutine: free the frame, then hand over to an awaiter (symmetric transfer).
template <class Promise>
struct FinalAwaiter {
  bool await_ready() const noexcept { return false; }
  eng::coro::coroutine_handle<> await_suspend(eng::coro::coroutine_handle<Promise> h) noexcept {
    auto state = h.promise().state;
    std::exception_ptr error = h.promise().error;
    h.destroy();
    return state->Finish(std::move(error));
  }
  void await_resume() const noexcept {}
};

template <class R>
const R& DefaultValue() {
  static const R value{};
  return value;
}

}  // namespace detail

/// An asynchronous operation with a result of type R (void: none). Copies share one outcome.
/// An empty (default-constructed) task counts as done with the default result.
template <class R>
class ExtTask {
 public:
  using State = detail::TaskState<R>;

  struct promise_type : detail::PromiseReturn<R> {
    std::exception_ptr error;
    ExtTask get_return_object() { return ExtTask(this->state); }
    eng::coro::suspend_never initial_suspend() const noexcept { return {}; }
    detail::FinalAwaiter<promise_type> final_suspend() const noexcept { return {}; }
    void unhandled_exception() noexcept { error = std::current_exception(); }
  };

  ExtTask() = default;

  /// True for a task made by a coroutine or a source (false for a default-constructed one).
  bool IsValid() const { return state_ != nullptr; }
  /// True once the task has finished, successfully or not.
  bool IsDone() const { return !state_ || state_->IsDone(); }
  /// True once the task has finished with an error.
  bool IsFaulted() const { return state_ && state_->Error() != nullptr; }
  /// True once the task has finished with a cancellation.
  bool IsCanceled() const { return state_ && detail::IsCancellation(state_->Error()); }
  /// The error the task finished with, or null.
  std::exception_ptr Error() const { return state_ ? state_->Error() : nullptr; }
  /// The result of a task that finished without error (the default value otherwise).
  template <class U = R, class = std::enable_if_t<!std::is_void_v<U>>>
  const U& Result() const {
    if (!state_ || !state_->IsDone() || !state_->value) return detail::DefaultValue<U>();
    return *state_->value;
  }

  /// A task already finished with `value`.
  template <class U = R, class = std::enable_if_t<!std::is_void_v<U>>>
  static ExtTask FromResult(U value) {
    auto state = std::make_shared<State>();
    state->value.emplace(std::move(value));
    state->Finish(nullptr);
    return ExtTask(std::move(state));
  }
  /// A task already finished with `error`.
  static ExtTask FromError(std::exception_ptr error) {
    auto state = std::make_shared<State>();
    state->Finish(std::move(error));
    return ExtTask(std::move(state));
  }

  /// What co_await on a task uses.
  struct Awaiter {
    std::shared_ptr<State> state;
    bool await_ready() const noexcept { return !state || state->IsDone(); }
    template <class Promise>
    bool await_suspend(eng::coro::coroutine_handle<Promise> awaiting) {
      static_assert(std::is_base_of_v<detail::TaskPromiseTag, Promise>,
                    "await an ExtTask only inside an ExtTask coroutine (engine Routines have Wait:: instead)");
      detail::EnsurePump();
      return state->AddWaiter(awaiting);
    }
    decltype(auto) await_resume() const {
      if (!state) {
        if constexpr (std::is_void_v<R>) return;
        else return R{};
      }
      if (std::exception_ptr error = state->Error()) std::rethrow_exception(error);
      if constexpr (!std::is_void_v<R>) return R(*state->value);
    }
  };
  /// Waits for the task; rethrows its error or yields its result.
  Awaiter operator co_await() const noexcept { return Awaiter{state_}; }

  // ---- waits and helpers (they return ExtTask<void>; call them as ExtTask<>::WaitFrames(1)) ----

  /// Fails at once if the global token is cancelled; checks `predicate` now and then every `sleepMs`
  /// milliseconds (at most once a frame, on the main thread); fails with TaskCanceled when the token
  /// is cancelled meanwhile; finally runs `call`.
  static ExtTask<void> WaitUntil(std::function<bool()> predicate, int sleepMs = 100, std::function<void()> call = {});
  /// Ends once the frame count passes now + `delayFrames` - 1 (1: next frame, 0: at once), then `call`.
  static ExtTask<void> WaitFrames(int delayFrames = 1, int sleepMs = 1, std::function<void()> call = {});
  /// Ends once game time (or real time when `unscaled`) passes now + `delaySeconds` strictly, then `call`.
  static ExtTask<void> WaitSeconds(float delaySeconds = 0, bool unscaled = false, std::function<void()> call = {});
  /// An already finished task.
  static ExtTask<void> WaitInstant();
  /// Continues at the main thread's next pump pass (the next frame); not cancellable.
  static ExtTask<void> Yield();
  /// Marks a call whose task is deliberately not awaited.
  static void Skip(const ExtTask<void>&) {}
  /// Waits for `task`; a failure is written to the error log (every inner error) and swallowed.
  static ExtTask<void> CaptureErrors(ExtTask<void> task);
  /// Ends when every task has ended; fails with an AggregateError holding every failure, in order.
  static ExtTask<void> WhenAll(std::vector<ExtTask<void>> tasks);
  /// Cancels the global token (logged as "ResetGlobalToken"; running waits end with TaskCanceled)
  /// and makes a new one for the waits that follow.
  static void ResetGlobalToken();
  /// The token new waits listen to.
  static std::shared_ptr<CancelToken> GlobalToken();

 private:
  template <class>
  friend class ExtTask;
  template <class>
  friend class TaskSource;
  explicit ExtTask(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

/// A task finished by hand, from any thread (callbacks of outside SDKs, HTTP replies).
/// Awaiters continue on the main thread. Only the first SetResult / SetError counts.
template <class R = void>
class TaskSource {
 public:
  TaskSource() : state_(std::make_shared<typename ExtTask<R>::State>()) {}
  /// The task that ends when this source is set.
  ExtTask<R> Task() const { return ExtTask<R>(state_); }
  /// Finishes the task with `value` (thread safe); false when it was already finished.
  template <class U = R, class = std::enable_if_t<!std::is_void_v<U>>>
  bool SetResult(U value) {
    if (!Claim()) return false;
    state_->value.emplace(std::move(value));
    Resume(state_->Finish(nullptr));
    return true;
  }
  /// Finishes a task without result (thread safe); false when it was already finished.
  template <class U = R, class = std::enable_if_t<std::is_void_v<U>>>
  bool SetDone() {
    if (!Claim()) return false;
    Resume(state_->Finish(nullptr));
    return true;
  }
  /// Finishes the task with `error` (thread safe); false when it was already finished.
  bool SetError(std::exception_ptr error) {
    if (!Claim()) return false;
    Resume(state_->Finish(std::move(error)));
    return true;
  }

 private:
  bool Claim() { return !claimed_->exchange(true); }
  static void Resume(eng::coro::coroutine_handle<> next) {
    if (next && next != eng::coro::noop_coroutine()) next.resume();
  }
  std::shared_ptr<typename ExtTask<R>::State> state_;
  std::shared_ptr<std::atomic<bool>> claimed_ = std::make_shared<std::atomic<bool>>(false);
};

namespace detail {
ExtTask<void> WaitUntilImpl(std::function<bool()> predicate, int sleepMs, std::function<void()> call);
ExtTask<void> WaitFramesImpl(int delayFrames, int sleepMs, std::function<void()> call);
ExtTask<void> WaitSecondsImpl(float delaySeconds, bool unscaled, std::function<void()> call);
ExtTask<void> YieldImpl();
ExtTask<void> CaptureErrorsImpl(ExtTask<void> task);
ExtTask<void> WhenAllImpl(std::vector<ExtTask<void>> tasks);
void ResetGlobalTokenImpl();
std::shared_ptr<CancelToken> GlobalTokenImpl();
}  // namespace detail

template <class R>
ExtTask<void> ExtTask<R>::WaitUntil(std::function<bool()> predicate, int sleepMs, std::function<void()> call) {
  return detail::WaitUntilImpl(std::move(predicate), sleepMs, std::move(call));
}
template <class R>
ExtTask<void> ExtTask<R>::WaitFrames(int delayFrames, int sleepMs, std::function<void()> call) {
  return detail::WaitFramesImpl(delayFrames, sleepMs, std::move(call));
}
template <class R>
ExtTask<void> ExtTask<R>::WaitSeconds(float delaySeconds, bool unscaled, std::function<void()> call) {
  return detail::WaitSecondsImpl(delaySeconds, unscaled, std::move(call));
}
template <class R>
ExtTask<void> ExtTask<R>::WaitInstant() {
  auto state = std::make_shared<detail::TaskState<void>>();
  state->Finish(nullptr);
  return ExtTask<void>(std::move(state));
}
template <class R>
ExtTask<void> ExtTask<R>::Yield() {
  return detail::YieldImpl();
}
template <class R>
ExtTask<void> ExtTask<R>::CaptureErrors(ExtTask<void> task) {
  return detail::CaptureErrorsImpl(std::move(task));
}
template <class R>
ExtTask<void> ExtTask<R>::WhenAll(std::vector<ExtTask<void>> tasks) {
  return detail::WhenAllImpl(std::move(tasks));
}
template <class R>
void ExtTask<R>::ResetGlobalToken() {
  detail::ResetGlobalTokenImpl();
}
template <class R>
std::shared_ptr<CancelToken> ExtTask<R>::GlobalToken() {
  return detail::GlobalTokenImpl();
}

}  // namespace Tidepool
