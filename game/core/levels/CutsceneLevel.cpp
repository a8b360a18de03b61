/*
 * Runs the level as one routine: init, an optional caption, two waits one after the other, then
 * the kill.
 */
#include "game/core/levels/CutsceneLevel.h"

#include "game/core/SimpleTextController.h"

void CutsceneLevel::Reflect(eng::Fields& f) {
  LevelBase::Reflect(f);
  f("duration", duration);
  f("caption", caption);
}

void CutsceneLevel::Start() { StartRoutine(Run()); }

eng::Routine CutsceneLevel::Run() {
  InitLevel();
  if (!caption.empty())
    if (SimpleTextController* text = SimpleTextController::Instance.Get())
      text->ShowText(duration, caption, TextPosition::MidTop);
  co_await eng::Wait::Seconds(duration);
  // Checked only after the full duration, so it can lengthen the scene but never shorten it.
  co_await eng::Wait::Until([this] { return CanPassVIP(); });
  KillLevel(true);
}
