/*
 * Makes the clinic's components and Mom's T-shirt action available by name, and clears Mom's
 * shared state between levels.
 */
#include "game/story/ClinicRegistration.h"

#include "game/core/GameLoop.h"
#include "game/story/characters/Mom.h"
#include "game/story/characters/TshirtOpener.h"
#include "game/story/levels/Level1.h"
#include "platform/engine/Actions.h"
#include "platform/engine/ComponentTypes.h"

void RegisterClinicComponents() {
  // A second call returns early, so the reset step is not added twice.
  static bool done = false;
  if (done) return;
  done = true;
  eng::ComponentTypes::Register<Mom>("Mom");
  eng::ComponentTypes::Register<TshirtOpener>("TshirtOpener");
  eng::ComponentTypes::Register<Level1>("Level1");
  eng::Actions::Register("Mom.OpenTshirt", &Mom::OpenTshirt);

  GameLoop::AddPerLevelResetStep([] {
    Mom::Instance.Reset();
    Mom::CurrentWeight = 0;
  });
}
