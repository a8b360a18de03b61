#include "game/story/levels/StorySteps.h"

#include <algorithm>
#include <cmath>

#include "game/core/LevelBase.h"
#include "game/core/ProgressBar.h"
#include "game/core/SimpleTextController.h"
#include "game/story/characters/Mom.h"
#include "game/toolkit/TutorialHandArrow.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"

namespace StorySteps {

namespace {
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

void BarTo(float ratio) {
  if (ProgressBar* bar = ProgressBar::Instance.Get()) bar->SetRatio(Ratio(ratio));
}

void BarAtOnce(float ratio) {
  if (ProgressBar* bar = ProgressBar::Instance.Get()) bar->SetRatioImmediately(Ratio(ratio));
}

void HideText() {
  if (SimpleTextController* text = SimpleTextController::Instance.Get()) text->HideText();
}

eng::Routine CloseOut(LevelBase& level, float seconds, bool deactivate) {
  co_await eng::Wait::Until([&level] { return level.IsCompleted(); });
  if (seconds > 0) co_await eng::Wait::Seconds(seconds);
  level.KillLevel(deactivate);
}

}  // namespace StorySteps
