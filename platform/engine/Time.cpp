/*
 * Answers static clock calls from the current world's TimeState, or from one shared fallback when
 * no world exists, so both reads and writes work without a world. Values set on the fallback do
 * not carry over into a world made later.
 */
#include "platform/engine/Time.h"

#include <cmath>

#include "platform/engine/World.h"

namespace eng {
namespace {
TimeState g_noWorld;  // read when no world exists (tools, static start-up code)
TimeState& State() {
  World* w = World::CurrentOrNull();
  return w ? w->time() : g_noWorld;
}
}  // namespace

float Time::DeltaTime() {
  const TimeState& t = State();
  // World::Frame leaves deltaTime alone while it runs steps; this switch gives PhysicsStep code
  // the fixed step through the same call.
  return t.inPhysicsStep ? t.fixedDeltaTime : t.deltaTime;
}
float Time::UnscaledDeltaTime() { return State().unscaledDeltaTime; }
double Time::GameTime() { return State().gameTime; }
double Time::UnscaledTime() { return State().unscaledTime; }
float Time::TimeScale() { return State().timeScale; }
void Time::SetTimeScale(float scale) { State().timeScale = std::isfinite(scale) && scale > 0 ? scale : 0.0f; }
float Time::FixedDeltaTime() { return State().fixedDeltaTime; }
void Time::SetFixedDeltaTime(float seconds) {
  State().fixedDeltaTime = std::isfinite(seconds) && seconds > 0.001f ? seconds : 0.001f;
}
int64_t Time::FrameCount() { return State().frameCount; }
int Time::TargetFrameRate() { return State().targetFrameRate; }
void Time::SetTargetFrameRate(int fps) { State().targetFrameRate = fps; }
bool Time::InPhysicsStep() { return State().inPhysicsStep; }

}  // namespace eng
