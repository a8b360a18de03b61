// Bullet backend of platform/physics.h (internal: only files of this folder include it).
// Every enabled collider has a record; a collider under a Rigidbody is a child of that body's compound
// shape, any other collider (static, or a trigger) is a collision object of its own that follows its
// transform. Triggers never join a compound, so they keep their own no-response flag.
#pragma once
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/engine/Handle.h"
#include "platform/input.h"
#include "platform/physics.h"

namespace eng {

struct BodyRecord;

/// Position, rotation and (lossy) scale of a transform relative to an ancestor.
struct Pose {
  vec3 position{0, 0, 0};
  quat rotation{1, 0, 0, 0};
  vec3 scale{1, 1, 1};
  bool operator==(const Pose&) const = default;
};

/// Everything that forces a collider's shape or registration to be rebuilt when it changes.
struct ShapeKey {
  Collider::Kind kind = Collider::Kind::Box;
  vec3 dimensions{0, 0, 0};  // box size, or (radius, height, axis), or sphere radius
  vec3 center{0, 0, 0};
  vec3 scale{1, 1, 1};
  uint32_t shapeVersion = 0;
  bool convex = false;
  bool isTrigger = false;
  int layer = 0;
  const Rigidbody* body = nullptr;
  bool operator==(const ShapeKey&) const = default;
};

struct ColliderRecord {
  Collider* collider = nullptr;
  uint64_t id = 0;                 // stable key for contact pairs (never reused)
  ShapeKey key;
  bool registered = false;         // in a compound or in the world with its own object
  ColliderRecord* self = this;     // lets a standalone record be visited like a compound's member list
  Rigidbody* rigidbody = nullptr;  // the body this collider belongs to (a member, or a trigger under it)
  BodyRecord* body = nullptr;      // the body whose compound holds this collider, or null
  int childIndex = -1;             // index in that compound
  std::unique_ptr<btCollisionShape> shape;  // scaled, centred at its own origin
  std::unique_ptr<btCollisionObject> object;  // standalone colliders only
  Pose pose;                       // standalone: world pose last pushed; member: pose relative to the body
  mat4 seenWorld{0.0f};            // the transform's matrix when `pose` was taken (unchanged: skip the pose)
  mat4 seenBodyWorld{0.0f};        // members: the body's matrix then
  btTransform centerOffset;        // scaled centre as a transform
  // Mesh data copied from the component (Bullet reads it in place).
  std::vector<btVector3> meshVertices;
  std::vector<int> meshIndices;
  std::unique_ptr<btTriangleIndexVertexArray> meshArray;
  std::unique_ptr<btBvhTriangleMeshShape> meshShape;
  std::vector<uint32_t> builtIndices;  // indices the tree was built from (refit when they stay)
  bool isConcaveMesh = false;
};

struct BodyRecord {
  Rigidbody* rigidbody = nullptr;
  uint64_t id = 0;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btRigidBody> body;
  std::vector<ColliderRecord*> members;
  // One member centred on the body: the body uses that shape itself, so Bullet picks its exact pair tests.
  bool direct = false;
  bool membersChanged = true;  // the compound must be rebuilt
  bool inWorld = false;
  // Settings last applied, to see field changes.
  float mass = -1;
  bool kinematic = false;
  bool gravity = true;
  uint32_t constraints = 0;
  float friction = -1, bounciness = -1;
  // The pose last written to (or read from) the transform: a different transform pose is a teleport.
  vec3 seenPosition{0, 0, 0};
  quat seenRotation{1, 0, 0, 0};
  mat4 seenWorld{0.0f};  // the transform's matrix then
  vec3 stepStartVelocity{0, 0, 0};         // velocities before the last step (contacts report them)
  vec3 stepStartAngularVelocity{0, 0, 0};
  bool hasMove = false, hasMoveRotation = false;
  vec3 movePosition{0, 0, 0};
  quat moveRotation{1, 0, 0, 0};
};

struct JointRecord {
  Joint* joint = nullptr;
  std::unique_ptr<btTypedConstraint> constraint;
  btRigidBody* bodyA = nullptr;
  btRigidBody* bodyB = nullptr;  // null: the world
  bool broken = false;           // pulled apart past its breakImpulse; the component is on its way out
};

/// What a btCollisionObject's user pointer names.
struct ObjectOwner {
  ColliderRecord* collider = nullptr;  // standalone collider
  BodyRecord* body = nullptr;          // rigid body with its compound
};

struct PhysicsWorld::Impl {
  explicit Impl(World& world);
  ~Impl();

  World& world;
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher;
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld dynamics;
  std::unique_ptr<btOverlapFilterCallback> filter;

  std::vector<std::unique_ptr<ColliderRecord>> colliders;
  std::vector<std::unique_ptr<BodyRecord>> bodies;
  std::vector<std::unique_ptr<JointRecord>> joints;
  std::unordered_map<const Object*, Rigidbody*> bodyByObject;  // registered bodies by their object
  uint64_t nextId = 1;
  uint32_t matrixVersion = 0;  // layer collision matrix version the broadphase was filled with
  int64_t steps = 0;
  int batchDepth = 0;        // open query batches
  bool batchSynced = false;  // the open batch has synced once
  int hookSimulate = 0, hookContacts = 0;
  int pointerListener = 0;

  // Contact bookkeeping: pairs touching after the last step, sorted by key.
  struct PairKey {
    uint64_t a = 0, b = 0;
    bool operator<(const PairKey& o) const { return a != o.a ? a < o.a : b < o.b; }
    bool operator==(const PairKey& o) const { return a == o.a && b == o.b; }
  };
  struct TouchingPair {
    PairKey key;
    int order = 0;  // manifold index: ties sort in Bullet's order
    const btPersistentManifold* manifold = nullptr;
    bool trigger = false;
    bool swapped = false;  // manifold body 0 holds key.b's collider
    ColliderRecord* first = nullptr;   // collider of key.a
    ColliderRecord* second = nullptr;  // collider of key.b
  };
  std::vector<TouchingPair> touching, previous;
  struct PendingEvent {
    Ref<Collider> a, b;
    bool trigger = false;
    Contact contactA, contactB;  // as seen from a and from b
  };
  std::vector<PendingEvent> events;

  // Pointer presses on colliders.
  Ref<Object> pressed;
  int pressedFinger = -1;

  // Scratch objects for per-collider narrow-phase tests.
  btCollisionObject probe, target;

  // ---- registration (PhysicsWorld.cpp) ----
  void AddCollider(Collider& collider);
  void RemoveCollider(Collider& collider);
  void AddBody(Rigidbody& rigidbody);
  void RemoveBody(Rigidbody& rigidbody);
  void AddJoint(Joint& joint);
  void RemoveJoint(Joint& joint);
  /// Applies field and transform changes of everything registered.
  void Sync();
  /// Applies field changes of one body (its API calls need them at once).
  void SyncBody(BodyRecord& body);
  /// The registered body on `t`'s object or its nearest ancestor with one, or null.
  Rigidbody* AttachedBody(const Transform& t) const;
  void Simulate();
  void AfterStep();
  void OnPointer(const Touch& touch);
  void SetGravity(vec3 gravity);

  // ---- helpers of the above ----
  void SyncCollider(ColliderRecord& record);
  void SyncJoints();
  void Attach(ColliderRecord& record, BodyRecord* owner);
  void Detach(ColliderRecord& record);
  void MoveCollider(ColliderRecord& record);
  bool RefitMesh(ColliderRecord& record, const ShapeKey& key);
  void RebuildCompound(BodyRecord& body);
  void ApplyMass(BodyRecord& body);
  void ApplyGravity(BodyRecord& body);
  void AddToWorld(BodyRecord& body);
  void WriteBack(BodyRecord& body);
  void RefreshFilters();
  void CreateConstraint(JointRecord& joint, btRigidBody* bodyA, btRigidBody* bodyB);
  void DropConstraint(JointRecord& joint);
  void GatherContacts();
  void MakeEvent(size_t begin, size_t end);
  void DeliverEvents();

  // ---- queries (PhysicsQueries.cpp) ----
  bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, LayerMask mask, QueryTriggers triggers);
  int RaycastAll(const Ray& ray, std::vector<RaycastHit>& hits, float maxDistance, LayerMask mask, QueryTriggers triggers);
  int SphereCastAll(const Ray& ray, float radius, RaycastHit* hits, int capacity, float maxDistance, LayerMask mask,
                    QueryTriggers triggers, bool nearestOnly);
  int Overlap(btCollisionShape& shape, const btTransform& pose, std::vector<Collider*>& found, LayerMask mask,
              QueryTriggers triggers);
  /// Ray against one collider with its current simulated pose; false on a miss or a start inside.
  bool RayAgainst(ColliderRecord& record, const btVector3& from, const btVector3& to, float length, RaycastHit& hit);
  /// Signed distance between a query shape and one collider (<= 0 touching or overlapping); false when far.
  bool Touches(ColliderRecord& record, btCollisionShape& shape, const btTransform& pose, float& distance);
  /// World transform of a collider's shape as simulated now.
  btTransform ShapeTransform(const ColliderRecord& record) const;
  /// A ray end for "no limit": past every object in the world.
  float UnlimitedLength(const btVector3& from) const;
  /// The collider records behind one collision object (a body's members, or the one standalone record).
  static ColliderRecord* const* CollidersOf(const btCollisionObject& object, int& count);
  /// The collider of a collision object at a contact's shape index (a compound child index).
  static ColliderRecord* ColliderAt(const btCollisionObject& object, int index);
};

/// Access to the private parts of the components for the backend.
struct PhysicsBackend {
  static ColliderRecord* Record(const Collider& c) { return static_cast<ColliderRecord*>(c.record_); }
  static void SetRecord(Collider& c, ColliderRecord* r) { c.record_ = r; }
  static uint32_t ShapeVersion(const Collider& c) { return c.shapeVersion_; }
  static BodyRecord* Record(const Rigidbody& b) { return static_cast<BodyRecord*>(b.record_); }
  static void SetRecord(Rigidbody& b, BodyRecord* r) { b.record_ = r; }
  static vec3& PendingVelocity(Rigidbody& b) { return b.pendingVelocity_; }
  static vec3& PendingAngularVelocity(Rigidbody& b) { return b.pendingAngularVelocity_; }
  static JointRecord* Record(const Joint& j) { return static_cast<JointRecord*>(j.record_); }
  static void SetRecord(Joint& j, JointRecord* r) { j.record_ = r; }
};

// ---- shared helpers (Colliders.cpp) ----
inline btVector3 ToBt(vec3 v) { return btVector3(v.x, v.y, v.z); }
inline vec3 ToGlm(const btVector3& v) { return vec3(float(v.x()), float(v.y()), float(v.z())); }
inline btQuaternion ToBt(quat q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline quat ToGlm(const btQuaternion& q) { return quat(float(q.w()), float(q.x()), float(q.y()), float(q.z())); }
inline btTransform ToBt(vec3 p, quat q) { return btTransform(ToBt(q), ToBt(p)); }

/// Pose of `t` relative to `ancestor` (its unscaled frame) or to the world when null; exact for chains
/// without rotated non-uniform scale.
Pose RelativePose(const Transform& t, const Transform* ancestor);
/// The shape key a collider asks for now.
ShapeKey KeyOf(const Collider& collider, const Pose& worldPose);
/// Builds the record's shape from the collider (scaled by `scale`); concave meshes fill the mesh members.
void BuildShape(ColliderRecord& record, const Collider& collider, vec3 scale);
/// Layer mask of layers that collide with `layer`.
uint32_t CollidingLayers(int layer);
/// Grows whenever the layer collision matrix changes.
uint32_t LayerMatrixVersion();
/// True when `point` (world) lies inside the collider as the simulation holds it (convex shapes only).
bool ContainsPoint(const ColliderRecord& record, const btTransform& shapeTransform, vec3 point);
/// Volume of a collider's shape in world units (for splitting a body's mass between its colliders).
float ShapeVolume(const ColliderRecord& record);
/// The module of the current world for a component (made on first use).
PhysicsWorld::Impl& ImplOf(const Component& component);

}  // namespace eng
