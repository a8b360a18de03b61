/*
 * Registers the gate components under their type names; the static flag makes every call after the
 * first do nothing.
 */
#include "game/story/gates/GateRegistration.h"

#include "game/story/gates/CutsceneGate.h"
#include "game/story/gates/Level13.h"
#include "platform/engine/ComponentTypes.h"

void RegisterGateComponents() {
  static bool done = false;
  if (done) return;
  done = true;
  eng::ComponentTypes::Register<LevelPregnancyCutscene>("LevelPregnancyCutscene");
  eng::ComponentTypes::Register<Level13>("Level13");
}
