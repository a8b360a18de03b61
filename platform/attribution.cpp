/*
 * Keeps event tokens in a bounded queue and hands reported attribution data to one replaceable
 * callback, both held in a single process-wide state behind one mutex.
 */
#include "platform/attribution.h"

#include <deque>

#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Log.h"
#include "platform/thread.h"

namespace eng {
namespace {

struct State {
  Mutex mutex;
  std::deque<std::string> tracked;
  std::function<void(const AttributionData&)> callback;
};

State& TheState() {
  // Allocated once and not deleted, so a thread still reporting during exit does not meet a
  // destroyed mutex.
  static State* state = new State;
  return *state;
}

}  // namespace

void Attribution::TrackEvent(const std::string& eventToken) {
  State& state = TheState();
  LockGuard lock(state.mutex);
  // Dropping before the push holds the limit: with 4096 tokens kept, the oldest goes and the new
  // one takes its place.
  if (state.tracked.size() >= kMaxRecorded) state.tracked.pop_front();
  state.tracked.push_back(eventToken);
  ENG_LOG_DEBUG("[attribution] tracked event %s", eventToken.c_str());
}

std::vector<std::string> Attribution::TrackedEvents() {
  State& state = TheState();
  LockGuard lock(state.mutex);
  return std::vector<std::string>(state.tracked.begin(), state.tracked.end());
}

void Attribution::SetAttributionCallback(std::function<void(const AttributionData&)> callback) {
  State& state = TheState();
  LockGuard lock(state.mutex);
  state.callback = std::move(callback);
}

void Attribution::ReportAttribution(const AttributionData& data) {
  std::function<void(const AttributionData&)> callback;
  {
    State& state = TheState();
    LockGuard lock(state.mutex);
    // The copy stays callable if another thread replaces the callback meanwhile, so a removed
    // callback may still run once.
    callback = state.callback;
  }
  if (callback) callback(data);  // outside the lock: the callback may track events itself
}

void Attribution::Reset() {
  State& state = TheState();
  LockGuard lock(state.mutex);
  state.tracked.clear();
  state.callback = nullptr;
}

void RegisterAttributionComponents() { ComponentTypes::Register<AttributionStartup>("AttributionStartup"); }

}  // namespace eng
