/*
 * Runs the countdown in a routine that takes each frame's time off currentTime and redraws the
 * fill and hand from it. SetTimer sets the fraction and starts the routine; Pause stops it but
 * keeps currentTime, from which Resume starts a fresh routine.
 */
#include "game/core/TimeCounterUI.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Time.h"

eng::Ref<TimeCounterUI> TimeCounterUI::Instance;

void TimeCounterUI::Reflect(eng::Fields& f) {
  f("timeCycle", timeCycle);
  f("fillerImage", fillerImage);
  f("arrow", arrow);
}

void TimeCounterUI::OnEnable() { Instance = this; }

eng::Transform* TimeCounterUI::Dial() const { return transform().Child(0); }

void TimeCounterUI::ShowFraction() {
  if (eng::Image* fill = fillerImage.Get()) fill->SetFillAmount(currentTime);
  if (eng::Object* hand = arrow.Get()) hand->transform().SetLocalEulerAngles(eng::vec3(0, 0, -360.0f * currentTime));
}

void TimeCounterUI::SetTimer(float time, bool overrideTime) {
  if (countStarted_ && !overrideTime) return;
  if (eng::Transform* dial = Dial()) {
    tweener.Kill();
    tweener = eng::Tween::Scale(*dial, 1.0f, 0.25f).SetUnscaled();
  }
  // A cycle of zero or less falls back to 12, which avoids dividing by zero; Count applies the
  // same rule.
  float cycle = timeCycle > 0 ? timeCycle : 12.0f;
  float seconds = std::isfinite(time) ? std::max(time, 0.0f) : 0.0f;
  // For example, 3 s with a 12 s cycle gives 0.25, a hand angle of -90 degrees.
  currentTime = totalTime = seconds / cycle;
  ShowFraction();
  StopRoutine(countRoutine);
  countRoutine = StartRoutine(Count());
  countStarted_ = true;
}

void TimeCounterUI::Pause() { StopRoutine(countRoutine); }

void TimeCounterUI::Resume() {
  if (!countStarted_ || currentTime <= 0 || countRoutine.IsRunning()) return;
  countRoutine = StartRoutine(Count());
}

eng::Routine TimeCounterUI::Count() {
  // The frame that started the count has already run its time; counting begins with the next one.
  co_await eng::Wait::EndOfFrame();
  while (currentTime > 0) {
    co_await eng::Wait::EndOfFrame();
    float cycle = timeCycle > 0 ? timeCycle : 12.0f;
    // The last frame usually overshoots; the clamp makes the count end at exactly 0.
    currentTime = std::max(0.0f, currentTime - eng::Time::DeltaTime() / cycle);
    ShowFraction();
  }
  co_await eng::Wait::Seconds(0.1f);
  if (eng::Transform* dial = Dial()) {
    tweener.Kill();
    tweener = eng::Tween::Scale(*dial, 0.0f, 0.25f).SetUnscaled();
  }
}
