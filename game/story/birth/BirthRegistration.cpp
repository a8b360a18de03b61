#include "game/story/birth/BirthRegistration.h"

#include "game/core/Playthrough.h"
#include "game/story/birth/BirthLevels.h"
#include "game/story/birth/SceneCalls.h"
#include "game/toolkit/BarController.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Object.h"
#include "platform/engine/Time.h"

void RegisterBirthComponents() {
  static bool done = false;
  if (done) return;
  done = true;
  eng::ComponentTypes::Register<Level18>("Level18");
  eng::ComponentTypes::Register<Level10>("Level10");
  eng::ComponentTypes::Register<Level11>("Level11");
  eng::ComponentTypes::Register<HoldButton>("HoldButton");
  eng::ComponentTypes::Register<TimedCall>("TimedCall");

  // The breathing's playthrough taps whenever a touch would stop the bar and the game runs; once the
  // level is over its remaining taps pass at once.
  PlaythroughRunner::AddCondition("BreathReady", [](LevelBase* level) {
    if (!level || level->isKilled) return true;
    Level10* breathing = dynamic_cast<Level10*>(level);
    return !breathing || (breathing->IsWaitingForBreath() && eng::Time::TimeScale() > 0);
  });
}
