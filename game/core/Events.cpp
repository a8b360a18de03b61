/*
 * Keeps one handler list per named event and lets handlers add, remove or raise again while a
 * raise is running. Nothing is erased from a list during its own raise: removals are marked and
 * stamped with a serial number, and the outermost raise compacts the list when it ends. The lookup
 * by name leads to the same event objects as the static members, so both routes share their
 * handlers.
 */
#include "game/core/Events.h"

#include <utility>

namespace {
// One counter serves all events, so a removal stamp can be compared with the serial of whichever
// raise is running, nested ones included.
uint64_t g_raiseSerial = 0;  // serial of the latest raise begun (any event)
}  // namespace

// These objects are built during static initialisation, whose order across source files is not
// fixed, so listeners should register at run time and not from another file's static initialiser.
Events::IntEvent Events::TouchBegin{EventName::TouchBegin};
Events::IntEvent Events::TouchHold{EventName::TouchHold};
Events::IntEvent Events::TouchEnd{EventName::TouchEnd};
Events::IntEvent Events::PlayerWin{EventName::PlayerWin};
Events::IntEvent Events::PlayerLost{EventName::PlayerLost};
Events::IntEvent Events::RoundReset{EventName::RoundReset};
Events::IntEvent Events::PowerBarShown{EventName::PowerBarShown};
Events::IntEvent Events::PowerBarHid{EventName::PowerBarHid};
Events::IntEvent Events::HitPowerSuccessRateDecided{EventName::HitPowerSuccessRateDecided};
Events::IntEvent Events::CoinEarned{EventName::CoinEarned};
Events::IntEvent Events::CoinSpent{EventName::CoinSpent};
Events::IntEvent Events::PlayerPowerUpgraded{EventName::PlayerPowerUpgraded};
Events::IntEvent Events::PlayerHealthUpgraded{EventName::PlayerHealthUpgraded};
Events::IntEvent Events::AttributesSet{EventName::AttributesSet};
Events::IntEvent Events::LevelKill{EventName::LevelKill};
Events::IntEvent Events::LevelInit{EventName::LevelInit};
Events::IntEvent Events::LevelBegin{EventName::LevelBegin};
Events::IntEvent Events::LevelEnd{EventName::LevelEnd};
Events::IntEvent Events::SettingsOpened{EventName::SettingsOpened};
Events::IntEvent Events::SettingsClosed{EventName::SettingsClosed};
Events::IntEvent Events::ShopOpened{EventName::ShopOpened};
Events::IntEvent Events::ShopClosed{EventName::ShopClosed};
Events::IntEvent Events::SceneChanged{EventName::SceneChanged};
Events::IntEvent Events::PlayerResurrected{EventName::PlayerResurrected};
Events::IntEvent Events::PlayerResurrectionCompleted{EventName::PlayerResurrectionCompleted};
Events::IntEvent Events::UnlockScreenShown{EventName::UnlockScreenShown};
Events::IntEvent Events::UnlockScreenHidden{EventName::UnlockScreenHidden};
Events::IntEvent Events::CharacterEquip{EventName::CharacterEquip};
Events::IntEvent Events::RewardedAdSucceeed{EventName::RewardedAdSucceeed};
Events::IntEvent Events::PlayerInputDecided{EventName::PlayerInputDecided};

const char* Events::NameOf(EventName name) {
  const char* text = EnumNames(EventName{}).NameOf(static_cast<int64_t>(name));
  return text ? text : "?";
}

// The tag fills the first bytes of the zeroed method key, and the type is recorded as int, so a
// tagged handler never equals one made by Bind, whose type is a member pointer. An empty function
// yields an empty Action, which Add ignores.
Events::Action Events::Action::Make(const void* key, int tag, std::function<void(int32_t)> fn, const char* name) {
  Action a;
  if (!fn) return a;
  a.ownerKey_ = key;
  std::memcpy(a.methodKey_.data(), &tag, sizeof(tag));
  a.methodType_ = &typeid(int);
  a.methodName_ = name ? name : "";
  a.call_ = std::move(fn);
  return a;
}

Events::Action Events::Action::Make(const eng::Entity* owner, int tag, std::function<void(int32_t)> fn,
                                    const char* name) {
  // The cast selects the other overload; without it this function would call itself. A null owner
  // leaves owner_ unset, and the handler then counts as alive.
  Action a = Make(static_cast<const void*>(owner), tag, std::move(fn), name);
  if (a && owner) a.owner_ = eng::Ref<eng::Entity>(const_cast<eng::Entity*>(owner));
  return a;
}

// The callable is not compared, since std::function has no equality between two functions. Two
// different lambdas made with the same key and tag are therefore the same handler to Remove, so
// distinct handlers of one owner need distinct tags.
bool Events::Action::operator==(const Action& other) const {
  return ownerKey_ == other.ownerKey_ && owner_ == other.owner_ && methodType_ == other.methodType_ &&
         methodKey_ == other.methodKey_;
}

void Events::IntEvent::Raise(int32_t value) {
  // Say this raise gets serial 7. A handler removed beforehand carries at most 6 and is skipped;
  // one removed while it runs carries 7 or more and is still called. A nested raise with serial 8
  // skips a handler stamped 7.
  const uint64_t serial = ++g_raiseSerial;
  const size_t count = entries_.size();  // handlers added from here on wait for the next raise
  // While this is above zero, Remove and Clear only mark entries, so the index and the entry
  // reference below stay valid even if a handler changes this event's list.
  ++raiseDepth_;
  for (size_t i = 0; i < count; ++i) {
    const Entry& entry = entries_[i];
    // A removal made before this raise began hides the handler; one made during it does not.
    if (entry.removed && entry.removedInRaise < serial) continue;
    // Tested just before each call, because an earlier handler in the same raise may have
    // destroyed this owner.
    if (!entry.action.OwnerAlive()) continue;
    entry.action(value);
  }
  --raiseDepth_;
  // A nested raise of the same event leaves the depth above zero, so compaction waits for the
  // outermost one, which may still be inside its loop.
  if (raiseDepth_ == 0 && needsCompact_) Compact();
}

void Events::IntEvent::Add(Action action) {
  if (!action) return;
  entries_.push_back(Entry{std::move(action), false, 0});
}

void Events::IntEvent::Remove(const Action& action) {
  for (Entry& entry : entries_)
    if (!entry.removed && entry.action == action) {
      entry.removed = true;
      entry.removedInRaise = g_raiseSerial;
      needsCompact_ = true;
    }
  if (raiseDepth_ == 0 && needsCompact_) Compact();
}

// A handler removed during a raise leaves this count at once, although that raise may still call
// it.
int Events::IntEvent::HandlerCount() const {
  int n = 0;
  for (const Entry& entry : entries_)
    if (!entry.removed && entry.action.OwnerAlive()) ++n;
  return n;
}

void Events::IntEvent::Clear() {
  // Erasing now would destroy the handler that is executing. Marking instead gives the same result
  // as Remove: the running raise finishes its list, and later raises skip these entries.
  if (raiseDepth_ > 0) {
    for (Entry& entry : entries_)
      if (!entry.removed) {
        entry.removed = true;
        entry.removedInRaise = g_raiseSerial;
      }
    needsCompact_ = true;
    return;
  }
  entries_.clear();
  needsCompact_ = false;
}

// Drops removed entries and those of destroyed owners (they can never run again), so registrations
// left behind by scene reloads do not pile up.
void Events::IntEvent::Compact() {
  // Survivors slide forward and keep their order, which is the call order. With A, B removed and
  // C, C moves to index 1, kept ends at 2 and the tail is cut. The index test avoids moving an
  // entry onto itself.
  size_t kept = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    Entry& entry = entries_[i];
    if (entry.removed || !entry.action.OwnerAlive()) continue;
    if (kept != i) entries_[kept] = std::move(entry);
    ++kept;
  }
  entries_.resize(kept);
  needsCompact_ = false;
}

Events::IntEvent* Events::Get(EventName name) {
  // The position in this table is the event's number, so the order must match EventName. A new
  // event needs its slot here as well as the enum value, the name list and kEventCount; ClearAll
  // relies on each slot being filled.
  static IntEvent* const table[kEventCount] = {
      &TouchBegin, &TouchHold, &TouchEnd, &PlayerWin, &PlayerLost, &RoundReset, &PowerBarShown,
      &PowerBarHid, &HitPowerSuccessRateDecided, &CoinEarned, &CoinSpent, &PlayerPowerUpgraded,
      &PlayerHealthUpgraded, &AttributesSet, &LevelKill, &LevelInit, &LevelBegin, &LevelEnd,
      &SettingsOpened, &SettingsClosed, &ShopOpened, &ShopClosed, &SceneChanged, &PlayerResurrected,
      &PlayerResurrectionCompleted, &UnlockScreenShown, &UnlockScreenHidden, &CharacterEquip,
      &RewardedAdSucceeed, &PlayerInputDecided};
  const int32_t index = static_cast<int32_t>(name);
  // An integer cast to EventName may hold any number; -1 or 30 gives null, which turns AddEvent,
  // RemoveEvent and Raise into no-ops.
  if (index < 0 || index >= kEventCount) return nullptr;
  return table[index];
}

void Events::AddEvent(EventName name, Action action) {
  if (IntEvent* e = Get(name)) e->Add(std::move(action));
}

void Events::RemoveEvent(EventName name, const Action& action) {
  if (IntEvent* e = Get(name)) e->Remove(action);
}

void Events::Raise(EventName name, int32_t value) {
  if (IntEvent* e = Get(name)) e->Raise(value);
}

void Events::ClearAll() {
  for (int32_t i = 0; i < kEventCount; ++i) Get(static_cast<EventName>(i))->Clear();
}
