// Handles with generations: a Ref<T> reads empty once the object or component it names is destroyed.
// Every Object and Component is an Entity with a slot in one process-wide table (main thread only).
#pragma once
#include <cstdint>
#include <type_traits>

namespace eng {

/// Base of everything a Ref can name; takes a handle slot for its lifetime.
class Entity {
 public:
  Entity();
  virtual ~Entity();
  Entity(const Entity&) = delete;
  Entity& operator=(const Entity&) = delete;
  /// Slot index in the handle table.
  uint32_t HandleIndex() const { return slot_; }
  /// Generation of that slot at creation; a stale Ref carries an older one.
  uint32_t HandleGeneration() const { return generation_; }

 private:
  uint32_t slot_;
  uint32_t generation_;
};

namespace detail {
/// The entity in slot `index` if its generation still matches, else null.
Entity* ResolveHandle(uint32_t index, uint32_t generation);
/// Number of live entities (for leak checks in tests).
uint32_t LiveEntityCount();
}  // namespace detail

/// Weak handle to an Entity of type T; empty by default and after the target is destroyed.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) {
    if (target) {
      index_ = target->HandleIndex();
      generation_ = target->HandleGeneration();
    }
  }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.Get())) {}

  /// The target, or null once destroyed.
  T* Get() const {
    if (generation_ == 0) return nullptr;
    Entity* e = detail::ResolveHandle(index_, generation_);
    return e ? static_cast<T*>(e) : nullptr;
  }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  /// True when this handle was never set (as opposed to set and then destroyed).
  bool IsUnset() const { return generation_ == 0; }
  void Reset() { index_ = 0, generation_ = 0; }
  bool operator==(const Ref& other) const { return index_ == other.index_ && generation_ == other.generation_; }

 private:
  uint32_t index_ = 0;
  uint32_t generation_ = 0;
};

}  // namespace eng
