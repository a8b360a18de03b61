/*
 * Runs one level: after the hand hints it polls Mom::CurrentWeight, which it only reads, and ends
 * the level once that reaches kOpenWeight.
 */
#include "game/story/levels/Level1.h"

#include "game/story/characters/Mom.h"
#include "game/story/characters/TshirtOpener.h"
#include "game/story/levels/StorySteps.h"
#include "platform/engine/Object.h"

void Level1::Start() { StartRoutine(Run()); }

eng::Routine Level1::Run() {
  co_await eng::Wait::Seconds(0.9f);
  InitLevel();
  LevelBegin();
  co_await eng::Wait::Seconds(0.3f);
  StorySteps::HandHint(true);
  co_await eng::Wait::Seconds(0.2f);
  // The hand shows the stroke on the belly itself.
  TshirtOpener* opener = object().GetComponent<TshirtOpener>();
  // The swipe hint needs both the belly point and the opener on this object; if either is missing,
  // the level goes on without it.
  if (eng::Transform* belly = StorySteps::BellyPoint("BellyCenter"); belly && opener)
    StorySteps::HandHintSwipe(*belly, opener->requiredDir, 260);

  while (Mom::CurrentWeight < kOpenWeight) {
    StorySteps::BarTo(Mom::CurrentWeight / kOpenWeight);
    co_await eng::Wait::NextFrame();
  }
  LevelEnd(true, true, true, false);
  co_await StorySteps::CloseOut(*this, 1, true);
}
