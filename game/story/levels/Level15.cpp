#include "game/story/levels/Level15.h"

#include "game/core/SimpleTextController.h"
#include "game/story/levels/StorySteps.h"
#include "game/story/newborn/BabyNaming.h"

void Level15::Start() { StartRoutine(Run()); }

eng::Routine Level15::Run() {
  InitLevel();
  co_await eng::Wait::Seconds(0.25f);
  LevelBegin();
  while (!MBabyNamingManager::IsAnswered) co_await eng::Wait::NextFrame();
  StorySteps::HideText();
  co_await eng::Wait::Seconds(0.25f);
  // A wrong name makes the baby cry, but naming the baby is a win whatever the name.
  LevelEnd(true, false, true, false);
  co_await StorySteps::CloseOut(*this, 0.65f, true);
}
