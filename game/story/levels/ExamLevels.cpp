/*
 * Runs three levels as coroutines: Start hands Run to StartRoutine, and Run calls InitLevel before
 * LevelBegin, polls a scene object once per frame until its goal is met, then calls LevelEnd and
 * awaits CloseOut. The tools and the question are held as Refs and looked up again after waits,
 * since they may be gone when the routine resumes. HeartValue, ShowsHighPulse and ListenRatio keep
 * the arithmetic apart from the scene, working on their arguments alone.
 */
#include "game/story/levels/ExamLevels.h"

#include <algorithm>
#include <cmath>

#include "game/core/GameRandom.h"
#include "game/core/ProgressBar.h"
#include "game/core/UIManager.h"
#include "game/story/LiquidParticle.h"
#include "game/story/choices/QuestionButtons.h"
#include "game/story/levels/StorySteps.h"
#include "game/toolkit/Aligner.h"
#include "game/toolkit/DragDrop.h"
#include "platform/animation.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Time.h"
#include "platform/input.h"
#include "platform/ui.h"

namespace {

void HideCrossPromo() {
  if (UIManager* ui = UIManager::Instance.Get()) ui->HideCrossPromo();
}

}  // namespace

// ---- Level5: the gender question ------------------------------------------------------------------

void Level5::Start() { StartRoutine(Run()); }

eng::Routine Level5::Run() {
  StorySteps::OpenTshirt();
  // Without the gel the player never saw the scan, so whatever they answer counts.
  const bool alwaysCorrect = !LiquidParticle::Instance;
  InitLevel();
  LevelBegin();
  eng::Ref<QuestionButtons> question = QuestionButtons::Instance;
  if (QuestionButtons* q = question.Get()) {
    q->Show();
  } else {
    ENG_LOG_WARN("Level5 %s: no QuestionButtons in the scene; the level counts as answered", object().name().c_str());
  }
  co_await eng::Wait::Seconds(0.35f);
  HideCrossPromo();

  while (question && !question->isAnswered) co_await eng::Wait::NextFrame();
  // A question that is missing, or goes away during the wait, also ends the loop above and counts
  // as correct, so the level can still finish.
  const bool correct = alwaysCorrect || !question || question->isAnswerCorrect;

  StorySteps::BarAtOnce(1);
  co_await eng::Wait::Seconds(kAnswerShowSeconds);
  if (QuestionButtons* q = question.Get()) q->Hide();
  LevelEnd(correct, true, true, false);
  co_await StorySteps::CloseOut(*this, kCloseOutSeconds, true);
}

// ---- Level6: stethoscope and pulse ----------------------------------------------------------------

float Level6::HeartValue(float maxDistance, float distance, bool touchHeld) {
  if (!touchHeld) return 0;
  if (!(distance > 0)) return 1;
  // With maxDistance 0.2 and distance 0.4 the gauge shows 0.5^0.75, about 0.59; at 0.2 or nearer
  // the cap holds it at 1.
  return std::min(std::pow(maxDistance / distance, 0.75f), 1.0f);
}

bool Level6::ShowsHighPulse(int64_t frame, int32_t a, int32_t b) {
  const int64_t f = frame % kPulseCycle;
  // Both ends are excluded: a = 20 and b = 5 give positions 6 to 19, while a = 15 and b = 14 leave
  // no frame for the higher reading.
  return f < a && f > b;
}

void Level6::Reflect(eng::Fields& f) {
  LevelBase::Reflect(f);
  f("pulseAnimator", pulseAnimator);
  f("pulseText", pulseText);
  f("fillHeart", fillHeart);
}

void Level6::Start() { StartRoutine(Run()); }

eng::Routine Level6::Run() {
  StorySteps::OpenTshirt();
  InitLevel();
  eng::Ref<Aligner> stethoscope = Aligner::Instance;
  if (Aligner* tool = stethoscope.Get()) {
    eng::Transform* target = StorySteps::BellyPoint("SteteskopTarget");
    tool->targetTransform = target ? &target->object() : nullptr;
  } else {
    ENG_LOG_WARN("Level6 %s: no Aligner (the stethoscope) in the scene", object().name().c_str());
  }
  co_await eng::Wait::Seconds(0.35f);
  LevelBegin();
  if (Aligner* tool = stethoscope.Get()) tool->isActive = false;
  co_await eng::Wait::Seconds(0.35f);
  StorySteps::HandHint(true);
  co_await eng::Wait::Seconds(1.0f);
  StorySteps::HandHint(false);

  a_ = GameRandom::RangeInclusive(kHighMin, kHighMax);
  b_ = GameRandom::RangeInclusive(kLowMin, kLowMax);
  for (;;) {
    Aligner* tool = stethoscope.Get();
    const float listened = tool ? tool->totalTimeCloseToTarget : 0;
    if (listened >= kListenSeconds) {
      // No null check is needed here: without a tool, listened is 0 and this branch is not
      // reached.
      tool->isActive = false;
      StorySteps::BarAtOnce(1);
      StorySteps::HideText();
      co_await eng::Wait::Seconds(0.1f);
      LevelEnd(true, true, true, false);
      co_await StorySteps::CloseOut(*this, 1, true);
      co_return;
    }
    StorySteps::BarTo(listened / kListenSeconds);
    if (tool) {
      const float distance = tool->GetDistanceToTarget();
      const float heart = HeartValue(tool->maxDistanceToTarget, distance, eng::Input::PointerHeld());
      if (ProgressBar* bar = ProgressBar::Instance.Get()) bar->SetHeartRatioImmediately(heart, fillHeart.Get());
      ShowPulse(heart, distance < tool->maxDistanceToTarget);
    }
    co_await eng::Wait::NextFrame();
  }
}

// Near the target with a finger down, heart is 1 and the speed 0.7. Further off, the fourth power
// makes the speed fall steeply, so a heart of 0.59 gives about 0.03. Without a touch both heart
// and speed are 0, though a number is still shown when near.
void Level6::ShowPulse(float heart, bool near) {
  const char* reading = "--";
  float speed = std::pow(0.7f * heart, 4.0f);
  if (near) {
    speed = 0.7f * heart;
    const int64_t frame = eng::Time::FrameCount();
    if (ShowsHighPulse(frame, a_, b_)) {
      reading = "97";
    } else {
      reading = "96";
      // Position 60 lies past the largest possible a, 54, so a new window takes effect in the next
      // cycle and cannot cut into the one being shown. If the tool is not near on that frame, the
      // old window stays for another cycle.
      if (frame % kPulseCycle == kRedrawAt) {
        a_ = GameRandom::RangeInclusive(kHighMin, kHighMax);
        b_ = GameRandom::RangeInclusive(kLowMin, kLowMax);
      }
    }
  }
  if (eng::Animator* pulse = pulseAnimator.Get()) pulse->SetFloat("Speed", speed);
  if (eng::Text* text = pulseText.Get(); text && text->text != reading) text->text = reading;
}

// ---- Level7: headphones ---------------------------------------------------------------------------

float Level7::ListenRatio(float now, float lastTargetDropTime) {
  // A drop at 10 s gives 0.5 at 11.5 s.
  const float ratio = (now - lastTargetDropTime) / kListenSeconds;
  return std::isfinite(ratio) ? std::clamp(ratio, 0.0f, 1.0f) : 0.0f;
}

void Level7::Start() { StartRoutine(Run()); }

eng::Routine Level7::Run() {
  StorySteps::OpenTshirt();
  eng::Transform* headphones = transform().Find("HEADPHONE");
  eng::Ref<DragDrop> drag = headphones ? headphones->object().GetComponent<DragDrop>() : nullptr;
  if (DragDrop* d = drag.Get()) {
    eng::Transform* target = StorySteps::BellyPoint("HeadphoneTarget");
    d->targetTransform = target ? &target->object() : nullptr;
  } else {
    ENG_LOG_WARN("Level7 %s: no DragDrop on the child \"HEADPHONE\"", object().name().c_str());
  }
  InitLevel();
  co_await eng::Wait::Seconds(0.35f);
  if (ProgressBar* bar = ProgressBar::Instance.Get()) bar->SetBar(false);
  LevelBegin();
  HideCrossPromo();
  eng::Transform* notes = transform().Find("MusicParticle");
  eng::Ref<eng::Object> music = notes ? &notes->object() : nullptr;

  for (;;) {
    const float now = static_cast<float>(eng::Time::GameTime());
    const float dropped = drag ? drag->lastTargetDropTime : DragDrop::kNotOnTarget;
    // Before the first drop, dropped is the largest float, so the difference is hugely negative
    // and the loop goes on. A later drop time starts the count again.
    if (now - dropped >= kListenSeconds) break;
    if (eng::Object* m = music.Get()) m->SetActive(drag && drag->dropTarget);
    StorySteps::BarTo(ListenRatio(now, dropped));
    co_await eng::Wait::NextFrame();
  }
  LevelEnd(true, true, true, false);
  co_await StorySteps::CloseOut(*this, 1, true);
}
