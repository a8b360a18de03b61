/*
 * Follows one finger from press to release and turns its movement into a live drag direction and,
 * at the end, one classified gesture. A press stores the start time and position and empties the
 * position history. Each hold event refreshes InputDirection and may pull the stored start forward
 * along that history, so the release is measured from where a long drag recently was.
 */
#include "game/toolkit/MultiTouchHandler.h"

#include <cmath>

#include "game/core/SettingsController.h"
#include "platform/engine/Time.h"
#include "platform/input.h"

eng::vec3 MultiTouchHandler::InputDirection{0, 0, 0};
bool MultiTouchHandler::pause = false;

MultiTouchHandler::TouchType MultiTouchHandler::Classify(eng::vec2 delta, double seconds, float screenWidth,
                                                         float minSwipe) {
  const float magnitude = glm::length(delta);
  // Written as a negation so that a NaN width is caught along with zero and negative ones. At
  // width 1000 and minSwipe 0.04, 30 pixels stays a tap and 50 goes on to the direction test.
  if (!(screenWidth > 0) || magnitude / screenWidth < minSwipe)
    return seconds > kHoldSeconds ? TouchType::TapAndHold : TouchType::Tap;
  const eng::vec2 u = delta / magnitude;
  // Up, down, right, left in that order; a later direction must be strictly better, so ties go early.
  TouchType result = TouchType::Tap;
  // The larger component of a unit vector is at least about 0.707, so one direction beats this
  // floor. For a delta of (80, 60), up takes 0.6 first, then right replaces it with 0.8.
  float best = 0.5f;
  const struct {
    float along;
    TouchType type;
  } directions[] = {{u.y, TouchType::SwipeUp}, {-u.y, TouchType::SwipeDown}, {u.x, TouchType::SwipeRight},
                    {-u.x, TouchType::SwipeLeft}};
  for (const auto& d : directions)
    if (d.along > best) {
      best = d.along;
      result = d.type;
    }
  return result;
}

void MultiTouchHandler::Reflect(eng::Fields& f) {
  f("activeFinger", activeFinger);
  f("minSwipeMagnitude", minSwipeMagnitude);
}

void MultiTouchHandler::OnEnable() {
  AddEvent(Events::EventName::TouchBegin, Bind(&MultiTouchHandler::OnTouchBegin, "OnTouchBegin"));
  AddEvent(Events::EventName::TouchHold, Bind(&MultiTouchHandler::OnTouchHold, "OnTouchHold"));
  AddEvent(Events::EventName::TouchEnd, Bind(&MultiTouchHandler::OnTouchEnd, "OnTouchEnd"));
  AddEvent(Events::EventName::LevelBegin, Bind(&MultiTouchHandler::OnLevelBegin, "OnLevelBegin"));
  AddEvent(Events::EventName::LevelEnd, Bind(&MultiTouchHandler::OnLevelEnd, "OnLevelEnd"));
}

void MultiTouchHandler::Start() {
  settingsOpenedListener_ = SettingsController::SettingsOpened.Add([] { pause = true; });
  settingsClosedListener_ = SettingsController::SettingsClosed.Add([] { pause = false; });
}

void MultiTouchHandler::OnDestroy() {
  SettingsController::SettingsOpened.Remove(settingsOpenedListener_);
  SettingsController::SettingsClosed.Remove(settingsClosedListener_);
  MKBase::OnDestroy();
}

bool MultiTouchHandler::FingerPosition(int32_t finger, eng::vec2& position) const {
  const auto& touches = eng::Input::Touches();
  if (touches.empty()) return false;
  for (const eng::Touch& t : touches)
    if (t.fingerId == finger) {
      position = t.position;
      return true;
    }
  // An id missing from the list falls back to the first touch, so false means only that there are
  // no touches at all.
  position = touches.front().position;
  return true;
}

void MultiTouchHandler::OnTouchBegin(int32_t finger) {
  if (pause) return;
  eng::vec2 position;
  if (!FingerPosition(finger, position)) return;
  // The newest press takes over: hold and end events of an earlier finger with another id are
  // ignored from here on.
  activeFinger = finger;
  beginTime = eng::Time::UnscaledTime();
  beginPosition = position;
  trailFirst_ = 0;
  trailCount_ = 0;
}

void MultiTouchHandler::OnTouchHold(int32_t finger) {
  if (finger != activeFinger || !inputActive) return;
  eng::vec2 position;
  if (!FingerPosition(finger, position)) return;
  const eng::vec2 d = position - beginPosition;
  const float distance = glm::length(d);
  // Screen y becomes world z, so a drag of (30, 40) gives (0.6, 0, 0.8). The threshold avoids
  // dividing by a zero length.
  InputDirection = distance > 1e-5f ? eng::vec3(d.x / distance, 0, d.y / distance) : eng::vec3(0, 0, 0);

  // Dropping the oldest entry frees the slot written next: with first 0 and count 1024, they
  // become 1 and 1023, and the write lands on slot 0.
  if (trailCount_ == kTrailCapacity) {
    trailFirst_ = (trailFirst_ + 1) % kTrailCapacity;
    --trailCount_;
  }
  trail_[(trailFirst_ + trailCount_) % kTrailCapacity] = position;
  ++trailCount_;
  const float frame = eng::Time::DeltaTime();
  const float screenWidth = static_cast<float>(eng::Input::ScreenWidth());
  // At 60 fps 0.85 s is 51 frames, so the start can first move with 52 positions stored. The frame
  // check comes first because it guards the division.
  if (frame > 0 && static_cast<float>(trailCount_) > kTrailSeconds / frame &&
      glm::length(trail_[trailFirst_] - beginPosition) > kTrailFraction * screenWidth) {
    beginPosition = trail_[trailFirst_];
    trailFirst_ = (trailFirst_ + 1) % kTrailCapacity;
    --trailCount_;
  }
}

void MultiTouchHandler::OnTouchEnd(int32_t finger) {
  if (finger != activeFinger || !inputActive) return;
  eng::vec2 position;
  if (!FingerPosition(finger, position)) return;
  InputDirection = eng::vec3(0, 0, 0);
  // beginTime does not move with beginPosition, so a long drag that ends close to its trailing
  // start counts as TapAndHold.
  TouchType result = Classify(position - beginPosition, eng::Time::UnscaledTime() - beginTime,
                              static_cast<float>(eng::Input::ScreenWidth()), minSwipeMagnitude);
  Events::PlayerInputDecided(static_cast<int32_t>(result));
}

void MultiTouchHandler::OnLevelBegin(int32_t) {
  Invoke([this] { inputActive = true; }, 0.1f);
}

void MultiTouchHandler::OnLevelEnd(int32_t) { inputActive = false; }
