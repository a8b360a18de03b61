/*
 * Plays the birth message as one routine launched by Start: init, sound, delayed text, reading
 * pause, win, then cleanup. A missing sound or text controller does not stop the sequence.
 */
#include "game/story/gates/Level13.h"

#include "game/core/GameLoop.h"
#include "game/core/Localization.h"
#include "game/core/SimpleTextController.h"
#include "platform/audio.h"
#include "platform/engine/Log.h"
#include "platform/engine/Reflect.h"

void Level13::Reflect(eng::Fields& f) {
  LevelBase::Reflect(f);
  f("audioClip", audioClip);
}

void Level13::Start() { StartRoutine(Run()); }

eng::Routine Level13::Run() {
  InitLevel();
  if (audioClip) GameLoop::PlaySound(audioClip, 0.5f, 1, false);
  co_await eng::Wait::Seconds(kMessageDelaySeconds);
  if (SimpleTextController* tip = SimpleTextController::Instance.Get())
    tip->ShowText(0, Localization::Localized(tutorialText), TextPosition::Bottom);
  else
    ENG_LOG_WARN("Level13: no text controller in the scene; the message is not shown");
  co_await eng::Wait::Seconds(kReadSeconds);
  LevelEnd(true, true, true, false);
  // Cleanup is held back until IsCompleted() turns true, which is checked from 3.5 s (0.5 + 3)
  // after the start.
  co_await eng::Wait::Until([this] { return IsCompleted(); });
  GameLoop::StopSound();
  KillLevel(true);
}
