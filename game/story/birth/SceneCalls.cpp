/*
 * Passes touches and a delay on to action lists set in content. The button runs onRelease only
 * while a press is held, so lifting after a disable does not run it again.
 */
#include "game/story/birth/SceneCalls.h"

#include "platform/engine/Reflect.h"

void HoldButton::Reflect(eng::Fields& f) {
  Selectable::Reflect(f);
  f("onPress", onPress);
  f("onRelease", onRelease);
}

void HoldButton::OnTouchPress(const eng::Touch& touch) {
  Selectable::OnTouchPress(touch);
  onPress.Invoke();
}

void HoldButton::OnTouchRelease(const eng::Touch& touch, bool inside) {
  // Read before the base class handles the release, which may clear the press.
  const bool wasPressed = IsPressed();
  Selectable::OnTouchRelease(touch, inside);
  if (wasPressed) onRelease.Invoke();
}

// A hidden panel takes no more release: whatever the press started must stop now.
void HoldButton::OnDisable() {
  if (!IsPressed()) return;
  pressedFinger_ = -1;
  onRelease.Invoke();
}

void TimedCall::Reflect(eng::Fields& f) {
  f("delay", delay);
  f("onTime", onTime);
}

void TimedCall::OnEnable() {
  Invoke([this] { onTime.Invoke(); }, delay);
}
