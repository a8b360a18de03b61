/*
 * Keeps the parent/child tree of transforms with world poses computed on demand, and the active
 * state and components of the objects that carry them. Local setters store a value and mark the
 * transform and its descendants dirty; the next world read rebuilds matrix and rotation, dirty
 * ancestors first. Reparenting and switching an object on or off compare its activity in the
 * hierarchy before and after, and tell the World only about a difference. Components arrive by C++
 * type or by registered name, and both routes end in the same private Attach.
 */
#include "platform/engine/Object.h"

#include <algorithm>
#include <cassert>
#include <mutex>
#include <typeindex>
#include <unordered_map>

#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Log.h"
#include "platform/engine/World.h"

namespace eng {

namespace detail {
// Numbers types from 1 in the order they are first asked for, so 0 is never handed out. With two
// types stored, a new one gets 2 + 1 = 3; emplace leaves an existing entry alone, so asking again
// still gives 3.
uint32_t ComponentTypeIndex(const std::type_info& type) {
  static std::mutex mutex;
  static std::unordered_map<std::type_index, uint32_t> indices;
  std::lock_guard<std::mutex> lock(mutex);
  auto [it, added] = indices.emplace(std::type_index(type), static_cast<uint32_t>(indices.size() + 1));
  return it->second;
}
}  // namespace detail

// ---- Transform ----------------------------------------------------------------------------------

Transform* Transform::Child(int index) const {
  if (index < 0 || index >= ChildCount()) return nullptr;
  return children_[static_cast<size_t>(index)];
}

Transform* Transform::FindChild(std::string_view name) const {
  for (Transform* c : children_)
    if (c->object().name() == name) return c;
  return nullptr;
}

// Takes the first child that matches each part and never backtracks: if two children are named "A"
// and only the second holds "B", "A/B" gives null. An empty path gives this transform itself, and
// so "A/" gives the same result as "A".
Transform* Transform::Find(std::string_view path) const {
  const Transform* at = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    at = at->FindChild(part);
    if (!at) return nullptr;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return const_cast<Transform*>(at);
}

int Transform::SiblingIndex() const {
  if (parent_) {
    const auto& list = parent_->children_;
    auto it = std::find(list.begin(), list.end(), this);
    return static_cast<int>(it - list.begin());
  }
  const auto& roots = object_->world().Roots();
  auto it = std::find(roots.begin(), roots.end(), object_);
  // A root that the world's list does not hold reports 0, the same as the first root.
  return it == roots.end() ? 0 : static_cast<int>(it - roots.begin());
}

void Transform::SetSiblingIndex(int index) {
  if (!parent_) return;  // root order is creation order
  auto& list = parent_->children_;
  list.erase(std::find(list.begin(), list.end(), this));
  // Clamped after the erase, so `index` is the final position: of four siblings three remain in
  // the list, and 3 puts this one last.
  index = std::clamp(index, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + index, this);
}

bool Transform::IsChildOf(const Transform& other) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == &other) return true;
  return false;
}

Transform& Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return *t;
}

// Relies on a clean transform never sitting below a dirty one. localToWorld keeps that true by
// cleaning the ancestors before the transform itself.
void Transform::MarkDirty() {
  if (dirty_) return;  // children of a dirty transform are dirty already
  dirty_ = true;
  for (Transform* c : children_) c->MarkDirty();
}

const mat4& Transform::localToWorld() const {
  if (dirty_) {
    // Scale applies first, then rotation, then translation: with scale 2 and position (1, 0, 0),
    // the local point (3, 0, 0) lands at (7, 0, 0) in the parent.
    mat4 local = glm::translate(mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
                 glm::scale(mat4(1.0f), localScale_);
    if (parent_) {
      // This call also refreshes the parent's cached rotation, which the next line reads. Rotation
      // is kept apart from the matrix because the matrix has scale mixed in.
      world_ = parent_->localToWorld() * local;
      worldRotation_ = glm::normalize(parent_->rotation() * localRotation_);
    } else {
      world_ = local;
      worldRotation_ = localRotation_;
    }
    dirty_ = false;
  }
  return world_;
}

vec3 Transform::position() const { return vec3(localToWorld()[3]); }

quat Transform::rotation() const {
  // Called only for its side effect of bringing worldRotation_ up to date.
  localToWorld();
  return worldRotation_;
}

vec3 Transform::lossyScale() const {
  vec3 s = localScale_;
  for (const Transform* t = parent_; t; t = t->parent_) s *= t->localScale_;
  return s;
}

void Transform::SetLocalPosition(vec3 p) {
  localPosition_ = p;
  // Clearing the flag first gets past the early return in MarkDirty, so the walk reaches the
  // children even if this transform was dirty already.
  dirty_ = false;
  MarkDirty();
}

void Transform::SetLocalRotation(quat q) {
  float len = glm::length(q);
  // A zero-length quaternion has no direction to normalise and becomes the identity; so does one
  // with NaN in it, because the comparison is then false.
  localRotation_ = len > 1e-12f ? q / len : quat(1, 0, 0, 0);
  dirty_ = false;
  MarkDirty();
}

void Transform::SetLocalScale(vec3 s) {
  localScale_ = s;
  dirty_ = false;
  MarkDirty();
}

void Transform::SetPosition(vec3 p) {
  SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p);
}

void Transform::SetRotation(quat q) {
  // World rotation is parent * local, so the parent's inverse goes on the left.
  SetLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * q : q);
}

void Transform::SetPositionAndRotation(vec3 p, quat q) {
  SetPosition(p);
  SetRotation(q);
}

vec3 Transform::TransformPoint(vec3 p) const { return vec3(localToWorld() * vec4(p, 1)); }

vec3 Transform::InverseTransformPoint(vec3 p) const { return vec3(glm::inverse(localToWorld()) * vec4(p, 1)); }

vec3 Transform::TransformVector(vec3 v) const { return vec3(localToWorld() * vec4(v, 0)); }

void Transform::Translate(vec3 delta, Space space) {
  // TransformDirection leaves scale out, so a Self move of (0, 0, 1) covers one world unit even on
  // an object scaled by 2.
  SetPosition(position() + (space == Space::Self ? TransformDirection(delta) : delta));
}

void Transform::Rotate(vec3 eulerDegrees, Space space) {
  quat q = EulerToQuat(eulerDegrees);
  if (space == Space::Self) {
    // Multiplying on the right turns about the transform's own axes, on the left (below) about the
    // world's.
    SetLocalRotation(localRotation_ * q);
  } else {
    SetRotation(q * rotation());
  }
}

void Transform::LookAt(vec3 target, vec3 worldUp) {
  vec3 dir = target - position();
  if (glm::length(dir) < 1e-9f) return;
  SetRotation(LookRotation(dir, worldUp));
}

// Leaves the transform in no list at all, so an Attach has to follow if it is to stay in the tree.
void Transform::Detach() {
  if (parent_) {
    auto& list = parent_->children_;
    list.erase(std::find(list.begin(), list.end(), this));
    parent_ = nullptr;
  } else {
    object_->world().RemoveRoot(object_);
  }
}

// A negative or too large `index` appends; for a root it is ignored. Pose and dirty flags are left
// to the caller.
void Transform::Attach(Transform* newParent, int index) {
  parent_ = newParent;
  if (newParent) {
    auto& list = newParent->children_;
    if (index < 0 || index > static_cast<int>(list.size())) index = static_cast<int>(list.size());
    list.insert(list.begin() + index, this);
  } else {
    object_->world().AddRoot(object_);
  }
}

void Transform::SetParent(Transform* newParent, bool keepWorldPose) {
  if (newParent == parent_) return;
  // IsChildOf counts the transform itself, so this also refuses making it its own parent. A cycle
  // would leave the loops that climb parent_ without an end.
  if (newParent && newParent->IsChildOf(*this)) {
    ENG_LOG_WARN("SetParent: \"%s\" cannot become a child of its own descendant \"%s\"",
                 object_->name().c_str(), newParent->object().name().c_str());
    return;
  }
  if (newParent && newParent->object().isTemplate() != object_->isTemplate()) {
    ENG_LOG_WARN("SetParent: \"%s\" cannot move between template space and the scene", object_->name().c_str());
    return;
  }
  // Pose and activity are read before Detach, because they depend on the old chain of parents.
  vec3 worldPos = position();
  quat worldRot = rotation();
  vec3 worldScale = lossyScale();
  bool wasActive = object_->activeInHierarchy();
  Detach();
  Attach(newParent, -1);
  if (keepWorldPose) {
    if (newParent) {
      localPosition_ = newParent->InverseTransformPoint(worldPos);
      localRotation_ = glm::normalize(glm::inverse(newParent->rotation()) * worldRot);
      vec3 ps = newParent->lossyScale();
      // World scale 6 under a parent scale of 2 gives local 3. On an axis where the parent's scale
      // is almost zero, the world value is kept instead of dividing.
      auto safeDiv = [](float a, float b) { return std::fabs(b) > 1e-12f ? a / b : a; };
      localScale_ = vec3(safeDiv(worldScale.x, ps.x), safeDiv(worldScale.y, ps.y), safeDiv(worldScale.z, ps.z));
    } else {
      localPosition_ = worldPos;
      localRotation_ = worldRot;
      localScale_ = worldScale;
    }
  }
  dirty_ = false;
  MarkDirty();
  bool nowActive = object_->activeInHierarchy();
  // Comes last, so the new parent and pose are in place when the World hears of the change.
  if (wasActive != nowActive) object_->world().SetActiveInHierarchy(*object_, nowActive);
}

// ---- Object -------------------------------------------------------------------------------------

Object::Object(World& world, std::string name) : world_(&world), name_(std::move(name)) { transform_.object_ = this; }

Object::~Object() = default;

// One inactive, template or still-being-built ancestor is enough to make everything below it
// inactive.
bool Object::activeInHierarchy() const {
  for (const Transform* t = &transform_; t; t = t->parent()) {
    const Object& o = t->object();
    if (!o.activeSelf_ || o.underConstruction_ || o.isTemplate_) return false;
  }
  return true;
}

void Object::SetActive(bool active) {
  if (activeSelf_ == active) return;
  bool was = activeInHierarchy();
  activeSelf_ = active;
  // Under an inactive parent both readings are false, so only the flag changes and the World is
  // not told.
  bool now = activeInHierarchy();
  if (was != now) world_->SetActiveInHierarchy(*this, now);
}

void Object::KeepAcrossSceneLoads() {
  if (transform_.parent()) {
    // Only roots survive a load: lift the object to the top like the usual engines do.
    transform_.SetParent(nullptr, true);
  }
  persistent_ = true;
}

Component* Object::AddComponent(std::string_view typeName) {
  const ComponentType* type = ComponentTypes::Find(typeName);
  if (!type) return nullptr;
  auto c = type->make();
  Component* raw = c.get();
  Attach(std::move(c), type->callbacks, type->make);
  return raw;
}

void Object::Attach(std::unique_ptr<Component> c, uint32_t callbacks, std::unique_ptr<Component> (*factory)()) {
  Component* raw = c.get();
  raw->object_ = this;
  raw->callbacks_ = callbacks;
  raw->factory_ = factory;
  // Static because typeName_ keeps a pointer to it: components of unregistered types then point at
  // an empty name rather than at null.
  static const std::string kUnregistered;
  const ComponentType* type = ComponentTypes::Find(std::type_index(typeid(*raw)));
  raw->typeName_ = type ? &type->name : &kUnregistered;
  raw->typeIndex_ = detail::ComponentTypeIndex(typeid(*raw));
  // Stored before it is enabled, so that GetComponent already finds it by then. `raw` stays valid
  // when the vector grows, since only the owning pointers move.
  components_.push_back(std::move(c));
  if (destroyRequested_) return;
  if (activeInHierarchy()) world_->EnableComponent(*raw);
}

Object* Object::Find(std::string_view path) const {
  Transform* t = transform_.Find(path);
  return t ? &t->object() : nullptr;
}

// Climbs to `root` collecting objects, then joins the names in reverse: B under A under the root
// gives "A/B". Find on the root leads back here only if no earlier sibling along the way has the
// same name.
std::string Object::PathFrom(const Object& root) const {
  std::vector<const Object*> chain;
  for (const Transform* t = &transform_; t; t = t->parent()) {
    if (&t->object() == &root) {
      std::string path;
      for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.empty()) path += '/';
        path += (*it)->name();
      }
      return path;
    }
    chain.push_back(&t->object());
  }
  return {};
}

}  // namespace eng
