// Scripted pointer gestures for headless runs (tests, autoplay): steps queued per finger become pointer
// events on the engine's clock. Each finger runs its steps in order, at most one event a frame;
// fingers run side by side. Positions in pixels, origin bottom-left, y up; durations in unscaled seconds.
#pragma once
#include <deque>
#include <glm/vec2.hpp>
#include <map>
#include <vector>

#include "platform/input.h"

namespace eng {

class ScriptedInput : public InputSource {
 public:
  /// Puts the finger down at `position` (one frame).
  void Press(int fingerId, glm::vec2 position);
  /// Moves the finger to `position` (one frame).
  void MoveTo(int fingerId, glm::vec2 position);
  /// Moves the finger in a straight line to `to`, one position a frame over `seconds`, the last exactly at `to`.
  void Drag(int fingerId, glm::vec2 to, float seconds);
  /// Moves the finger through `points` in order at constant speed over `seconds`, the last frame exactly at the last point.
  void DragPath(int fingerId, std::vector<glm::vec2> points, float seconds);
  /// Lifts the finger where it is (one frame).
  void Release(int fingerId);
  /// Presses at `position` in one frame and lifts in the next.
  void Tap(int fingerId, glm::vec2 position);
  /// Presses at `position`, keeps the finger still for `seconds`, then lifts it.
  void Hold(int fingerId, glm::vec2 position, float seconds);
  /// Leaves the finger as it is (down or up) for `seconds` before its next step.
  void Wait(int fingerId, float seconds);
  /// Drops every queued step; fingers that are down stay down.
  void Clear();
  /// True once every queued step has been fed.
  bool IsIdle() const;

  /// Pushes this frame's events into `input`; `unscaledDeltaTime` (seconds) advances the timed steps.
  void Feed(Input& input, double unscaledTime, float unscaledDeltaTime) override;

 private:
  enum class StepKind { Press, MoveTo, Path, Release, Wait };
  struct Step {
    StepKind kind = StepKind::Wait;
    std::vector<glm::vec2> points;  // Press / MoveTo: one point; Path: the points after the start
    float seconds = 0;
  };
  struct FingerScript {
    std::deque<Step> steps;
    glm::vec2 position{0, 0};       // where the script last put the finger
    bool stepStarted = false;
    double stepElapsed = 0;         // seconds since the front step started, counting the frame it started in
    glm::vec2 stepStart{0, 0};      // finger position when the front step started
  };

  void Queue(int fingerId, Step step, const char* where);
  static float CheckedSeconds(float seconds, const char* where);

  std::map<int, FingerScript> fingers_;  // ordered, so fingers feed in the same order every run
};

}  // namespace eng
