/*
 * Compares the object in each trigger hit with checkObj and runs the actions on a match.
 */
#include "game/toolkit/TriggerCheck.h"

#include "platform/physics.h"

void TriggerCheck::Reflect(eng::Fields& f) {
  f("checkObj", checkObj);
  f("onTriggerEnter", onTriggerEnter);
}

void TriggerCheck::OnTrigger(const eng::TriggerHit& hit) {
  eng::Object* wanted = checkObj.Get();
  // Without the null check, an unset checkObj would match a hit that carries no object.
  if (wanted && hit.other == wanted) onTriggerEnter.Invoke();
}
