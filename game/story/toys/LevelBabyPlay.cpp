/*
 * Plays the two baby levels as routines that Start launches and that run from InitLevel to
 * StorySteps::CloseOut. Both wait a second, begin the level and give control to PlayUntilDecided,
 * which polls the mini-game each frame until it reports finishedLevel. The toy level then leaves
 * time for the reaction and takes a photo before LevelEnd; the block level only pauses briefly.
 * Each level takes its result from the game's finishedLevelSuccessfully.
 */
#include "game/story/toys/LevelBabyPlay.h"

#include "game/rewards/TakePhotoManager.h"
#include "game/story/levels/StorySteps.h"
#include "game/story/toys/BabyBlocks.h"
#include "game/story/toys/BabyToy.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"
#include "platform/vcam.h"

namespace {

// Starts the game and mirrors its fill into the bar until it is decided.
template <class Game>
eng::Routine PlayUntilDecided(Game& game) {
  // StartGame has to come before the loop: in the toy game it clears finishedLevel, which would
  // otherwise still hold an earlier decision and end the loop at once.
  game.StartGame();
  while (!game.finishedLevel) {
    StorySteps::BarTo(game.GetFillRate());
    co_await eng::Wait::NextFrame();
  }
  // The loop stops without showing the deciding move, so the bar is set once more; in the toy game
  // this is the step from 0 to 1.
  StorySteps::BarTo(game.GetFillRate());
}

}  // namespace

void LevelBabyToy::Reflect(eng::Fields& f) {
  LevelBase::Reflect(f);
  f("miniGameManager", miniGameManager);
  f("babyFaceCamera", babyFaceCamera);
}

void LevelBabyToy::Start() { StartRoutine(Run()); }

eng::Routine LevelBabyToy::Run() {
  InitLevel();
  co_await eng::Wait::Seconds(1);
  LevelBegin();
  takePhotoManager = FlowScreensTakePhoto();
  M::BabyToy::MiniGameManager* game = miniGameManager.Get();
  if (!game) {
    ENG_LOG_ERROR("LevelBabyToy \"%s\": no miniGameManager; the level cannot be played", object().name().c_str());
    co_return;
  }
  co_await PlayUntilDecided(*game);

  // A crying baby needs this time: the toy is thrown during the first second and the crying
  // animation is triggered after it, which leaves about two seconds to watch.
  co_await eng::Wait::Seconds(kReactionSeconds);
  StorySteps::HideText();
  // Disabling the game also switches off its drag manager through OnDisable; the result read
  // further down is left as it was.
  game->SetEnabled(false);
  if (TakePhotoManager* photo = takePhotoManager.Get()) {
    photo->EnableTakePhoto(babyFaceCamera.Get());
    co_await eng::Wait::Until([this] {
      // A photo manager that goes away ends the wait: the level never hangs on it.
      TakePhotoManager* p = takePhotoManager.Get();
      return !p || p->hasCompleted;
    });
  } else {
    ENG_LOG_WARN("LevelBabyToy \"%s\": no \"TakePhoto\" photo manager on the level-flow screens; no photo is taken",
                 object().name().c_str());
  }
  const bool s = game->finishedLevelSuccessfully;
  LevelEnd(s, s, true, false);
  co_await StorySteps::CloseOut(*this, 0, true);
}

void LevelBabyBlock::Reflect(eng::Fields& f) {
  LevelBase::Reflect(f);
  f("miniGameManager", miniGameManager);
}

void LevelBabyBlock::Start() { StartRoutine(Run()); }

eng::Routine LevelBabyBlock::Run() {
  InitLevel();
  co_await eng::Wait::Seconds(1);
  LevelBegin();
  M::BabyBlocks::MiniGameManager* game = miniGameManager.Get();
  if (!game) {
    ENG_LOG_ERROR("LevelBabyBlock \"%s\": no miniGameManager; the level cannot be played", object().name().c_str());
    co_return;
  }
  co_await PlayUntilDecided(*game);
  co_await eng::Wait::Seconds(kResultDelay);
  const bool s = game->finishedLevelSuccessfully;
  LevelEnd(s, s, true, false);
  co_await StorySteps::CloseOut(*this, 0, true);
}
