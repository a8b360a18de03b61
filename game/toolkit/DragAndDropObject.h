// An object the pick-and-place tool (DragAndDrop) can hold: held in place while selected, eased back
// to where it started on release. A part (with `parent` set) forwards every operation to its parent.
#pragma once
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Routine.h"

namespace eng {
class Rigidbody;
}

class DragAndDropObject : public eng::Component {
 public:
  /// Easing rates per second: position while held, position on the way home, rotation.
  static constexpr float kHoldRate = 20;
  static constexpr float kReturnRate = 6;
  static constexpr float kTurnRate = 8;
  /// Closer than this to home (world units) the return ends and snaps.
  static constexpr float kHomeDistance = 0.01f;

  eng::Ref<DragAndDropObject> parent;      ///< E: this is a part of that object
  bool useRigidbody = false;               ///< E: moved as a physics body
  bool returnBack = true;                  ///< E: may go home on release
  bool changeAnglesOnDragging = false;     ///< E: kept for content; no operation reads it
  eng::vec3 onDragAngles{0, 0, 0};         ///< E: Euler degrees (world) taken while held
  eng::vec3 defaultPosition{0, 0, 0};      ///< world position at start
  eng::vec3 defaultEulerAngles{0, 0, 0};   ///< world Euler degrees at start
  eng::Transform* selfTransform = nullptr; ///< its own transform, taken at start
  eng::Ref<eng::Rigidbody> rb;             ///< the body (with useRigidbody), taken at start
  bool isKinematic = false;                ///< the body's kinematic state at start
  eng::vec3 targetPosition{0, 0, 0};       ///< where a held body is kept
  eng::RoutineHandle currentHoldCo, currentReturnCo;  ///< the running hold and return routines
  bool isSelected = false;                 ///< held now

  /// Starts holding at `position` (world); a part starts its parent at the part's own position.
  void HoldBegin(eng::vec3 position);
  /// Carries the held object towards `targetPosition` (world).
  void Hold(eng::vec3 targetPosition);
  /// Lets go; goes home when both its own returnBack and `returnBack` are set (a part always asks to).
  void Release(bool returnBack);
  /// The parent when one is set, else itself.
  DragAndDropObject* GetRealObject();
  /// Name and world position of the topmost parent.
  std::string GetName();
  eng::vec3 GetPosition();

  void Reflect(eng::Fields& f) override;
  void Start() override;

 private:
  DragAndDropObject* Topmost();
  eng::Routine HoldRoutine();
  eng::Routine ReturnRoutine();
  void TurnTowards(eng::vec3 eulerDegrees, float factor);
};
