/*
 * Runs a tapping level as one routine that polls a counter every frame. Taps arrive from outside
 * the routine through CountTap, which raises tapsDone only while playing_ is set; the routine
 * compares that count with the target and the clock, and animates the dot in between. The dot is
 * looked up again after waits, since it may be gone by then.
 */
#include "game/core/levels/TapDotLevel.h"

#include <algorithm>
#include <cmath>

#include "game/core/GameLoop.h"
#include "game/core/ProgressBar.h"
#include "game/toolkit/SimpleScreenClick.h"

#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Time.h"

void TapDotLevel::Reflect(eng::Fields& f) {
  LevelBase::Reflect(f);
  f("dot", dot);
  f("taps", taps);
  f("beginDelay", beginDelay);
  f("endDelay", endDelay);
  f("timeLimit", timeLimit);
  f("giveCoin", giveCoin);
  f("hideAtKill", hideAtKill);
  f("dotPositions", dotPositions);
  f("pulseAmount", pulseAmount);
  f("pulseSpeed", pulseSpeed);
}

void TapDotLevel::Start() { StartRoutine(Run()); }

// Taps during beginDelay or after the result are dropped here. With three positions the first tap
// moves the dot to index 1, the second to index 2 and the third back to index 0, where Run placed
// it at the start.
void TapDotLevel::CountTap() {
  if (!playing_) return;
  tapsDone += 1;
  if (ProgressBar* bar = ProgressBar::Instance.Get()) bar->SetRatio(completeRatio());
  if (eng::Object* target = dot.Get(); target && !dotPositions.empty())
    target->transform().SetLocalPosition(dotPositions[static_cast<size_t>(tapsDone) % dotPositions.size()]);
  GameLoop::HapticSoft();
}

// Scales from the stored dotScale_, not the current scale, so the pulse never accumulates. With
// the defaults, 1/6 s gives a phase of a quarter turn and a factor of 1.15; the low point is 0.85.
void TapDotLevel::Pulse(double since) {
  eng::Object* target = dot.Get();
  if (!target) return;
  float phase = static_cast<float>(since) * pulseSpeed * 6.2831853f;
  target->transform().SetLocalScale(dotScale_ * (1.0f + pulseAmount * std::sin(phase)));
}

// One tap of three gives about 0.33. A target of zero or less reads as complete, which also avoids
// the division by zero.
float TapDotLevel::completeRatio() const {
  if (taps <= 0) return 1.0f;
  return std::clamp(static_cast<float>(tapsDone) / static_cast<float>(taps), 0.0f, 1.0f);
}

void TapDotLevel::OnAnyTap(int32_t) { CountTap(); }

eng::Routine TapDotLevel::Run() {
  InitLevel();
  if (eng::Object* target = dot.Get()) {
    dotScale_ = target->transform().localScale();
    if (!dotPositions.empty()) target->transform().SetLocalPosition(dotPositions.front());
  }
  eng::Object* target = dot.Get();
  if (target && !target->GetComponentInChildren<SimpleScreenClick>(true)) {
    // Nothing would ever report a tap on it: let any tap count rather than leave the level unwinnable.
    ENG_LOG_WARN("TapDotLevel %s: dot \"%s\" has no SimpleScreenClick; any tap counts", object().name().c_str(),
                 target->name().c_str());
    target = nullptr;
  }
  // Registered only when the dot cannot report taps itself.
  if (!target) AddEvent(Events::EventName::TouchEnd, Bind(&TapDotLevel::OnAnyTap, "OnAnyTap"));
  co_await eng::Wait::Seconds(beginDelay);
  LevelBegin();
  playing_ = true;
  const double started = eng::Time::GameTime();
  bool lost = false;
  for (;;) {
    // Tested before the time limit, so a last tap that lands as time runs out still wins. With
    // taps at 0 the level is won on the first pass, without waiting a frame.
    if (tapsDone >= taps) break;
    // Counted from after LevelBegin, so beginDelay does not use up play time.
    if (timeLimit > 0 && eng::Time::GameTime() - started >= timeLimit) {
      lost = true;
      break;
    }
    Pulse(eng::Time::GameTime() - started);
    co_await eng::Wait::NextFrame();
  }
  playing_ = false;
  // The loop can stop at any point of the pulse, so the original size is put back.
  if (eng::Object* target = dot.Get()) target->transform().SetLocalScale(dotScale_);
  LevelEnd(!lost, true, giveCoin);
  co_await eng::Wait::Until([this] { return IsCompleted(); });
  co_await eng::Wait::Seconds(endDelay);
  KillLevel(hideAtKill);
}
