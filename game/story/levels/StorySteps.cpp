/*
 * Gives the level scripts short calls onto single instances such as Mom, the hand, the bar and the
 * text. Each helper looks its target up at the moment of the call and does nothing, or logs, when
 * it is absent, so no pointer is kept between calls. CloseOut differs: it is a coroutine that
 * works on the level passed in and ends by killing it.
 */
#include "game/story/levels/StorySteps.h"

#include <algorithm>
#include <cmath>

#include "game/core/LevelBase.h"
#include "game/core/ProgressBar.h"
#include "game/core/SimpleTextController.h"
#include "game/story/characters/Mom.h"
#include "game/toolkit/TutorialHandArrow.h"
#include "platform/engine/Log.h"
#include "platform/camera.h"
#include "platform/engine/Object.h"
#include "platform/tween.h"
#include "platform/ui.h"

namespace StorySteps {

namespace {
// std::clamp would hand a NaN back, because both of its comparisons are false for it.
float Ratio(float r) { return std::isnan(r) ? 0.0f : std::clamp(r, 0.0f, 1.0f); }
}  // namespace

void OpenTshirt() {
  Mom* mom = Mom::Instance.Get();
  if (!mom) {
    ENG_LOG_WARN("Open the T-shirt: there is no Mom in this level; skipped");
    return;
  }
  mom->AddBlendshapeWeight(Mom::kAtOnce, 1);
}

eng::Transform* BellyPoint(std::string_view name) {
  Mom* mom = Mom::Instance.Get();
  eng::Transform* hips = mom ? mom->HipsBone() : nullptr;
  eng::Transform* root = hips ? hips->FindChild("BellyRoot") : nullptr;
  eng::Transform* point = root ? root->FindChild(name) : nullptr;
  // The name's length is passed along because a string_view need not end in a null character.
  if (!point)
    ENG_LOG_WARN("Belly point \"%.*s\": %s", int(name.size()), name.data(),
                 !mom ? "there is no Mom in this level" : !root ? "Mom's hips bone has no BellyRoot" : "no such child of BellyRoot");
  return point;
}

void HandHint(bool on) {
  TutorialHandArrow* hand = TutorialHandArrow::Instance.Get();
  if (!hand) return;
  if (on)
    hand->Show();
  else
    hand->Hide();
}

void HandHintSwipe(const eng::Transform& from, eng::vec2 direction, float length) {
  TutorialHandArrow* hand = TutorialHandArrow::Instance.Get();
  eng::RectTransform* rect = hand ? hand->object().GetComponent<eng::RectTransform>() : nullptr;
  eng::Canvas* canvas = hand ? hand->object().GetComponentInParent<eng::Canvas>() : nullptr;
  eng::Camera* camera = hand ? eng::Camera::Main(hand->world()) : nullptr;
  // A scale factor of 0 would divide by zero below, so the hand is left as it is.
  if (!rect || !canvas || !camera || canvas->ScaleFactor() <= 0) return;
  const eng::vec3 screen = camera->WorldToScreenPoint(from.position());
  if (screen.z <= 0) return;  // behind the camera: leave the hand where the canvas puts it
  // The hand is anchored at a point of the screen; its position is the offset from there.
  const eng::vec2 anchor = canvas->Size() * rect->anchorMin;
  // With a scale of 2, a 540 x 960 canvas and a centre anchor, screen point (540, 1200) becomes
  // (270, 600) - (270, 480) = (0, 120).
  const eng::vec2 start = eng::vec2(screen) / canvas->ScaleFactor() - anchor;
  // A new call replaces the running stroke; otherwise two tweens would both write the position.
  eng::Tween::KillAll(*rect);
  rect->anchoredPosition = start;
  // The stroke repeats endlessly, so its callbacks hold this handle and check it before touching a
  // hand that may be gone.
  eng::Ref<eng::RectTransform> target(rect);
  eng::Tween::To<eng::vec2>(
      *rect, [target] { return target ? target->anchoredPosition : eng::vec2(0); },
      [target](eng::vec2 v) {
        if (target) target->anchoredPosition = v;
      },
      start + direction * length, 0.9f)
      .SetEase(eng::Ease::InOutSine)
      .SetLoops(-1, eng::LoopType::Restart);
}

void BarTo(float ratio) {
  if (ProgressBar* bar = ProgressBar::Instance.Get()) bar->SetRatio(Ratio(ratio));
}

void BarAtOnce(float ratio) {
  if (ProgressBar* bar = ProgressBar::Instance.Get()) bar->SetRatioImmediately(Ratio(ratio));
}

void HideText() {
  if (SimpleTextController* text = SimpleTextController::Instance.Get()) text->HideText();
}

// The level is held by reference across the waits, so it must outlive this routine; the level
// scripts pass *this and await it.
eng::Routine CloseOut(LevelBase& level, float seconds, bool deactivate) {
  co_await eng::Wait::Until([&level] { return level.IsCompleted(); });
  if (seconds > 0) co_await eng::Wait::Seconds(seconds);
  level.KillLevel(deactivate);
}

}  // namespace StorySteps
