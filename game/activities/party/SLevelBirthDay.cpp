/*
 * Runs the candle level as one routine: it opens the level, waits for the manager's verdict,
 * switches the manager off, then plays either the photo or the slow motion before ending and
 * killing the level. The slow motion changes the global clock, so slowMotion_ records it for
 * OnDisable to undo if the routine is cut short.
 */
#include "game/activities/party/SLevelBirthDay.h"

#include "game/core/ProgressBar.h"
#include "game/core/SimpleTextController.h"
#include "game/rewards/TakePhotoManager.h"
#include "game/toolkit/IKControl.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Time.h"
#include "platform/vcam.h"

namespace S {

void SLevelBirthDay::Reflect(eng::Fields& f) {
  ActivityLevel::Reflect(f);
  f("birthDayManager", birthDayManager);
  f("takePhotoCamera", takePhotoCamera);
  f("kidIK", kidIK);
}

void SLevelBirthDay::Start() { StartRoutine(LevelRoutine()); }

void SLevelBirthDay::SetSlowMotion(bool on) {
  slowMotion_ = on;
  eng::Time::SetTimeScale(on ? kSlowTimeScale : kNormalTimeScale);
  // The step shrinks with the time scale (0.02 * 0.3 = 0.006), so physics still steps about 50
  // times per real second and the slowed motion stays smooth.
  eng::Time::SetFixedDeltaTime(on ? kSlowFixedStep : kNormalFixedStep);
}

// A level skipped or torn down during the slow motion must not leave the next level slowed.
void SLevelBirthDay::OnDisable() {
  if (slowMotion_) SetSlowMotion(false);
}

eng::Routine SLevelBirthDay::LevelRoutine() {
  if (!birthDayManager)
    ENG_LOG_ERROR("%s: no birthDayManager set on the level; the activity cannot be played", object().name().c_str());

  InitLevel();
  co_await eng::Wait::Seconds(kBeginDelay);
  LevelBegin();
  _takePhotoManager = eng::Ref<TakePhotoManager>(FlowScreensTakePhoto());
  if (ProgressBar* bar = ProgressBar::Instance.Get()) bar->SetRatioImmediately(0);

  co_await eng::Wait::Until([this] {
    const BirthDayManager* m = birthDayManager.Get();
    return m && (m->hasFailed || m->hasSucceed);
  });
  // The manager takes no more input once either flag is set, so at most one is true and this one
  // alone tells the result.
  const bool won = birthDayManager->hasSucceed;
  // Switched off, the manager stops reading the finger; the blow it started plays to its end.
  birthDayManager->SetEnabled(false);
  if (SimpleTextController* texts = SimpleTextController::Instance.Get()) texts->HideText();

  if (won) {
    if (ProgressBar* bar = ProgressBar::Instance.Get()) bar->SetRatio(1);
    // Outlasts the blow, which takes about 0.67 s of breath and 0.75 s of leaning back.
    co_await eng::Wait::Seconds(kPhotoDelay);
    TakePhotoManager* photo = _takePhotoManager.Get();
    if (photo && takePhotoCamera) {
      photo->EnableTakePhoto(takePhotoCamera.Get());
      if (IKControl* ik = kidIK.Get()) ik->lookObj = eng::Ref<eng::Object>(&takePhotoCamera->object());
      // A photo manager that goes away also ends the wait, so the level can still finish.
      co_await eng::Wait::Until([this] { return !_takePhotoManager || _takePhotoManager->hasCompleted; });
    } else {
      ENG_LOG_INFO("%s: no photo manager or photo camera; the win goes without a photo", object().name().c_str());
    }
    LevelEnd(true, true, true, false);
  } else {
    if (ProgressBar* bar = ProgressBar::Instance.Get()) bar->SetRatioImmediately(0);
    SetSlowMotion(true);
    // Counted in real time: at a scale of 0.3, two game seconds would last about 6.7 real ones.
    co_await eng::Wait::RealSeconds(kSlowRealSeconds);
    SetSlowMotion(false);
    co_await eng::Wait::RealSeconds(kAfterSlowRealSeconds);
    LevelEnd(false, false, true, false);
  }
  co_await eng::Wait::Until([this] { return IsCompleted(); });
  KillLevel(true);
}

}  // namespace S
