#include "game/activities/playroom/PlayroomRegistration.h"

#include "game/activities/playroom/BabyPoolManager.h"
#include "game/activities/playroom/SLevelBabyPool.h"
#include "game/activities/playroom/SLevelTrainPuzzle.h"
#include "game/activities/playroom/TrainPuzzleManager.h"
#include "game/core/GameLoop.h"
#include "game/core/LevelBase.h"
#include "game/core/Playthrough.h"
#include "platform/engine/Object.h"
#include "platform/physics.h"
#include "platform/engine/ComponentTypes.h"

void RegisterPlayroomComponents() {
  eng::ComponentTypes::Register<S::SLevelBabyPool>("SLevelBabyPool");
  eng::ComponentTypes::Register<S::BabyPoolManager>("BabyPoolManager");
  eng::ComponentTypes::Register<S::SLevelTrainPuzzle>("SLevelTrainPuzzle");
  eng::ComponentTypes::Register<S::TrainPuzzleManager>("TrainPuzzleManager");
  // A level reloaded while the settings panel was open must not start with its taps ignored.
  // The pool's playthrough taps the baby once it stands well out of the balls (a tap lower down lands on
  // the balls in front of it); once the level is over the remaining taps pass at once.
  PlaythroughRunner::AddCondition("PoolBabyUp", [](LevelBase* level) {
    if (!level || level->isKilled) return true;
    const S::BabyPoolManager* pool = level->object().GetComponentInChildren<S::BabyPoolManager>();
    const eng::Rigidbody* baby = pool ? pool->babyRb.Get() : nullptr;
    if (!baby) return true;
    const float risen = baby->transform().position().y - pool->_babyStartPos.y;
    return pool->_canBabyClicked && risen > 0.7f * S::BabyPoolManager::kSurfaceHeight;
  });
  GameLoop::AddPerLevelResetStep([] { S::BabyPoolManager::pause = false; });
}
