// Rigidbody and joint components: forces, velocities and moves on the Bullet body, content fields.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/backend/bullet/BulletWorld.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/World.h"

namespace eng {
namespace {

// The body with this component's current field values applied, or null while it is not simulated.
btRigidBody* Ready(const Rigidbody& rigidbody) {
  // Callers get null both when there is no record and when the record holds no body, so one null
  // test covers both.
  BodyRecord* record = PhysicsBackend::Record(rigidbody);
  if (!record) return nullptr;
  // Field values are applied to the body first, so a mass changed just before AddForce already
  // counts in that call.
  ImplOf(rigidbody).SyncBody(*record);
  return record->body.get();
}

// One NaN or infinite component handed to Bullet would spread into the body's velocity and then
// its position, so the setters and force calls test their vectors with this first.
bool Finite(vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Inertia tensor in world axes (the inverse of Bullet's inverse tensor; frozen axes count as 0).
btMatrix3x3 WorldInertia(const btRigidBody& body) {
  // Bullet keeps the inverse of each principal inertia and uses 0 for an axis that cannot turn.
  // Inverting gives 0 there instead of dividing by zero; an inverse of 0.5 gives 2.
  btVector3 inverse = body.getInvInertiaDiagLocal();
  btVector3 local(inverse.x() > 0 ? 1 / inverse.x() : 0, inverse.y() > 0 ? 1 / inverse.y() : 0,
                  inverse.z() > 0 ? 1 / inverse.z() : 0);
  const btMatrix3x3& r = body.getWorldTransform().getBasis();
  // scaled() multiplies the columns, so this is R * diag(local) * R^T: world vector into body
  // axes, times the inertia, and back to world axes.
  return r.scaled(local) * r.transpose();
}

// The order is tied to the constraint bits: entry i stands for bit i + 1. Reflect writes these
// strings into content, so renaming or reordering them changes how saved data is read.
const char* const kConstraintNames[] = {"FreezePositionX", "FreezePositionY", "FreezePositionZ",
                                        "FreezeRotationX", "FreezeRotationY", "FreezeRotationZ"};

}  // namespace

// Normally OnDisable has already removed the body and record_ is null. With asserts compiled out,
// a body that is still registered is removed here so the physics world keeps no pointer to a freed
// component; the module is looked up with a null test because it may not exist.
Rigidbody::~Rigidbody() {
  assert(!record_ && "a rigidbody must be disabled before it is freed");
  if (record_)
    if (PhysicsWorld* physics = world().FindModule<PhysicsWorld>()) physics->impl().RemoveBody(*this);
}

void Rigidbody::OnEnable() { ImplOf(*this).AddBody(*this); }
void Rigidbody::OnDisable() { ImplOf(*this).RemoveBody(*this); }

// Without a body this returns the value that SetVelocity stored, so a set followed by a get agrees
// before simulation too.
vec3 Rigidbody::velocity() const {
  BodyRecord* record = PhysicsBackend::Record(*this);
  return record && record->body ? ToGlm(record->body->getLinearVelocity()) : pendingVelocity_;
}

void Rigidbody::SetVelocity(vec3 v) {
  if (!Finite(v)) {
    ENG_LOG_WARN("Rigidbody on \"%s\": velocity is not finite; ignored", object().name().c_str());
    return;
  }
  btRigidBody* body = Ready(*this);
  if (!body) {
    // The kinematic test comes later, so a value set without a body is kept even when isKinematic
    // is true.
    pendingVelocity_ = v;
    return;
  }
  if (isKinematic) return;
  body->setLinearVelocity(ToBt(v));
  // Setting a velocity does not wake a sleeping Bullet body, and a sleeping body is not moved by
  // the step.
  body->activate(true);
}

vec3 Rigidbody::angularVelocity() const {
  BodyRecord* record = PhysicsBackend::Record(*this);
  return record && record->body ? ToGlm(record->body->getAngularVelocity()) : pendingAngularVelocity_;
}

void Rigidbody::SetAngularVelocity(vec3 w) {
  if (!Finite(w)) {
    ENG_LOG_WARN("Rigidbody on \"%s\": angular velocity is not finite; ignored", object().name().c_str());
    return;
  }
  btRigidBody* body = Ready(*this);
  if (!body) {
    pendingAngularVelocity_ = w;
    return;
  }
  if (isKinematic) return;
  body->setAngularVelocity(ToBt(w));
  body->activate(true);
}

vec3 Rigidbody::position() const {
  BodyRecord* record = PhysicsBackend::Record(*this);
  // The test is inWorld and not just a body: until the body has joined the world, the object's
  // transform gives the position.
  return record && record->inWorld ? ToGlm(record->body->getWorldTransform().getOrigin()) : transform().position();
}

quat Rigidbody::rotation() const {
  BodyRecord* record = PhysicsBackend::Record(*this);
  return record && record->inWorld ? ToGlm(record->body->getWorldTransform().getRotation()) : transform().rotation();
}

// Bullet turns a body about its own origin, so the origin is the centre of mass.
// AddForceAtPosition measures its arm from the same point.
vec3 Rigidbody::worldCenterOfMass() const { return position(); }

void Rigidbody::AddForce(vec3 force, ForceMode mode) {
  if (!Finite(force)) {
    ENG_LOG_WARN("Rigidbody on \"%s\": force is not finite; ignored", object().name().c_str());
    return;
  }
  btRigidBody* body = Ready(*this);
  if (!body || isKinematic) return;
  body->activate(true);
  // Taken from the body and not the mass field, so it is the mass Bullet will divide by. A body
  // with inverse mass 0 gets 0, which makes the two mass-independent modes do nothing.
  btScalar mass = body->getInvMass() > 0 ? 1 / body->getInvMass() : 0;
  switch (mode) {
    case ForceMode::Force: body->applyCentralForce(ToBt(force)); break;
    // Multiplying by mass cancels Bullet's division: with mass 2, an acceleration of 3 becomes a
    // force of 6 and again yields 3. Forces act over the coming step, while the impulses below
    // change the velocity at once.
    case ForceMode::Acceleration: body->applyCentralForce(ToBt(force) * mass); break;
    case ForceMode::Impulse: body->applyCentralImpulse(ToBt(force)); break;
    case ForceMode::VelocityChange: body->applyCentralImpulse(ToBt(force) * mass); break;
  }
}

void Rigidbody::AddRelativeForce(vec3 force, ForceMode mode) { AddForce(rotation() * force, mode); }

void Rigidbody::AddForceAtPosition(vec3 force, vec3 where, ForceMode mode) {
  if (!Finite(force) || !Finite(where)) {
    ENG_LOG_WARN("Rigidbody on \"%s\": force or position is not finite; ignored", object().name().c_str());
    return;
  }
  btRigidBody* body = Ready(*this);
  if (!body || isKinematic) return;
  body->activate(true);
  // Bullet expects the offset from the centre in world axes, not a world point. A force (0, 10, 0)
  // applied 2 units along x from the centre adds a torque of (0, 0, 20).
  btVector3 arm = ToBt(where) - body->getWorldTransform().getOrigin();
  btScalar mass = body->getInvMass() > 0 ? 1 / body->getInvMass() : 0;
  switch (mode) {
    case ForceMode::Force: body->applyForce(ToBt(force), arm); break;
    // The mass factor cancels only for the straight-line part; the spin still depends on the arm
    // and the body's inertia.
    case ForceMode::Acceleration: body->applyForce(ToBt(force) * mass, arm); break;
    case ForceMode::Impulse: body->applyImpulse(ToBt(force), arm); break;
    case ForceMode::VelocityChange: body->applyImpulse(ToBt(force) * mass, arm); break;
  }
}

void Rigidbody::AddTorque(vec3 torque, ForceMode mode) {
  if (!Finite(torque)) {
    ENG_LOG_WARN("Rigidbody on \"%s\": torque is not finite; ignored", object().name().c_str());
    return;
  }
  btRigidBody* body = Ready(*this);
  if (!body || isKinematic) return;
  body->activate(true);
  switch (mode) {
    case ForceMode::Force: body->applyTorque(ToBt(torque)); break;
    // Bullet multiplies torque by the inverse inertia, so multiplying by the inertia first leaves
    // the requested angular acceleration. Axes with zero inertia get none.
    case ForceMode::Acceleration: body->applyTorque(WorldInertia(*body) * ToBt(torque)); break;
    case ForceMode::Impulse: body->applyTorqueImpulse(ToBt(torque)); break;
    case ForceMode::VelocityChange:
      // The change is added straight to the angular velocity, which bypasses the angular factor
      // Bullet applies to torques, so it is multiplied in here to keep frozen axes still.
      body->setAngularVelocity(body->getAngularVelocity() + ToBt(torque) * body->getAngularFactor());
      break;
  }
}

void Rigidbody::AddRelativeTorque(vec3 torque, ForceMode mode) { AddTorque(rotation() * torque, mode); }

void Rigidbody::AddExplosionForce(float force, vec3 where, float radius, float upwardsModifier, ForceMode mode) {
  if (!std::isfinite(force) || !std::isfinite(radius) || !std::isfinite(upwardsModifier) || !Finite(where)) {
    ENG_LOG_WARN("Rigidbody on \"%s\": explosion values are not finite; ignored", object().name().c_str());
    return;
  }
  BodyRecord* record = PhysicsBackend::Record(*this);
  if (!record || isKinematic) return;
  ImplOf(*this).Sync();  // the distance needs this body's colliders
  vec3 center = worldCenterOfMass();
  float distance = glm::length(center - where);
  // The nearest collider point sets the distance, so a large body is hit when its surface is in
  // range though its centre is not. With no colliders the distance to the centre stands.
  for (const ColliderRecord* member : record->members)
    distance = std::min(distance, glm::length(member->collider->ClosestPoint(where) - where));
  if (radius > 0 && distance > radius) return;
  // The falloff is linear: radius 10 and distance 4 give 0.6, so a force of 100 becomes 60. A
  // radius of 0 or less means no range limit and full force.
  float falloff = radius > 0 ? 1 - distance / radius : 1;
  // The modifier lowers the source for the direction only, tilting the push upwards; distance and
  // falloff still use the real point.
  vec3 away = center - (where - vec3(0, upwardsModifier, 0));
  float length = glm::length(away);
  // A centre lying on the lowered source has no direction, so the push goes straight up instead of
  // dividing by zero.
  vec3 direction = length > 1e-6f ? away / length : vec3(0, 1, 0);
  AddForce(direction * (force * falloff), mode);
}

void Rigidbody::MovePosition(vec3 p) {
  if (!Finite(p)) {
    ENG_LOG_WARN("Rigidbody on \"%s\": MovePosition target is not finite; ignored", object().name().c_str());
    return;
  }
  BodyRecord* record = PhysicsBackend::Record(*this);
  if (!record) return;
  // Only the target is stored, so position() does not change here and a second call before it is
  // used replaces the first. Without a record the request is dropped.
  record->hasMove = true;
  record->movePosition = p;
}

void Rigidbody::MoveRotation(quat q) {
  float length = glm::length(q);
  // Written as a negated comparison so that a NaN length is rejected too; the second test catches
  // an infinite one. Anything else is scaled to unit length below.
  if (!(length > 1e-6f) || !std::isfinite(length)) {
    ENG_LOG_WARN("Rigidbody on \"%s\": MoveRotation target is not a rotation; ignored", object().name().c_str());
    return;
  }
  BodyRecord* record = PhysicsBackend::Record(*this);
  if (!record) return;
  record->hasMoveRotation = true;
  record->moveRotation = q / length;
}

bool Rigidbody::IsSleeping() const {
  BodyRecord* record = PhysicsBackend::Record(*this);
  // A body that Bullet has merely marked as wanting to sleep still counts as awake.
  return record && record->inWorld && record->body->getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::WakeUp() {
  // The forced flag matters: without it Bullet ignores activate() on static and kinematic bodies.
  if (btRigidBody* body = Ready(*this)) body->activate(true);
}

void Rigidbody::Reflect(Fields& f) {
  f("mass", mass);
  f("drag", drag);
  f("angularDrag", angularDrag);
  f("useGravity", useGravity);
  f("isKinematic", isKinematic);
  std::vector<std::string> frozen;
  // The list is built from the current bits before the field call, which serves both writing and
  // reading. FreezePositionX is bit 1 (value 2) and FreezeRotationZ bit 6 (value 64), so both
  // together are 66.
  for (int i = 0; i < 6; ++i)
    if (constraints & (1u << (i + 1))) frozen.push_back(kConstraintNames[i]);
  f("constraints", frozen);
  if (f.reading()) {
    uint32_t bits = 0;
    for (const std::string& name : frozen) {
      bool known = false;
      for (int i = 0; i < 6; ++i)
        if (name == kConstraintNames[i]) bits |= 1u << (i + 1), known = true;
      // The group names are accepted on reading only; writing produces the six single-axis names.
      if (name == "FreezePosition") bits |= kFreezePosition, known = true;
      if (name == "FreezeRotation") bits |= kFreezeRotation, known = true;
      if (name == "FreezeAll") bits |= kFreezeAll, known = true;
      // An unknown name is reported, yet the known names in the same list still take effect.
      if (!known) f.context().Error("/constraints", "unknown constraint \"" + name + "\"");
    }
    constraints = bits;
  }
}

// ---- joints -----------------------------------------------------------------------------------

Joint::~Joint() {
  assert(!record_ && "a joint must be disabled before it is freed");
  if (record_)
    if (PhysicsWorld* physics = world().FindModule<PhysicsWorld>()) physics->impl().RemoveJoint(*this);
}

void Joint::OnEnable() { ImplOf(*this).AddJoint(*this); }
void Joint::OnDisable() { ImplOf(*this).RemoveJoint(*this); }

bool Joint::IsActive() const {
  JointRecord* record = PhysicsBackend::Record(*this);
  // The constraint may not be built yet although the joint is registered, so pending work is
  // synced first and the constraint is tested again afterwards.
  if (record && !record->constraint) ImplOf(*this).Sync();
  return record && record->constraint != nullptr;
}

void Joint::Reflect(Fields& f) {
  f("connectedBody", connectedBody);
  f("anchor", anchor);
  f("enableCollision", enableCollision);
  f("breakImpulse", breakImpulse);
}

float HingeJoint::angle() const {
  JointRecord* record = PhysicsBackend::Record(*this);
  // Unlike IsActive this does not sync, so the angle reads 0 until the constraint has been built.
  if (!record || !record->constraint) return 0;
  // The cast is unchecked and relies on a hinge joint's record holding a btHingeConstraint. Bullet
  // reports radians, so pi / 2 comes back as 90.
  return glm::degrees(float(static_cast<btHingeConstraint*>(record->constraint.get())->getHingeAngle()));
}

void HingeJoint::Reflect(Fields& f) {
  Joint::Reflect(f);
  f("axis", axis);
  f("useLimits", useLimits);
  f("minAngle", minAngle);
  f("maxAngle", maxAngle);
  f("useMotor", useMotor);
  f("motorTargetVelocity", motorTargetVelocity);
  f("motorForce", motorForce);
}

}  // namespace eng
