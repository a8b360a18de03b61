/*
 * Gathers the component registrations of the activity levels behind one call. The castle sandbox
 * types are registered directly, while the other activity groups are delegated to functions of
 * their own. A function-local flag makes repeated calls harmless.
 */
#include "game/activities/ActivityRegistration.h"

#include "game/activities/SLevelCastleSandbox.h"
#include "game/activities/heating/HeatingRegistration.h"
#include "game/activities/nursery/NurseryRegistration.h"
#include "game/activities/checkup/CheckupRegistration.h"
#include "game/activities/nose/NoseRegistration.h"
#include "game/activities/food/FoodRegistration.h"
#include "game/activities/reveal/RevealRegistration.h"
#include "game/activities/pinata/PinataRegistration.h"
#include "game/activities/party/PartyRegistration.h"
#include "game/activities/playroom/PlayroomRegistration.h"
#include "game/activities/sandbox/SandboxCastleManager.h"
#include "game/activities/sandbox/SandboxProps.h"
#include "game/activities/walker/WalkerRegistration.h"
#include "game/activities/swing/SwingRegistration.h"
#include "game/activities/wash/WashRegistration.h"
#include "platform/engine/ComponentTypes.h"

void RegisterActivityComponents() {
  // Set before the registrations run, so a later or nested call returns at once. It is a plain
  // bool: calls must not overlap on different threads.
  static bool done = false;
  if (done) return;
  done = true;

  // Each string here is the class name without its namespace; renaming a class does not change it.
  eng::ComponentTypes::Register<S::SLevelCastleSandbox>("SLevelCastleSandbox");
  eng::ComponentTypes::Register<S::SandboxCastleManager>("SandboxCastleManager");
  eng::ComponentTypes::Register<S::Shovel>("Shovel");
  eng::ComponentTypes::Register<S::Bucket>("Bucket");
  eng::ComponentTypes::Register<S::CastlePlaceTarget>("CastlePlaceTarget");
  RegisterHeatingComponents();
  RegisterCheckupComponents();
  RegisterNoseComponents();
  RegisterFoodComponents();
  RegisterNurseryComponents();
  RegisterRevealComponents();
  RegisterPlayroomComponents();
  RegisterWashComponents();
  RegisterWalkerComponents();
  RegisterPinataComponents();
  RegisterPartyComponents();
  RegisterSwingComponents();
}
