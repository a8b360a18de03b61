#include "game/activities/playroom/PlayroomRegistration.h"

#include "game/activities/playroom/BabyPoolManager.h"
#include "game/activities/playroom/SLevelBabyPool.h"
#include "game/activities/playroom/SLevelTrainPuzzle.h"
#include "game/activities/playroom/TrainPuzzleManager.h"
#include "game/core/GameLoop.h"
#include "platform/engine/ComponentTypes.h"

void RegisterPlayroomComponents() {
  eng::ComponentTypes::Register<S::SLevelBabyPool>("SLevelBabyPool");
  eng::ComponentTypes::Register<S::BabyPoolManager>("BabyPoolManager");
  eng::ComponentTypes::Register<S::SLevelTrainPuzzle>("SLevelTrainPuzzle");
  eng::ComponentTypes::Register<S::TrainPuzzleManager>("TrainPuzzleManager");
  // A level reloaded while the settings panel was open must not start with its taps ignored.
  GameLoop::AddPerLevelResetStep([] { S::BabyPoolManager::pause = false; });
}
