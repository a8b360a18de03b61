// What the toy game's toys and the letter-block game's blocks have in common: a physics body the player
// picks up, drags over the floor, drops, or sends flying into a holder (the baby's hands, a stand),
// and that knocks its neighbours aside while it is dragged.
#pragma once
#include <cstdint>

#include "platform/camera.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"
#include "platform/physics.h"
#include "platform/tween.h"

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
/// Reads the balloon's x scale (1 without a balloon) and closes it (scale 0) until the game starts.
float CloseBalloon(eng::Transform* balloon);
/// Opens the balloon to `scale` over kBalloonSeconds.
void OpenBalloon(eng::Transform* balloon, float scale);
/// Seconds the balloon takes to open.
constexpr float kBalloonSeconds = 0.2f;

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

/// What the two games' drag managers share: the drag state, the finger, the camera and the reach of the
/// push a pick-up gives the pieces around it. Touches arrive every frame; the drag moves in physics steps.
class PieceDragManager : public eng::Component {
 public:
  enum class EDragState : int32_t { None = 0, Idle = 1, Dragging = 2 };
  ENG_ENUM_NAMES_IN_CLASS(EDragState, None, Idle, Dragging)

  float itemDragDistance = 3;      ///< E: world units in front of the camera a piece off the floor is held at
  float dragSmoothness = 0.3f;     ///< E: share of the way to the finger per physics step
  float minYPos = 0.2f;            ///< E: lowest height a dragged piece goes
  float forceEffectRadius = 0.4f;  ///< E
  float forceEffectAmount = 50;    ///< E
  eng::Ref<eng::Camera> mainCamera;
  EDragState dragState = EDragState::None;

  void EnableDragManager() { dragState = EDragState::Idle; }
  void DisableDragManager() { dragState = EDragState::None; }
  void ForceEffect(eng::vec3 point) { M::ForceEffect(point, forceEffectRadius, forceEffectAmount); }

  void Reflect(eng::Fields& f) override;
  void Update() override;

 protected:
  /// True while touches are to be ignored.
  virtual bool Paused() const { return false; }
  /// A touch began while Idle / ended while Dragging at `at` (screen pixels).
  virtual void Pick(eng::vec2 at) = 0;
  virtual void Release(eng::vec2 at) = 0;
  eng::Camera* Camera();
  /// The component T on (or above) the object the touch ray from `at` hits first on `mask`, or null.
  template <class T>
  T* Under(eng::vec2 at, eng::LayerMask mask, eng::RaycastHit& hit) {
    eng::Camera* camera = Camera();
    if (!camera || !eng::Physics::Raycast(camera->ScreenPointToRay(at), hit, kTouchRayLength, mask) || !hit.object)
      return nullptr;
    return hit.object->GetComponentInParent<T>();
  }
  eng::vec2 finger_{0, 0};  ///< the touch's last position
};

}  // namespace M
