// The countdown dial of timed levels: a radial fill and a hand that run down one turn per timeCycle
// seconds; the dial pops in when a count starts and out shortly after it reaches zero.
#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/tween.h"
#include "platform/ui.h"

class TimeCounterUI : public eng::Component {
 public:
  /// The dial enabled last; reads null once destroyed.
  static eng::Ref<TimeCounterUI> Instance;

  float currentTime = 0.25f;                 ///< time left, fraction of a full dial turn
  float totalTime = 0.25f;                   ///< time of the count, fraction of a full dial turn
  float timeCycle = 12;                      ///< E: seconds for a full dial turn
  eng::Ref<eng::Image> fillerImage;          ///< E: radial fill
  eng::Ref<eng::Object> arrow;               ///< E: the dial's hand (turned about the screen's depth axis)
  eng::RoutineHandle countRoutine;           ///< the count (stays set once a count was started)
  eng::TweenHandle tweener;                  ///< show or hide tween

  /// Starts a count of `time` seconds; ignored once a count was started unless `overrideTime`.
  void SetTimer(float time, bool overrideTime);
  /// Stops the count where it is.
  void Pause();
  /// Goes on with a paused count from where it stopped; nothing before a count, while one runs or once it ran out.
  void Resume();
  /// Time left, fraction of a dial turn.
  float GetTimeLeft() const { return currentTime; }
  /// Time of the count, fraction of a dial turn.
  float GetTotalTime() const { return totalTime; }
  /// True once a count has been started (also after it ended or was paused).
  bool IsActive() const { return countStarted_; }

  void Reflect(eng::Fields& f) override;
  void OnEnable() override;

 private:
  eng::Routine Count();
  void ShowFraction();
  eng::Transform* Dial() const;
  bool countStarted_ = false;
};
