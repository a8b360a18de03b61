/*
 * Turns one-finger input into the motion of a toy car and keeps a camera behind it. Update stores
 * throttle and steering, and PhysicsStep later reads them, scales the car's handling by the
 * surface found under it, and rewrites the body's velocity. OnEnable must have found the Rigidbody
 * first, or the step does nothing. The camera works apart from this, reading its target's
 * transform in LateUpdate.
 */
#include "platform/vehicle.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Time.h"
#include "platform/input.h"
#include "platform/physics.h"

namespace eng {

namespace {
// Gap kept between the swept car and what it would hit, so the solver still sees a contact, not an overlap.
constexpr float kSweepSkin = 0.02f;
// Forward speed (m/s) below which turning fades out: a parked car does not spin on the spot.
constexpr float kFullTurnSpeed = 1.5f;
// Height above the car's origin (its wheels' contact) from which the ground is probed.
constexpr float kProbeLift = 0.3f;

vec3 Flat(vec3 v) { return vec3(v.x, 0, v.z); }
}  // namespace

void DriveSurface::Reflect(Fields& f) {
  f("steering", steering);
  f("acceleration", acceleration);
  f("speed", speed);
  f("forwardFriction", forwardFriction);
  f("lateralFriction", lateralFriction);
}

// Non-finite input becomes 0 first, because clamp would let a NaN through into the velocity.
void CarController::SetInput(float throttle, float steer) {
  throttle_ = std::isfinite(throttle) ? std::clamp(throttle, 0.0f, 1.0f) : 0.0f;
  steer_ = std::isfinite(steer) ? std::clamp(steer, -1.0f, 1.0f) : 0.0f;
}

float CarController::ForwardSpeed() const {
  return body_ ? glm::dot(body_->velocity(), transform().forward()) : 0.0f;
}

// A negative or NaN multiplier counts as 0, so a surface cannot turn a positive maxSpeed negative
// and reverse the clamp bounds in PhysicsStep.
DriveHandling CarController::HandlingOn(const DriveSurface* surface) const {
  DriveHandling h{turnRate, acceleration, maxSpeed, rollingFriction, lateralGrip};
  if (!surface) return h;
  h.turnRate *= std::max(0.0f, surface->steering);
  h.acceleration *= std::max(0.0f, surface->acceleration);
  h.maxSpeed *= std::max(0.0f, surface->speed);
  h.rollingFriction *= std::max(0.0f, surface->forwardFriction);
  h.lateralGrip *= std::max(0.0f, surface->lateralFriction);
  return h;
}

float CarController::SteerForDrag(float dragPixels, float screenWidth) const {
  const float fullSteer = dragForFullSteer * screenWidth;
  // The negated test also catches NaN, and a zero width gives no steering instead of a division by
  // zero. With a share of 0.2 on a 1000 pixel screen, full steering takes 200 pixels, so a drag of
  // 100 gives 0.5.
  if (!(fullSteer > 0)) return 0;
  return std::clamp(dragPixels / fullSteer, -1.0f, 1.0f);
}

void CarController::OnEnable() {
  body_ = object().GetComponent<Rigidbody>();
  if (!body_) {
    ENG_LOG_WARN("CarController on \"%s\": no Rigidbody on the object, the car cannot move", object().name().c_str());
    return;
  }
  // A toy car stays on its wheels: only the heading turns.
  body_->constraints |= kFreezeRotationX | kFreezeRotationZ;
}

void CarController::Update() {
  // Leaves the stored input alone, so values from SetInput last until the next call; with
  // readPointer on, they are overwritten here at each update.
  if (!readPointer) return;
  if (Input::PointerDown()) {
    pressX_ = Input::PointerPosition().x;
    // A press on a button (pause, room) is not a drive, to its lift.
    pressOnUi_ = Input::TouchCount() > 0 && Input::IsPointerOverBlockingUi(Input::GetTouch(0).fingerId);
  }
  if (Input::PointerHeld() && !pressOnUi_)
    SetInput(1, SteerForDrag(Input::PointerPosition().x - pressX_, float(Input::ScreenWidth())));
  else
    SetInput(0, 0);
}

const DriveSurface* CarController::GroundUnder(bool& grounded) const {
  const vec3 up = transform().up();
  RaycastHit hit;
  // The lift is added to the length too, so groundProbe counts from the car's origin: 0.3 + 1
  // reaches 1 m below it.
  grounded = Physics::Raycast(Ray{transform().position() + up * kProbeLift, -up}, hit, kProbeLift + groundProbe,
                              LayerMask::All(), QueryTriggers::Ignore);
  // Null has two meanings, told apart by `grounded`: no ground at all, or ground without a
  // DriveSurface, which leaves the car's own values.
  return grounded && hit.object ? hit.object->GetComponent<DriveSurface>() : nullptr;
}

void CarController::PhysicsStep() {
  blocked_ = false;
  if (!body_ || !body_->Enabled()) return;
  const float dt = Time::FixedDeltaTime();
  bool grounded = false;
  const DriveHandling h = HandlingOn(GroundUnder(grounded));
  // The tiny z keeps normalize from dividing by zero when the car points straight up or down.
  const vec3 forward = glm::normalize(Flat(transform().forward()) + vec3(0, 0, 1e-6f));
  const vec3 right = vec3(forward.z, 0, -forward.x);
  const vec3 velocity = body_->velocity();
  float along = glm::dot(velocity, forward);
  float sideways = glm::dot(velocity, right);

  // In the air, throttle, friction, grip and steering have no effect, and the body keeps its spin.
  if (grounded) {
    if (throttle_ > 0) {
      along += throttle_ * h.acceleration * dt;
    } else {
      // Capped at the current speed so that friction stops the car and never pushes it backwards:
      // at 3 m/s^2 and a 0.02 s step it removes 0.06, or just 0.04 if that is all there is.
      const float slow = std::min(std::abs(along), h.rollingFriction * dt);
      along -= std::copysign(slow, along);
    }
    along = std::clamp(along, -h.maxSpeed, h.maxSpeed);
    // Grip 8 with a 0.02 s step keeps 0.84 of the slide; the floor at 0 stops a long step from
    // reversing it.
    sideways *= std::max(0.0f, 1 - h.lateralGrip * dt);
    // Turning needs the wheels to roll; a throttled car pressed against a wall may still turn away.
    float rolling = std::clamp(along / kFullTurnSpeed, -1.0f, 1.0f);
    if (std::abs(rolling) < 0.5f * throttle_) rolling = 0.5f * throttle_;
    body_->SetAngularVelocity(vec3(0, glm::radians(h.turnRate * steer_ * rolling), 0));
  }

  // Sweep this step's horizontal travel: stop short of a wall rather than step through it.
  vec3 flat = forward * along + right * sideways;
  const float travel = glm::length(flat) * dt;
  if (travel > 1e-5f) {
    const vec3 direction = flat / glm::length(flat);
    // Raised by more than the radius so that the sphere starts clear of flat ground and does not
    // report it as a wall.
    const vec3 origin = transform().position() + transform().up() * std::max(kProbeLift, sweepRadius + 0.05f);
    RaycastHit hit;
    const float reach = std::max(0.0f, halfLength - sweepRadius);  // nose ahead of the sphere's front
    if (Physics::SphereCast(Ray{origin, direction}, sweepRadius, hit, travel + reach + kSweepSkin, LayerMask::All(),
                            QueryTriggers::Ignore) &&
        hit.rigidbody != body_) {
      // The hit distance is the sphere's, so the nose's lead and the skin come off it. At 5 m/s
      // and 0.02 s, travel is 0.1; a hit at 0.27 with reach 0.2 allows 0.05, which halves the
      // velocity.
      const float allowed = std::max(0.0f, hit.distance - reach - kSweepSkin);
      flat *= allowed / travel;
      blocked_ = true;
    }
  }
  // Vertical speed passes through unchanged, so gravity and falls stay with the physics solver.
  body_->SetVelocity(flat + vec3(0, velocity.y, 0));
}

void CarController::Reflect(Fields& f) {
  f("turnRate", turnRate);
  f("acceleration", acceleration);
  f("maxSpeed", maxSpeed);
  f("rollingFriction", rollingFriction);
  f("lateralGrip", lateralGrip);
  f("dragForFullSteer", dragForFullSteer);
  f("sweepRadius", sweepRadius);
  f("halfLength", halfLength);
  f("groundProbe", groundProbe);
  f("readPointer", readPointer);
}

void FollowCamera::Snap() { Place(1); }

void FollowCamera::OnEnable() { Snap(); }

void FollowCamera::LateUpdate() {
  const float dt = Time::DeltaTime();
  // The exponential makes easing independent of frame rate: two half-length frames close the same
  // share of the gap as one full frame. Stiffness 6 at 60 frames per second closes about 10% per
  // frame.
  Place(stiffness > 0 ? 1 - std::exp(-stiffness * dt) : 1.0f);
}

void FollowCamera::Place(float blend) {
  Object* followed = target.Get();
  if (!followed) return;
  const Transform& t = followed->transform();
  vec3 heading = glm::normalize(Flat(t.forward()) + vec3(0, 0, 1e-6f));
  const quat yaw = turnWithTarget ? LookRotation(heading) : quat(1, 0, 0, 0);
  if (!turnWithTarget) heading = vec3(0, 0, 1);
  const vec3 wanted = t.position() + yaw * offset;
  // Only the position is eased; the rotation below aims from the eased position at once, so the
  // target stays in view while the camera lags.
  const vec3 position = glm::mix(transform().position(), wanted, std::clamp(blend, 0.0f, 1.0f));
  transform().SetPosition(position);
  const vec3 look = t.position() + heading * lookAhead - position;
  // Too short a vector has no usable direction, so the previous rotation is kept.
  if (glm::length(look) > 1e-4f) transform().SetRotation(LookRotation(glm::normalize(look)));
}

void FollowCamera::Reflect(Fields& f) {
  f("target", target);
  f("offset", offset);
  f("turnWithTarget", turnWithTarget);
  f("stiffness", stiffness);
  f("lookAhead", lookAhead);
}

void RegisterVehicleComponents() {
  ComponentTypes::Register<DriveSurface>("DriveSurface");
  ComponentTypes::Register<CarController>("CarController");
  ComponentTypes::Register<FollowCamera>("FollowCamera");
}

}  // namespace eng
