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

namespace {

// The pool of a level still waiting for catches, with its baby; null otherwise.
const S::BabyPoolManager* OpenPool(LevelBase* level) {
  if (!level || level->isKilled) return nullptr;
  const S::BabyPoolManager* pool = level->object().GetComponentInChildren<S::BabyPoolManager>();
  if (!pool || !pool->babyRb || pool->completeRatio() >= 1) return nullptr;
  return pool;
}

}  // namespace

void RegisterPlayroomComponents() {
  eng::ComponentTypes::Register<S::SLevelBabyPool>("SLevelBabyPool");
  eng::ComponentTypes::Register<S::BabyPoolManager>("BabyPoolManager");
  eng::ComponentTypes::Register<S::SLevelTrainPuzzle>("SLevelTrainPuzzle");
  eng::ComponentTypes::Register<S::TrainPuzzleManager>("TrainPuzzleManager");
  // A level reloaded while the settings panel was open must not start with its taps ignored.
  // The pool's playthrough taps the baby once it stands well out of the balls (a tap lower down lands on
  // the balls in front of it). It offers more taps than catches are needed, since a ball bounced in front
  // of the baby can take one; once the catches are made the remaining waits pass at once and the
  // remaining taps find no baby to tap (they would land on the result screen).
  PlaythroughRunner::AddCondition("PoolBabyUp", [](LevelBase* level) {
    const S::BabyPoolManager* pool = OpenPool(level);
    if (!pool) return true;
    const float risen = pool->babyRb->transform().position().y - pool->_babyStartPos.y;
    return pool->_canBabyClicked && risen > 0.7f * S::BabyPoolManager::kSurfaceHeight;
  });
  PlaythroughRunner::AddTargetPicker("PoolBaby", [](LevelBase* level) -> eng::Object* {
    const S::BabyPoolManager* pool = OpenPool(level);
    if (!pool) return nullptr;
    eng::Transform* chest = pool->babyRb->transform().FindChild("TapPoint");
    return chest ? &chest->object() : &pool->babyRb->object();
  });
  GameLoop::AddPerLevelResetStep([] { S::BabyPoolManager::pause = false; });
}
