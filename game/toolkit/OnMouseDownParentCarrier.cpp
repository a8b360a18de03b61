/*
 * Runs one configured action list on pointer-down and another on pointer-up, holding no state
 * between the two.
 */
#include "game/toolkit/OnMouseDownParentCarrier.h"

void OnMouseDownParentCarrier::Reflect(eng::Fields& f) {
  f("onMouseDownEvent", onMouseDownEvent);
  f("onMouseUpEvent", onMouseUpEvent);
}

void OnMouseDownParentCarrier::OnPointerDown() { onMouseDownEvent.Invoke(); }

void OnMouseDownParentCarrier::OnPointerUp() { onMouseUpEvent.Invoke(); }
