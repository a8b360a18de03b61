// The ad event hub: every ad format announces readiness, starts, clicks, closes, rewards and
// visibility here; analytics counters, the frame-rate keeper and the game's screens listen. It also
// carries the one-shot close and reward callbacks of the current Show call. Main thread only.
#pragma once
#include <functional>
#include <utility>
#include <vector>

namespace Tidepool {

/// A multicast event: handlers run in the order added; raising with no handler is fine.
template <class... Args>
class AdEvent {
 public:
  using Handler = std::function<void(Args...)>;
  /// Adds a handler; returns an id for Remove.
  int Add(Handler handler) {
    handlers_.emplace_back(++nextId_, std::move(handler));
    return nextId_;
  }
  /// Removes a handler by id (unknown ids are ignored).
  void Remove(int id) {
    for (auto it = handlers_.begin(); it != handlers_.end(); ++it)
      if (it->first == id) {
        handlers_.erase(it);
        return;
      }
  }
  /// Calls every handler present when the call starts.
  void Invoke(Args... args) const {
    const auto snapshot = handlers_;
    for (const auto& entry : snapshot) entry.second(args...);
  }
  /// Number of handlers.
  size_t Count() const { return handlers_.size(); }
  /// Removes every handler.
  void Clear() { handlers_.clear(); }

 private:
  std::vector<std::pair<int, Handler>> handlers_;
  int nextId_ = 0;
};

class MnEvents {
 public:
  using BoolCallback = std::function<void(bool)>;

  static AdEvent<bool> OnReady_AppOpen;  ///< readiness of a full-screen format changed
  static AdEvent<bool> OnReady_Interstitial;
  static AdEvent<bool> OnReady_Rewarded;
  static AdEvent<> OnStart_AppOpen;  ///< the network displayed the ad
  static AdEvent<> OnStart_Interstitial;
  static AdEvent<> OnStart_Rewarded;
  static AdEvent<> OnClick_AppOpen;  ///< the user clicked the ad
  static AdEvent<> OnClick_Interstitial;
  static AdEvent<> OnClick_Rewarded;
  static AdEvent<> OnClick_Banner;
  static AdEvent<> OnClick_MRec;
  static AdEvent<bool> OnClose_AppOpen;  ///< closed after being shown (true) or not shown (false)
  static AdEvent<bool> OnClose_Interstitial;
  static AdEvent<bool> OnClose_Rewarded;
  static AdEvent<bool> OnResult_Rewarded;  ///< the reward was earned (true) or not
  static AdEvent<bool> OnVisible_Banner;   ///< the network expanded (true) or collapsed the view
  static AdEvent<bool> OnVisible_MRec;

  static BoolCallback OnClose_OpenApp_Custom;  ///< one-shot callbacks of the current Show; may be empty
  static BoolCallback OnClose_Interstitial_Custom;
  static BoolCallback OnClose_Rewarded_Custom;
  static BoolCallback OnResult_Rewarded_Custom;

  /// Hooks the chaining of the one-shot callbacks (InitAfterAssembliesLoaded, order 10).
  static void Register();
  /// Chains each close / result event to its one-shot callback: called with the event's value if
  /// set, then cleared either way (the start-up handler does this once; idempotent).
  static void ChainCustomCallbacks();
  /// Removes every handler and callback (tests).
  static void Reset();
};

}  // namespace Tidepool
