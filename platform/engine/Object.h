// Scene objects: a name, an active flag, a transform in a parent/child hierarchy, and components.
// Objects are made and destroyed through the World; destruction is deferred to the end of the frame.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace eng {

class Object;
class World;

/// Which frame of reference a move or rotation is given in.
enum class Space { World, Self };

/// Position, rotation and scale of an object relative to its parent, with cached world pose.
class Transform {
 public:
  /// The object this transform belongs to.
  Object& object() const { return *object_; }
  /// Parent transform, or null for a root.
  Transform* parent() const { return parent_; }
  /// Re-parents; with `keepWorldPose` the world position, rotation and (approximately) scale stay.
  void SetParent(Transform* newParent, bool keepWorldPose = true);
  /// Number of direct children.
  int ChildCount() const { return static_cast<int>(children_.size()); }
  /// Child at `index` in order, or null when out of range.
  Transform* Child(int index) const;
  /// Direct child with this name (first match), or null.
  Transform* FindChild(std::string_view name) const;
  /// Descendant by path "A/B/C" below this transform (each part a direct child's name), or null.
  Transform* Find(std::string_view path) const;
  /// Position among the parent's children (or among the scene roots).
  int SiblingIndex() const;
  /// Moves this transform to `index` among its siblings (clamped).
  void SetSiblingIndex(int index);
  /// True when `other` is this transform or one of its ancestors.
  bool IsChildOf(const Transform& other) const;
  /// The top of this hierarchy.
  Transform& root();

  vec3 localPosition() const { return localPosition_; }
  quat localRotation() const { return localRotation_; }
  vec3 localScale() const { return localScale_; }
  void SetLocalPosition(vec3 p);
  void SetLocalRotation(quat q);
  void SetLocalScale(vec3 s);
  /// Local rotation as Euler angles in degrees.
  vec3 localEulerAngles() const { return QuatToEuler(localRotation_); }
  void SetLocalEulerAngles(vec3 degrees) { SetLocalRotation(EulerToQuat(degrees)); }

  /// World position.
  vec3 position() const;
  /// World rotation.
  quat rotation() const;
  /// World scale (exact without rotated non-uniform parents).
  vec3 lossyScale() const;
  void SetPosition(vec3 p);
  void SetRotation(quat q);
  /// World rotation as Euler angles in degrees.
  vec3 eulerAngles() const { return QuatToEuler(rotation()); }
  void SetEulerAngles(vec3 degrees) { SetRotation(EulerToQuat(degrees)); }
  /// Sets world position and rotation together.
  void SetPositionAndRotation(vec3 p, quat q);

  /// World axes of this transform.
  vec3 forward() const { return rotation() * vec3(0, 0, 1); }
  vec3 right() const { return rotation() * vec3(1, 0, 0); }
  vec3 up() const { return rotation() * vec3(0, 1, 0); }

  /// Local point to world point (scale, rotation, position).
  vec3 TransformPoint(vec3 p) const;
  /// World point to local point.
  vec3 InverseTransformPoint(vec3 p) const;
  /// Local direction to world direction (rotation only).
  vec3 TransformDirection(vec3 d) const { return rotation() * d; }
  /// World direction to local direction (rotation only).
  vec3 InverseTransformDirection(vec3 d) const { return glm::inverse(rotation()) * d; }
  /// Local vector to world vector (scale and rotation).
  vec3 TransformVector(vec3 v) const;
  /// Local-to-world matrix.
  const mat4& localToWorld() const;
  /// World-to-local matrix.
  mat4 worldToLocal() const { return glm::inverse(localToWorld()); }

  /// Moves by `delta`, in world axes or this transform's own axes.
  void Translate(vec3 delta, Space space = Space::Self);
  /// Rotates by Euler angles in degrees, about world axes or this transform's own axes.
  void Rotate(vec3 eulerDegrees, Space space = Space::Self);
  /// Rotates so that forward points at `target` (world point).
  void LookAt(vec3 target, vec3 worldUp = vec3(0, 1, 0));

 private:
  friend class Object;
  friend class World;
  void MarkDirty();
  void Detach();
  void Attach(Transform* newParent, int index);

  Object* object_ = nullptr;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  vec3 localPosition_{0, 0, 0};
  quat localRotation_{1, 0, 0, 0};
  vec3 localScale_{1, 1, 1};
  mutable mat4 world_{1.0f};
  mutable quat worldRotation_{1, 0, 0, 0};
  mutable bool dirty_ = true;
};

class Object : public Entity {
 public:
  ~Object() override;

  /// The object's name (used by paths and lookups).
  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  /// The object's own active flag.
  bool activeSelf() const { return activeSelf_; }
  /// Active itself and every ancestor active (templates are never active in the hierarchy).
  bool activeInHierarchy() const;
  /// Switches the object on or off; components get OnEnable / OnDisable, routines stop on deactivation.
  void SetActive(bool active);

  /// The object's transform.
  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  /// The world that owns the object.
  World& world() const { return *world_; }
  /// True for loaded templates and prefabs: never in the scene, never called back.
  bool isTemplate() const { return isTemplate_; }
  /// True once Destroy was asked for (the object lives until the end of the frame).
  bool isDestroyed() const { return destroyRequested_; }
  /// Keeps the object (a root) alive across scene loads.
  void KeepAcrossSceneLoads();
  bool keptAcrossSceneLoads() const { return persistent_; }

  /// Adds a component of type T constructed from `args`.
  template <class T, class... A>
  T* AddComponent(A&&... args) {
    auto c = std::make_unique<T>(std::forward<A>(args)...);
    T* raw = c.get();
    std::unique_ptr<Component> (*factory)() = nullptr;
    if constexpr (std::is_default_constructible_v<T>)
      factory = +[]() -> std::unique_ptr<Component> { return std::make_unique<T>(); };
    Attach(std::move(c), CallbacksOf<T>(), factory);
    return raw;
  }
  /// Adds a component of a registered type by name (the loader's way); null when unknown.
  Component* AddComponent(std::string_view typeName);

  /// First component of type T on this object, or null.
  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = detail::CastComponent<T>(c.get()); t && !c->destroyed_) return t;
    return nullptr;
  }
  /// First T on this object or a descendant (depth first); inactive ones only when asked.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (includeInactive || activeInHierarchy())
      if (T* t = GetComponent<T>()) return t;
    for (Transform* child : transform_.children_)
      if (T* t = child->object().template GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  /// First T on this object or an ancestor.
  template <class T>
  T* GetComponentInParent() const {
    for (const Transform* t = &transform_; t; t = t->parent())
      if (T* c = t->object().template GetComponent<T>()) return c;
    return nullptr;
  }
  /// Every T on this object and its descendants (depth first), appended to `out`.
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy()) return;
    for (auto& c : components_)
      if (auto* t = detail::CastComponent<T>(c.get()); t && !c->destroyed_) out.push_back(t);
    for (Transform* child : transform_.children_)
      child->object().template GetComponentsInChildren<T>(out, includeInactive);
  }
  /// Number of components (including ones waiting for destruction).
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  /// Component at `index`.
  Component* ComponentAt(int index) const { return components_[static_cast<size_t>(index)].get(); }

  /// Descendant by path "A/B/C", or null.
  Object* Find(std::string_view path) const;
  /// Path from `root` down to this object ("" for the root itself); empty when not below root.
  std::string PathFrom(const Object& root) const;

 private:
  friend class World;
  friend class Transform;
  friend class Component;
  Object(World& world, std::string name);
  void Attach(std::unique_ptr<Component> c, uint32_t callbacks, std::unique_ptr<Component> (*factory)());

  World* world_;
  std::string name_;
  Transform transform_;
  std::vector<std::unique_ptr<Component>> components_;
  bool activeSelf_ = true;
  bool isTemplate_ = false;
  bool persistent_ = false;
  bool destroyRequested_ = false;
  bool underConstruction_ = false;  // callbacks held back while a clone or a file is being built
  size_t storageIndex_ = SIZE_MAX;  // slot in the world's object storage
};

}  // namespace eng
