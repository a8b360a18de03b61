// Test fixture: a headless world with a scripted pointer, stepped at a fixed 60 frames per second.
#pragma once
#include <gtest/gtest.h>

#include <functional>

#include "platform/backend/headless/ScriptedInput.h"
#include "platform/engine/World.h"

namespace eng::test {

class HeadlessWorld : public ::testing::Test {
 protected:
  static constexpr float kFrame = 1.0f / 60.0f;

  HeadlessWorld() { world.SetInputSource(&pointer); }

  /// Runs `frames` frames.
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) world.Frame(kFrame);
  }
  /// Runs frames until `seconds` of real time have passed.
  void StepSeconds(float seconds) {
    int frames = static_cast<int>(seconds / kFrame + 0.5f);
    Step(frames);
  }
  /// Runs frames until `done` is true; false when `timeoutSeconds` pass first.
  bool StepUntil(const std::function<bool()>& done, float timeoutSeconds = 10.0f) {
    int limit = static_cast<int>(timeoutSeconds / kFrame);
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      world.Frame(kFrame);
    }
    return done();
  }

  World world;
  ScriptedInput pointer;
};

}  // namespace eng::test
