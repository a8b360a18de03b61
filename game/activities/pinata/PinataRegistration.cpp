#include "game/activities/pinata/PinataRegistration.h"

#include "game/activities/pinata/PinataManager.h"
#include "game/activities/pinata/SLevelPinata.h"
#include "game/core/GameLoop.h"
#include "game/core/LevelBase.h"
#include "game/core/Playthrough.h"
#include "game/toolkit/BarController.h"
#include "platform/engine/Object.h"
#include "platform/engine/Time.h"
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

  // The pinata's playthrough taps only when a tap would swing: the bar runs and no swing is under way.
  PlaythroughRunner::AddCondition("PinataSwingReady", [](LevelBase* level) {
    S::PinataManager* manager = level ? level->object().GetComponentInChildren<S::PinataManager>() : nullptr;
    if (!manager || manager->Busy() || manager->completeRatio >= 1 || eng::Time::TimeScale() <= 0) return false;
    BarController* bar = manager->powerBar ? manager->powerBar.Get() : BarController::Instance.Get();
    return bar && bar->object().activeInHierarchy() && !bar->slowDown;
  });

  // A level reloaded while the settings panel was open must not start paused.
  GameLoop::AddPerLevelResetStep([] { S::PinataManager::pause = false; });
}
