// Toy-car kit: a car driven over the physics layer by one finger (held: throttle, horizontal drag from
// where the finger went down: steering), the ground it drives on as editor data (multipliers per surface),
// and a camera rig that follows the car.
#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"

namespace eng {

class Rigidbody;

/// Put on a ground collider's object: how that ground changes the car's handling (1 = unchanged).
class DriveSurface : public Component {
 public:
  float steering = 1;         ///< turn rate
  float acceleration = 1;     ///< throttle push
  float speed = 1;            ///< top speed
  float forwardFriction = 1;  ///< rolling slow-down when the throttle is off
  float lateralFriction = 1;  ///< grip against sliding sideways
  void Reflect(Fields& f) override;
};

/// The handling a car has on the ground under it (the car's own values times the surface's multipliers).
struct DriveHandling {
  float turnRate = 0;         ///< degrees per second at full steering and full speed
  float acceleration = 0;     ///< m/s^2 at full throttle
  float maxSpeed = 0;         ///< m/s
  float rollingFriction = 0;  ///< m/s^2 of slow-down when the throttle is off
  float lateralGrip = 0;      ///< per second: share of the sideways speed removed
};

/// A toy car on a dynamic Rigidbody of the same object (its rotation about x and z is frozen here). Each
/// physics step it pushes along its own forward axis, turns about up and cancels sideways sliding; the step
/// is swept ahead so that a fast car never passes through a wall, however long the step.
class CarController : public Component {
 public:
  float turnRate = 120;        ///< E: degrees per second at full steering
  float acceleration = 8;      ///< E: m/s^2 at full throttle
  float maxSpeed = 5;          ///< E: m/s
  float rollingFriction = 3;   ///< E: m/s^2 of slow-down with the throttle off
  float lateralGrip = 8;       ///< E: per second
  float dragForFullSteer = 0.2f;  ///< E: horizontal drag for full steering, as a share of the screen width
  float sweepRadius = 0.3f;    ///< E: radius of the sphere swept ahead of the car (about its half width)
  float halfLength = 0.5f;     ///< E: from the car's origin to its nose (m): the sweep stops the nose, not the middle
  float groundProbe = 1;       ///< E: how far below its centre the car looks for ground (m)
  bool readPointer = true;     ///< E: the primary pointer drives; false: only SetInput does

  /// Throttle 0..1 and steering -1 (left) .. 1 (right) for the next steps (values outside are clamped).
  void SetInput(float throttle, float steer);
  float throttle() const { return throttle_; }
  float steer() const { return steer_; }
  /// Signed speed along the car's forward axis (m/s).
  float ForwardSpeed() const;
  /// The handling on `surface` (null: the car's own values).
  DriveHandling HandlingOn(const DriveSurface* surface) const;
  /// Steering for a drag of `dragPixels` (right positive) on a screen `screenWidth` pixels wide.
  float SteerForDrag(float dragPixels, float screenWidth) const;
  /// The last step's wall sweep cut the car's speed (it stopped at something ahead).
  bool BlockedLastStep() const { return blocked_; }

  void OnEnable() override;
  void Update() override;
  void PhysicsStep() override;
  void Reflect(Fields& f) override;

 private:
  const DriveSurface* GroundUnder(bool& grounded) const;
  Rigidbody* body_ = nullptr;
  float throttle_ = 0, steer_ = 0;
  float pressX_ = 0;
  bool blocked_ = false;
  bool pressOnUi_ = false;
};

/// Keeps its object at `offset` from the target (turned with the target's heading when `turnWithTarget`),
/// easing towards it, and facing the target. Put it on a virtual camera to make a follow camera.
class FollowCamera : public Component {
 public:
  Ref<Object> target;             ///< E: what to follow
  vec3 offset{0, 4, -5};          ///< E: from the target, in world axes or the target's heading
  bool turnWithTarget = true;     ///< E: offset in the target's heading (a chase camera)
  float stiffness = 6;            ///< E: per second; 0 snaps
  float lookAhead = 1.5f;         ///< E: metres ahead of the target to look at

  /// Places the camera on its target at once (the level's first frame).
  void Snap();
  void OnEnable() override;
  void LateUpdate() override;
  void Reflect(Fields& f) override;

 private:
  void Place(float blend);
};

/// Registers DriveSurface, CarController and FollowCamera with the content loader.
void RegisterVehicleComponents();

}  // namespace eng
