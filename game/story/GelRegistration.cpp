/*
 * Makes the gel components and levels available to content by name; the strings must match those
 * that content uses.
 */
#include "game/story/GelRegistration.h"

#include "game/story/BellyGel.h"
#include "game/story/instruments/UltrasoundCam.h"
#include "game/story/levels/GelLevels.h"
#include "platform/engine/ComponentTypes.h"

void RegisterGelComponents() {
  // Later calls return at once, so each type is registered a single time.
  static bool done = false;
  if (done) return;
  done = true;
  eng::ComponentTypes::Register<BellyGelLayer>("BellyGelLayer");
  eng::ComponentTypes::Register<GelSmear>("GelSmear");
  eng::ComponentTypes::Register<UltrasoundCam>("UltrasoundCam");
  eng::ComponentTypes::Register<Level2>("Level2");
  eng::ComponentTypes::Register<Level3>("Level3");
  eng::ComponentTypes::Register<Level4>("Level4");
}
