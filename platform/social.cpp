/*
 * Holds a log of the calls made and the two callbacks given to Init, in one state object behind a
 * single mutex. Init only stores the callbacks. CompleteInit and ReportGameShown fetch them under
 * the lock and run them after releasing it, so a callback can call back into this class without
 * deadlock.
 */
#include "platform/social.h"

#include "platform/thread.h"

namespace eng {
namespace {

constexpr size_t kMaxCalls = 1024;

struct State {
  Mutex mutex;
  bool initialized = false;
  std::function<void()> onInitComplete;
  std::function<void(bool)> onHideGame;
  std::vector<std::string> calls;
};

State& TheState() {
  // Allocated once and not deleted, so the mutex stays valid for calls made during static
  // destruction.
  static State* state = new State;
  return *state;
}

void Record(State& state, const char* call) {
  // The caller must hold the mutex. At 1024 entries the oldest goes first.
  if (state.calls.size() >= kMaxCalls) state.calls.erase(state.calls.begin());
  state.calls.emplace_back(call);
}

}  // namespace

bool Social::IsInitialized() {
  State& state = TheState();
  LockGuard lock(state.mutex);
  return state.initialized;
}

void Social::Init(std::function<void()> onInitComplete, std::function<void(bool)> onHideGame) {
  State& state = TheState();
  LockGuard lock(state.mutex);
  Record(state, "Init");
  state.onInitComplete = std::move(onInitComplete);
  state.onHideGame = std::move(onHideGame);
}

void Social::ActivateApp() {
  State& state = TheState();
  LockGuard lock(state.mutex);
  Record(state, "ActivateApp");
}

void Social::CompleteInit(bool succeeded) {
  std::function<void()> callback;
  {
    State& state = TheState();
    LockGuard lock(state.mutex);
    state.initialized = succeeded;
    callback = std::move(state.onInitComplete);
    // Cleared explicitly because a moved-from std::function need not be empty; a second
    // CompleteInit then calls nothing.
    state.onInitComplete = nullptr;
  }
  if (callback) callback();  // outside the lock: the callback asks IsInitialized and activates the app
}

void Social::ReportGameShown(bool isGameShown) {
  std::function<void(bool)> callback;
  {
    State& state = TheState();
    LockGuard lock(state.mutex);
    // Copied rather than moved, since this callback can fire repeatedly.
    callback = state.onHideGame;
  }
  if (callback) callback(isGameShown);
}

std::vector<std::string> Social::Calls() {
  State& state = TheState();
  LockGuard lock(state.mutex);
  return state.calls;
}

void Social::Reset() {
  State& state = TheState();
  LockGuard lock(state.mutex);
  state.initialized = false;
  state.onInitComplete = nullptr;
  state.onHideGame = nullptr;
  state.calls.clear();
}

}  // namespace eng
