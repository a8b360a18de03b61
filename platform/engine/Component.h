// Components: behaviour attached to an Object, called by the world at fixed points of each frame.
// Override only the callbacks you need (they must stay public so the world can tell which ones exist).
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"

namespace eng {

class Object;
class Transform;
class World;
class Fields;
struct Contact;
struct TriggerHit;

/// Which per-frame callbacks a component type overrides; the world only calls those.
enum CallbackBits : uint32_t {
  kCallUpdate = 1u << 0,
  kCallLateUpdate = 1u << 1,
  kCallPhysicsStep = 1u << 2,
  kCallIK = 1u << 3,
};

class Component : public Entity {
 public:
  Component() = default;
  ~Component() override;

  /// The object this component is attached to.
  Object& object() const { return *object_; }
  /// The object's transform.
  Transform& transform() const;
  /// The world that owns the object.
  World& world() const;
  /// Registered type name ("" for types never registered with the content loader).
  const std::string& TypeName() const { return *typeName_; }
  /// A small number shared by every component of the same concrete type (0 before it is attached).
  uint32_t TypeIndex() const { return typeIndex_; }

  /// The component's own switch; a disabled component gets no per-frame callbacks.
  bool Enabled() const { return enabled_; }
  /// Turns the component on or off (OnEnable / OnDisable follow when the object is active).
  void SetEnabled(bool enabled);
  /// Enabled and its object is active in the hierarchy.
  bool IsActiveAndEnabled() const;

  /// Starts a routine owned by this component; it runs at once up to its first wait.
  RoutineHandle StartRoutine(Routine routine);
  /// Stops one routine of this component (safe from inside that routine).
  void StopRoutine(RoutineHandle handle);
  /// Stops every routine of this component (safe from inside one of them).
  void StopAllRoutines();
  /// Calls `fn` after `seconds` of game time unless the object is deactivated or destroyed first.
  RoutineHandle Invoke(std::function<void()> fn, float seconds);

  // Callbacks, in the order the world calls them. Start runs once, before the first frame callback.
  virtual void OnCreate() {}                        ///< first time the object is active
  virtual void OnEnable() {}                        ///< enabled and active in the hierarchy
  virtual void Start() {}                           ///< before the first Update
  virtual void Update() {}                          ///< once per frame
  virtual void LateUpdate() {}                      ///< once per frame, after routines, tweens and animation
  virtual void PhysicsStep() {}                     ///< once per fixed physics step, before the simulation
  virtual void OnIK(int layer) { (void)layer; }     ///< the inverse-kinematics pass, after LateUpdate
  virtual void OnDisable() {}                       ///< disabled, deactivated or about to be destroyed
  virtual void OnDestroy() {}                       ///< once, before the component is freed
  virtual void OnContact(const Contact& contact) { (void)contact; }  ///< a physics contact began
  virtual void OnTrigger(const TriggerHit& hit) { (void)hit; }       ///< a trigger was entered
  virtual void OnParticleHit(Object& other) { (void)other; }         ///< a particle of another object hit this one
  virtual void OnPointerDown() {}                   ///< the primary pointer went down on this object's collider
  virtual void OnPointerUp() {}                     ///< that pointer was released (sent to the object that got the down)
  virtual void OnPause(bool paused) { (void)paused; }  ///< the application went to the background or came back
  virtual void OnFocus(bool focused) { (void)focused; }  ///< the application lost or got the focus
  virtual void OnQuit() {}                          ///< the application is quitting

  /// Visits the component's content fields (the loader, cloner, checker and inspector share it).
  virtual void Reflect(Fields& fields) { (void)fields; }

 private:
  friend class Object;
  friend class World;
  friend class RoutineScheduler;
  Object* object_ = nullptr;
  const std::string* typeName_ = nullptr;
  uint32_t callbacks_ = 0;
  uint32_t typeIndex_ = 0;
  std::unique_ptr<Component> (*factory_)() = nullptr;  // makes a blank one of the same type (for cloning)
  bool enabled_ = true;
  bool created_ = false;     // OnCreate has run
  bool live_ = false;        // OnEnable has run without a matching OnDisable
  bool started_ = false;     // Start has run
  bool startQueued_ = false;
  bool destroyed_ = false;   // destruction requested or done
  int routineCount_ = 0;
  int32_t listSlot_[4] = {-1, -1, -1, -1};  // position in the world's per-frame lists
};

namespace detail {
/// The number Component::TypeIndex gives components of this concrete type (1, 2, ... in order of first use).
uint32_t ComponentTypeIndex(const std::type_info& type);

/// `c` as a T, or null. What dynamic_cast answers, learned once per concrete type and T and then read
/// from a table: lookups that run every frame pay an index instead of a walk through the class tree.
/// The table is fixed (nothing allocated); every thread learns the same answers, so races are harmless.
template <class T>
T* CastComponent(Component* c) {
  if constexpr (std::is_same_v<std::remove_const_t<T>, Component>) {
    return c;
  } else {
    constexpr uint32_t kTypes = 1024;
    constexpr int64_t kUnknown = 0, kNotA = 2;  // else: (offset of the T from the Component) * 4 + 1
    static std::atomic<int64_t> learned[kTypes];
    const uint32_t index = c->TypeIndex();
    if (index == 0 || index >= kTypes) return dynamic_cast<T*>(c);
    int64_t known = learned[index].load(std::memory_order_relaxed);
    if (known == kUnknown) {
      T* t = dynamic_cast<T*>(c);
      int64_t offset = t ? reinterpret_cast<const char*>(t) - reinterpret_cast<const char*>(c) : 0;
      learned[index].store(t ? offset * 4 + 1 : kNotA, std::memory_order_relaxed);
      return t;
    }
    if (known == kNotA) return nullptr;
    return reinterpret_cast<T*>(reinterpret_cast<char*>(c) + (known - 1) / 4);
  }
}
}  // namespace detail

/// Which per-frame callbacks type T overrides.
template <class T>
constexpr uint32_t CallbacksOf() {
  uint32_t bits = 0;
  if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) bits |= kCallUpdate;
  if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>) bits |= kCallLateUpdate;
  if constexpr (!std::is_same_v<decltype(&T::PhysicsStep), void (Component::*)()>) bits |= kCallPhysicsStep;
  if constexpr (!std::is_same_v<decltype(&T::OnIK), void (Component::*)(int)>) bits |= kCallIK;
  return bits;
}

}  // namespace eng
