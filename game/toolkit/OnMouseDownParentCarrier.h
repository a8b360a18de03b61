// Passes pointer-down and pointer-up on this object's collider to configured actions (typically on a
// parent object, whose own collider is elsewhere).
#pragma once
#include "platform/engine/Actions.h"
#include "platform/engine/Component.h"

class OnMouseDownParentCarrier : public eng::Component {
 public:
  eng::ActionList onMouseDownEvent;  ///< run when the pointer goes down on the collider
  eng::ActionList onMouseUpEvent;    ///< run when that pointer is released

  void Reflect(eng::Fields& f) override;
  void OnPointerDown() override;
  void OnPointerUp() override;
};
