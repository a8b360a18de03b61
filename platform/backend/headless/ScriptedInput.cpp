/*
 * Turns gestures queued per finger into pointer events, one frame at a time. The gesture calls
 * build steps, and Queue checks their positions and appends them to that finger's entry in
 * fingers_. Feed, meant to run once a frame, plays the step at the front of each finger's queue
 * and drops it when done. A finger's position outlives its steps, so a drag starts where the
 * previous step left off; the step timing fields describe only the front step.
 */
#include "platform/backend/headless/ScriptedInput.h"

#include <cmath>
#include <glm/geometric.hpp>
#include <utility>

#include "platform/engine/Log.h"

namespace eng {
namespace {

// Frame times are floats summed in double; without slack 1/50 s frames would end a 0.5 s step one frame late.
constexpr double kTimeSlack = 1e-6;

bool IsFinite(glm::vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Point at `fraction` (0..1) of the polyline start -> points[0] -> ... by length, so the speed is constant.
glm::vec2 PointAlongPath(glm::vec2 start, const std::vector<glm::vec2>& points, double fraction) {
  // Measures the whole path, then walks it again to find the segment holding the wanted length.
  // From (0,0) through (10,0) and (10,30) at 0.5: total 40, wanted 20, 10 left after the first
  // segment, so the result is (10,10).
  float total = 0;
  glm::vec2 previous = start;
  for (glm::vec2 point : points) {
    total += glm::length(point - previous);
    previous = point;
  }
  if (total <= 0) return points.back();
  float remaining = static_cast<float>(fraction) * total;
  previous = start;
  for (glm::vec2 point : points) {
    float segment = glm::length(point - previous);
    // A repeated point gives a zero-length segment, which would divide 0 by 0 here, so it is
    // passed over.
    if (segment > 0 && remaining <= segment) return previous + (point - previous) * (remaining / segment);
    remaining -= segment;
    previous = point;
  }
  return points.back();
}

}  // namespace

float ScriptedInput::CheckedSeconds(float seconds, const char* where) {
  if (std::isfinite(seconds) && seconds >= 0) return seconds;
  ENG_LOG_DEBUG("ScriptedInput::%s: duration %g is not a non-negative number; 0 used", where, seconds);
  return 0;
}

// One bad point drops the whole step, since a NaN would spread through the lengths of the path and
// into the finger's position.
void ScriptedInput::Queue(int fingerId, Step step, const char* where) {
  for (glm::vec2 point : step.points) {
    if (!IsFinite(point)) {
      ENG_LOG_DEBUG("ScriptedInput::%s: finger %d given a non-finite position; step skipped", where, fingerId);
      return;
    }
  }
  fingers_[fingerId].steps.push_back(std::move(step));
}

void ScriptedInput::Press(int fingerId, glm::vec2 position) {
  Queue(fingerId, Step{StepKind::Press, {position}, 0}, "Press");
}

void ScriptedInput::MoveTo(int fingerId, glm::vec2 position) {
  Queue(fingerId, Step{StepKind::MoveTo, {position}, 0}, "MoveTo");
}

void ScriptedInput::Drag(int fingerId, glm::vec2 to, float seconds) {
  Queue(fingerId, Step{StepKind::Path, {to}, CheckedSeconds(seconds, "Drag")}, "Drag");
}

void ScriptedInput::DragPath(int fingerId, std::vector<glm::vec2> points, float seconds) {
  if (points.empty()) {
    ENG_LOG_DEBUG("ScriptedInput::DragPath: finger %d given no points; step skipped", fingerId);
    return;
  }
  Queue(fingerId, Step{StepKind::Path, std::move(points), CheckedSeconds(seconds, "DragPath")}, "DragPath");
}

void ScriptedInput::Release(int fingerId) { Queue(fingerId, Step{StepKind::Release, {}, 0}, "Release"); }

void ScriptedInput::Tap(int fingerId, glm::vec2 position) {
  // Checked before queueing: Press alone would be skipped by Queue, and the Release after it would
  // still be queued without its press.
  if (!IsFinite(position)) {
    ENG_LOG_DEBUG("ScriptedInput::Tap: finger %d given a non-finite position; tap skipped", fingerId);
    return;
  }
  Press(fingerId, position);
  Release(fingerId);
}

void ScriptedInput::Hold(int fingerId, glm::vec2 position, float seconds) {
  if (!IsFinite(position)) {
    ENG_LOG_DEBUG("ScriptedInput::Hold: finger %d given a non-finite position; hold skipped", fingerId);
    return;
  }
  Press(fingerId, position);
  Wait(fingerId, CheckedSeconds(seconds, "Hold"));
  Release(fingerId);
}

void ScriptedInput::Wait(int fingerId, float seconds) {
  Queue(fingerId, Step{StepKind::Wait, {}, CheckedSeconds(seconds, "Wait")}, "Wait");
}

void ScriptedInput::Clear() {
  for (auto& entry : fingers_) {
    entry.second.steps.clear();
    // Without this reset the next step queued would inherit the elapsed time and start of the
    // dropped one.
    entry.second.stepStarted = false;
  }
}

bool ScriptedInput::IsIdle() const {
  for (const auto& entry : fingers_) {
    if (!entry.second.steps.empty()) return false;
  }
  return true;
}

void ScriptedInput::Feed(Input& input, double /*unscaledTime*/, float unscaledDeltaTime) {
  double dt = unscaledDeltaTime;
  if (!std::isfinite(dt) || dt < 0) {
    ENG_LOG_DEBUG("ScriptedInput::Feed: frame time %g is not a non-negative number; 0 used", dt);
    dt = 0;
  }
  for (auto& [fingerId, finger] : fingers_) {
    // A finished wait hands the frame to the next step; every other step uses up the frame.
    while (!finger.steps.empty()) {
      Step& step = finger.steps.front();
      if (!finger.stepStarted) {
        finger.stepStarted = true;
        finger.stepElapsed = 0;
        finger.stepStart = finger.position;
      }
      // The frame a step starts in counts, so a 0.1 s drag at 0.02 s a frame sends five moves, at
      // 0.2, 0.4, 0.6, 0.8 and 1 of the path.
      finger.stepElapsed += dt;
      bool timeIsUp = finger.stepElapsed + kTimeSlack >= step.seconds;
      bool frameUsed = true;
      switch (step.kind) {
        case StepKind::Press:
          finger.position = step.points.front();
          input.Push(PointerEvent{PointerEvent::Kind::Down, fingerId, finger.position});
          break;
        case StepKind::MoveTo:
          finger.position = step.points.front();
          input.Push(PointerEvent{PointerEvent::Kind::Move, fingerId, finger.position});
          break;
        case StepKind::Path:
          // A duration of 0 has its time up at once, so the division below is never reached with
          // 0.
          finger.position = timeIsUp ? step.points.back()
                                     : PointAlongPath(finger.stepStart, step.points, finger.stepElapsed / step.seconds);
          input.Push(PointerEvent{PointerEvent::Kind::Move, fingerId, finger.position});
          break;
        case StepKind::Release:
          input.Push(PointerEvent{PointerEvent::Kind::Up, fingerId, finger.position});
          break;
        case StepKind::Wait:
          frameUsed = !timeIsUp;
          break;
      }
      bool timed = step.kind == StepKind::Path || step.kind == StepKind::Wait;
      bool stepDone = timed ? timeIsUp : true;
      if (stepDone) {
        // The reference step is dead after this, so the outcome was put in locals first.
        finger.steps.pop_front();
        finger.stepStarted = false;
      }
      if (frameUsed) break;
    }
  }
}

}  // namespace eng
