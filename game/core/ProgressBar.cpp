/*
 * Drives a level's progress bar: the bar and its label scale in and out with tweens, while the
 * fill follows a target ratio. OnEnable finds the two fills among the children and shrinks
 * everything to zero, so the bar stays invisible until SetLevel or Show runs. Levels then set the
 * target, and Update eases the normal fill towards it and copies the result to the red one. The
 * heart gauge runs separately, on a looping tween that Hide also stops.
 */
#include "game/core/ProgressBar.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "game/core/GameLoop.h"
#include "game/core/UIManager.h"
#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Time.h"

eng::Ref<ProgressBar> ProgressBar::Instance;
int32_t ProgressBar::CurrentLevel = 0;

namespace {
eng::Image* ChildImage(eng::Object& o, int index) {
  eng::Transform* child = o.transform().Child(index);
  return child ? child->object().GetComponent<eng::Image>() : nullptr;
}
}  // namespace

void ProgressBar::Reflect(eng::Fields& f) {
  f("levelText", levelText);
  f("heartBeatClip", heartBeatClip);
}

void ProgressBar::OnEnable() {
  Instance = this;
  // Content with fewer children simply has no (red) fill.
  fillImage1 = ChildImage(object(), 0);
  fillImage2 = ChildImage(object(), 1);
  transform().SetLocalScale(eng::vec3(0));
  if (eng::Text* label = levelText.Get()) label->transform().SetLocalScale(eng::vec3(0));
}

void ProgressBar::SetLevel(int32_t level, int32_t stage) {
  CurrentLevel = level;
  if (eng::Text* label = levelText.Get()) label->text = "LEVEL " + std::to_string(level);
  // Level 12 at stage 3 is reported as 12003. The hook may be unset, in which case nothing is
  // reported.
  if (FlowSdk::LogLevelStarted) FlowSdk::LogLevelStarted(level * 1000 + stage);
  Show();
}

void ProgressBar::Show() {
  eng::Tween::KillAll(&transform());
  eng::Tween::Scale(transform(), 1.0f, 0.75f).SetUnscaled();
  if (eng::Text* label = levelText.Get()) {
    label->object().SetActive(true);
    // Drops a shrink that Hide may have left running, whose completion would switch the label off
    // again.
    eng::Tween::KillAll(&label->transform());
    eng::Tween::Scale(label->transform(), 1.0f, 0.5f).SetUnscaled();
  }
}

void ProgressBar::Hide() {
  eng::Tween::KillAll(&transform());
  eng::Tween::Scale(transform(), 0.0f, 0.75f).SetUnscaled();
  if (eng::Text* label = levelText.Get()) {
    eng::Tween::KillAll(&label->transform());
    // The title is gone by the time a result panel has faded in (0.25 s), and then switched off: a
    // glyph's outline shrunk to a point still leaves a smudge.
    eng::Ref<eng::Text> closing(label);
    eng::Tween::Scale(label->transform(), 0.0f, 0.25f).SetUnscaled().OnComplete([closing] {
      if (eng::Text* closed = closing.Get()) closed->object().SetActive(false);
    });
  }
  tweener.Kill();
}

// A NaN target would stick in the fill for good, because Update derives each new fill from the
// previous one.
void ProgressBar::SetRatio(float val) { targetRatio = std::isfinite(val) ? val : 0.0f; }

void ProgressBar::SetRatioImmediately(float val) {
  SetRatio(val);
  if (eng::Image* fill = fillImage1.Get()) fill->SetFillAmount(targetRatio);
  if (eng::Image* fill = fillImage2.Get()) fill->SetFillAmount(targetRatio);
}

void ProgressBar::Update() {
  eng::Image* fill = fillImage1.Get();
  if (!fill) return;
  // Covers 8 x frame time of the remaining gap: at 60 fps about 0.133, so a fill going from 0 to 1
  // reads 0.133, then 0.249. The cap at 1 keeps frames longer than 0.125 s from overshooting.
  float k = std::clamp(8.0f * eng::Time::DeltaTime(), 0.0f, 1.0f);
  fill->SetFillAmount(fill->fillAmount + (targetRatio - fill->fillAmount) * k);
  if (eng::Image* red = fillImage2.Get()) red->fillAmount = fill->fillAmount;
}

void ProgressBar::SetBar(bool isRed) {
  if (eng::Image* fill = fillImage1.Get()) fill->object().SetActive(!isRed);
  if (eng::Image* red = fillImage2.Get()) red->object().SetActive(isRed);
}

void ProgressBar::SetHeartRatioImmediately(float val, eng::Image* fillHeart) {
  if (!fillHeart) return;
  heart_ = fillHeart;
  fillHeart->SetFillAmount(val);
  eng::Transform& heart = fillHeart->transform();
  if (val > 0.95f) {
    isCloseTweenWorking = false;
    // Repeated calls above the threshold keep the running beat instead of restarting it.
    if (tweener.IsActive()) return;
    eng::Tween::KillAll(&heart);
    eng::Ref<ProgressBar> self(this);
    eng::Ref<eng::Image> heartRef(fillHeart);
    tweener = eng::Tween::Scale(heart, 1.3f, 0.3f)
                  .SetLoops(-1, eng::LoopType::Yoyo)
                  .SetUnscaled()
                  .OnStepComplete([self, heartRef] {
                    eng::Image* h = heartRef.Get();
                    ProgressBar* me = self.Get();
                    // A step ends at both the large and the small end of the swing; only the one
                    // near 1.3 gives the haptic and the sound, so once per 0.6 s cycle.
                    if (!h || !me || h->transform().localScale().x <= 1.25f) return;
                    GameLoop::HapticHeavy();
                    GameLoop::PlaySound(me->heartBeatClip, 1, 1, false);
                  });
    return;
  }
  // The flag lets the shrink start once per drop below the threshold; it is cleared when the ratio
  // next rises above 0.95.
  if (isCloseTweenWorking) return;
  tweener.Kill();
  eng::Tween::Scale(heart, 1.0f, 0.2f).SetUnscaled();
  isCloseTweenWorking = true;
}
