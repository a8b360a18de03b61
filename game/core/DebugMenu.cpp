/*
 * Shows and hides the menu through a canvas group's alpha and input flags, so the object itself is
 * never deactivated here. Corner taps are counted against real time until they reveal the panel,
 * and typed text must pass a strict parse before it reaches the game loop.
 */
#include "game/core/DebugMenu.h"

#include <algorithm>

#include "game/core/GameLoop.h"
#include "game/core/UIManager.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Time.h"

void DebugMenu::Reflect(eng::Fields& f) {
  f("tapsToOpen", tapsToOpen);
  f("tapWindowSeconds", tapWindowSeconds);
}

// The parent's group wins over one on this object; with neither, the result is null and ShowUI and
// HideUI do nothing.
eng::CanvasGroup* DebugMenu::ParentPanel() const {
  eng::Transform* parent = transform().parent();
  if (parent)
    if (auto* g = parent->object().GetComponent<eng::CanvasGroup>()) return g;
  return object().GetComponent<eng::CanvasGroup>();
}

void DebugMenu::HideUI() {
  if (eng::CanvasGroup* panel = ParentPanel()) {
    panel->alpha = 0;
    // An invisible menu must not swallow the game's touches.
    panel->interactable = panel->blocksRaycasts = false;
  }
}

void DebugMenu::ShowUI() {
  if (eng::CanvasGroup* panel = ParentPanel()) {
    panel->alpha = 1;
    panel->interactable = panel->blocksRaycasts = true;
  }
}

void DebugMenu::SecretTap() {
  double now = eng::Time::UnscaledTime();
  // The window runs from the first tap, not the previous one. With 5 taps in 2 seconds, taps at 0,
  // 0.5, 1, 1.5 and 1.9 open the menu, while one at 2.1 starts a new count.
  if (now - firstTapTime_ > tapWindowSeconds) {
    taps_ = 0;
    firstTapTime_ = now;
  }
  if (++taps_ >= std::max(tapsToOpen, 1)) {
    taps_ = 0;
    firstTapTime_ = -1e9;
    ShowUI();
  }
}

void DebugMenu::ShowMed() {
  if (FlowSdk::ShowMediationDebugger) FlowSdk::ShowMediationDebugger();
}

void DebugMenu::ShowAB() {
  if (FlowSdk::ShowABTestPanel) FlowSdk::ShowABTestPanel();
}

bool DebugMenu::ParseLevelNumber(std::string_view s, int32_t& level) {
  // Whole text, digits only: no sign, no spaces, no "12abc"; short enough that it cannot overflow.
  if (s.empty() || s.size() > 6) return false;
  int32_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > kMaxLevel) return false;
  level = value;
  return true;
}

void DebugMenu::GoToLevel(const std::string& s) {
  int32_t n = 0;
  if (!ParseLevelNumber(s, n)) {
    // Cut to 32 bytes and stripped of control characters, so pasted text cannot flood or split the
    // log line.
    std::string shown = s.substr(0, 32);
    for (char& c : shown)
      if (static_cast<unsigned char>(c) < 0x20) c = '?';
    ENG_LOG_INFO("DebugMenu: \"%s\" is not a level number 0..%d; ignored", shown.c_str(), kMaxLevel);
    return;
  }
  GameLoop::JumpToLevel(n);
  GameLoop::RestartLevel();
}
