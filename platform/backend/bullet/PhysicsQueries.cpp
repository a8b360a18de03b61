// Queries: the broadphase finds candidate objects along a ray or inside a box, then each collider is
// tested on its own (a body's compound children one by one), so masks, triggers and the start-inside
// rule apply per collider and mesh hits keep their triangle.
#include <algorithm>
#include <cmath>

#include "platform/backend/bullet/BulletWorld.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/World.h"

namespace eng {
namespace {

// A sphere this much inside a collider at the start of a sweep counts as starting inside (world units).
constexpr btScalar kStartOverlap = 1e-4f;

// Every world query passes its colliders through this filter. It reads trigger flag and layer from
// the record's key, not from the collider's fields.
bool Accepts(const ColliderRecord& record, LayerMask mask, QueryTriggers triggers) {
  if (!record.registered || !record.shape) return false;
  if (triggers == QueryTriggers::Ignore && record.key.isTrigger) return false;
  return mask.Contains(record.key.layer);
}

// Calls `fn(record)` for every accepted collider of each proxy that the broadphase ray (or box sweep) meets.
template <class Fn>
struct RayVisitor : btBroadphaseRayCallback {
  // Held by reference, so the callable must outlive the visitor. The queries keep both as locals
  // of the same call.
  Fn& fn;
  RayVisitor(const btVector3& from, const btVector3& to, Fn& visit) : fn(visit) {
    btVector3 direction = to - from;
    btScalar length = direction.length();
    if (length > 0) direction /= length;
    for (int i = 0; i < 3; ++i) {
      // Bullet's tree walk reads these inverse directions, signs and the maximum length, so they
      // must be filled in before rayTest. A zero component gets a huge inverse instead of a
      // division by zero: direction (0,0,-1) gives an inverse z of -1 and signs 0, 0, 1.
      m_rayDirectionInverse[i] = direction[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / direction[i];
      m_signs[i] = m_rayDirectionInverse[i] < 0;
    }
    m_lambda_max = direction.dot(to - from);
  }
  // fn receives the collision object, and the queries' lambdas then go through its colliders with
  // CollidersOf. Returning true keeps the search going, since a bounding box hit says nothing yet
  // about the shape.
  bool process(const btBroadphaseProxy* proxy) override {
    fn(*static_cast<const btCollisionObject*>(proxy->m_clientObject));
    return true;
  }
};

// The box counterpart of RayVisitor, used by Overlap; it has no direction to prepare.
template <class Fn>
struct AabbVisitor : btBroadphaseAabbCallback {
  Fn& fn;
  explicit AabbVisitor(Fn& visit) : fn(visit) {}
  bool process(const btBroadphaseProxy* proxy) override {
    fn(*static_cast<const btCollisionObject*>(proxy->m_clientObject));
    return true;
  }
};

// Nearest hit of a ray on one shape.
struct NearestRay : btCollisionWorld::RayResultCallback {
  btVector3 normal{0, 0, 0};
  int triangle = -1;
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
    (void)normalInWorldSpace;  // rayTestSingle reports world normals for every shape kind
    // The fraction starts at 1, the end of the ray, and shrinks with each nearer hit. Returning it
    // lets Bullet skip whatever lies farther. On a tie the first hit stays.
    if (result.m_hitFraction < m_closestHitFraction) {
      m_closestHitFraction = result.m_hitFraction;
      m_collisionObject = result.m_collisionObject;
      normal = result.m_hitNormalLocal;
      // Shapes without triangles bring no shape info, and -1 then tells FillMeshHit to do nothing.
      triangle = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
    }
    return m_closestHitFraction;
  }
};

// Nearest hit of a swept convex shape on one shape.
struct NearestSweep : btCollisionWorld::ConvexResultCallback {
  btVector3 normal{0, 0, 0}, point{0, 0, 0};
  int triangle = -1;
  bool hit = false;
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override {
    (void)normalInWorldSpace;
    if (result.m_hitFraction < m_closestHitFraction) {
      m_closestHitFraction = result.m_hitFraction;
      normal = result.m_hitNormalLocal;
      point = result.m_hitPointLocal;
      triangle = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
      hit = true;
    }
    return m_closestHitFraction;
  }
};

// Smallest distance of the contact points between two objects (<= 0: touching or overlapping).
struct MinDistance : btCollisionWorld::ContactResultCallback {
  btScalar distance = BT_LARGE_FLOAT;
  // Tells a pair without contact points apart from one with a measured distance, since distance
  // then still holds its large starting value.
  bool any = false;
  btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper*, int, int,
                           const btCollisionObjectWrapper*, int, int) override {
    any = true;
    distance = std::min(distance, point.getDistance());
    return 0;
  }
};

// Mesh hits: the triangle, the barycentric weights of the point and the interpolated uv.
void FillMeshHit(const ColliderRecord& record, const btTransform& shapeTransform, int triangle, RaycastHit& hit) {
  if (!record.isConcaveMesh || triangle < 0) return;
  size_t base = size_t(triangle) * 3;
  if (base + 2 >= record.meshIndices.size()) return;
  // This is the same floor that BuildShape uses for the scaled mesh, so the division matches the
  // built shape and cannot be by zero.
  vec3 scale = glm::max(record.key.scale, vec3(1e-4f));
  // The world hit point goes back into the mesh's unscaled space, where meshVertices are stored.
  // hit.point must therefore be set before this function is called.
  vec3 local = ToGlm(shapeTransform.inverse() * ToBt(hit.point)) / scale;
  int ia = record.meshIndices[base], ib = record.meshIndices[base + 1], ic = record.meshIndices[base + 2];
  vec3 a = ToGlm(record.meshVertices[size_t(ia)]), b = ToGlm(record.meshVertices[size_t(ib)]);
  vec3 c = ToGlm(record.meshVertices[size_t(ic)]);
  vec3 v0 = b - a, v1 = c - a, v2 = local - a;
  float d00 = glm::dot(v0, v0), d01 = glm::dot(v0, v1), d11 = glm::dot(v1, v1);
  float d20 = glm::dot(v2, v0), d21 = glm::dot(v2, v1);
  float denominator = d00 * d11 - d01 * d01;
  // A triangle with almost no area has no usable weights. The hit then keeps its default triangle
  // fields.
  if (std::fabs(denominator) < 1e-20f) return;
  // v and w are the weights of b and c, and a gets the rest. For a = (0,0,0), b = (1,0,0), c =
  // (0,1,0) and the point (0.25,0.5,0), v is 0.25, w is 0.5 and the weights are (0.25, 0.25, 0.5).
  float v = (d11 * d20 - d01 * d21) / denominator;
  float w = (d00 * d21 - d01 * d20) / denominator;
  hit.triangleIndex = triangle;
  hit.barycentric = vec3(1 - v - w, v, w);
  const auto& uvs = static_cast<const MeshCollider*>(record.collider)->uvs();
  // Without one uv for each vertex, textureCoord stays at its default.
  if (uvs.size() == record.meshVertices.size())
    hit.textureCoord = uvs[size_t(ia)] * hit.barycentric.x + uvs[size_t(ib)] * hit.barycentric.y + uvs[size_t(ic)] * hit.barycentric.z;
}

void FillOwner(const ColliderRecord& record, RaycastHit& hit) {
  hit.collider = record.collider;
  hit.object = &record.collider->object();
  hit.rigidbody = record.rigidbody;
}

// A squared length above 1e-20 means a direction longer than 1e-10, which keeps the later
// normalize away from zero. The dot products turn NaN or infinity in any component into a
// non-finite result.
bool ValidRay(const Ray& ray) {
  float length2 = glm::dot(ray.direction, ray.direction);
  return std::isfinite(length2) && length2 > 1e-20f && std::isfinite(glm::dot(ray.origin, ray.origin));
}

}  // namespace

btTransform PhysicsWorld::Impl::ShapeTransform(const ColliderRecord& record) const {
  // There are three sources, in this order: the collider's own collision object, whose transform
  // is used as it is; the body in the world, combined with the collider's pose within it and the
  // centre offset; and otherwise the object's transforms.
  if (record.object) return record.object->getWorldTransform();
  if (record.body && record.body->inWorld && record.childIndex >= 0)
    return record.body->body->getWorldTransform() * ToBt(record.pose.position, record.pose.rotation) * record.centerOffset;
  Pose pose = RelativePose(record.collider->transform(), nullptr);
  return ToBt(pose.position, pose.rotation) * record.centerOffset;
}

// An infinite ray needs a finite end point, because hit distances are a fraction of its length.
// The farthest corner of the broadphase bounds plus 1 reaches past everything in it: for bounds
// from -10 to 10 and a start at zero that is 17.32 + 1 = 18.32.
float PhysicsWorld::Impl::UnlimitedLength(const btVector3& from) const {
  btVector3 lo, hi;
  const_cast<btDbvtBroadphase&>(broadphase).getBroadphaseAabb(lo, hi);
  btScalar farthest = 0;
  for (int corner = 0; corner < 8; ++corner) {
    // The three bits of corner choose low or high for x, y and z, so corner 5 is high x, low y,
    // high z.
    btVector3 p(corner & 1 ? hi.x() : lo.x(), corner & 2 ? hi.y() : lo.y(), corner & 4 ? hi.z() : lo.z());
    farthest = std::max(farthest, (p - from).length());
  }
  return float(std::min<btScalar>(farthest + 1, 1e7f));
}

bool PhysicsWorld::Impl::RayAgainst(ColliderRecord& record, const btVector3& from, const btVector3& to, float length,
                                    RaycastHit& hit) {
  btTransform pose = ShapeTransform(record);
  // A ray that starts inside a solid collider does not hit it. A concave mesh has no inside, so it
  // goes on to the ray test.
  if (ContainsPoint(record, pose, ToGlm(from))) return false;
  NearestRay result;
  result.m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
  // target is one scratch object shared by the queries and set up anew for each test, so two
  // queries on the same world must not run at once.
  target.setCollisionShape(record.shape.get());
  target.setWorldTransform(pose);
  btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from), btTransform(btQuaternion::getIdentity(), to),
                                  &target, record.shape.get(), pose, result);
  if (!result.hasHit()) return false;
  vec3 direction = ToGlm((to - from).normalized());
  hit = RaycastHit{};
  // length must be the distance between from and to. A fraction of 0.25 on a length of 40 is a
  // distance of 10. hit is overwritten only once something was struck.
  hit.distance = float(result.m_closestHitFraction) * length;
  hit.point = ToGlm(from) + direction * hit.distance;
  vec3 normal = ToGlm(result.normal);
  float normalLength = glm::length(normal);
  hit.normal = normalLength > 0 ? normal / normalLength : -direction;
  // The reported normal faces against the ray, whichever way the surface's own normal points.
  if (glm::dot(hit.normal, direction) > 0) hit.normal = -hit.normal;
  FillOwner(record, hit);
  FillMeshHit(record, pose, result.triangle, hit);
  return true;
}

bool PhysicsWorld::Impl::Touches(ColliderRecord& record, btCollisionShape& shape, const btTransform& pose, float& distance) {
  probe.setCollisionShape(&shape);
  probe.setWorldTransform(pose);
  target.setCollisionShape(record.shape.get());
  target.setWorldTransform(ShapeTransform(record));
  MinDistance result;
  // When Bullet reports no contact point, the result is false and distance is a very large number.
  dynamics.contactPairTest(&probe, &target, result);
  distance = float(result.distance);
  return result.any;
}

bool PhysicsWorld::Impl::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, LayerMask mask, QueryTriggers triggers) {
  Sync();
  // Written as a negation so that NaN is refused along with zero and negative distances. After
  // this, isinf below can only mean positive infinity.
  if (!ValidRay(ray) || !(maxDistance > 0)) return false;
  vec3 direction = glm::normalize(ray.direction);
  btVector3 from = ToBt(ray.origin);
  float length = std::isinf(maxDistance) ? UnlimitedLength(from) : maxDistance;
  btVector3 to = ToBt(ray.origin + direction * length);
  bool found = false;
  auto visit = [&](const btCollisionObject& object) {
    int count = 0;
    ColliderRecord* const* list = CollidersOf(object, count);
    for (int i = 0; i < count; ++i) {
      if (!Accepts(*list[i], mask, triggers)) continue;
      RaycastHit candidate;
      // The broadphase does not visit objects in order of distance, so all candidates are
      // compared. hit is written only for a nearer candidate and keeps its old content when
      // nothing is found.
      if (RayAgainst(*list[i], from, to, length, candidate) && (!found || candidate.distance < hit.distance)) {
        hit = candidate;
        found = true;
      }
    }
  };
  RayVisitor<decltype(visit)> visitor(from, to, visit);
  broadphase.rayTest(from, to, visitor);
  return found;
}

int PhysicsWorld::Impl::RaycastAll(const Ray& ray, std::vector<RaycastHit>& hits, float maxDistance, LayerMask mask,
                                   QueryTriggers triggers) {
  hits.clear();
  Sync();
  if (!ValidRay(ray) || !(maxDistance > 0)) return 0;
  vec3 direction = glm::normalize(ray.direction);
  btVector3 from = ToBt(ray.origin);
  float length = std::isinf(maxDistance) ? UnlimitedLength(from) : maxDistance;
  btVector3 to = ToBt(ray.origin + direction * length);
  auto visit = [&](const btCollisionObject& object) {
    int count = 0;
    ColliderRecord* const* list = CollidersOf(object, count);
    for (int i = 0; i < count; ++i) {
      RaycastHit candidate;
      // Each collider adds at most one hit, its nearest, even if the ray passes through it several
      // times.
      if (Accepts(*list[i], mask, triggers) && RayAgainst(*list[i], from, to, length, candidate)) hits.push_back(candidate);
    }
  };
  RayVisitor<decltype(visit)> visitor(from, to, visit);
  broadphase.rayTest(from, to, visitor);
  std::sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) {
    if (a.distance != b.distance) return a.distance < b.distance;
    // Ties are broken by record id, so the order of equal distances does not depend on the
    // broadphase.
    return PhysicsBackend::Record(*a.collider)->id < PhysicsBackend::Record(*b.collider)->id;
  });
  return int(hits.size());
}

int PhysicsWorld::Impl::SphereCastAll(const Ray& ray, float radius, RaycastHit* hits, int capacity, float maxDistance,
                                      LayerMask mask, QueryTriggers triggers, bool nearestOnly) {
  Sync();
  if (!hits || capacity <= 0 || !ValidRay(ray) || !(maxDistance > 0) || !std::isfinite(radius)) return 0;
  btScalar r = std::max(radius, 1e-4f);
  btSphereShape sphere(r);
  vec3 direction = glm::normalize(ray.direction);
  btVector3 from = ToBt(ray.origin);
  // The centre travels this far; the radius is added so that an unlimited sweep ends well past the
  // broadphase bounds.
  float length = std::isinf(maxDistance) ? UnlimitedLength(from) + float(r) : maxDistance;
  btVector3 to = ToBt(ray.origin + direction * length);
  btTransform start(btQuaternion::getIdentity(), from), end(btQuaternion::getIdentity(), to);
  int found = 0;
  auto visit = [&](const btCollisionObject& object) {
    int count = 0;
    ColliderRecord* const* list = CollidersOf(object, count);
    for (int i = 0; i < count; ++i) {
      ColliderRecord& record = *list[i];
      if (!Accepts(record, mask, triggers)) continue;
      float startDistance = 0;
      // A collider that the sphere already overlaps by more than kStartOverlap is left out: a
      // start distance of -0.05 skips it, while -0.00005 counts as touching and is still swept.
      if (Touches(record, sphere, start, startDistance) && startDistance < -kStartOverlap) continue;
      btTransform pose = ShapeTransform(record);
      NearestSweep result;
      target.setCollisionShape(record.shape.get());
      target.setWorldTransform(pose);
      btCollisionWorld::objectQuerySingle(&sphere, start, end, &target, record.shape.get(), pose, result, 0);
      if (!result.hit) continue;
      RaycastHit hit;
      // This is how far the sphere's centre travels before contact. The contact point itself is in
      // hit.point, so its distance from the ray's origin differs.
      hit.distance = float(result.m_closestHitFraction) * length;
      hit.point = ToGlm(result.point);
      vec3 normal = ToGlm(result.normal);
      float normalLength = glm::length(normal);
      hit.normal = normalLength > 0 ? normal / normalLength : -direction;
      if (glm::dot(hit.normal, direction) > 0) hit.normal = -hit.normal;
      FillOwner(record, hit);
      FillMeshHit(record, pose, result.triangle, hit);
      // Keep the `capacity` nearest, sorted (insertion into the fixed array, no allocation).
      int limit = nearestOnly ? 1 : capacity;
      // With distances 2 and 5 stored, a capacity of 2 and a new hit at 3, at moves from 2 to 1,
      // the 3 replaces the 5 and found stays 2. A hit no nearer than a full array's last entry is
      // dropped.
      int at = found;
      while (at > 0 && hits[at - 1].distance > hit.distance) --at;
      if (at >= limit) continue;
      int last = std::min(found, limit - 1);
      for (int k = last; k > at; --k) hits[k] = hits[k - 1];
      hits[at] = hit;
      found = std::min(found + 1, limit);
    }
  };
  RayVisitor<decltype(visit)> visitor(from, to, visit);
  // The extra corners widen the ray by the radius, so objects that only the sphere's rim can reach
  // are visited too.
  broadphase.rayTest(from, to, visitor, btVector3(-r, -r, -r), btVector3(r, r, r));
  return found;
}

int PhysicsWorld::Impl::Overlap(btCollisionShape& shape, const btTransform& pose, std::vector<Collider*>& found,
                                LayerMask mask, QueryTriggers triggers) {
  found.clear();
  Sync();
  btVector3 lo, hi;
  shape.getAabb(pose, lo, hi);
  auto visit = [&](const btCollisionObject& object) {
    int count = 0;
    ColliderRecord* const* list = CollidersOf(object, count);
    for (int i = 0; i < count; ++i) {
      float distance = 0;
      // The bounding box search only proposes objects; the exact contact test decides. Colliders
      // of one body are listed one by one, in the order they are visited and not by distance.
      if (Accepts(*list[i], mask, triggers) && Touches(*list[i], shape, pose, distance) && distance <= 0)
        found.push_back(list[i]->collider);
    }
  };
  AabbVisitor<decltype(visit)> visitor(visit);
  broadphase.aabbTest(lo, hi, visitor);
  return int(found.size());
}

// ---- the world's queries and the facade -------------------------------------------------------

bool PhysicsWorld::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, LayerMask mask, QueryTriggers triggers) {
  return impl_->Raycast(ray, hit, maxDistance, mask, triggers);
}

int PhysicsWorld::RaycastAll(const Ray& ray, std::vector<RaycastHit>& hits, float maxDistance, LayerMask mask,
                             QueryTriggers triggers) {
  return impl_->RaycastAll(ray, hits, maxDistance, mask, triggers);
}

int PhysicsWorld::SphereCastAll(const Ray& ray, float radius, RaycastHit* hits, int capacity, float maxDistance,
                                LayerMask mask, QueryTriggers triggers) {
  return impl_->SphereCastAll(ray, radius, hits, capacity, maxDistance, mask, triggers, false);
}

int PhysicsWorld::OverlapSphere(vec3 center, float radius, std::vector<Collider*>& found, LayerMask mask,
                                QueryTriggers triggers) {
  // A rejected query also empties found, so the caller does not read results from an earlier call.
  // A radius of zero is allowed and becomes 1e-4, close to a point test.
  if (!std::isfinite(radius) || radius < 0 || !std::isfinite(glm::dot(center, center))) {
    found.clear();
    return 0;
  }
  btSphereShape sphere(std::max(radius, 1e-4f));
  return impl_->Overlap(sphere, btTransform(btQuaternion::getIdentity(), ToBt(center)), found, mask, triggers);
}

int PhysicsWorld::OverlapBox(vec3 center, vec3 halfExtents, quat orientation, std::vector<Collider*>& found,
                             LayerMask mask, QueryTriggers triggers) {
  vec3 half = glm::max(glm::abs(halfExtents), vec3(1e-4f));
  // The orientation is divided by its length below, so it need not be normalised. The negated test
  // refuses both a zero quaternion and NaN.
  float turn = glm::length(orientation);
  if (!std::isfinite(glm::dot(half, half)) || !std::isfinite(glm::dot(center, center)) || !(turn > 1e-6f)) {
    found.clear();
    return 0;
  }
  btBoxShape box(ToBt(half));
  box.setMargin(std::min(0.004f, 0.2f * std::min(half.x, std::min(half.y, half.z))));  // sharp corners
  return impl_->Overlap(box, ToBt(center, orientation / turn), found, mask, triggers);
}

namespace {
// The world is looked up on each call, so the static functions follow a change of the current
// world.
PhysicsWorld& Current() { return World::Current().Module<PhysicsWorld>(); }
}  // namespace

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, LayerMask mask, QueryTriggers triggers) {
  return Current().Raycast(ray, hit, maxDistance, mask, triggers);
}

int Physics::RaycastAll(const Ray& ray, std::vector<RaycastHit>& hits, float maxDistance, LayerMask mask, QueryTriggers triggers) {
  return Current().RaycastAll(ray, hits, maxDistance, mask, triggers);
}

bool Physics::SphereCast(const Ray& ray, float radius, RaycastHit& hit, float maxDistance, LayerMask mask, QueryTriggers triggers) {
  // The single hit is passed as an array of one. It is left untouched when the result is false.
  return Current().impl().SphereCastAll(ray, radius, &hit, 1, maxDistance, mask, triggers, true) > 0;
}

int Physics::SphereCastAll(const Ray& ray, float radius, RaycastHit* hits, int capacity, float maxDistance, LayerMask mask,
                           QueryTriggers triggers) {
  return Current().SphereCastAll(ray, radius, hits, capacity, maxDistance, mask, triggers);
}

int Physics::OverlapSphere(vec3 center, float radius, std::vector<Collider*>& found, LayerMask mask, QueryTriggers triggers) {
  return Current().OverlapSphere(center, radius, found, mask, triggers);
}

int Physics::OverlapBox(vec3 center, vec3 halfExtents, quat orientation, std::vector<Collider*>& found, LayerMask mask,
                        QueryTriggers triggers) {
  return Current().OverlapBox(center, halfExtents, orientation, found, mask, triggers);
}

// This is the gravity of the current world, while defaultGravity() returns the value held in the
// shared settings.
vec3 Physics::gravity() { return Current().gravity(); }
void Physics::SetGravity(vec3 g) { Current().SetGravity(g); }

}  // namespace eng
