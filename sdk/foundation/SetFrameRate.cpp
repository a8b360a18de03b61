/*
 * Applies a frame-rate target and sets it again after events that may have changed it. Register
 * hooks OnBeforeStart, which settles the target, applies it, and then subscribes Apply to scene
 * loads, ad closes and resumes. The target and the ad close sources share one state; sources added
 * before start-up wait there until OnBeforeStart runs.
 */
#include "sdk/foundation/SetFrameRate.h"

#include <optional>
#include <vector>

#include "platform/device.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "sdk/foundation/ReefApp.h"

namespace Tidepool {
namespace {

struct KeeperState {
  std::optional<int32_t> targetFrameRate;  // read from the display at first use
  bool started = false;                     // the start-up handler ran
  std::vector<SetFrameRate::CloseEventSource> closeEvents;
};
KeeperState& State() {
  static KeeperState state;
  // Checked on each access, so the target has a value before callers dereference it, also right
  // after Reset.
  if (!state.targetFrameRate) state.targetFrameRate = eng::Device::DisplayRefreshRate();
  return state;
}

void SubscribeClose(const SetFrameRate::CloseEventSource& source) {
  if (source) source([](bool) { SetFrameRate::Apply(); });
}

ExtTask<> OnPause(bool paused) {
  if (!paused) SetFrameRate::Apply();
  co_await ExtTask<>::Yield();  // handlers of higher orders start on a later turn
}

ExtTask<> OnBeforeStart(std::nullptr_t) {
  KeeperState& s = State();
  // A first reading of 0 or less is tried once more here before falling back to 60; until then
  // Apply does nothing.
  if (*s.targetFrameRate <= 0) s.targetFrameRate = eng::Device::DisplayRefreshRate();
  if (*s.targetFrameRate <= 0) s.targetFrameRate = 60;
  LogAlways("InitFrameRate:%d", *s.targetFrameRate);
  SetFrameRate::Apply();
  if (eng::World* world = eng::World::CurrentOrNull()) world->AddSceneLoadedListener([](int) { SetFrameRate::Apply(); });
  s.started = true;
  for (const SetFrameRate::CloseEventSource& source : s.closeEvents) SubscribeClose(source);
  ReefApp::OnApplication_Pause.Register(true, TaskDelegate<bool>(&OnPause), ViewCore::ConstClient, 0, false);
  co_return;
}

}  // namespace

void SetFrameRate::Register() {
  State();
  ReefApp::InitBeforeStart.Register(true, TaskDelegate<std::nullptr_t>(&OnBeforeStart), ViewCore::ConstClient, 1, false);
}

int32_t SetFrameRate::TargetFrameRate() { return *State().targetFrameRate; }

void SetFrameRate::Apply() {
  int32_t target = *State().targetFrameRate;
  if (target > 0) eng::Time::SetTargetFrameRate(target);
}

void SetFrameRate::AddAdCloseEvent(CloseEventSource source) {
  KeeperState& s = State();
  s.closeEvents.push_back(source);
  // Before start-up the source is just stored; afterwards OnBeforeStart's loop is over, so it must
  // be subscribed here.
  if (s.started) SubscribeClose(source);
}

void SetFrameRate::Reset() { State() = KeeperState{}; }

}  // namespace Tidepool
