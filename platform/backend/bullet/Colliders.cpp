// Colliders: layers and their settings, content fields, the shapes' geometry (bounds, closest points)
// and the Bullet shapes built from them.
#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/backend/bullet/BulletWorld.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/World.h"
#include "platform/vehicle.h"

namespace eng {

// ---- layers and settings ----------------------------------------------------------------------

namespace {

// Keeps the process-wide layer table and turns collider components into geometry. Layer names, the
// collision matrix and default gravity sit in one shared LayerSettings, and its version lets a
// cached copy of the matrix be recognised as stale. Geometry takes two routes that both start in
// ShapeOf: ClosestLocal, bounds and ShapeVolume compute directly on a LocalShape, while BuildShape
// makes the Bullet shape stored in the collider's record. RelativePose supplies the poses and
// KeyOf condenses a collider's fields into a value that can be compared for changes. Settings
// files must name their layers before they refer to them, and ApplySettings works in that order.
struct LayerSettings {
  std::array<std::string, kLayerCount> names;
  std::array<uint32_t, kLayerCount> collides;  // bit j of entry i: layers i and j collide
  uint32_t version = 1;
  vec3 gravity{0, -9.81f, 0};
  LayerSettings() { Reset(); }
  void Reset() {
    for (auto& n : names) n.clear();
    names[0] = "Default";
    // All bits set means that each pair of layers collides until IgnoreLayerCollision clears it.
    collides.fill(0xFFFFFFFFu);
    gravity = vec3(0, -9.81f, 0);
    // The version is raised, not put back to 1, so a matrix cached before a reset is still seen as
    // out of date. The constructor passes here too, so the first version seen is 2, which differs
    // from the 0 a fresh Impl starts with.
    ++version;
  }
};

// A function-local static is built on first use, so callers running during static initialization
// find it ready. Later changes to it are not synchronized between threads.
LayerSettings& Settings() {
  static LayerSettings settings;
  return settings;
}

bool ValidLayer(int layer) { return layer >= 0 && layer < kLayerCount; }

}  // namespace

// An out-of-range layer collides with everything, which also keeps the array access within bounds.
uint32_t CollidingLayers(int layer) { return ValidLayer(layer) ? Settings().collides[size_t(layer)] : 0xFFFFFFFFu; }
uint32_t LayerMatrixVersion() { return Settings().version; }

void Physics::SetLayerName(int layer, std::string name) {
  if (!ValidLayer(layer)) {
    ENG_LOG_WARN("Physics::SetLayerName: layer %d is not in 0..31; ignored", layer);
    return;
  }
  // Names are not checked for duplicates: when two layers share one, NameToLayer finds the lower
  // number. The version stays as it is because the matrix goes by number, not by name.
  Settings().names[size_t(layer)] = std::move(name);
}

const std::string& Physics::LayerToName(int layer) {
  // Returning a reference needs an object that outlives the call, so invalid layers share this
  // empty string.
  static const std::string kNone;
  return ValidLayer(layer) ? Settings().names[size_t(layer)] : kNone;
}

int Physics::NameToLayer(std::string_view name) {
  // Unnamed layers hold empty strings, so without this test an empty name would match the first of
  // them, layer 1 after a reset.
  if (name.empty()) return -1;
  for (int i = 0; i < kLayerCount; ++i)
    if (Settings().names[size_t(i)] == name) return i;
  return -1;
}

void Physics::IgnoreLayerCollision(int a, int b, bool ignore) {
  if (!ValidLayer(a) || !ValidLayer(b)) {
    ENG_LOG_WARN("Physics::IgnoreLayerCollision: layers %d and %d must be in 0..31; ignored", a, b);
    return;
  }
  auto& collides = Settings().collides;
  if (ignore) {
    // The matrix must stay symmetric, so both rows change together. For layers 3 and 5 this clears
    // bit 5 of entry 3 and bit 3 of entry 5. With a == b, a layer stops colliding with itself.
    collides[size_t(a)] &= ~(1u << b);
    collides[size_t(b)] &= ~(1u << a);
  } else {
    collides[size_t(a)] |= 1u << b;
    collides[size_t(b)] |= 1u << a;
  }
  // Raised even when the bits were already as asked, so a needless call still makes cached copies
  // look stale.
  ++Settings().version;
}

bool Physics::GetIgnoreLayerCollision(int a, int b) {
  if (!ValidLayer(a) || !ValidLayer(b)) return false;
  return !(Settings().collides[size_t(a)] & (1u << b));
}

vec3 Physics::defaultGravity() { return Settings().gravity; }

void Physics::ResetSettings() { Settings().Reset(); }

void Physics::ApplySettings(const Json& settings, const std::string& file) {
  if (!settings.is_object()) {
    ENG_LOG_WARN("%s: physics settings must be an object; ignored", file.c_str());
    return;
  }
  // Names go in first because the "ignoreCollisions" entries below are looked up by name,
  // including names set by this same file.
  if (auto it = settings.find("layers"); it != settings.end()) {
    if (it->is_array()) {
      // A list names layers by position, so entry 0 replaces "Default". Entries past the last
      // layer are left out.
      for (size_t i = 0; i < it->size() && i < size_t(kLayerCount); ++i) {
        if ((*it)[i].is_string()) SetLayerName(int(i), (*it)[i].get<std::string>());
        else ENG_LOG_WARN("%s: /layers/%zu: expected a layer name", file.c_str(), i);
      }
    } else if (it->is_object()) {
      for (auto entry = it->begin(); entry != it->end(); ++entry) {
        char* end = nullptr;
        long index = std::strtol(entry.key().c_str(), &end, 10);
        // strtol stops at the first character that is not part of a number, so "7" leaves `end` on
        // the terminator and passes, while "7x" leaves it on the x and is refused.
        if (!end || *end != '\0' || !ValidLayer(int(index)) || !entry->is_string()) {
          ENG_LOG_WARN("%s: /layers/%s: expected a layer number 0..31 with a name", file.c_str(), entry.key().c_str());
          continue;
        }
        SetLayerName(int(index), entry->get<std::string>());
      }
    } else {
      ENG_LOG_WARN("%s: /layers: expected an array or an object of layer names", file.c_str());
    }
  }
  if (auto it = settings.find("ignoreCollisions"); it != settings.end() && it->is_array()) {
    for (size_t i = 0; i < it->size(); ++i) {
      const Json& pair = (*it)[i];
      // Anything but a two-element array of strings becomes -1, the same value an unknown name
      // gives, so one test below covers both.
      int a = pair.is_array() && pair.size() == 2 && pair[0].is_string() ? NameToLayer(pair[0].get<std::string>()) : -1;
      int b = pair.is_array() && pair.size() == 2 && pair[1].is_string() ? NameToLayer(pair[1].get<std::string>()) : -1;
      if (a < 0 || b < 0) {
        ENG_LOG_WARN("%s: /ignoreCollisions/%zu: expected two known layer names", file.c_str(), i);
        continue;
      }
      // This only adds exclusions: pairs ignored by earlier calls stay ignored until ResetSettings
      // or an explicit IgnoreLayerCollision(a, b, false).
      IgnoreLayerCollision(a, b, true);
    }
  }
  if (auto it = settings.find("gravity"); it != settings.end()) {
    if (it->is_array() && it->size() == 3 && (*it)[0].is_number() && (*it)[1].is_number() && (*it)[2].is_number())
      Settings().gravity = vec3((*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>());
    else
      ENG_LOG_WARN("%s: /gravity: expected [x, y, z]", file.c_str());
  }
}

// Unknown names are skipped with a warning, so the mask holds just the names that were found and
// is empty when none were.
LayerMask LayerMask::Named(std::initializer_list<std::string_view> names) {
  LayerMask mask = None();
  for (std::string_view name : names) {
    int layer = Physics::NameToLayer(name);
    if (layer < 0) ENG_LOG_WARN("LayerMask::Named: no layer is named \"%.*s\"", int(name.size()), name.data());
    else mask.bits |= 1u << layer;
  }
  return mask;
}

// On any error `v` keeps its value; the LayerMask reader relies on this to tell a failed entry
// from a good one.
void ReadField(FieldContext& c, const Json& j, Layer& v, const std::string& at) {
  if (j.is_number_integer()) {
    int index = j.get<int>();
    if (ValidLayer(index)) v.index = index;
    else c.Error(at, "layer number must be 0..31");
  } else if (j.is_string()) {
    int index = Physics::NameToLayer(j.get<std::string>());
    if (index >= 0) v.index = index;
    else c.Error(at, "unknown layer \"" + j.get<std::string>() + "\"");
  } else {
    c.Error(at, "expected a layer name or number");
  }
}

Json WriteField(FieldContext&, const Layer& v) {
  const std::string& name = Physics::LayerToName(v.index);
  // An unnamed layer falls back to its number; ReadField accepts both forms.
  return name.empty() ? Json(v.index) : Json(name);
}

void ReadField(FieldContext& c, const Json& j, LayerMask& v, const std::string& at) {
  // Parsed JSON stores non-negative integers as unsigned, but a value built from a signed int in
  // code is tagged signed, so both cases are tested.
  if (j.is_number_unsigned() || (j.is_number_integer() && j.get<int64_t>() >= 0)) {
    v.bits = uint32_t(j.get<uint64_t>());
  } else if (j.is_number_integer()) {
    // Negative numbers keep their two's complement bits: -2 becomes 0xFFFFFFFE, every layer except
    // 0.
    v.bits = uint32_t(int32_t(j.get<int64_t>()));  // -1 is every layer
  } else if (j.is_string() && (j == "Everything" || j == "Nothing")) {
    v = j == "Everything" ? LayerMask::All() : LayerMask::None();
  } else if (j.is_array()) {
    LayerMask mask = LayerMask::None();
    for (size_t i = 0; i < j.size(); ++i) {
      Layer layer;
      // Starting at -1 marks the entry as unread. If the Layer reader reports an error it leaves
      // -1 in place and the entry adds no bit, where a default index could have slipped a real
      // layer into the mask.
      layer.index = -1;
      ReadField(c, j[i], layer, at + "/" + std::to_string(i));
      if (layer.index >= 0) mask.bits |= 1u << layer.index;
    }
    v = mask;
  } else {
    c.Error(at, "expected a list of layer names, a number, \"Everything\" or \"Nothing\"");
  }
}

Json WriteField(FieldContext&, const LayerMask& v) {
  // Tested first, since otherwise a single unnamed layer would turn a full mask into a bare
  // number.
  if (v == LayerMask::All()) return "Everything";
  Json names = Json::array();
  for (int i = 0; i < kLayerCount; ++i) {
    if (!v.Contains(i)) continue;
    const std::string& name = Physics::LayerToName(i);
    // One unnamed layer makes the whole mask a number, and the names gathered so far are dropped.
    // An empty mask ends up as an empty list, which reads back as None.
    if (name.empty()) return Json(v.bits);
    names.push_back(name);
  }
  return names;
}

// ---- poses and keys ---------------------------------------------------------------------------

Pose RelativePose(const Transform& t, const Transform* ancestor) {
  Pose pose;
  // Folds each local transform from `t` upwards, scaling, then rotating, then moving the point
  // built so far. A child at (1,0,0) under a parent at (5,0,0) with scale 2 gives (1,0,0), then 5
  // + 2 * 1 = (7,0,0). The ancestor itself is not folded in; if it is not above `t`, the walk runs
  // on to the root.
  for (const Transform* n = &t; n && n != ancestor; n = n->parent()) {
    pose.position = n->localPosition() + n->localRotation() * (n->localScale() * pose.position);
    pose.rotation = n->localRotation() * pose.rotation;
    pose.scale = n->localScale() * pose.scale;
  }
  // The ancestor's position and rotation stay out, but its scale goes in, because the result is
  // meant for a frame without scale of its own. An offset of 1 under an ancestor scaled by 3
  // becomes 3.
  if (ancestor) {
    vec3 s = ancestor->lossyScale();
    pose.position *= s;
    pose.scale *= s;
  }
  return pose;
}

// Dimensions stay unscaled, with the scale in its own field, so a change to either makes the keys
// differ. Friction and bounciness are not part of the key, and `body` is left null here.
ShapeKey KeyOf(const Collider& collider, const Pose& pose) {
  ShapeKey key;
  key.kind = collider.kind();
  key.center = collider.center;
  // Sizes ignore mirroring, as in ShapeOf, so a scale of -2 and one of 2 give equal keys.
  key.scale = glm::abs(pose.scale);
  key.shapeVersion = PhysicsBackend::ShapeVersion(collider);
  key.isTrigger = collider.isTrigger;
  // Clamped so that the layer can be used as an array index or a bit number whatever the field
  // holds.
  key.layer = std::clamp(collider.layer.index, 0, kLayerCount - 1);
  switch (key.kind) {
    case Collider::Kind::Box: key.dimensions = static_cast<const BoxCollider&>(collider).size; break;
    case Collider::Kind::Sphere: key.dimensions = vec3(static_cast<const SphereCollider&>(collider).radius, 0, 0); break;
    case Collider::Kind::Capsule: {
      auto& capsule = static_cast<const CapsuleCollider&>(collider);
      key.dimensions = vec3(capsule.radius, capsule.height, float(int(capsule.direction)));
      break;
    }
    // A mesh's vertices are not compared here; new geometry shows up through shapeVersion.
    case Collider::Kind::Mesh: key.convex = static_cast<const MeshCollider&>(collider).convex; break;
  }
  return key;
}

// ---- geometry in the shape's own frame --------------------------------------------------------

namespace {

// A collider's shape in its scaled frame: origin at the centre, axes of the object.
struct LocalShape {
  // Only the fields of the current kind are filled by ShapeOf; the others keep their defaults and
  // mean nothing.
  Collider::Kind kind = Collider::Kind::Box;
  vec3 halfExtents{0.5f, 0.5f, 0.5f};
  float radius = 0.5f;
  float halfSegment = 0;  // capsule: half the distance between the cap centres
  int axis = 1;
  vec3 scale{1, 1, 1};
  // Borrowed from the collider, so a LocalShape must not outlive it.
  const MeshCollider* mesh = nullptr;
};

float MaxOf(vec3 v) { return std::max(v.x, std::max(v.y, v.z)); }

LocalShape ShapeOf(const Collider& collider, vec3 scale) {
  LocalShape s;
  s.kind = collider.kind();
  s.scale = glm::abs(scale);
  switch (s.kind) {
    case Collider::Kind::Box:
      s.halfExtents = glm::abs(static_cast<const BoxCollider&>(collider).size) * s.scale * 0.5f;
      break;
    case Collider::Kind::Sphere:
      // A sphere cannot stretch, so the largest axis scale counts: radius 0.5 under scale (1, 3,
      // 2) becomes 1.5.
      s.radius = std::fabs(static_cast<const SphereCollider&>(collider).radius) * MaxOf(s.scale);
      break;
    case Collider::Kind::Capsule: {
      auto& capsule = static_cast<const CapsuleCollider&>(collider);
      s.axis = int(capsule.direction);
      float axisScale = s.scale[s.axis];
      // The two axes other than the capsule's own: for axis 1 these are 2 and 0. The larger one
      // scales the radius so that the cross-section stays round.
      float sideScale = std::max(s.scale[(s.axis + 1) % 3], s.scale[(s.axis + 2) % 3]);
      s.radius = std::fabs(capsule.radius) * sideScale;
      // The height includes both caps. Height 2 with radius 0.5 leaves 1 - 0.5 = 0.5 on each side
      // of the centre; height 0.6 would give -0.2, is clamped to 0, and the capsule becomes a
      // sphere.
      s.halfSegment = std::max(0.0f, std::fabs(capsule.height) * axisScale * 0.5f - s.radius);
      break;
    }
    case Collider::Kind::Mesh: s.mesh = static_cast<const MeshCollider*>(&collider); break;
  }
  return s;
}

vec3 ClosestOnSegment(vec3 p, vec3 a, vec3 b) {
  vec3 ab = b - a;
  float len2 = glm::dot(ab, ab);
  // A capsule shortened to a sphere passes a == b, so a zero length must not reach the division.
  float t = len2 > 0 ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
  return a + ab * t;
}

// Closest point on triangle abc to p (Ericson, Real-Time Collision Detection 5.1.5).
vec3 ClosestOnTriangle(vec3 p, vec3 a, vec3 b, vec3 c) {
  // The tests go through the regions around the triangle: the corners, the edges, then the face.
  // Each d value is an edge vector projected onto the way from a corner to p, and each early
  // return relies on the earlier regions having been ruled out.
  vec3 ab = b - a, ac = c - a, ap = p - a;
  float d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return a;
  vec3 bp = p - b;
  float d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  float vc = d1 * d4 - d3 * d2;
  // Edge ab is nearest, and d1 / (d1 - d3) is the fraction along it. With a at the origin, b =
  // (4,0,0), c = (0,4,0) and p = (1,-1,0), d1 is 4 and d3 is -12, so the fraction is 4 / 16 and
  // the result (1,0,0).
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  vec3 cp = p - c;
  float d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  float vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  float va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  // What remains projects onto the face: va, vb and vc are the unnormalized barycentric weights of
  // a, b and c.
  float denom = 1.0f / (va + vb + vc);
  return a + ab * (vb * denom) + ac * (vc * denom);
}

// A point inside a convex hull lies on the centroid's side of every triangle plane.
bool InsideConvexMesh(const MeshCollider& mesh, vec3 scale, vec3 q) {
  const auto& v = mesh.vertices();
  const auto& idx = mesh.indices();
  // Twelve indices are four triangles, the fewest that can close a volume.
  if (idx.size() < 12) return false;
  vec3 centroid(0);
  for (vec3 p : v) centroid += p * scale;
  // The average of the vertices serves as a point known to be inside, so the test does not depend
  // on how the triangles are wound.
  centroid /= float(v.size());
  for (size_t i = 0; i + 2 < idx.size(); i += 3) {
    vec3 a = v[idx[i]] * scale, b = v[idx[i + 1]] * scale, c = v[idx[i + 2]] * scale;
    vec3 n = glm::cross(b - a, c - a);
    float side = glm::dot(centroid - a, n);
    float pointSide = glm::dot(q - a, n);
    // Opposite signs put q beyond this plane. Both values carry the length of n, so scaling the
    // tolerance by it allows a true distance of 1e-6. A triangle without area has n = 0 and
    // excludes nothing.
    if (side * pointSide < 0 && std::fabs(pointSide) > 1e-6f * glm::length(n)) return false;
  }
  return true;
}

// Closest point of the local shape to q, and whether q lies inside (concave meshes have no inside).
vec3 ClosestLocal(const LocalShape& s, vec3 q, bool& inside) {
  switch (s.kind) {
    case Collider::Kind::Box: {
      // A point exactly on the surface counts as inside, as it does for spheres and capsules.
      inside = glm::all(glm::lessThanEqual(glm::abs(q), s.halfExtents));
      return inside ? q : glm::clamp(q, -s.halfExtents, s.halfExtents);
    }
    case Collider::Kind::Sphere: {
      float len = glm::length(q);
      inside = len <= s.radius;
      // The division runs only when len exceeds the radius, which is not negative, so len cannot
      // be zero here. The capsule case below rests on the same argument.
      return inside ? q : q * (s.radius / len);
    }
    case Collider::Kind::Capsule: {
      vec3 a(0), b(0);
      a[s.axis] = -s.halfSegment;
      b[s.axis] = s.halfSegment;
      vec3 onAxis = ClosestOnSegment(q, a, b);
      vec3 d = q - onAxis;
      float len = glm::length(d);
      inside = len <= s.radius;
      return inside ? q : onAxis + d * (s.radius / len);
    }
    case Collider::Kind::Mesh: {
      const auto& v = s.mesh->vertices();
      const auto& idx = s.mesh->indices();
      inside = s.mesh->convex && InsideConvexMesh(*s.mesh, s.scale, q);
      // With no triangles there is nothing to be close to, so q comes back unchanged and is not
      // reported as inside.
      if (inside || idx.empty()) return q;
      vec3 best = q;
      float bestDistance = std::numeric_limits<float>::max();
      for (size_t i = 0; i + 2 < idx.size(); i += 3) {
        vec3 p = ClosestOnTriangle(q, v[idx[i]] * s.scale, v[idx[i + 1]] * s.scale, v[idx[i + 2]] * s.scale);
        // Squared distances order the same way and need no square root; on a tie the earlier
        // triangle wins.
        float d = glm::dot(p - q, p - q);
        if (d < bestDistance) bestDistance = d, best = p;
      }
      return best;
    }
  }
  inside = false;
  return q;
}

// World pose of the shape's origin: the object's pose moved by the scaled centre.
struct ShapeFrame {
  vec3 origin;
  quat rotation;
  vec3 scale;
};

// Reads the transform as it is now, not the pose held by the simulation; ContainsPoint is handed
// the latter instead.
ShapeFrame FrameOf(const Collider& collider) {
  Pose pose = RelativePose(collider.transform(), nullptr);
  return ShapeFrame{pose.position + pose.rotation * (collider.center * pose.scale), pose.rotation, pose.scale};
}

}  // namespace

Rigidbody* Collider::attachedRigidbody() const {
  // A registered collider asks the physics world, which keeps its bodies by object. FindModule is
  // used so that a plain query does not create the module.
  if (record_)
    if (PhysicsWorld* physics = world().FindModule<PhysicsWorld>()) return physics->impl().AttachedBody(transform());
  // Fallback for an unregistered collider: the nearest body up the hierarchy, starting at the
  // collider's own object. A Rigidbody without a record is not registered, so it is passed over
  // and the search goes on upwards.
  for (const Transform* t = &transform(); t; t = t->parent()) {
    Rigidbody* body = t->object().GetComponent<Rigidbody>();
    if (body && PhysicsBackend::Record(*body)) return body;
  }
  return nullptr;
}

vec3 Collider::ClosestPoint(vec3 position) const {
  ShapeFrame frame = FrameOf(*this);
  LocalShape shape = ShapeOf(*this, frame.scale);
  // Undoes the rotation and the origin but not the scale, which LocalShape already has in its
  // sizes. Distances therefore stay in world units.
  vec3 q = glm::inverse(frame.rotation) * (position - frame.origin);
  bool inside = false;
  vec3 local = ClosestLocal(shape, q, inside);
  // Inside points return the input itself, free of the rounding a trip through the local frame
  // would add.
  return inside ? position : frame.origin + frame.rotation * local;
}

Bounds Collider::bounds() const {
  Bounds b;
  // A collider that is not registered gets default-constructed Bounds.
  if (!record_) return b;
  ShapeFrame frame = FrameOf(*this);
  LocalShape s = ShapeOf(*this, frame.scale);
  glm::mat3 rotation = glm::mat3_cast(frame.rotation);
  // With the absolute rotation, each world axis adds up what every box axis contributes to it.
  // Half extents (2,1,1) turned 45 degrees about z reach (2 + 1) * 0.707 = 2.12 along x.
  glm::mat3 absRotation(glm::abs(rotation[0]), glm::abs(rotation[1]), glm::abs(rotation[2]));
  vec3 extents(0);
  switch (s.kind) {
    case Kind::Box: extents = absRotation * s.halfExtents; break;
    case Kind::Sphere: extents = vec3(s.radius); break;
    case Kind::Capsule: {
      vec3 axis(0);
      axis[s.axis] = s.halfSegment;
      // The box around the turned centre segment, grown by the radius: an upright capsule with
      // halfSegment 1 and radius 0.5 gives (0.5, 1.5, 0.5).
      extents = glm::abs(rotation * axis) + vec3(s.radius);
      break;
    }
    case Kind::Mesh: {
      const auto& v = s.mesh->vertices();
      // An empty mesh leaves with zero extents, so the code after the switch returns a valid box
      // shrunk to the frame's origin.
      if (v.empty()) break;
      vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
      for (vec3 p : v) {
        // Moving each vertex gives a tight box, where turning a local box would give a looser one.
        // The cost grows with the vertex count on each call.
        vec3 w = frame.origin + frame.rotation * (p * s.scale);
        lo = glm::min(lo, w);
        hi = glm::max(hi, w);
      }
      b.min = lo, b.max = hi, b.valid = true;
      return b;
    }
  }
  b.min = frame.origin - extents;
  b.max = frame.origin + extents;
  b.valid = true;
  return b;
}

bool ContainsPoint(const ColliderRecord& record, const btTransform& shapeTransform, vec3 point) {
  if (record.key.kind == Collider::Kind::Mesh && !record.key.convex) return false;
  LocalShape s = ShapeOf(*record.collider, record.key.scale);
  // `shapeTransform` must be the pose of the shape's centre, with the collider's centre offset
  // already applied, because ClosestLocal measures from there.
  vec3 q = ToGlm(shapeTransform.inverse() * ToBt(point));
  bool inside = false;
  ClosestLocal(s, q, inside);
  return inside;
}

float ShapeVolume(const ColliderRecord& record) {
  LocalShape s = ShapeOf(*record.collider, record.key.scale);
  constexpr float kPi = 3.14159265f;
  switch (s.kind) {
    case Collider::Kind::Box: return 8 * s.halfExtents.x * s.halfExtents.y * s.halfExtents.z;
    case Collider::Kind::Sphere: return 4.0f / 3.0f * kPi * s.radius * s.radius * s.radius;
    case Collider::Kind::Capsule:
      // A cylinder between the cap centres plus two half spheres. Radius 0.5 and halfSegment 0.5
      // give about 0.785 + 0.524 = 1.309.
      return kPi * s.radius * s.radius * (2 * s.halfSegment) + 4.0f / 3.0f * kPi * s.radius * s.radius * s.radius;
    case Collider::Kind::Mesh: {
      btVector3 lo, hi;
      // A mesh is estimated by its bounding box in the shape's own frame, so `record.shape` must
      // have been built before this is called.
      record.shape->getAabb(btTransform::getIdentity(), lo, hi);
      btVector3 size = hi - lo;
      return float(std::max<btScalar>(size.x() * size.y() * size.z(), 0));
    }
  }
  return 0;
}

// ---- Bullet shapes ----------------------------------------------------------------------------

void BuildShape(ColliderRecord& record, const Collider& collider, vec3 scale) {
  LocalShape s = ShapeOf(collider, scale);
  // Released from the outside in: the scaled shape refers to meshShape, which refers to meshArray,
  // which points into the record's vertex and index vectors.
  record.shape.reset();
  record.meshShape.reset();
  record.meshArray.reset();
  record.isConcaveMesh = false;
  // The shape is built around its own origin, so the offset is stored apart for whoever places the
  // shape.
  record.centerOffset = btTransform(btQuaternion::getIdentity(), ToBt(collider.center * s.scale));
  // Lower limit that keeps flat or zero-sized colliders from giving Bullet empty extents, radii or
  // scales: a box of size 0 along y gets a half extent of 0.0001 there.
  constexpr float kMinSize = 1e-4f;
  switch (s.kind) {
    case Collider::Kind::Box: {
      vec3 half = glm::max(s.halfExtents, vec3(kMinSize));
      auto box = std::make_unique<btBoxShape>(ToBt(half));
      // Bullet rounds box corners by the margin; a small one keeps edges where they are drawn.
      box->setMargin(std::min(0.01f, 0.2f * std::min(half.x, std::min(half.y, half.z))));
      record.shape = std::move(box);
      break;
    }
    case Collider::Kind::Sphere: record.shape = std::make_unique<btSphereShape>(std::max(s.radius, kMinSize)); break;
    case Collider::Kind::Capsule: {
      float radius = std::max(s.radius, kMinSize);
      // Bullet measures a capsule between its cap centres, without the caps: height 2 and radius
      // 0.5 are passed as 1.
      float height = 2 * s.halfSegment;
      if (s.axis == 0) record.shape = std::make_unique<btCapsuleShapeX>(radius, height);
      else if (s.axis == 2) record.shape = std::make_unique<btCapsuleShapeZ>(radius, height);
      else record.shape = std::make_unique<btCapsuleShape>(radius, height);
      break;
    }
    case Collider::Kind::Mesh: {
      auto& mesh = static_cast<const MeshCollider&>(collider);
      const auto& vertices = mesh.vertices();
      const auto& indices = mesh.indices();
      if (indices.size() < 3) {
        record.shape = std::make_unique<btCompoundShape>();  // nothing to hit until a mesh arrives
        break;
      }
      if (mesh.convex) {
        auto hull = std::make_unique<btConvexHullShape>();
        // `false` puts off the bounding box update for each point; recalcLocalAabb then does it
        // once for them all.
        for (vec3 v : vertices) hull->addPoint(ToBt(v * s.scale), false);
        hull->recalcLocalAabb();
        hull->setMargin(0.004f);
        record.shape = std::move(hull);
        break;
      }
      // Vertices are copied unscaled because the scaled wrapper made below applies the scale.
      // Bullet keeps raw pointers into both vectors, so they must not be reallocated while the
      // shapes are alive.
      record.meshVertices.resize(vertices.size());
      for (size_t i = 0; i < vertices.size(); ++i) record.meshVertices[i] = ToBt(vertices[i]);
      record.meshIndices.assign(indices.begin(), indices.end());
      btIndexedMesh part;
      part.m_numTriangles = int(indices.size() / 3);
      part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(record.meshIndices.data());
      part.m_triangleIndexStride = 3 * sizeof(int);
      part.m_numVertices = int(vertices.size());
      part.m_vertexBase = reinterpret_cast<const unsigned char*>(record.meshVertices.data());
      // btVector3 has a fourth, padding component, so the stride is its full size and not three
      // scalars.
      part.m_vertexStride = sizeof(btVector3);
      part.m_indexType = PHY_INTEGER;
      // The width of btScalar depends on how Bullet was configured, and the declared type must
      // match the stored vertices.
      part.m_vertexType = sizeof(btScalar) == sizeof(double) ? PHY_DOUBLE : PHY_FLOAT;
      record.meshArray = std::make_unique<btTriangleIndexVertexArray>();
      record.meshArray->addIndexedMesh(part, PHY_INTEGER);
      // The two flags ask for quantized boxes in the tree and for the tree to be built right away.
      record.meshShape = std::make_unique<btBvhTriangleMeshShape>(record.meshArray.get(), true, true);
      record.shape = std::make_unique<btScaledBvhTriangleMeshShape>(record.meshShape.get(), ToBt(glm::max(s.scale, vec3(kMinSize))));
      record.builtIndices = indices;
      record.isConcaveMesh = true;
      break;
    }
  }
}

// ---- components -------------------------------------------------------------------------------

PhysicsWorld::Impl& ImplOf(const Component& component) { return component.world().Module<PhysicsWorld>().impl(); }

Collider::~Collider() {
  assert(!record_ && "a collider must be disabled before it is freed");
  // Where assertions are compiled out, this still unregisters the collider, so the world does not
  // keep a pointer to freed memory.
  if (record_)
    if (PhysicsWorld* physics = world().FindModule<PhysicsWorld>()) physics->impl().RemoveCollider(*this);
}

// Registration follows the enabled state: the record exists from here until OnDisable, and the
// `record_` tests in this class depend on that.
void Collider::OnEnable() { ImplOf(*this).AddCollider(*this); }
void Collider::OnDisable() { ImplOf(*this).RemoveCollider(*this); }

bool Collider::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const {
  if (!record_) return false;
  PhysicsWorld::Impl& impl = ImplOf(*this);
  // Applies pending field and transform changes first, so the ray meets the collider as it is set
  // now and not as of the last step.
  impl.Sync();
  ColliderRecord* record = PhysicsBackend::Record(*this);
  float length = std::isinf(maxDistance) ? impl.UnlimitedLength(ToBt(ray.origin)) : maxDistance;
  // Written as !(length > 0) so that NaN is refused along with zero and negative lengths. A NaN or
  // infinite component in the origin or direction makes the dot product non-finite, so one test
  // covers all six.
  if (!record || !(length > 0) || !std::isfinite(glm::dot(ray.direction, ray.origin))) return false;
  vec3 direction = glm::normalize(ray.direction);
  return impl.RayAgainst(*record, ToBt(ray.origin), ToBt(ray.origin + direction * length), length, hit);
}

// The same list serves reading and writing. The strings are the keys used in content, so renaming
// one breaks files that already use it. Derived colliders call this first and then add their own
// fields.
void Collider::Reflect(Fields& f) {
  f("isTrigger", isTrigger);
  f("layer", layer);
  f("center", center);
  f("friction", friction);
  f("bounciness", bounciness);
}

void BoxCollider::Reflect(Fields& f) {
  Collider::Reflect(f);
  f("size", size);
}

void SphereCollider::Reflect(Fields& f) {
  Collider::Reflect(f);
  f("radius", radius);
}

void CapsuleCollider::Reflect(Fields& f) {
  Collider::Reflect(f);
  f("radius", radius);
  f("height", height);
  f("direction", direction);
}

void MeshCollider::SetMesh(const std::vector<vec3>& vertices, const std::vector<uint32_t>& indices,
                           const std::vector<vec2>& uvs) {
  // Both loops stop at the first failure, because `valid` is part of their conditions. The dot
  // product of a vertex with itself is finite only when its components are, which checks all three
  // at once.
  bool valid = indices.size() % 3 == 0;
  for (size_t i = 0; valid && i < indices.size(); ++i) valid = indices[i] < vertices.size();
  for (size_t i = 0; valid && i < vertices.size(); ++i) valid = std::isfinite(glm::dot(vertices[i], vertices[i]));
  if (!valid) {
    ENG_LOG_WARN("MeshCollider on \"%s\": %zu indices over %zu vertices do not form triangles; mesh cleared",
                 object().name().c_str(), indices.size(), vertices.size());
    // Bad input clears the mesh instead of keeping the previous one, so the collider never goes on
    // with geometry the caller meant to replace.
    vertices_.clear();
    indices_.clear();
    uvs_.clear();
  } else {
    vertices_ = vertices;
    indices_ = indices;
    // Matching uvs are taken. When none are given, the old ones survive only if the vertex count
    // is unchanged: moving the vertices of a 4-vertex mesh keeps its 4 uvs, while going to 5
    // vertices drops them. A list of the wrong length clears them.
    if (uvs.size() == vertices.size()) uvs_ = uvs;
    else if (!uvs.empty() || uvs_.size() != vertices.size()) uvs_.clear();
  }
  // Runs on both paths, since clearing the mesh changes the shape too.
  MarkShapeChanged();
}

void MeshCollider::SetMesh(const Mesh& mesh) { SetMesh(mesh.positions, mesh.indices, mesh.uvs); }

// Passes no uvs, so those already set remain if the vertex count stays the same.
void MeshCollider::SetMesh(const BakedMesh& mesh) { SetMesh(mesh.positions, mesh.indices, {}); }

void MeshCollider::Reflect(Fields& f) {
  Collider::Reflect(f);
  f("convex", convex);
  std::vector<vec3> vertices = vertices_;
  // Indices pass through a signed copy so that a negative number in content can be seen and
  // reported; read as unsigned it would look like a huge index.
  std::vector<int32_t> indices(indices_.begin(), indices_.end());
  std::vector<vec2> uvs = uvs_;
  f("vertices", vertices);
  f("triangles", indices);
  f("uv", uvs);
  // When writing, the copies have served their purpose and the members stay untouched.
  if (f.reading()) {
    std::vector<uint32_t> unsignedIndices;
    unsignedIndices.reserve(indices.size());
    bool negative = false;
    for (int32_t i : indices) {
      negative = negative || i < 0;
      // The 0 is only a filler: one negative index empties the whole list below.
      unsignedIndices.push_back(uint32_t(std::max(i, 0)));
    }
    if (negative) f.context().Error("/triangles", "indices must not be negative");
    if (negative || unsignedIndices.size() % 3 != 0) unsignedIndices.clear();
    // Fields are read before the object is live, so validation messages name no object yet.
    vertices_ = std::move(vertices);
    indices_ = std::move(unsignedIndices);
    // Must follow the move of the vertices, because it compares against the new vertices_.size().
    uvs_ = uvs.size() == vertices_.size() ? std::move(uvs) : std::vector<vec2>{};
    for (uint32_t i : indices_)
      if (i >= vertices_.size()) {
        f.context().Error("/triangles", "index " + std::to_string(i) + " is past the last vertex");
        indices_.clear();
        // Clearing the vector invalidates the loop's iterators, so the loop has to end here. The
        // vertices and uvs are kept; only the triangles are dropped.
        break;
      }
    MarkShapeChanged();
  }
}

// Also registers the camera and vehicle components, so this one call covers them as well.
void RegisterPhysicsComponents() {
  ComponentTypes::Register<BoxCollider>("BoxCollider");
  ComponentTypes::Register<SphereCollider>("SphereCollider");
  ComponentTypes::Register<CapsuleCollider>("CapsuleCollider");
  ComponentTypes::Register<MeshCollider>("MeshCollider");
  ComponentTypes::Register<Rigidbody>("Rigidbody");
  ComponentTypes::Register<FixedJoint>("FixedJoint");
  ComponentTypes::Register<HingeJoint>("HingeJoint");
  RegisterCameraComponents();
  RegisterVehicleComponents();
}

}  // namespace eng
