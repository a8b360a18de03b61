// Game time: scaled and unscaled clocks, frame time, time scale, fixed physics step, frame count.
// The facade reads the current world's clock; a time scale of 0 is safe (game time simply stops).
#pragma once
#include <cstdint>

namespace eng {

/// The clock state a world advances once per frame.
struct TimeState {
  double gameTime = 0;           // seconds of scaled time since boot
  double unscaledTime = 0;       // seconds of real time since boot
  double physicsTime = 0;        // scaled time of the last physics step
  float deltaTime = 0;           // scaled seconds of this frame
  float unscaledDeltaTime = 0;   // real seconds of this frame
  float timeScale = 1;           // 0 stops game time; never negative
  float fixedDeltaTime = 0.02f;  // seconds per physics step
  float maximumDeltaTime = 1.0f / 3.0f;  // longest frame that is simulated; longer ones are cut
  int64_t frameCount = 0;        // number of the frame running (1 during the first), frames done between
  int64_t physicsStepCount = 0;  // physics steps since boot
  int targetFrameRate = 60;      // frames per second the backend aims for; <= 0 means as fast as possible
  bool inPhysicsStep = false;    // inside a physics step: deltaTime reads as fixedDeltaTime
};

class Time {
 public:
  /// Scaled seconds of this frame (the fixed step inside a physics step).
  static float DeltaTime();
  /// Real seconds of this frame.
  static float UnscaledDeltaTime();
  /// Scaled seconds since boot.
  static double GameTime();
  /// Real seconds since boot.
  static double UnscaledTime();
  /// Game-time multiplier.
  static float TimeScale();
  /// Sets the game-time multiplier; negative or non-finite values become 0.
  static void SetTimeScale(float scale);
  /// Seconds per physics step.
  static float FixedDeltaTime();
  /// Sets seconds per physics step (clamped to at least 0.001).
  static void SetFixedDeltaTime(float seconds);
  /// Number of the current frame (1 during the first frame).
  static int64_t FrameCount();
  /// Frames per second the backend aims for.
  static int TargetFrameRate();
  static void SetTargetFrameRate(int fps);
  /// True while physics-step callbacks run.
  static bool InPhysicsStep();
};

}  // namespace eng
