/*
 * Plays the level as a wait on the static flag MBabyDragSelection::IsItCompleted, which is set
 * when the paper is full; the wait has no losing way out.
 */
#include "game/story/levels/Level16.h"

#include "game/core/UIManager.h"
#include "game/story/levels/StorySteps.h"
#include "game/story/newborn/BabyFootprints.h"

void Level16::Start() { StartRoutine(Run()); }

eng::Routine Level16::Run() {
  InitLevel();
  co_await eng::Wait::Seconds(0.35f);
  LevelBegin();
  if (UIManager* ui = UIManager::Instance.Get()) ui->HideCrossPromo();
  while (!MBabyDragSelection::IsItCompleted) co_await eng::Wait::NextFrame();
  co_await eng::Wait::Seconds(0.25f);
  LevelEnd(true, false, true, false);
  co_await StorySteps::CloseOut(*this, 0.7f, true);
}
