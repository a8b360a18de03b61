/*
 * Waits for the bag's completed flag, holds the packed bag on view, then passes the bag's
 * correctness flag on as the level's result.
 */
#include "game/story/levels/Level17.h"

#include "game/story/bag/MFillBagDragManager.h"
#include "game/story/levels/StorySteps.h"

void Level17::Start() { StartRoutine(Run()); }

eng::Routine Level17::Run() {
  InitLevel();
  co_await eng::Wait::Seconds(0.3f);
  LevelBegin();
  co_await eng::Wait::Until([] { return MFillBagDragManager::IsItCompleted; });
  co_await eng::Wait::Seconds(kResultDelay);
  LevelEnd(MFillBagDragManager::IsItCorrect, false, true, false);
  co_await StorySteps::CloseOut(*this, 0.75f, true);
}
