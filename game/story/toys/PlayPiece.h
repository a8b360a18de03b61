// What the toy game's toys and the letter-block game's blocks have in common: a physics body the player
// picks up, drags over the floor, drops, or sends flying into a holder (the baby's hands, a stand),
// and that knocks its neighbours aside while it is dragged.
#pragma once
#include <cstdint>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"
#include "platform/physics.h"
#include "platform/tween.h"

namespace eng {
class Camera;
}

namespace M {

/// Where a piece is.
enum class EPieceState : int32_t { Idle = 0, Dragging = 1, InStand = 2, Flying = 3 };
ENG_ENUM_NAMES(EPieceState, Idle, Dragging, InStand, Flying)

/// Seconds a piece takes to fly into its holder.
constexpr float kFlySeconds = 0.2f;
/// How far (world units) the touch rays of the drag managers reach.
constexpr float kTouchRayLength = 50;

/// Pushes every body with a collider within `radius` of `point` away from it with `amount`.
void ForceEffect(eng::vec3 point, float radius, float amount);
/// The ray through the touch point `screenPoint` of `camera`.
eng::Ray TouchRay(const eng::Camera& camera, eng::vec2 screenPoint);

class PlayPiece : public eng::Component {
 public:
  eng::vec3 startPosition{0, 0, 0};    ///< E: where it lies when it is switched on
  eng::Ref<eng::Rigidbody> rb;         ///< found on the object when unset
  EPieceState state = EPieceState::Idle;

  /// Picked up: no gravity, dynamic, rotation frozen.
  void StartDrag();
  /// Moves the body clamp(smoothness, 0, 1) of the way to `newPos`, whose height is raised to `minYPosValue`.
  void Drag(eng::vec3 newPos, float minYPosValue, float smoothness);
  /// Dropped on nothing: falls freely.
  void Drop();
  /// Flies into `holder` (kinematic, parented to it) to `localPosition` and `localRotation` over kFlySeconds,
  /// then sits there (InStand) with a heavy haptic.
  void FlyInto(eng::Transform& holder, eng::vec3 localPosition, eng::quat localRotation);
  /// True when it can be picked up (lying or sitting in a holder).
  bool CanBeDragged() const { return state == EPieceState::Idle || state == EPieceState::InStand; }
  /// Pushed by a dragged piece that touched it at `hitPoint` (only while it lies still).
  void AddCollisionForce(eng::vec3 hitPoint);
  /// Back to where it started.
  void SetStartPosition();

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void OnEnable() override;
  void OnContact(const eng::Contact& contact) override;

 protected:
  /// Called for a contact that began while this piece was being dragged.
  virtual void OnDraggedContact(const eng::Contact& contact) { (void)contact; }
  eng::Rigidbody* Body();
  /// Back under the parent it had when the level woke up (out of a holder), keeping its pose.
  void GoHome();
  eng::TweenHandle move_, turn_;
  eng::Ref<eng::Object> home_;
};

}  // namespace M
