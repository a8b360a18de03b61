// A process-wide multicast notification with arguments, for props that announce a result to whoever
// listens in the level (listeners add themselves when they wake and remove themselves when destroyed).
#pragma once
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

template <class... Args>
class StaticEvent {
 public:
  /// Adds a handler; returns its id for Remove (0 for an empty handler).
  int Add(std::function<void(Args...)> handler) {
    if (!handler) return 0;
    handlers_.push_back({nextId_, std::move(handler)});
    return nextId_++;
  }
  /// Removes a handler by id; unknown ids are ignored (safe from inside a handler).
  void Remove(int id) {
    for (size_t i = 0; i < handlers_.size(); ++i)
      if (handlers_[i].id == id) {
        handlers_.erase(handlers_.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
  }
  /// Calls the handlers in the order they were added. A handler removed by an earlier one in the same
  /// raise is skipped; one added meanwhile waits for the next raise.
  void Raise(Args... args) {
    const int lastId = nextId_ - 1;
    for (size_t i = 0; i < handlers_.size();) {
      const Handler& h = handlers_[i];
      if (h.id > lastId) break;
      const int id = h.id;
      std::function<void(Args...)> fn = h.fn;  // the handler may remove itself
      fn(args...);
      // Continue after the handler just called, wherever it now sits.
      size_t next = 0;
      while (next < handlers_.size() && handlers_[next].id <= id) ++next;
      i = next;
    }
  }
  /// Number of handlers.
  int Count() const { return static_cast<int>(handlers_.size()); }

 private:
  struct Handler {
    int id;
    std::function<void(Args...)> fn;
  };
  std::vector<Handler> handlers_;
  int nextId_ = 1;
};
