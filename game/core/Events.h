// The game event bus: thirty named process-wide events, each carrying one int32 (finger id, level
// number, coin amount or gesture type). Raisers call the named event (`Events::LevelKill(level)`);
// listeners register an Action. A raise calls the handlers present when it began, in the order added;
// handlers whose owner has been destroyed are skipped. Main thread only.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "platform/engine/Handle.h"
#include "platform/engine/Reflect.h"

class Events {
 public:
  /// The named events, by their fixed numbers.
  enum class EventName : int32_t {
    TouchBegin = 0,
    TouchHold = 1,
    TouchEnd = 2,
    PlayerWin = 3,
    PlayerLost = 4,
    RoundReset = 5,
    PowerBarShown = 6,
    PowerBarHid = 7,
    HitPowerSuccessRateDecided = 8,
    CoinEarned = 9,
    CoinSpent = 10,
    PlayerPowerUpgraded = 11,
    PlayerHealthUpgraded = 12,
    AttributesSet = 13,
    LevelKill = 14,
    LevelInit = 15,
    LevelBegin = 16,
    LevelEnd = 17,
    SettingsOpened = 18,
    SettingsClosed = 19,
    ShopOpened = 20,
    ShopClosed = 21,
    SceneChanged = 22,
    PlayerResurrected = 23,
    PlayerResurrectionCompleted = 24,
    UnlockScreenShown = 25,
    UnlockScreenHidden = 26,
    CharacterEquip = 27,
    RewardedAdSucceeed = 28,
    PlayerInputDecided = 29,
  };
  ENG_ENUM_NAMES_IN_CLASS(EventName, TouchBegin, TouchHold, TouchEnd, PlayerWin, PlayerLost, RoundReset,
                          PowerBarShown, PowerBarHid, HitPowerSuccessRateDecided, CoinEarned, CoinSpent,
                          PlayerPowerUpgraded, PlayerHealthUpgraded, AttributesSet, LevelKill, LevelInit,
                          LevelBegin, LevelEnd, SettingsOpened, SettingsClosed, ShopOpened, ShopClosed,
                          SceneChanged, PlayerResurrected, PlayerResurrectionCompleted, UnlockScreenShown,
                          UnlockScreenHidden, CharacterEquip, RewardedAdSucceeed, PlayerInputDecided)
  /// Number of names (valid values are 0 .. kEventCount - 1).
  static constexpr int32_t kEventCount = 30;
  /// The name as text ("LevelKill"), or "?" outside the range.
  static const char* NameOf(EventName name);

  /// A handler taking the int32, with an identity (owner + method) so that it can be removed again.
  class Action {
   public:
    Action() = default;
    /// Binds `method` of `owner` (an engine object or component, whose destruction makes it inert).
    /// `methodName` is only for debugging output.
    template <class T>
      requires std::is_base_of_v<eng::Entity, T>
    static Action Bind(T* owner, void (T::*method)(int32_t), const char* methodName = "") {
      Action a;
      if (!owner || !method) return a;
      a.owner_ = eng::Ref<eng::Entity>(owner);
      a.ownerKey_ = owner;
      a.SetMethodKey(method);
      a.methodName_ = methodName;
      // The owner and the method are already kept for the identity: calling through them needs no
      // closure, so binding a handler never allocates (levels bind again at every round).
      a.callBound_ = &CallBound<T>;
      return a;
    }
    /// A handler owned by an engine object or component (inert once it is destroyed); owner + tag identify it.
    static Action Make(const eng::Entity* owner, int tag, std::function<void(int32_t)> fn, const char* name = "");
    /// A handler without an engine owner: `key` (any stable address) plus `tag` identify it.
    static Action Make(const void* key, int tag, std::function<void(int32_t)> fn, const char* name = "");
    /// True when there is something to call.
    explicit operator bool() const { return callBound_ != nullptr || static_cast<bool>(call_); }
    /// Same owner and same method (or same key and tag).
    bool operator==(const Action& other) const;
    /// The method name given at binding ("" when none).
    const char* MethodName() const { return methodName_; }
    /// False once the owning engine object or component has been destroyed.
    bool OwnerAlive() const { return owner_.IsUnset() || owner_.Get() != nullptr; }
    /// Calls the handler.
    void operator()(int32_t value) const {
      if (callBound_) callBound_(*this, value);
      else call_(value);
    }

   private:
    template <class T>
    static void CallBound(const Action& a, int32_t value) {
      void (T::*method)(int32_t);
      std::memcpy(&method, a.methodKey_.data(), sizeof(method));
      (static_cast<T*>(const_cast<void*>(a.ownerKey_))->*method)(value);
    }
    template <class M>
    void SetMethodKey(M method) {
      static_assert(sizeof(M) <= sizeof(methodKey_));
      std::memcpy(methodKey_.data(), &method, sizeof(M));
      methodType_ = &typeid(M);
    }
    eng::Ref<eng::Entity> owner_;
    const void* ownerKey_ = nullptr;
    std::array<unsigned char, 16> methodKey_{};
    const std::type_info* methodType_ = nullptr;
    const char* methodName_ = "";
    std::function<void(int32_t)> call_;
    void (*callBound_)(const Action&, int32_t) = nullptr;
  };

  /// One named multicast event.
  class IntEvent {
   public:
    explicit IntEvent(EventName name) : name_(name) {}
    IntEvent(const IntEvent&) = delete;
    IntEvent& operator=(const IntEvent&) = delete;
    /// Raises the event with `value`.
    void operator()(int32_t value) { Raise(value); }
    /// Raises the event: calls every live handler present when the raise began, in order.
    void Raise(int32_t value);
    /// Appends a handler (the same handler added twice is called twice).
    void Add(Action action);
    /// Removes every registration equal to `action`; effective from the next raise.
    void Remove(const Action& action);
    /// Registrations that are live (owner alive, not removed).
    int HandlerCount() const;
    /// Drops every handler (tests and process reset).
    void Clear();
    EventName name() const { return name_; }

   private:
    struct Entry {
      Action action;
      bool removed = false;
      uint64_t removedInRaise = 0;  // serial of the latest raise begun when it was removed
    };
    void Compact();
    EventName name_;
    std::deque<Entry> entries_;  // a deque: appends during a raise move nothing
    int raiseDepth_ = 0;
    bool needsCompact_ = false;
  };

  /// Appends `action` to the event `name`; names outside 0..29 and empty actions are ignored.
  static void AddEvent(EventName name, Action action);
  /// Removes every registration of `action` (same owner, same method) from the event `name`.
  static void RemoveEvent(EventName name, const Action& action);
  /// The event object of `name`, or null outside the range.
  static IntEvent* Get(EventName name);
  /// Raises the event `name` with `value` (ignored outside the range).
  static void Raise(EventName name, int32_t value);
  /// Drops every registration of every event (tests).
  static void ClearAll();

  static IntEvent TouchBegin;
  static IntEvent TouchHold;
  static IntEvent TouchEnd;
  static IntEvent PlayerWin;
  static IntEvent PlayerLost;
  static IntEvent RoundReset;
  static IntEvent PowerBarShown;
  static IntEvent PowerBarHid;
  static IntEvent HitPowerSuccessRateDecided;
  static IntEvent CoinEarned;
  static IntEvent CoinSpent;
  static IntEvent PlayerPowerUpgraded;
  static IntEvent PlayerHealthUpgraded;
  static IntEvent AttributesSet;
  static IntEvent LevelKill;
  static IntEvent LevelInit;
  static IntEvent LevelBegin;
  static IntEvent LevelEnd;
  static IntEvent SettingsOpened;
  static IntEvent SettingsClosed;
  static IntEvent ShopOpened;
  static IntEvent ShopClosed;
  static IntEvent SceneChanged;
  static IntEvent PlayerResurrected;
  static IntEvent PlayerResurrectionCompleted;
  static IntEvent UnlockScreenShown;
  static IntEvent UnlockScreenHidden;
  static IntEvent CharacterEquip;
  static IntEvent RewardedAdSucceeed;
  static IntEvent PlayerInputDecided;
};
