#include "game/activities/pinata/PinataRegistration.h"

#include "game/activities/pinata/PinataManager.h"
#include "game/activities/pinata/SLevelPinata.h"
#include "game/core/GameLoop.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/physics.h"

void RegisterPinataComponents() {
  eng::ComponentTypes::Register<S::SLevelPinata>("SLevelPinata");
  eng::ComponentTypes::Register<S::PinataManager>("PinataManager");
  eng::ComponentTypes::Register<S::Baseball>("Baseball");
  // The bat sweeps only the pinata's pieces; their layer has a name the bat can ask for.
  if (eng::Physics::NameToLayer(S::Baseball::kPieceLayer) < 0 &&
      eng::Physics::LayerToName(S::Baseball::kPieceLayerIndex).empty())
    eng::Physics::SetLayerName(S::Baseball::kPieceLayerIndex, S::Baseball::kPieceLayer);

  // A level reloaded while the settings panel was open must not start paused.
  GameLoop::AddPerLevelResetStep([] { S::PinataManager::pause = false; });
}
