// The simulation: keeps Bullet's objects in step with the components, steps the world by exactly one
// fixed step, writes dynamic bodies back, turns new manifolds into contact and trigger events, and sends
// presses of the primary pointer to the collider under it.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/backend/bullet/BulletWorld.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/World.h"

namespace eng {
namespace {

// Stored in Bullet's user index beside the user pointer, so code handed a bare btCollisionObject
// knows which record type to cast to. An object with neither value counts as having no owner.
enum OwnerKind { kOwnerCollider = 1, kOwnerBody = 2 };

// Low thresholds (m/s, rad/s) so slowly swinging or rolling props keep moving; Bullet's defaults are high.
constexpr btScalar kSleepLinear = 0.05f;
constexpr btScalar kSleepAngular = 0.05f;
// The shortest step ever simulated, whatever the time settings say (a zero step would divide by zero).
constexpr float kMinStep = 0.001f;

// The defaults describe a static collider with no body. A trigger that belongs to a body has
// `body` set but `dynamic` left false, because the Bullet object behind it is the collider's own
// and not the body's.
struct Role {
  const Rigidbody* body = nullptr;
  bool dynamic = false;
  bool trigger = false;
};

// The user index is checked before the user pointer is cast, since the pointer alone does not tell
// a ColliderRecord from a BodyRecord. One answer covers a whole body: its member colliders have no
// Bullet object of their own, and triggers are not made members.
Role RoleOf(const btCollisionObject* object) {
  Role role;
  if (object->getUserIndex() == kOwnerCollider) {
    auto* record = static_cast<const ColliderRecord*>(object->getUserPointer());
    role.body = record->rigidbody;
    role.trigger = record->key.isTrigger;
  } else if (object->getUserIndex() == kOwnerBody) {
    auto* record = static_cast<const BodyRecord*>(object->getUserPointer());
    role.body = record->rigidbody;
    role.dynamic = !record->kinematic;
  }
  return role;
}

// Pairs worth a narrow phase: the layer matrix allows them, a body takes part, and either a trigger is
// involved or at least one side is dynamic. A body never meets its own triggers.
struct PairFilter : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) || !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
      return false;
    Role a = RoleOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
    Role b = RoleOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
    // Two colliders without a body cannot start touching through simulation, so static against
    // static stops here, even if one is a trigger. It also means the equality test below compares
    // real bodies and not two nulls.
    if (!a.body && !b.body) return false;
    if (a.body == b.body) return false;
    if (a.trigger || b.trigger) return true;
    // Kinematic against kinematic and kinematic against static both end up false here, as neither
    // side can be pushed. With a trigger involved they have already been accepted above.
    return a.dynamic || b.dynamic;
  }
};

// Walks by index and rereads the count on each turn, because a handler may add components while
// the loop runs. The enabled check comes right before each call, so a component that an earlier
// handler disabled is skipped.
template <class Fn>
void DeliverTo(Object& object, Fn&& fn) {
  for (int i = 0; i < object.ComponentCount(); ++i) {
    Component* component = object.ComponentAt(i);
    if (component->IsActiveAndEnabled()) fn(*component);
  }
}

// Sends to the collider's object and, when the collider is a child part of a body, to the body's object.
template <class Fn>
void DeliverToCollider(Collider& collider, Fn&& fn) {
  DeliverTo(collider.object(), fn);
  Rigidbody* body = collider.attachedRigidbody();
  // When the body sits on the collider's own object, the first delivery has already reached its
  // components; the address check stops them from hearing the same event twice.
  if (body && &body->object() != &collider.object()) DeliverTo(body->object(), fn);
}

// Bullet keeps manifold points whose surfaces are near but still apart. A gap of 0.01 with no
// impulse is not a touch, but the same gap with an impulse of 0.2 is, because the solver already
// pushed on it.
bool Touching(const btManifoldPoint& point) { return point.getDistance() <= 0 || point.getAppliedImpulse() > 0; }

// Gives the shortest rotation that takes Z onto the axis; Bullet's hinge turns about the Z of its
// frame. For axis (1,0,0) the dot is 0 and the cross product is Y, so the result is 90 degrees
// about Y. A zero axis falls back to Z.
btQuaternion RotationFromZ(const btVector3& axis) {
  btVector3 z(0, 0, 1);
  btVector3 a = axis.length2() > 0 ? axis.normalized() : z;
  btScalar d = z.dot(a);
  // Near-parallel and near-opposite axes need their own answers: there the cross product is almost
  // zero and cannot be normalized. For the opposite direction any perpendicular axis would do, and
  // X is used for the half turn.
  if (d > 1 - 1e-6f) return btQuaternion::getIdentity();
  if (d < -1 + 1e-6f) return btQuaternion(btVector3(1, 0, 0), SIMD_PI);
  return btQuaternion(z.cross(a).normalized(), btAcos(d));
}

}  // namespace

// ---- lifetime ---------------------------------------------------------------------------------

PhysicsWorld::Impl::Impl(World& w)
    : world(w), dispatcher(&configuration), dynamics(&dispatcher, &broadphase, &solver, &configuration) {
  filter = std::make_unique<PairFilter>();
  // The pair cache keeps only a raw pointer, so `filter` has to live as long as pairs are being
  // made. It is installed before the first object is added, so no pair gets in unfiltered.
  dynamics.getPairCache()->setOverlapFilterCallback(filter.get());
  dynamics.setGravity(ToBt(Physics::defaultGravity()));
  colliders.reserve(256);
  bodies.reserve(128);
  joints.reserve(32);
  // `touching` and `previous` trade buffers at the end of each GatherContacts, so both get the
  // same room.
  touching.reserve(256);
  previous.reserve(256);
  events.reserve(32);
  matrixVersion = LayerMatrixVersion();
  // The hooks capture `this` and the destructor removes them. AfterStep depends on what Simulate
  // leaves behind: the new poses, the manifolds and the velocities saved at the start of the step.
  hookSimulate = world.AddStageHook(Stage::PhysicsSimulate, [this] { Simulate(); });
  hookContacts = world.AddStageHook(Stage::PhysicsContacts, [this] { AfterStep(); });
  // Listeners live on an input; make this world's current while adding ours.
  Input& saved = Input::Current();
  Input::SetCurrent(&world.input());
  pointerListener = Input::AddPointerListener([this](const Touch& touch) { OnPointer(touch); });
  Input::SetCurrent(&saved);
}

// Teardown runs from the dependent to the depended on: constraints refer to bodies, so they leave
// first. Clearing the record on each component makes a later Remove call for it find nothing and
// return.
PhysicsWorld::Impl::~Impl() {
  world.RemoveStageHook(hookSimulate);
  world.RemoveStageHook(hookContacts);
  Input& saved = Input::Current();
  Input::SetCurrent(&world.input());
  Input::RemovePointerListener(pointerListener);
  Input::SetCurrent(&saved);
  // Components are normally gone by now; unhook whatever is left before Bullet's world goes.
  for (auto& joint : joints) {
    if (joint->constraint) dynamics.removeConstraint(joint->constraint.get());
    PhysicsBackend::SetRecord(*joint->joint, nullptr);
  }
  for (auto& body : bodies) {
    if (body->inWorld) dynamics.removeRigidBody(body->body.get());
    PhysicsBackend::SetRecord(*body->rigidbody, nullptr);
  }
  for (auto& record : colliders) {
    if (record->object) dynamics.removeCollisionObject(record->object.get());
    PhysicsBackend::SetRecord(*record->collider, nullptr);
  }
}

PhysicsWorld::PhysicsWorld(World& world) : impl_(std::make_unique<Impl>(world)) {}
PhysicsWorld::~PhysicsWorld() = default;
vec3 PhysicsWorld::gravity() const { return ToGlm(impl_->dynamics.getGravity()); }
void PhysicsWorld::SetGravity(vec3 g) { impl_->SetGravity(g); }
void PhysicsWorld::SyncTransforms() { impl_->Sync(); }
int64_t PhysicsWorld::stepCount() const { return impl_->steps; }
int PhysicsWorld::colliderCount() const { return static_cast<int>(impl_->colliders.size()); }

// ---- registration -----------------------------------------------------------------------------

void PhysicsWorld::Impl::AddCollider(Collider& collider) {
  // With asserts compiled out, a second registration is harmless: the first record stays and the
  // call returns.
  assert(!PhysicsBackend::Record(collider));
  if (PhysicsBackend::Record(collider)) return;
  auto record = std::make_unique<ColliderRecord>();
  record->collider = &collider;
  // Ids come from one counter shared with bodies and only grow. GatherContacts orders and matches
  // pairs by them, so event order follows registration and not memory addresses.
  record->id = nextId++;
  // The component may hold this raw pointer because the record lives on the heap; growing or
  // erasing from the vector moves the unique_ptr and not the record. Nothing exists in Bullet yet:
  // the next Sync sees `registered` false and builds it.
  PhysicsBackend::SetRecord(collider, record.get());
  colliders.push_back(std::move(record));
}

void PhysicsWorld::Impl::RemoveCollider(Collider& collider) {
  ColliderRecord* record = PhysicsBackend::Record(collider);
  if (!record) return;
  // Has to come before the record is freed, since Bullet's object and the owning body's member
  // list both point at it or its shape.
  Detach(*record);
  PhysicsBackend::SetRecord(collider, nullptr);
  for (size_t i = 0; i < colliders.size(); ++i)
    if (colliders[i].get() == record) {
      colliders.erase(colliders.begin() + std::ptrdiff_t(i));
      break;
    }
}

void PhysicsWorld::Impl::AddBody(Rigidbody& rigidbody) {
  assert(!PhysicsBackend::Record(rigidbody));
  if (PhysicsBackend::Record(rigidbody)) return;
  auto record = std::make_unique<BodyRecord>();
  record->rigidbody = &rigidbody;
  record->id = nextId++;
  PhysicsBackend::SetRecord(rigidbody, record.get());
  bodies.push_back(std::move(record));
  bodyByObject.emplace(&rigidbody.object(), &rigidbody);  // a second body on one object is ignored
}

// Works from the outside in: constraints that use the body, then Bullet's world, then the member
// colliders, and the record itself last. A body that was never synced has no btRigidBody, and the
// first part is skipped.
void PhysicsWorld::Impl::RemoveBody(Rigidbody& rigidbody) {
  BodyRecord* record = PhysicsBackend::Record(rigidbody);
  if (!record) return;
  if (record->body) {
    for (auto& joint : joints)
      if (joint->bodyA == record->body.get() || joint->bodyB == record->body.get()) DropConstraint(*joint);
    // The velocities are parked on the component, where SyncBody picks them up if the rigidbody is
    // registered again, so a dynamic body that leaves and returns keeps its motion.
    PhysicsBackend::PendingVelocity(rigidbody) = ToGlm(record->body->getLinearVelocity());
    PhysicsBackend::PendingAngularVelocity(rigidbody) = ToGlm(record->body->getAngularVelocity());
    if (record->inWorld) dynamics.removeRigidBody(record->body.get());
  }
  // The members become static colliders or join another body at the next sync.
  for (ColliderRecord* member : record->members) {
    // Cleared by hand and not through Detach, which would rebuild the compound of a body that is
    // about to go. With `body` null, a later Detach of the collider cannot reach the freed record
    // either.
    member->body = nullptr;
    member->childIndex = -1;
    member->registered = false;
  }
  PhysicsBackend::SetRecord(rigidbody, nullptr);
  // A second body on the same object is not the one in the map. Without the comparison, removing
  // that ignored body would also unhook the one in use.
  if (auto it = bodyByObject.find(&rigidbody.object()); it != bodyByObject.end() && it->second == &rigidbody) {
    bodyByObject.erase(it);
    for (auto& other : bodies)  // another body on the same object takes over
      if (other.get() != record && &other->rigidbody->object() == &rigidbody.object()) {
        bodyByObject.emplace(&rigidbody.object(), other->rigidbody);
        break;
      }
  }
  for (size_t i = 0; i < bodies.size(); ++i)
    if (bodies[i].get() == record) {
      bodies.erase(bodies.begin() + std::ptrdiff_t(i));
      break;
    }
}

void PhysicsWorld::Impl::AddJoint(Joint& joint) {
  assert(!PhysicsBackend::Record(joint));
  if (PhysicsBackend::Record(joint)) return;
  auto record = std::make_unique<JointRecord>();
  record->joint = &joint;
  PhysicsBackend::SetRecord(joint, record.get());
  joints.push_back(std::move(record));
}

void PhysicsWorld::Impl::RemoveJoint(Joint& joint) {
  JointRecord* record = PhysicsBackend::Record(joint);
  if (!record) return;
  DropConstraint(*record);
  PhysicsBackend::SetRecord(joint, nullptr);
  for (size_t i = 0; i < joints.size(); ++i)
    if (joints[i].get() == record) {
      joints.erase(joints.begin() + std::ptrdiff_t(i));
      break;
    }
}

// ---- keeping Bullet in step with the components -----------------------------------------------

void PhysicsWorld::BeginQueryBatch() {
  // Batches nest, and only the outermost Begin clears the flag. Inside a batch the first Sync does
  // the work and later ones return at once, so transforms changed after it are not picked up by
  // further queries until the batch ends.
  if (impl_->batchDepth++ == 0) impl_->batchSynced = false;
}

void PhysicsWorld::EndQueryBatch() {
  // An End without a matching Begin is ignored; a negative depth would stop the next Begin from
  // resetting the flag.
  if (impl_->batchDepth > 0) --impl_->batchDepth;
}

void PhysicsWorld::Impl::Sync() {
  if (batchDepth > 0) {
    if (batchSynced) return;
    batchSynced = true;
  }
  if (matrixVersion != LayerMatrixVersion()) RefreshFilters();
  // The order matters. SyncBody creates the btRigidBody that a collider's shape is then attached
  // to, and joints come last because a constraint needs its bodies to be in the world already.
  for (auto& body : bodies) SyncBody(*body);
  for (auto& record : colliders) SyncCollider(*record);
  SyncJoints();
}

// The nearest body at or above the transform wins, so a body nested under another keeps its own
// colliders. Without any body the walk is skipped altogether.
Rigidbody* PhysicsWorld::Impl::AttachedBody(const Transform& t) const {
  if (bodyByObject.empty()) return nullptr;
  for (const Transform* n = &t; n; n = n->parent())
    if (auto it = bodyByObject.find(&n->object()); it != bodyByObject.end()) return it->second;
  return nullptr;
}

void PhysicsWorld::Impl::SyncCollider(ColliderRecord& record) {
  Collider& collider = *record.collider;
  Rigidbody* rigidbody = AttachedBody(collider.transform());
  // Triggers stay objects of their own (a compound child cannot be a trigger) that follow the transform.
  BodyRecord* owner = rigidbody && !collider.isTrigger ? PhysicsBackend::Record(*rigidbody) : nullptr;
  // Unchanged matrices mean an unchanged pose: most colliders skip the walk up their parents.
  const mat4& world = collider.transform().localToWorld();
  const mat4* bodyWorld = owner ? &rigidbody->transform().localToWorld() : nullptr;
  // The body's matrix counts too, because a member's pose is relative to its body: moving only the
  // body changes that pose although the collider's own matrix stays the same.
  bool moved = !record.registered || owner != record.body || world != record.seenWorld ||
               (bodyWorld && *bodyWorld != record.seenBodyWorld);
  Pose pose = moved ? RelativePose(collider.transform(), owner ? &rigidbody->transform() : nullptr) : record.pose;
  record.seenWorld = world;
  if (bodyWorld) record.seenBodyWorld = *bodyWorld;
  ShapeKey key = KeyOf(collider, pose);
  // For a trigger `owner` is null even under a body, so the rigidbody goes into the key as well. A
  // trigger moved to another body then gets a different key and is rebuilt.
  key.body = rigidbody;
  record.rigidbody = rigidbody;
  if (!record.registered || !(key == record.key)) {
    // A refit keeps shape and object in place, so control goes on to the pose check below. A full
    // rebuild returns early, as Attach has already used the new pose.
    if (record.registered && RefitMesh(record, key)) {
      record.key = key;
    } else {
      // Detach comes before BuildShape because Bullet still points at the old shape, either
      // through the collider's own object or through the body's compound.
      Detach(record);
      record.key = key;
      record.pose = pose;
      BuildShape(record, collider, key.scale);
      Attach(record, owner);
      return;
    }
  }
  if (!(pose == record.pose)) {
    record.pose = pose;
    MoveCollider(record);
  }
}

// A re-baked mesh with the same triangles keeps its tree and only refits it.
bool PhysicsWorld::Impl::RefitMesh(ColliderRecord& record, const ShapeKey& key) {
  // The new key is given the old version and compared, to learn whether the version is the only
  // difference. Version 4 to 5 alone can be refitted; if the scale changed as well, the result is
  // false and the caller rebuilds.
  ShapeKey sameVersion = key;
  sameVersion.shapeVersion = record.key.shapeVersion;
  if (!record.isConcaveMesh || !(sameVersion == record.key)) return false;
  auto& mesh = static_cast<const MeshCollider&>(*record.collider);
  // The tree's leaves stand for triangles, so it can only be kept when indices and vertex count
  // are unchanged. The vertices are then overwritten in place, without moving the array.
  if (mesh.indices() != record.builtIndices || mesh.vertices().size() != record.meshVertices.size()) return false;
  btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
  for (size_t i = 0; i < record.meshVertices.size(); ++i) {
    record.meshVertices[i] = ToBt(mesh.vertices()[i]);
    lo.setMin(record.meshVertices[i]);
    hi.setMax(record.meshVertices[i]);
  }
  record.meshShape->refitTree(lo, hi);
  if (record.body && record.body->compound) {
    // A compound caches bounds around its children and must recompute them. With `direct` the mesh
    // is itself the body's shape and there is nothing cached in between. In both cases the
    // broadphase box is updated last, from the new bounds.
    if (!record.body->direct) record.body->compound->recalculateLocalAabb();
    if (record.body->inWorld) dynamics.updateSingleAabb(record.body->body.get());
  } else if (record.object) {
    dynamics.updateSingleAabb(record.object.get());
  }
  return true;
}

void PhysicsWorld::Impl::Attach(ColliderRecord& record, BodyRecord* owner) {
  record.registered = true;
  // A member gets no Bullet object of its own; its shape joins the body's compound. What follows
  // is for colliders without an owner and for triggers.
  if (owner) {
    record.body = owner;
    owner->members.push_back(&record);
    RebuildCompound(*owner);
    return;
  }
  auto object = std::make_unique<btCollisionObject>();
  object->setCollisionShape(record.shape.get());
  // `centerOffset` multiplies on the right, so it is applied in the collider's own space and turns
  // with it. MoveCollider and RebuildCompound use the same product and have to stay in agreement.
  object->setWorldTransform(ToBt(record.pose.position, record.pose.rotation) * record.centerOffset);
  object->setUserPointer(&record);
  object->setUserIndex(kOwnerCollider);
  object->setFriction(record.collider->friction);
  object->setRestitution(record.collider->bounciness);
  int flags = object->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT;
  // Without a contact response Bullet still finds the overlap and fills a manifold, which
  // GatherContacts needs, but the solver pushes nothing apart.
  if (record.key.isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  object->setCollisionFlags(flags);
  record.object = std::move(object);
  // Each layer is one bit, so layer 3 gives group 8. The shift is unsigned so that layer 31 does
  // not overflow a signed int.
  dynamics.addCollisionObject(record.object.get(), int(1u << record.key.layer), int(CollidingLayers(record.key.layer)));
}

void PhysicsWorld::Impl::Detach(ColliderRecord& record) {
  if (record.body) {
    BodyRecord* body = record.body;
    // The record leaves the list and forgets its body before the rebuild, so the new compound no
    // longer holds its shape and the remaining members are numbered afresh.
    body->members.erase(std::remove(body->members.begin(), body->members.end(), &record), body->members.end());
    record.body = nullptr;
    record.childIndex = -1;
    RebuildCompound(*body);
  }
  if (record.object) {
    dynamics.removeCollisionObject(record.object.get());
    record.object.reset();
  }
  record.registered = false;
}

void PhysicsWorld::Impl::MoveCollider(ColliderRecord& record) {
  btTransform pose = ToBt(record.pose.position, record.pose.rotation) * record.centerOffset;
  if (record.body) {
    BodyRecord& body = *record.body;
    if (body.direct) {
      RebuildCompound(body);  // no longer centred on the body: a compound from now on
    } else if (body.compound && record.childIndex >= 0 && record.childIndex < body.compound->getNumChildShapes()) {
      // Passing true makes the compound recompute its local bounds at once; the broadphase box
      // updated next is derived from them.
      body.compound->updateChildTransform(record.childIndex, pose, true);
      if (body.inWorld) dynamics.updateSingleAabb(body.body.get());
    }
  } else if (record.object) {
    record.object->setWorldTransform(pose);
    dynamics.updateSingleAabb(record.object.get());
  }
}

// Shape changes go through removing and adding the body so Bullet drops the pair caches of the old shape.
void PhysicsWorld::Impl::RebuildCompound(BodyRecord& body) {
  // Set first so that it survives the early return: when the btRigidBody does not exist yet,
  // SyncBody finds the flag and calls here again after creating it.
  body.membersChanged = true;
  if (!body.body) return;  // made by SyncBody
  bool wasInWorld = body.inWorld;
  if (wasInWorld) {
    dynamics.removeRigidBody(body.body.get());
    body.inWorld = false;
  }
  auto compound = std::make_unique<btCompoundShape>(true, int(body.members.size()));
  for (size_t i = 0; i < body.members.size(); ++i) {
    ColliderRecord& member = *body.members[i];
    // A child's index equals its place in `members`. ColliderAt depends on this when it turns the
    // child index of a contact point back into a collider.
    member.childIndex = int(i);
    compound->addChildShape(ToBt(member.pose.position, member.pose.rotation) * member.centerOffset, member.shape.get());
  }
  const ColliderRecord* only = body.members.size() == 1 ? body.members.front() : nullptr;
  // A single collider with no offset and no rotation becomes the body's shape directly, without a
  // compound around it. Any offset rules this out, since a body's shape sits exactly at its
  // origin.
  body.direct = only && only->pose.position == vec3(0) && only->pose.rotation == quat(1, 0, 0, 0) &&
                only->centerOffset.getOrigin().isZero();
  body.body->setCollisionShape(body.direct ? only->shape.get() : compound.get());
  // The old compound is freed by this assignment, so the body must already have been given its new
  // shape on the line above.
  body.compound = std::move(compound);
  body.membersChanged = false;
  if (!body.members.empty()) {
    // A body has one friction and one restitution in Bullet, so the first member's values hold for
    // all of it.
    body.body->setFriction(body.members.front()->collider->friction);
    body.body->setRestitution(body.members.front()->collider->bounciness);
  }
  // Mass has to be set before the body is added again: Bullet files a body as static or non-static
  // when it is added, from flags that setMassProps updates.
  ApplyMass(body);
  if (wasInWorld) AddToWorld(body);
}

// Inertia from the members with the mass split by volume, each about the body's origin (the centre of
// mass stays at the body's origin).
static btVector3 InertiaOf(const BodyRecord& body, float mass) {
  // A body without colliders gets a tenth of its mass on each axis, for example 1 for mass 10, so
  // that it can still turn.
  if (body.members.empty()) return btVector3(1, 1, 1) * (0.1f * mass);
  float totalVolume = 0;
  for (const ColliderRecord* member : body.members) totalVolume += ShapeVolume(*member);
  btMatrix3x3 tensor(0, 0, 0, 0, 0, 0, 0, 0, 0);
  for (const ColliderRecord* member : body.members) {
    // Volumes 1 and 3 with mass 8 give shares of 2 and 6. If the total is zero, the mass is split
    // evenly, which avoids dividing by zero.
    float share = totalVolume > 0 ? ShapeVolume(*member) / totalVolume : 1.0f / float(body.members.size());
    float m = mass * share;
    btVector3 local(0, 0, 0);
    // Meshes are treated as a solid box of their local bounds, using m/12 times the sum of the
    // other two sides squared. For m = 12 and size (1, 2, 3) that gives (13, 10, 5).
    if (member->isConcaveMesh || member->key.kind == Collider::Kind::Mesh) {
      btVector3 lo, hi;
      member->shape->getAabb(btTransform::getIdentity(), lo, hi);
      btVector3 size = hi - lo;
      local = btVector3(size.y() * size.y() + size.z() * size.z(), size.x() * size.x() + size.z() * size.z(),
                        size.x() * size.x() + size.y() * size.y()) * (m / 12.0f);
    } else {
      member->shape->calculateLocalInertia(m, local);
    }
    btTransform child = ToBt(member->pose.position, member->pose.rotation) * member->centerOffset;
    btMatrix3x3 r = child.getBasis();
    btMatrix3x3 diag(local.x(), 0, 0, 0, local.y(), 0, 0, 0, local.z());
    // Turns the child's inertia from its own axes into the body's. The tensor can have
    // off-diagonal terms from here on, which is why a full matrix is summed.
    btMatrix3x3 rotated = r * diag * r.transpose();
    btVector3 d = child.getOrigin();
    btScalar d2 = d.length2();
    // The parallel axis theorem: moving mass away from the origin adds m times (d squared on the
    // diagonal minus the outer product of d). For d = (2, 0, 0) and m = 3 this adds 12 about Y and
    // Z and nothing about X.
    btMatrix3x3 shift(d2 - d.x() * d.x(), -d.x() * d.y(), -d.x() * d.z(), -d.y() * d.x(), d2 - d.y() * d.y(), -d.y() * d.z(),
                      -d.z() * d.x(), -d.z() * d.y(), d2 - d.z() * d.z());
    for (int row = 0; row < 3; ++row) tensor[row] += rotated[row] + shift[row] * m;
  }
  // Bullet stores three values about the body's own axes, so only the diagonal is used and the
  // products of inertia are dropped.
  btVector3 inertia(tensor[0][0], tensor[1][1], tensor[2][2]);
  for (int i = 0; i < 3; ++i)
    if (!(inertia[i] > 1e-9f)) inertia[i] = 1e-9f;
  return inertia;
}

void PhysicsWorld::Impl::ApplyMass(BodyRecord& body) {
  Rigidbody& rb = *body.rigidbody;
  btRigidBody& b = *body.body;
  float mass = rb.mass;
  // The negated test catches zero, negative values and NaN; isfinite adds infinity. The component
  // keeps its value and only the local copy becomes 1.
  if (!(mass > 0) || !std::isfinite(mass)) {
    ENG_LOG_WARN("Rigidbody on \"%s\": mass %g must be a positive number; 1 used", rb.object().name().c_str(), rb.mass);
    mass = 1;
  }
  body.kinematic = rb.isKinematic;
  if (body.kinematic) {
    // Mass zero makes the inverse mass zero, so contacts cannot push a kinematic body. Its
    // leftover velocities are cleared, and sleeping is switched off so that Bullet keeps following
    // the poses it is given.
    b.setMassProps(0, btVector3(0, 0, 0));
    b.setCollisionFlags(b.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    b.setLinearVelocity(btVector3(0, 0, 0));
    b.setAngularVelocity(btVector3(0, 0, 0));
    b.forceActivationState(DISABLE_DEACTIVATION);
  } else {
    b.setCollisionFlags(b.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
    b.setMassProps(mass, InertiaOf(body, mass));
    // forceActivationState is needed because Bullet's plain setter refuses to leave
    // DISABLE_DEACTIVATION, the state a formerly kinematic body is in.
    b.forceActivationState(ACTIVE_TAG);
    b.activate(true);
  }
  b.updateInertiaTensor();
  uint32_t c = rb.constraints;
  // A factor of 0 cancels motion on that axis and 1 leaves it alone. With only kFreezePositionY
  // set, the linear factor is (1, 0, 1).
  b.setLinearFactor(btVector3(c & kFreezePositionX ? 0 : 1, c & kFreezePositionY ? 0 : 1, c & kFreezePositionZ ? 0 : 1));
  b.setAngularFactor(btVector3(c & kFreezeRotationX ? 0 : 1, c & kFreezeRotationY ? 0 : 1, c & kFreezeRotationZ ? 0 : 1));
  // Must follow setMassProps, because Bullet stores gravity as a force, the acceleration times the
  // current mass.
  ApplyGravity(body);
}

void PhysicsWorld::Impl::ApplyGravity(BodyRecord& body) {
  bool falls = body.rigidbody->useGravity && !body.rigidbody->isKinematic;
  body.body->setGravity(falls ? dynamics.getGravity() : btVector3(0, 0, 0));
}

void PhysicsWorld::Impl::SetGravity(vec3 gravity) {
  dynamics.setGravity(ToBt(gravity));
  // Bodies are created with BT_DISABLE_WORLD_GRAVITY, so the world's value does not reach them and
  // each is given it here. Waking them matters, as a sleeping body would hang where it is under
  // the new gravity.
  for (auto& body : bodies)
    if (body->body) {
      ApplyGravity(*body);
      body->body->activate(true);
    }
}

void PhysicsWorld::Impl::AddToWorld(BodyRecord& body) {
  uint32_t group = 0, mask = 0;
  for (const ColliderRecord* member : body.members) {
    // A body has one group and one mask in the broadphase, so those of its members are merged:
    // layers 0 and 3 give group 9. The filter thus judges the body as a whole, and one member
    // whose layer may collide is enough to let the pair through.
    group |= 1u << member->key.layer;
    mask |= CollidingLayers(member->key.layer);
  }
  if (body.members.empty()) group = 1, mask = CollidingLayers(0);
  dynamics.addRigidBody(body.body.get(), int(group), int(mask));
  body.inWorld = true;
}

void PhysicsWorld::Impl::SyncBody(BodyRecord& body) {
  Rigidbody& rb = *body.rigidbody;
  if (!body.body) {
    body.compound = std::make_unique<btCompoundShape>();
    // The mass of 1 and the empty compound are only there for construction; RebuildCompound below
    // replaces both. There is no motion state, so poses are set and read on the body directly.
    btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, body.compound.get());
    // Damping stays zero in Bullet because Simulate applies drag itself; otherwise bodies would be
    // slowed twice.
    info.m_linearDamping = 0;
    info.m_angularDamping = 0;
    body.body = std::make_unique<btRigidBody>(info);
    body.body->setUserPointer(&body);
    body.body->setUserIndex(kOwnerBody);
    body.body->setFlags(body.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body.body->setSleepingThresholds(kSleepLinear, kSleepAngular);
    body.membersChanged = true;
  }
  if (body.membersChanged) RebuildCompound(body);
  if (rb.mass != body.mass || rb.isKinematic != body.kinematic || rb.useGravity != body.gravity ||
      rb.constraints != body.constraints) {
    // Worked out before ApplyMass, which overwrites `body.kinematic`. A body that changes between
    // kinematic and dynamic is taken out and added again, because Bullet sorts bodies by kind on
    // adding.
    bool switchesKind = body.inWorld && rb.isKinematic != body.kinematic;
    if (switchesKind) {
      dynamics.removeRigidBody(body.body.get());
      body.inWorld = false;
    }
    body.mass = rb.mass;
    body.gravity = rb.useGravity;
    body.constraints = rb.constraints;
    ApplyMass(body);
    if (switchesKind) AddToWorld(body);
  }
  const mat4& world = rb.transform().localToWorld();
  // WriteBack stores the matrix it has just produced, so poses that came from the simulation are
  // not mistaken here for a move made by someone else.
  if (body.inWorld && world == body.seenWorld) return;  // nobody moved the transform
  body.seenWorld = world;
  Pose now = RelativePose(rb.transform(), nullptr);
  if (!body.inWorld) {
    btTransform pose = ToBt(now.position, now.rotation);
    body.body->setWorldTransform(pose);
    // Bullet derives a kinematic body's velocity from the gap between its interpolation pose and
    // its world pose. Setting both alike keeps the first placement from looking like a very fast
    // move.
    body.body->setInterpolationWorldTransform(pose);
    if (!body.kinematic) {
      body.body->setLinearVelocity(ToBt(PhysicsBackend::PendingVelocity(rb)));
      body.body->setAngularVelocity(ToBt(PhysicsBackend::PendingAngularVelocity(rb)));
    }
    AddToWorld(body);
    body.seenPosition = now.position;
    body.seenRotation = now.rotation;
  } else if (now.position != body.seenPosition || now.rotation != body.seenRotation) {
    // Someone moved the transform: teleport (no sweep, velocities kept for dynamic bodies).
    btTransform pose = ToBt(now.position, now.rotation);
    body.body->setWorldTransform(pose);
    body.body->setInterpolationWorldTransform(pose);
    body.body->activate(true);
    dynamics.updateSingleAabb(body.body.get());
    body.seenPosition = now.position;
    body.seenRotation = now.rotation;
  }
}

void PhysicsWorld::Impl::SyncJoints() {
  for (auto& record : joints) {
    Joint& joint = *record->joint;
    if (record->broken) continue;
    if (record->constraint && !record->constraint->isEnabled()) {
      // The solver broke it: it reads as gone, like a destroyed joint.
      record->broken = true;
      DropConstraint(*record);
      world.Destroy(&joint);
      continue;
    }
    Rigidbody* own = joint.object().GetComponent<Rigidbody>();
    BodyRecord* a = own ? PhysicsBackend::Record(*own) : nullptr;
    // A body counts only once it is in the world. Until then the joint waits without a constraint
    // and is tried again at the next sync.
    btRigidBody* bodyA = a && a->inWorld ? a->body.get() : nullptr;
    btRigidBody* bodyB = nullptr;
    // An unset reference means a joint to the world, while one that was set but no longer resolves
    // gives no body and so no constraint. Without this distinction a joint would pin itself to the
    // world when its other body goes away.
    bool toWorld = joint.connectedBody.IsUnset();
    if (!toWorld) {
      Rigidbody* other = joint.connectedBody.Get();
      BodyRecord* b = other ? PhysicsBackend::Record(*other) : nullptr;
      bodyB = b && b->inWorld ? b->body.get() : nullptr;
    }
    if (record->constraint && (record->bodyA != bodyA || record->bodyB != bodyB)) DropConstraint(*record);
    if (!record->constraint && bodyA && (toWorld || (bodyB && bodyB != bodyA))) CreateConstraint(*record, bodyA, bodyB);
    // Limits and motor are applied again on each sync, so changes to the component take effect
    // without rebuilding the constraint. Bullet wants the largest impulse per step, hence force
    // times step: 50 at a step of 0.02 gives 1.
    if (auto* hinge = detail::CastComponent<HingeJoint>(&joint); hinge && record->constraint) {
      auto* c = static_cast<btHingeConstraint*>(record->constraint.get());
      if (hinge->useLimits) c->setLimit(glm::radians(hinge->minAngle), glm::radians(hinge->maxAngle));
      else c->setLimit(1, -1);  // lower above upper: free
      float step = std::max(world.time().fixedDeltaTime, kMinStep);
      c->enableAngularMotor(hinge->useMotor, glm::radians(hinge->motorTargetVelocity), hinge->motorForce * step);
    }
  }
}

void PhysicsWorld::Impl::CreateConstraint(JointRecord& record, btRigidBody* bodyA, btRigidBody* bodyB) {
  Joint& joint = *record.joint;
  btTransform a = bodyA->getWorldTransform();
  btVector3 anchorWorld = ToBt(joint.transform().TransformPoint(joint.anchor));
  btTransform frameA(btQuaternion::getIdentity(), a.inverse() * anchorWorld);
  auto* hinge = dynamic_cast<HingeJoint*>(&joint);
  if (hinge) {
    btVector3 axisWorld = ToBt(joint.transform().TransformDirection(hinge->axis));
    // The transpose of a rotation is its inverse, so this brings the world axis into body A's
    // space.
    frameA.setRotation(RotationFromZ(a.getBasis().transpose() * axisWorld));
  }
  btRigidBody& b = bodyB ? *bodyB : btTypedConstraint::getFixedBody();
  // Chosen so that both frames coincide in the world right now, which makes the present relative
  // pose the joint's rest pose. For a joint to the world, the other side is Bullet's shared fixed
  // body.
  btTransform frameB = b.getWorldTransform().inverse() * a * frameA;
  if (hinge) record.constraint = std::make_unique<btHingeConstraint>(*bodyA, b, frameA, frameB, false);
  else record.constraint = std::make_unique<btFixedConstraint>(*bodyA, b, frameA, frameB);
  // Zero or less leaves Bullet's own threshold in place, which is practically infinite. Once the
  // threshold is exceeded, the solver disables the constraint, and SyncJoints looks for exactly
  // that.
  if (joint.breakImpulse > 0) record.constraint->setBreakingImpulseThreshold(joint.breakImpulse);
  dynamics.addConstraint(record.constraint.get(), !joint.enableCollision);
  record.bodyA = bodyA;
  record.bodyB = bodyB;
}

// Both bodies are woken because they may have come to rest held by the joint and would otherwise
// stay asleep in mid-air. They must still be alive here, so RemoveBody calls this before it frees
// its body.
void PhysicsWorld::Impl::DropConstraint(JointRecord& record) {
  if (!record.constraint) return;
  dynamics.removeConstraint(record.constraint.get());
  record.constraint.reset();
  if (record.bodyA) record.bodyA->activate(true);
  if (record.bodyB) record.bodyB->activate(true);
  record.bodyA = record.bodyB = nullptr;
}

// Bullet copies group and mask into the broadphase proxy when an object is added, so a changed
// layer matrix takes effect only after removing and adding again.
void PhysicsWorld::Impl::RefreshFilters() {
  for (auto& record : colliders)
    if (record->object) {
      dynamics.removeCollisionObject(record->object.get());
      dynamics.addCollisionObject(record->object.get(), int(1u << record->key.layer), int(CollidingLayers(record->key.layer)));
    }
  for (auto& body : bodies)
    if (body->inWorld) {
      dynamics.removeRigidBody(body->body.get());
      AddToWorld(*body);
    }
  matrixVersion = LayerMatrixVersion();
}

// ---- the step ---------------------------------------------------------------------------------

void PhysicsWorld::Impl::Simulate() {
  Sync();
  // Exactly one step of the fixed length, never shorter than kMinStep, whatever the time scale.
  const float step = std::max(world.time().fixedDeltaTime, kMinStep);
  for (auto& record : bodies) {
    BodyRecord& body = *record;
    if (!body.inWorld) continue;
    btRigidBody& b = *body.body;
    if (body.hasMove || body.hasMoveRotation) {
      btTransform pose = b.getWorldTransform();
      if (body.hasMove) pose.setOrigin(ToBt(body.movePosition));
      if (body.hasMoveRotation) pose.setRotation(ToBt(body.moveRotation));
      b.setWorldTransform(pose);  // kinematic: Bullet derives the velocity from the old pose
      // For a dynamic body the requested move is a teleport: both poses are set alike, so there is
      // no leap for Bullet to blend over.
      if (!body.kinematic) b.setInterpolationWorldTransform(pose);
      b.activate(true);
      dynamics.updateSingleAabb(&b);
    }
    if (!body.kinematic && b.isActive()) {
      Rigidbody& rb = *body.rigidbody;
      // Drag 2 at a step of 0.02 keeps 0.96 of the speed. Drag 100 would give -1 and turn the body
      // round, so the factor stops at 0; negative drag counts as none.
      b.setLinearVelocity(b.getLinearVelocity() * std::max(0.0f, 1 - std::max(0.0f, rb.drag) * step));
      b.setAngularVelocity(b.getAngularVelocity() * std::max(0.0f, 1 - std::max(0.0f, rb.angularDrag) * step));
    }
    // Saved just before the solver runs, because by the time events are made the impact has
    // already changed the velocities. VelocityAt uses these to report how fast the two sides met.
    body.stepStartVelocity = ToGlm(b.getLinearVelocity());
    body.stepStartAngularVelocity = ToGlm(b.getAngularVelocity());
  }
  // maxSubSteps 0: one step of exactly `step` (a fixed sub-step count could drop or split time).
  dynamics.stepSimulation(step, 0, step);
  ++steps;
}

void PhysicsWorld::Impl::WriteBack(BodyRecord& body) {
  const btTransform& pose = body.body->getWorldTransform();
  Transform& t = body.rigidbody->transform();
  t.SetPositionAndRotation(ToGlm(pose.getOrigin()), ToGlm(pose.getRotation()));
  // Reads the pose back from the transform instead of keeping Bullet's, because going through the
  // parents can round it. Otherwise the next SyncBody could take the rounding for a move and
  // teleport the body.
  Pose seen = RelativePose(t, nullptr);
  body.seenPosition = seen.position;
  body.seenRotation = seen.rotation;
  body.seenWorld = t.localToWorld();
  dynamics.updateSingleAabb(body.body.get());
}

void PhysicsWorld::Impl::AfterStep() {
  for (auto& record : bodies) {
    BodyRecord& body = *record;
    if (!body.inWorld) continue;
    bool moved = body.hasMove || body.hasMoveRotation;
    // Sleeping bodies are left alone, and a kinematic one is written back only if a move was
    // requested, since otherwise its transform is what drives it. The requests are cleared
    // afterwards, so each lasts for one step.
    if (moved || (!body.kinematic && body.body->isActive())) WriteBack(body);
    body.hasMove = body.hasMoveRotation = false;
  }
  // Comes after the loop, so that event handlers see all bodies at their final poses for this
  // step.
  GatherContacts();
  DeliverEvents();
}

// ---- contacts ---------------------------------------------------------------------------------

ColliderRecord* const* PhysicsWorld::Impl::CollidersOf(const btCollisionObject& object, int& count) {
  if (object.getUserIndex() == kOwnerCollider) {
    auto* record = static_cast<ColliderRecord*>(object.getUserPointer());
    count = 1;
    // `self` lets a single collider be returned as a list of one, in the same form as a body's
    // member array. The pointer is good only as long as the record or the member list stays
    // unchanged.
    return &record->self;
  }
  if (object.getUserIndex() == kOwnerBody) {
    auto* body = static_cast<BodyRecord*>(object.getUserPointer());
    count = int(body->members.size());
    return body->members.data();
  }
  count = 0;
  return nullptr;
}

ColliderRecord* PhysicsWorld::Impl::ColliderAt(const btCollisionObject& object, int index) {
  int count = 0;
  ColliderRecord* const* list = CollidersOf(object, count);
  if (count == 0) return nullptr;
  // Compound children report their index; a mesh inside a compound reports its triangle instead.
  return index >= 0 && index < count ? list[index] : list[0];
}

void PhysicsWorld::Impl::GatherContacts() {
  touching.clear();
  int manifolds = dispatcher.getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(i);
    int first = -1;
    // The first touching point decides which two colliders the manifold stands for. A manifold
    // whose points are all merely near is left out, so an event waits for real contact.
    for (int k = 0; k < manifold->getNumContacts() && first < 0; ++k)
      if (Touching(manifold->getContactPoint(k))) first = k;
    if (first < 0) continue;
    const btManifoldPoint& point = manifold->getContactPoint(first);
    ColliderRecord* c0 = ColliderAt(*manifold->getBody0(), point.m_index0);
    ColliderRecord* c1 = ColliderAt(*manifold->getBody1(), point.m_index1);
    if (!c0 || !c1 || c0 == c1) continue;
    TouchingPair pair;
    // The lower id goes first, so a pair has the same key whichever way round Bullet lists it. Ids
    // 7 and 3 give key (3, 7) with `swapped` true, which MakeEvent needs to turn the normals
    // round.
    pair.swapped = c1->id < c0->id;
    pair.first = pair.swapped ? c1 : c0;
    pair.second = pair.swapped ? c0 : c1;
    pair.key = PairKey{pair.first->id, pair.second->id};
    pair.manifold = manifold;
    pair.order = i;
    pair.trigger = c0->key.isTrigger || c1->key.isTrigger;
    touching.push_back(pair);
  }
  // std::sort with a total order: the same every run, and no temporary buffer as stable_sort takes.
  std::sort(touching.begin(), touching.end(), [](const TouchingPair& a, const TouchingPair& b) {
    return a.key < b.key || (a.key == b.key && a.order < b.order);
  });
  events.clear();
  // Both lists are sorted by key, so one pass through each finds the new pairs. With (1,2) and
  // (3,7) before and (3,7) and (4,5) now, only (4,5) makes an event. A pair that parts drops out
  // of the list and counts as new when it touches again.
  size_t old = 0;
  for (size_t i = 0; i < touching.size();) {
    // Two colliders can share several manifolds. Entries with equal keys lie next to each other
    // after the sort, and the range from i to `end` becomes a single event.
    size_t end = i;
    while (end < touching.size() && touching[end].key == touching[i].key) ++end;
    while (old < previous.size() && previous[old].key < touching[i].key) ++old;
    bool continuing = old < previous.size() && previous[old].key == touching[i].key;
    if (!continuing) MakeEvent(i, end);
    i = end;
  }
  previous.swap(touching);  // only the keys are read next time
}

static vec3 VelocityAt(const ColliderRecord& record, vec3 point) {
  // Kinematic bodies give their current velocity, as contacts do not change it, and colliders
  // without a body give zero. Dynamic ones use the velocities saved at the start of the step.
  if (!record.body || record.body->kinematic) {
    if (record.body && record.body->body) return ToGlm(record.body->body->getVelocityInLocalPoint(ToBt(point) - record.body->body->getWorldTransform().getOrigin()));
    return vec3(0);
  }
  vec3 origin = ToGlm(record.body->body->getWorldTransform().getOrigin());
  // Velocity of a point on a turning body: linear part plus spin cross lever arm. A spin of
  // (0,0,2) at offset (1,0,0) adds (0,2,0).
  return record.body->stepStartVelocity + glm::cross(record.body->stepStartAngularVelocity, point - origin);
}

void PhysicsWorld::Impl::MakeEvent(size_t begin, size_t end) {
  const TouchingPair& head = touching[begin];
  PendingEvent& event = events.emplace_back();
  event.a = head.first->collider;
  event.b = head.second->collider;
  event.trigger = head.trigger;
  event.contactA = Contact{};
  event.contactB = Contact{};
  // Trigger events carry only who met whom, so the contact points are not collected.
  if (event.trigger) return;
  Contact& a = event.contactA;
  Contact& b = event.contactB;
  for (size_t i = begin; i < end; ++i) {
    const TouchingPair& pair = touching[i];
    for (int k = 0; k < pair.manifold->getNumContacts(); ++k) {
      const btManifoldPoint& point = pair.manifold->getContactPoint(k);
      if (!Touching(point)) continue;
      // normalWorldOnB points from the manifold's body 1 towards body 0.
      vec3 towardsA = ToGlm(point.m_normalWorldOnB) * (pair.swapped ? -1.0f : 1.0f);
      float impulse = float(point.getAppliedImpulse());
      // The impulse is added before the check for a full point list, so the total covers all
      // touching points even when only the first kMaxPoints are stored. B's side is the exact
      // mirror of A's.
      a.impulse += towardsA * impulse;
      b.impulse -= towardsA * impulse;
      if (a.pointCount == Contact::kMaxPoints) continue;
      vec3 where = (ToGlm(point.getPositionWorldOnA()) + ToGlm(point.getPositionWorldOnB())) * 0.5f;
      float separation = float(point.getDistance());
      a.points[size_t(a.pointCount++)] = ContactPoint{where, towardsA, separation, impulse};
      b.points[size_t(b.pointCount++)] = ContactPoint{where, -towardsA, separation, impulse};
    }
  }
  if (a.pointCount > 0) {
    vec3 where = a.points[0].point;
    a.relativeVelocity = VelocityAt(*head.first, where) - VelocityAt(*head.second, where);
    b.relativeVelocity = -a.relativeVelocity;
  }
}

void PhysicsWorld::Impl::DeliverEvents() {
  for (size_t i = 0; i < events.size(); ++i) {
    PendingEvent& event = events[i];
    Collider* a = event.a.Get();
    Collider* b = event.b.Get();
    // A handler called for an earlier event may have destroyed either collider, in which case the
    // reference gives null and the event is dropped.
    if (!a || !b) continue;
    if (event.trigger) {
      // Each side gets its own view, in which the other collider, object and body are the ones it
      // met.
      TriggerHit seenByA{a, b, &b->object(), b->attachedRigidbody()};
      TriggerHit seenByB{b, a, &a->object(), a->attachedRigidbody()};
      DeliverToCollider(*a, [&](Component& c) { c.OnTrigger(seenByA); });
      DeliverToCollider(*b, [&](Component& c) { c.OnTrigger(seenByB); });
      continue;
    }
    Contact& seenByA = event.contactA;
    seenByA.thisCollider = a, seenByA.collider = b, seenByA.other = &b->object(), seenByA.rigidbody = b->attachedRigidbody();
    Contact& seenByB = event.contactB;
    seenByB.thisCollider = b, seenByB.collider = a, seenByB.other = &a->object(), seenByB.rigidbody = a->attachedRigidbody();
    DeliverToCollider(*a, [&](Component& c) { c.OnContact(seenByA); });
    DeliverToCollider(*b, [&](Component& c) { c.OnContact(seenByB); });
  }
}

// ---- pointer presses --------------------------------------------------------------------------

void PhysicsWorld::Impl::OnPointer(const Touch& touch) {
  if (touch.phase == TouchPhase::Began) {
    const auto& touches = Input::Touches();
    // Only the first finger can press, so further fingers that land while it is held are ignored,
    // as is any press when there is no main camera.
    bool primaryDown = Input::PointerDown() && !touches.empty() && touches.front().fingerId == touch.fingerId;
    Camera* camera = primaryDown ? Camera::Main(world) : nullptr;
    if (!camera) return;
    Ray ray = camera->ScreenPointToRay(touch.position);
    RaycastHit hit;
    // Looks as deep as the camera sees: planes at 0.1 and 100 give 99.9. If the planes are the
    // wrong way round, the length is 0 and not negative.
    float reach = std::max(camera->farClipPlane - camera->nearClipPlane, 0.0f);
    if (!Raycast(ray, hit, reach, LayerMask::All(), QueryTriggers::Collide)) return;
    // Remembered before the handlers run, so the release goes to the object that was pressed even
    // if the pointer has since slid off it.
    pressed = hit.object;
    pressedFinger = touch.fingerId;
    DeliverTo(*hit.object, [](Component& c) { c.OnPointerDown(); });
  } else if (touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled) {
    if (touch.fingerId != pressedFinger) return;
    Object* target = pressed.Get();
    // Forgotten before OnPointerUp is sent, so one press gives at most one release. An object
    // destroyed or deactivated in the meantime gets none.
    pressed.Reset();
    pressedFinger = -1;
    if (target && target->activeInHierarchy()) DeliverTo(*target, [](Component& c) { c.OnPointerUp(); });
  }
}

}  // namespace eng
