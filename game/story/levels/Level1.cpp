#include "game/story/levels/Level1.h"

#include "game/story/characters/Mom.h"
#include "game/story/levels/StorySteps.h"
#include "game/toolkit/TutorialHandArrow.h"
#include "platform/animation.h"
#include "platform/engine/Object.h"

void Level1::Start() { StartRoutine(Run()); }

eng::Routine Level1::Run() {
  co_await eng::Wait::Seconds(0.9f);
  InitLevel();
  LevelBegin();
  co_await eng::Wait::Seconds(0.3f);
  StorySteps::HandHint(true);
  co_await eng::Wait::Seconds(0.2f);
  if (TutorialHandArrow* hand = TutorialHandArrow::Instance.Get())
    if (eng::Transform* gesture = hand->transform().ChildCount() > 0 ? hand->transform().Child(0) : nullptr)
      if (eng::ClipPlayer* clip = gesture->object().GetComponent<eng::ClipPlayer>()) clip->Play();

  while (Mom::CurrentWeight < kOpenWeight) {
    StorySteps::BarTo(Mom::CurrentWeight / kOpenWeight);
    co_await eng::Wait::NextFrame();
  }
  LevelEnd(true, true, true, false);
  co_await StorySteps::CloseOut(*this, 1, true);
}
