// Prioritised actions: multicast lists of asynchronous handlers grouped by an int32 order. Invoking one
// runs the levels lowest order first; the handlers of a level start together and the next level starts
// once all of them have finished. A buffered value lets late registrants catch up with a one-shot event.
// Result actions hold at most one asynchronous handler that returns a value. Main thread only.
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "sdk/foundation/ExtTask.h"
#include "sdk/foundation/SdkLog.h"

namespace Tidepool {

/// View ids of the multi-view actions; the SDK and the game only ever use ConstClient.
struct ViewCore {
  static inline const std::string ConstClient = "Client";  ///< the one view id in use
  static inline const std::string ConstNotSet = "NotSet";  ///< defined for completeness
};

namespace detail {
uint64_t NextDelegateId();
template <auto Method>
inline constexpr char kMethodTag = 0;
inline constexpr char kLambdaTag = 0;
}  // namespace detail

/// An asynchronous handler taking a T. Delegates of the same function (or the same method on the same
/// target) are equal, so registering an equal handler twice keeps one entry; a delegate made from a
/// lambda equals only its own copies.
template <class T>
class TaskDelegate {
 public:
  using Function = ExtTask<> (*)(T);
  TaskDelegate() = default;
  /// A free or static function (exactly that pointer type; lambdas take the callable form).
  template <class F, class = std::enable_if_t<std::is_same_v<F, Function>>>
  TaskDelegate(F fn) : call_(fn), target_(0), tag_(reinterpret_cast<uintptr_t>(fn)) {}
  /// Any callable (a lambda); keep a copy to unregister it.
  explicit TaskDelegate(std::function<ExtTask<>(T)> fn)
      : call_(std::move(fn)), target_(detail::NextDelegateId()), tag_(reinterpret_cast<uintptr_t>(&detail::kLambdaTag)) {}
  /// The method `Method` of `target` (TaskDelegate<bool>::Bind<&Foo::OnPause>(this)).
  template <auto Method, class C>
  static TaskDelegate Bind(C* target) {
    TaskDelegate d;
    d.call_ = [target](T value) { return (target->*Method)(std::move(value)); };
    d.target_ = reinterpret_cast<uintptr_t>(target);
    d.tag_ = reinterpret_cast<uintptr_t>(&detail::kMethodTag<Method>);
    return d;
  }

  /// Calls the handler (an empty delegate returns a finished task).
  ExtTask<> operator()(T value) const { return call_ ? call_(std::move(value)) : ExtTask<>::WaitInstant(); }
  explicit operator bool() const { return static_cast<bool>(call_); }
  bool operator==(const TaskDelegate& other) const { return target_ == other.target_ && tag_ == other.tag_; }

 private:
  std::function<ExtTask<>(T)> call_;
  uintptr_t target_ = 0;
  uintptr_t tag_ = 0;
};

/// An asynchronous handler taking a T and returning an R.
template <class T, class R>
using TaskResultDelegate = std::function<ExtTask<R>(T)>;

/// The handlers of one priority level, in registration order (which defines "first" and "last").
template <class T>
using TaskSet = std::vector<TaskDelegate<T>>;

/// One prioritised action.
template <class T>
class ActionSorted {
 public:
  /// Empty, without buffer.
  ActionSorted() = default;
  /// Empty, with `bufferValue` buffered.
  explicit ActionSorted(T bufferValue) { SetBuffer(std::move(bufferValue)); }

  /// Adds (`reg` true) or removes `call` at `order`. Adding an equal handler again does nothing; with
  /// `canBuffer` and a buffered value the handler is also called at once with it (not awaited, failures
  /// logged). Removing finds a handler only at the order it was added under. Safe while invoking.
  void Register(bool reg, const TaskDelegate<T>& call, int32_t order, bool canBuffer) {
    if (reg) {
      TaskSet<T>& set = Level(order);
      if (std::find(set.begin(), set.end(), call) == set.end()) set.push_back(call);
      if (canBuffer && hasBuffer_) CallBuffered(call, bufferValue_);
      return;
    }
    auto it = sortedList_.find(order);
    if (it == sortedList_.end()) return;
    TaskSet<T>& set = *it->second;
    set.erase(std::remove(set.begin(), set.end(), call), set.end());
    TryRemoveOrder(order);
  }
  /// Buffers `value` for later registrants.
  void SetBuffer(T value) {
    bufferValue_ = std::move(value);
    hasBuffer_ = true;
  }
  /// Drops the buffered value.
  void ClearBuffer() {
    hasBuffer_ = false;
    bufferValue_ = T{};
  }
  /// True while a value is buffered.
  bool HasBuffer() const { return hasBuffer_; }
  /// The buffered value (T{} when none).
  const T& BufferValue() const { return bufferValue_; }

  /// Runs every level lowest order first with `value` (buffering it first when `canBuffer`). Levels added
  /// after the call are not visited; a handler added to a level that has not started yet is. A level's
  /// handlers are fixed when it starts: handlers removed before their turn are skipped, handlers added to
  /// the running level wait for the next invocation. A failing handler task is logged and the next level
  /// still runs; a handler that throws before returning a task fails the invocation.
  ExtTask<> Invoke(T value, bool canBuffer) {
    if (canBuffer) SetBuffer(value);
    std::vector<std::shared_ptr<TaskSet<T>>> levels;
    levels.reserve(sortedList_.size());
    for (auto& [order, set] : sortedList_) levels.push_back(set);
    if (levels.empty()) return ExtTask<>::WaitInstant();
    return RunLevels(std::move(levels), std::move(value));
  }
  /// Runs only the first handler of the lowest level with handlers and waits for it (failures propagate).
  ExtTask<> InvokeFirst(T value) {
    for (auto& [order, set] : sortedList_)
      if (!set->empty()) return RunOne(set->front(), std::move(value));
    return ExtTask<>::WaitInstant();
  }
  /// Runs only the last handler of the highest level with handlers and waits for it (failures propagate).
  ExtTask<> InvokeLast(T value) {
    for (auto it = sortedList_.rbegin(); it != sortedList_.rend(); ++it)
      if (!it->second->empty()) return RunOne(it->second->back(), std::move(value));
    return ExtTask<>::WaitInstant();
  }

  /// Adds an empty level for `order` if none exists.
  void TryCreateOrder(int32_t order) { Level(order); }
  /// Removes the level for `order` if it holds no handler.
  void TryRemoveOrder(int32_t order) {
    auto it = sortedList_.find(order);
    if (it != sortedList_.end() && it->second->empty()) sortedList_.erase(it);
  }
  /// Empties the level for `order` and removes it.
  void ClearOrder(int32_t order) {
    auto it = sortedList_.find(order);
    if (it == sortedList_.end()) return;
    it->second->clear();
    TryRemoveOrder(order);
  }
  /// Removes every level; the buffer stays.
  void Clear() {
    for (auto& [order, set] : sortedList_) set->clear();
    sortedList_.clear();
  }

  /// Number of levels (orders with a level).
  size_t LevelCount() const { return sortedList_.size(); }
  /// Number of handlers at `order` (0 when there is no level).
  size_t HandlerCount(int32_t order) const {
    auto it = sortedList_.find(order);
    return it == sortedList_.end() ? 0 : it->second->size();
  }

 private:
  TaskSet<T>& Level(int32_t order) {
    auto& slot = sortedList_[order];
    if (!slot) slot = std::make_shared<TaskSet<T>>();
    return *slot;
  }

  static void CallBuffered(const TaskDelegate<T>& call, const T& value) {
    try {
      ExtTask<>::Skip(ExtTask<>::CaptureErrors(call(value)));
    } catch (...) {
      LogError("ActionSorted: buffered call failed: %s", detail::DescribeError(std::current_exception()).c_str());
    }
  }

  static ExtTask<> RunOne(TaskDelegate<T> call, T value) { co_await call(std::move(value)); }

  static ExtTask<> RunLevels(std::vector<std::shared_ptr<TaskSet<T>>> levels, T value) {
    for (const std::shared_ptr<TaskSet<T>>& set : levels) {
      const TaskSet<T> handlers = *set;  // a copy: handlers may register or unregister while we start them
      std::vector<ExtTask<>> tasks;
      tasks.reserve(handlers.size());
      for (const TaskDelegate<T>& handler : handlers) {
        if (std::find(set->begin(), set->end(), handler) == set->end()) continue;  // removed before its turn
        tasks.push_back(handler(value));
      }
      co_await ExtTask<>::CaptureErrors(ExtTask<>::WhenAll(std::move(tasks)));
    }
  }

  std::map<int32_t, std::shared_ptr<TaskSet<T>>> sortedList_;
  bool hasBuffer_ = false;
  T bufferValue_{};
};

/// Base of the view wrappers: forwards each operation to the action serving a view id.
template <class T>
class ActionSortedBase {
 public:
  virtual ~ActionSortedBase() = default;
  /// The action serving `viewId`.
  virtual ActionSorted<T>& GetActionSorted(const std::string& viewId) = 0;
  /// Removes everything.
  virtual void ClearAll() = 0;

  /// ActionSorted::Register on the view's action.
  void Register(bool reg, const TaskDelegate<T>& call, const std::string& viewId, int32_t order, bool canBuffer) {
    GetActionSorted(viewId).Register(reg, call, order, canBuffer);
  }
  /// ActionSorted::Invoke on the view's action.
  ExtTask<> Invoke(T value, const std::string& viewId, bool canBuffer) {
    return GetActionSorted(viewId).Invoke(std::move(value), canBuffer);
  }
  /// ActionSorted::InvokeFirst on the view's action.
  ExtTask<> InvokeFirst(T value, const std::string& viewId) { return GetActionSorted(viewId).InvokeFirst(std::move(value)); }
  /// ActionSorted::InvokeLast on the view's action.
  ExtTask<> InvokeLast(T value, const std::string& viewId) { return GetActionSorted(viewId).InvokeLast(std::move(value)); }
  /// ActionSorted::SetBuffer on the view's action.
  void SetBuffer(T value, const std::string& viewId) { GetActionSorted(viewId).SetBuffer(std::move(value)); }
  /// ActionSorted::ClearBuffer on the view's action.
  void ClearBuffer(const std::string& viewId) { GetActionSorted(viewId).ClearBuffer(); }
  /// ActionSorted::ClearOrder on the view's action.
  void ClearOrder(int32_t order, const std::string& viewId) { GetActionSorted(viewId).ClearOrder(order); }
  /// ActionSorted::Clear on the view's action (its buffer stays).
  void ClearView(const std::string& viewId) { GetActionSorted(viewId).Clear(); }
};

/// One action shared by every view id.
template <class T>
class ActionSortedSingle : public ActionSortedBase<T> {
 public:
  /// Without buffer.
  ActionSortedSingle() = default;
  /// With `defaultValue` buffered from the start.
  explicit ActionSortedSingle(T defaultValue) : actionSortedSingle_(std::move(defaultValue)) {}
  ActionSorted<T>& GetActionSorted(const std::string&) override { return actionSortedSingle_; }
  /// Removes every level (the buffer stays).
  void ClearAll() override { actionSortedSingle_.Clear(); }

 private:
  ActionSorted<T> actionSortedSingle_;
};

/// One independent action per view id, made on first use.
template <class T>
class ActionSortedMulti : public ActionSortedBase<T> {
 public:
  /// New views start without buffer.
  ActionSortedMulti() = default;
  /// New views start with `defaultValue` buffered.
  explicit ActionSortedMulti(T defaultValue) : hasBuffer_(true), defaultValue_(std::move(defaultValue)) {}
  ActionSorted<T>& GetActionSorted(const std::string& viewId) override {
    CreateId(viewId);
    return actionSortedMulti_.find(viewId)->second;
  }
  /// Makes the view's action if it does not exist yet.
  void CreateId(const std::string& viewId) {
    if (actionSortedMulti_.count(viewId)) return;
    actionSortedMulti_.emplace(viewId, hasBuffer_ ? ActionSorted<T>(defaultValue_) : ActionSorted<T>());
  }
  /// Drops every view with its handlers and buffer.
  void ClearAll() override { actionSortedMulti_.clear(); }
  /// Number of views made so far.
  size_t ViewCount() const { return actionSortedMulti_.size(); }

 private:
  std::map<std::string, ActionSorted<T>> actionSortedMulti_;
  bool hasBuffer_ = false;
  T defaultValue_{};
};

/// At most one asynchronous handler returning an R.
template <class T, class R>
class ActionResult {
 public:
  /// Replaces the handler.
  void Set(TaskResultDelegate<T, R> call) { task_ = std::move(call); }
  /// Removes the handler.
  void Clear() { task_ = nullptr; }
  /// True while a handler is set.
  bool IsSet() const { return static_cast<bool>(task_); }
  /// Runs the handler and yields its result (failures propagate); without one, logs
  /// "task is null!, returns default(R)" and yields R{}.
  ExtTask<R> Invoke(T value) {
    if (!task_) {
      LogError("task is null!, returns default(R)");
      return ExtTask<R>::FromResult(R{});
    }
    return RunOne(task_, std::move(value));
  }

 private:
  static ExtTask<R> RunOne(TaskResultDelegate<T, R> call, T value) { co_return co_await call(std::move(value)); }
  TaskResultDelegate<T, R> task_;
};

/// Base of the result-action view wrappers.
template <class T, class R>
class ActionResultBase {
 public:
  virtual ~ActionResultBase() = default;
  /// The result action serving `viewId`.
  virtual ActionResult<T, R>& GetActionResult(const std::string& viewId) = 0;
  /// Removes every handler.
  virtual void ClearAll() = 0;
  /// Sets the view's handler.
  void Set(TaskResultDelegate<T, R> call, const std::string& viewId) { GetActionResult(viewId).Set(std::move(call)); }
  /// Runs the view's handler.
  ExtTask<R> Invoke(T value, const std::string& viewId) { return GetActionResult(viewId).Invoke(std::move(value)); }
  /// Removes the view's handler.
  void ClearView(const std::string& viewId) { GetActionResult(viewId).Clear(); }
};

/// One result action shared by every view id.
template <class T, class R>
class ActionResultSingle : public ActionResultBase<T, R> {
 public:
  ActionResult<T, R>& GetActionResult(const std::string&) override { return actionResultSingle_; }
  void ClearAll() override { actionResultSingle_.Clear(); }

 private:
  ActionResult<T, R> actionResultSingle_;
};

/// One result action per view id, made on first use.
template <class T, class R>
class ActionResultMulti : public ActionResultBase<T, R> {
 public:
  ActionResult<T, R>& GetActionResult(const std::string& viewId) override { return actionResultMulti_[viewId]; }
  /// Drops every view's handler.
  void ClearAll() override { actionResultMulti_.clear(); }

 private:
  std::map<std::string, ActionResult<T, R>> actionResultMulti_;
};

}  // namespace Tidepool
