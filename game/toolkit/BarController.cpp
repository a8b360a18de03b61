/*
 * Turns a sweeping needle into a coin multiplier and shows the matching amount on the claim
 * button. Update drives it all: it advances sweep_, slows the needle once StopBar has been called,
 * and eases the label towards BaseCoin times the multiplier under the needle. When the speed
 * reaches zero, FinishStop reads the result, starts the pulse, runs the callbacks and adjusts the
 * stored speed level. That level takes effect at the next ResetBar, which OnEnable also calls.
 */
#include "game/toolkit/BarController.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "game/core/GameLoop.h"
#include "game/toolkit/UIAnimations.h"
#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Time.h"
#include "platform/prefs.h"

eng::Ref<BarController> BarController::Instance;
int32_t BarController::BaseCoin = 0;

void BarController::Reflect(eng::Fields& f) {
  f("isMain", isMain);
  f("coinText", coinText);
  f("needle", needle);
  f("cycleSeconds", cycleSeconds);
  f("barFocusTime", barFocusTime);
  f("increaseRate", increaseRate);
}

// ---- arithmetic ---------------------------------------------------------------------------------

int32_t BarController::ResultFor(double t) {
  double f = t - std::floor(t);
  // Peaks at 1 when the needle is mid-bar and falls to 0 at both ends. For t = 3.25, f is 0.25 and
  // v is 1, giving 5; for t = 3.5 the needle is at the right end, v is 0 and the result is 2.
  double v = 1.0 - 2.0 * std::fabs(2.0 * std::fabs(0.5 - f) - 0.5);
  if (v > 0.74) return 5;
  if (v > 0.49) return 4;
  if (v > 0.24) return 3;
  return 2;
}

float BarController::NeedlePlace(double t) {
  double f = t - std::floor(t);
  // The first half of a cycle runs left to right and the second half back, so f = 0.25 and f =
  // 0.75 both give 0.5.
  return static_cast<float>(f < 0.5 ? 2.0 * f : 2.0 - 2.0 * f);
}

float BarController::SpeedForLevel(int32_t level) const {
  return DEFAULTBARSPEED + increaseRate * DEFAULTBARSPEED * static_cast<float>(level);
}

int32_t BarController::EaseCoin(int32_t current, int64_t target, float deltaTime) {
  // The clamp keeps a long frame from overshooting the target, and a non-finite or zero frame time
  // leaves the amount alone. At 1/64 s k is 0.5, so 0 moves to 50 on the way to 100.
  float k = std::isfinite(deltaTime) ? std::clamp(32.0f * deltaTime, 0.0f, 1.0f) : 0.0f;
  if (k <= 0 || target == current) return current;
  double step = static_cast<double>(target - current) * k;
  auto next = static_cast<int64_t>(std::floor(static_cast<double>(current) + step + 0.5));
  // Above 64 frames a second a one-coin step rounds to nothing and the label would stall short of the amount.
  if (next == current) next = target;
  return static_cast<int32_t>(std::clamp<int64_t>(next, INT32_MIN, INT32_MAX));
}

void BarController::StoreSpeedLevel(int32_t level) {
  int32_t stored = level < kMinSpeedLevel + 1 ? kMinSpeedLevel : std::min(level, kMaxSpeedLevel);
  eng::Prefs::SetInt(GameLoop::kKeyBarSpeedLevel, stored);
}

void BarController::IncreaseSpeedLevel(int32_t) { StoreSpeedLevel(eng::Prefs::GetInt(GameLoop::kKeyBarSpeedLevel, 0) + 1); }

void BarController::DecreaseSpeedLevel(int32_t) { StoreSpeedLevel(eng::Prefs::GetInt(GameLoop::kKeyBarSpeedLevel, 0) - 1); }

// ---- lifecycle ----------------------------------------------------------------------------------

void BarController::OnCreate() {
  // The level lives in the preferences, which outlast the scene, so it is put back to 0 here to
  // start the adaptation afresh.
  StoreSpeedLevel(0);
  if (isMain) Instance = this;
  defaultBarSpeed = DEFAULTBARSPEED;
  if (!coinText) object().SetActive(false);
}

void BarController::OnEnable() {
  // Starts the label at the lowest multiplier; the product is formed in 64 bits so that doubling a
  // large reward cannot overflow.
  currentCoin = static_cast<int32_t>(std::clamp<int64_t>(2 * static_cast<int64_t>(BaseCoin), INT32_MIN, INT32_MAX));
  ResetBar();
}

eng::Object* BarController::ClaimButton() const {
  eng::Text* text = coinText.Get();
  eng::Transform* parent = text ? text->transform().parent() : nullptr;
  return parent ? &parent->object() : nullptr;
}

void BarController::SetSweepPosition(double cycles) {
  // A NaN or infinite position would carry through floor into the needle's anchors, so it becomes
  // 0.
  sweep_ = std::isfinite(cycles) ? cycles : 0.0;
  PlaceNeedle();
}

void BarController::PlaceNeedle() {
  if (eng::RectTransform* n = needle.Get()) n->anchorMin.x = n->anchorMax.x = NeedlePlace(sweep_);
}

void BarController::ResetBar() {
  slowDown = false;
  barSpeedLevelCurrent = eng::Prefs::GetInt(GameLoop::kKeyBarSpeedLevel, 0);
  currentMaxSpeed = currentBarSpeed = SpeedForLevel(barSpeedLevelCurrent);
  if (eng::Object* button = ClaimButton()) {
    if (auto* b = button->GetComponent<eng::Button>()) b->interactable = true;
    if (auto* pulse = button->GetComponent<UIIdlePulse>()) {
      pulse->SetEnabled(false);
      pulse->SetEnabled(true);
    }
    if (auto* group = button->GetComponent<eng::CanvasGroup>()) group->SetEnabled(false);
  }
  if (isMain)
    if (auto* group = object().GetComponent<eng::CanvasGroup>()) group->alpha = 1;
}

void BarController::StopBar(std::function<void(int32_t)> late, std::function<void(int32_t)> pre) {
  slowDown = true;
  // Update brakes by four times this speed per second, so a stop takes about a quarter second
  // however fast the needle was moving.
  tempSpeed = currentBarSpeed;
  lateCallBack = std::move(late);
  preCallBack = std::move(pre);
  if (eng::Object* button = ClaimButton()) {
    if (auto* b = button->GetComponent<eng::Button>()) b->interactable = false;
    if (auto* pulse = button->GetComponent<UIIdlePulse>()) pulse->SetEnabled(false);
    if (auto* group = button->GetComponent<eng::CanvasGroup>()) group->SetEnabled(true);
    buttonScale_.Kill();
    buttonScale_ = eng::Tween::Scale(button->transform(), 1.0f, 0.25f).SetUnscaled();
  }
}

void BarController::FinishStop() {
  slowDown = false;
  const int32_t result = Result();
  // The pulse callback gets its own copy, so a later StopBar that replaces lateCallBack does not
  // change which function this stop reports to.
  auto late = lateCallBack;
  eng::Transform& pulsed = needle ? needle->transform() : transform();
  pulse_.Kill();
  pulse_ = eng::Tween::Scale(pulsed, 1.9f, barFocusTime * 0.35f)
               .SetLoops(2, eng::LoopType::Yoyo)
               .SetUnscaled()
               .OnComplete([late, result] {
                 if (late) late(result);
               });
  if (preCallBack) preCallBack(result);
  // The level changes after the pre callback has run, so a ResetBar made inside that callback
  // still reads the old level.
  if (result == 5) IncreaseSpeedLevel(0);
  if (result == 2) DecreaseSpeedLevel(0);
}

void BarController::Update() {
  const float dt = eng::Time::DeltaTime();
  if (currentBarSpeed > 0 && cycleSeconds > 0) {
    sweep_ += static_cast<double>(dt) * currentBarSpeed / cycleSeconds;
    PlaceNeedle();
  }
  const float scale = eng::Time::TimeScale();
  if (slowDown && scale != 0) {
    // Dividing by the time scale turns dt back into real time, so slow motion does not lengthen
    // the stop. At scale 0 the division is impossible and the stop waits until time runs again.
    currentBarSpeed = std::max(0.0f, currentBarSpeed - tempSpeed * 4.0f * (dt / scale));
    if (currentBarSpeed <= 0) FinishStop();
  }
  const int32_t before = currentCoin;
  currentCoin = EaseCoin(currentCoin, static_cast<int64_t>(BaseCoin) * Result(), dt);
  if (eng::Text* text = coinText.Get(); text && (currentCoin != before || text->text.empty()))
    text->text = "GET " + std::to_string(currentCoin);
}
