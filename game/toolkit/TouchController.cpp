/*
 * Keeps a down flag per finger and lets it decide which platform touches become bus events, so
 * hold and end events follow only a begin that was accepted.
 */
#include "game/toolkit/TouchController.h"

#include "platform/input.h"

bool TouchController::IsTouching(int32_t fingerId) const {
  auto it = isTouching.find(fingerId);
  return it != isTouching.end() && it->second;
}

void TouchController::Update() {
  const auto& touches = eng::Input::Touches();
  // Index loop: a handler may not change the list, but it is cheap to stay robust.
  for (size_t i = 0; i < touches.size(); ++i) {
    // Copied, so the values stay valid while handlers run.
    const eng::Touch touch = touches[i];
    const int32_t finger = touch.fingerId;
    switch (touch.phase) {
      case eng::TouchPhase::Began:
        if (eng::Input::IsPointerOverBlockingUi(0) || IsTouching(finger)) break;
        // The flag changes before the event here and at the end of a touch, so a handler that asks
        // IsTouching already sees the new state.
        isTouching[finger] = true;
        Events::TouchBegin(finger);
        break;
      case eng::TouchPhase::Moved:
      case eng::TouchPhase::Stationary:
        if (IsTouching(finger)) Events::TouchHold(finger);
        break;
      case eng::TouchPhase::Ended:
        if (IsTouching(finger)) {
          isTouching[finger] = false;
          Events::TouchEnd(finger);
        }
        break;
      case eng::TouchPhase::Canceled:
        break;
    }
  }
}
