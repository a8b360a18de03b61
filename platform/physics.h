// Physics: colliders, rigid bodies and joints; ray, sphere-sweep and overlap queries; contact and trigger
// events; presses of the primary pointer on colliders. One simulation per world (PhysicsWorld), stepped
// once per fixed physics step by exactly that step. The Bullet backend lives in platform/backend/bullet.
#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/camera.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"
#include "platform/mesh.h"

namespace eng {

class Collider;
class Rigidbody;
class World;

// ---- layers -----------------------------------------------------------------------------------

/// Number of physics layers.
constexpr int kLayerCount = 32;

/// One physics layer by index (0..31); in content its name ("Default", "DropArea") or its number.
struct Layer {
  int index = 0;  ///< 0..31
  bool operator==(const Layer&) const = default;
};

/// A set of layers (bit i is layer i); in content a list of layer names or a number.
struct LayerMask {
  uint32_t bits = 0xFFFFFFFFu;  ///< bit i: layer i
  /// Every layer.
  static LayerMask All() { return LayerMask{0xFFFFFFFFu}; }
  /// No layer.
  static LayerMask None() { return LayerMask{0}; }
  /// The layers with these names; unknown names are logged and left out.
  static LayerMask Named(std::initializer_list<std::string_view> names);
  /// True when layer `layer` is in the set.
  bool Contains(int layer) const { return layer >= 0 && layer < kLayerCount && (bits >> layer) & 1u; }
  bool operator==(const LayerMask&) const = default;
};

void ReadField(FieldContext& c, const Json& j, Layer& v, const std::string& at);
Json WriteField(FieldContext& c, const Layer& v);
void ReadField(FieldContext& c, const Json& j, LayerMask& v, const std::string& at);
Json WriteField(FieldContext& c, const LayerMask& v);

// ---- query results and events -----------------------------------------------------------------

/// Whether a query reports trigger colliders.
enum class QueryTriggers { Collide, Ignore };

/// One hit of a ray or sweep. Pointers stay valid until the end of the frame (destruction is deferred).
struct RaycastHit {
  vec3 point{0, 0, 0};        ///< world point of impact
  vec3 normal{0, 0, 0};       ///< unit surface normal at the point, facing the query
  float distance = 0;         ///< world units from the origin along the direction
  Collider* collider = nullptr;  ///< the collider hit
  Object* object = nullptr;   ///< the collider's object
  Rigidbody* rigidbody = nullptr;  ///< the body the collider belongs to, or null
  int triangleIndex = -1;     ///< mesh colliders: the triangle hit (index / 3 into the index array), else -1
  vec3 barycentric{0, 0, 0};  ///< mesh colliders: weights of the triangle's three vertices at the point
  vec2 textureCoord{0, 0};    ///< mesh colliders with uvs: the uv at the point
};

/// One point of a contact; the normal points from the other collider towards this one.
struct ContactPoint {
  vec3 point{0, 0, 0};   ///< world point midway between the surfaces
  vec3 normal{0, 0, 0};  ///< unit, pointing away from the other collider
  float separation = 0;  ///< negative when the surfaces overlap (world units)
  float impulse = 0;     ///< impulse the solver applied at this point in the step (N s)
};

/// A contact that began in this physics step, as seen from one of the two colliders.
struct Contact {
  static constexpr int kMaxPoints = 16;  ///< points kept per contact
  Collider* thisCollider = nullptr;  ///< the collider this report is for
  Collider* collider = nullptr;     ///< the other collider
  Object* other = nullptr;          ///< the other collider's object
  Rigidbody* rigidbody = nullptr;   ///< the other collider's body, or null
  vec3 impulse{0, 0, 0};            ///< total impulse on this side in the step, pushing it away (N s)
  vec3 relativeVelocity{0, 0, 0};   ///< this side's velocity minus the other's at the first point (m/s)
  int pointCount = 0;                       ///< valid entries of `points`
  std::array<ContactPoint, kMaxPoints> points{};
};

/// A trigger overlap that began in this physics step, as seen from one of the two colliders.
struct TriggerHit {
  Collider* thisCollider = nullptr;  ///< the collider this report is for
  Collider* collider = nullptr;     ///< the other collider (either of the two may be the trigger)
  Object* other = nullptr;          ///< the other collider's object
  Rigidbody* rigidbody = nullptr;   ///< the other collider's body, or null
};

// ---- colliders --------------------------------------------------------------------------------

/// Base of the collider shapes. A collider under a Rigidbody (on its object or a child without a body of
/// its own) moves with that body; one without a body is static and follows its transform.
class Collider : public Component {
 public:
  /// The shape kinds.
  enum class Kind { Box, Sphere, Capsule, Mesh };

  bool isTrigger = false;   ///< reports TriggerHit instead of colliding
  Layer layer;              ///< filtered by query masks and the layer collision matrix
  vec3 center{0, 0, 0};     ///< shape centre in the object's local space
  float friction = 0.6f;    ///< 0..1
  float bounciness = 0;     ///< 0..1

  ~Collider() override;
  /// The shape kind.
  virtual Kind kind() const = 0;
  /// The body this collider moves with, or null.
  Rigidbody* attachedRigidbody() const;
  /// World-space box around the collider; not valid while the collider is disabled.
  Bounds bounds() const;
  /// The point of the collider nearest `position` (world); `position` itself when it is inside.
  vec3 ClosestPoint(vec3 position) const;
  /// Casts against this collider only; false when the collider is disabled or missed.
  bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const;

  void OnEnable() override;
  void OnDisable() override;
  void Reflect(Fields& fields) override;

 protected:
  /// Tells the simulation that the shape changed in a way field comparisons cannot see (mesh data).
  void MarkShapeChanged() { ++shapeVersion_; }

 private:
  friend struct PhysicsBackend;
  uint32_t shapeVersion_ = 0;
  void* record_ = nullptr;  // the backend's record while registered
};

class BoxCollider : public Collider {
 public:
  vec3 size{1, 1, 1};  ///< full edge lengths in local units
  Kind kind() const override { return Kind::Box; }
  void Reflect(Fields& fields) override;
};

class SphereCollider : public Collider {
 public:
  float radius = 0.5f;  ///< local units (the largest axis of the object's scale applies)
  Kind kind() const override { return Kind::Sphere; }
  void Reflect(Fields& fields) override;
};

class CapsuleCollider : public Collider {
 public:
  /// Local axes a capsule can lie along.
  enum class Axis { X, Y, Z };
  ENG_ENUM_NAMES_IN_CLASS(Axis, X, Y, Z)
  float radius = 0.5f;   ///< local units
  float height = 2;      ///< end to end, caps included, local units
  Axis direction = Axis::Y;  ///< the capsule's long axis
  Kind kind() const override { return Kind::Capsule; }
  void Reflect(Fields& fields) override;
};

/// Triangles (concave; static or kinematic only) or their convex hull (`convex`, usable on dynamic bodies).
class MeshCollider : public Collider {
 public:
  bool convex = false;  ///< use the vertices' convex hull (needed for dynamic bodies)
  Kind kind() const override { return Kind::Mesh; }
  /// Replaces the triangles (local space): three indices per triangle; `uvs` per vertex or empty.
  /// Rebuilding with the same indices (a re-baked skinned mesh) only refits the tree.
  void SetMesh(const std::vector<vec3>& vertices, const std::vector<uint32_t>& indices,
               const std::vector<vec2>& uvs = {});
  /// Takes positions, indices and uvs of a mesh.
  void SetMesh(const Mesh& mesh);
  /// Takes a baked skinned mesh's positions and indices (uvs kept when the vertex count matches).
  void SetMesh(const BakedMesh& mesh);
  const std::vector<vec3>& vertices() const { return vertices_; }
  const std::vector<uint32_t>& indices() const { return indices_; }
  const std::vector<vec2>& uvs() const { return uvs_; }
  void Reflect(Fields& fields) override;

 private:
  std::vector<vec3> vertices_;
  std::vector<uint32_t> indices_;
  std::vector<vec2> uvs_;
};

// ---- bodies -----------------------------------------------------------------------------------

/// How AddForce and AddTorque read their argument.
enum class ForceMode {
  Force,           ///< N (N m), applied over the next step, mass (inertia) counts
  Impulse,         ///< N s, changes the velocity now, mass counts
  VelocityChange,  ///< m/s (rad/s), changes the velocity now, mass ignored
  Acceleration,    ///< m/s^2 (rad/s^2), applied over the next step, mass ignored
};
ENG_ENUM_NAMES(ForceMode, Force, Impulse, VelocityChange, Acceleration)

/// Axes a body may not move or turn about (world axes); combine with |.
enum RigidbodyConstraints : uint32_t {
  kFreezeNone = 0,
  kFreezePositionX = 1u << 1,
  kFreezePositionY = 1u << 2,
  kFreezePositionZ = 1u << 3,
  kFreezeRotationX = 1u << 4,
  kFreezeRotationY = 1u << 5,
  kFreezeRotationZ = 1u << 6,
  kFreezePosition = kFreezePositionX | kFreezePositionY | kFreezePositionZ,
  kFreezeRotation = kFreezeRotationX | kFreezeRotationY | kFreezeRotationZ,
  kFreezeAll = kFreezePosition | kFreezeRotation,
};

/// A simulated body. Dynamic bodies move by forces and write their pose to the transform after each
/// step; kinematic bodies follow their transform or MovePosition / MoveRotation and push dynamic ones.
/// Field changes (mass, isKinematic ...) take effect at the next call on the body, query or step.
class Rigidbody : public Component {
 public:
  float mass = 1;             ///< kg (> 0)
  float drag = 0;             ///< per second: velocity *= 1 - drag * step each step
  float angularDrag = 0.05f;  ///< per second, for the angular velocity
  bool useGravity = true;     ///< falls with the world's gravity
  bool isKinematic = false;   ///< moved by its transform or MovePosition, not by forces
  uint32_t constraints = kFreezeNone;  ///< RigidbodyConstraints bits; in content a list of names

  ~Rigidbody() override;
  /// m/s.
  vec3 velocity() const;
  void SetVelocity(vec3 metresPerSecond);
  /// rad/s, world axes.
  vec3 angularVelocity() const;
  void SetAngularVelocity(vec3 radiansPerSecond);
  /// The simulated pose (the transform's until the body is registered).
  vec3 position() const;
  quat rotation() const;
  /// Centre of mass in world space.
  vec3 worldCenterOfMass() const;

  /// Pushes the body at its centre of mass (world axes).
  void AddForce(vec3 force, ForceMode mode = ForceMode::Force);
  /// Pushes the body along its own axes.
  void AddRelativeForce(vec3 force, ForceMode mode = ForceMode::Force);
  /// Pushes the body at a world point (adds the matching torque).
  void AddForceAtPosition(vec3 force, vec3 position, ForceMode mode = ForceMode::Force);
  /// Turns the body about world axes.
  void AddTorque(vec3 torque, ForceMode mode = ForceMode::Force);
  /// Turns the body about its own axes.
  void AddRelativeTorque(vec3 torque, ForceMode mode = ForceMode::Force);
  /// Pushes away from `position`: full `force` at the centre, falling linearly to 0 at `radius` (0: no
  /// falloff), measured to the body's nearest collider point; the push starts `upwardsModifier` below.
  void AddExplosionForce(float force, vec3 position, float radius, float upwardsModifier = 0,
                         ForceMode mode = ForceMode::Force);
  /// Moves the body to `position` in the next physics step (kinematic bodies sweep and push).
  void MovePosition(vec3 position);
  /// Turns the body to `rotation` in the next physics step.
  void MoveRotation(quat rotation);
  /// True while the simulation lets the body rest.
  bool IsSleeping() const;
  /// Wakes the body.
  void WakeUp();

  void OnEnable() override;
  void OnDisable() override;
  void Reflect(Fields& fields) override;

 private:
  friend struct PhysicsBackend;
  void* record_ = nullptr;
  vec3 pendingVelocity_{0, 0, 0};         // kept while not registered
  vec3 pendingAngularVelocity_{0, 0, 0};
};

// ---- joints -----------------------------------------------------------------------------------

/// Base of the joints: ties the Rigidbody on this object to `connectedBody` (or to the world when
/// unset) in the pose they have when the joint is made. Destroying or disabling the joint breaks it.
class Joint : public Component {
 public:
  Ref<Rigidbody> connectedBody;
  vec3 anchor{0, 0, 0};         ///< local point of this object where the joint sits
  bool enableCollision = false; ///< let the two bodies collide with each other
  /// Impulse (N s) the joint bears in one physics step; a harder pull breaks it and destroys the component.
  /// 0 (or less): it never breaks. (Not infinity: a copied or saved joint must read back as a number.)
  float breakImpulse = 0;

  ~Joint() override;
  /// True while the simulation holds the joint.
  bool IsActive() const;

  void OnEnable() override;
  void OnDisable() override;
  void Reflect(Fields& fields) override;

 private:
  friend struct PhysicsBackend;
  void* record_ = nullptr;
};

/// Keeps the two bodies in their relative pose.
class FixedJoint : public Joint {};

/// Lets the two bodies turn about one axis through the anchor.
class HingeJoint : public Joint {
 public:
  vec3 axis{1, 0, 0};           ///< local axis of this object
  bool useLimits = false;
  float minAngle = 0;           ///< degrees
  float maxAngle = 0;           ///< degrees
  bool useMotor = false;
  float motorTargetVelocity = 0;  ///< degrees per second
  float motorForce = 0;           ///< N m

  /// Current angle about the axis in degrees (0 where the joint was made).
  float angle() const;
  void Reflect(Fields& fields) override;
};

// ---- the simulation and the query facade -------------------------------------------------------

/// The per-world simulation: `world.Module<PhysicsWorld>()`. Made by the first collider, body or query.
class PhysicsWorld {
 public:
  explicit PhysicsWorld(World& world);
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  /// m/s^2.
  vec3 gravity() const;
  void SetGravity(vec3 metresPerSecondSquared);
  /// Pushes transform changes of colliders and bodies into the simulation (queries and steps do it too).
  void SyncTransforms();
  /// Physics steps simulated so far.
  int64_t stepCount() const;
  /// Number of registered colliders (enabled, on active objects).
  int colliderCount() const;
  /// Queries on this world; the Physics facade below forwards to the current world's.
  bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, LayerMask mask, QueryTriggers triggers);
  int RaycastAll(const Ray& ray, std::vector<RaycastHit>& hits, float maxDistance, LayerMask mask, QueryTriggers triggers);
  int SphereCastAll(const Ray& ray, float radius, RaycastHit* hits, int capacity, float maxDistance, LayerMask mask,
                    QueryTriggers triggers);
  int OverlapSphere(vec3 center, float radius, std::vector<Collider*>& found, LayerMask mask, QueryTriggers triggers);
  int OverlapBox(vec3 center, vec3 halfExtents, quat orientation, std::vector<Collider*>& found, LayerMask mask,
                 QueryTriggers triggers);
  /// Between Begin and End, queries sync transforms only the first time (for callers casting many rays
  /// without moving colliders in between); batches nest.
  void BeginQueryBatch();
  void EndQueryBatch();

  /// The backend (platform/backend/bullet only).
  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

/// Scope of a query batch (see PhysicsWorld::BeginQueryBatch); does nothing for a null world.
class PhysicsQueryBatch {
 public:
  explicit PhysicsQueryBatch(PhysicsWorld* physics) : physics_(physics) {
    if (physics_) physics_->BeginQueryBatch();
  }
  ~PhysicsQueryBatch() {
    if (physics_) physics_->EndQueryBatch();
  }
  PhysicsQueryBatch(const PhysicsQueryBatch&) = delete;
  PhysicsQueryBatch& operator=(const PhysicsQueryBatch&) = delete;

 private:
  PhysicsWorld* physics_;
};

/// Queries against the current world's simulation. A ray or sweep never reports a collider it starts
/// inside; "no limit" rays and sweeps reach past everything in the world.
class Physics {
 public:
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();

  /// Nearest hit of the ray within `maxDistance` on the layers of `mask`.
  static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = kInfinity, LayerMask mask = LayerMask::All(),
                      QueryTriggers triggers = QueryTriggers::Collide);
  /// Every hit, nearest first, appended to `hits` after clearing it; returns the count.
  static int RaycastAll(const Ray& ray, std::vector<RaycastHit>& hits, float maxDistance = kInfinity,
                        LayerMask mask = LayerMask::All(), QueryTriggers triggers = QueryTriggers::Collide);
  /// Nearest hit of a sphere of `radius` swept along the ray.
  static bool SphereCast(const Ray& ray, float radius, RaycastHit& hit, float maxDistance = kInfinity,
                         LayerMask mask = LayerMask::All(), QueryTriggers triggers = QueryTriggers::Collide);
  /// Hits of a swept sphere, nearest first, at most `capacity` of them written to `hits`; returns the count.
  static int SphereCastAll(const Ray& ray, float radius, RaycastHit* hits, int capacity, float maxDistance = kInfinity,
                           LayerMask mask = LayerMask::All(), QueryTriggers triggers = QueryTriggers::Collide);
  /// Colliders touching or inside the sphere, appended to `found` after clearing it; returns the count.
  static int OverlapSphere(vec3 center, float radius, std::vector<Collider*>& found, LayerMask mask = LayerMask::All(),
                           QueryTriggers triggers = QueryTriggers::Collide);
  /// Colliders touching or inside the box (half extents, world rotation); returns the count.
  static int OverlapBox(vec3 center, vec3 halfExtents, quat orientation, std::vector<Collider*>& found,
                        LayerMask mask = LayerMask::All(), QueryTriggers triggers = QueryTriggers::Collide);

  /// Gravity of the current world, m/s^2.
  static vec3 gravity();
  static void SetGravity(vec3 metresPerSecondSquared);

  /// Names a layer (process-wide, like project settings); "" clears it.
  static void SetLayerName(int layer, std::string name);
  /// The layer's name, "" when unnamed or out of range.
  static const std::string& LayerToName(int layer);
  /// The layer with this name, or -1.
  static int NameToLayer(std::string_view name);
  /// Switches collisions between two layers off (or back on); queries are not affected.
  static void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
  /// True when bodies on the two layers do not collide.
  static bool GetIgnoreLayerCollision(int layerA, int layerB);
  /// Reads {"layers": {"8": "DropArea", ...} or [names by index], "ignoreCollisions": [["A", "B"], ...],
  /// "gravity": [x, y, z]}; problems are logged with `file` and the key, and skipped.
  static void ApplySettings(const Json& settings, const std::string& file);
  /// Back to the defaults: only layer 0 "Default" named, every pair colliding, gravity (0, -9.81, 0).
  static void ResetSettings();
  /// Gravity new worlds start with.
  static vec3 defaultGravity();
};

/// Registers the colliders, Rigidbody, FixedJoint, HingeJoint and Camera with the content loader.
void RegisterPhysicsComponents();

}  // namespace eng
