/*
 * Turns engine start-up moments into phases that other code hooks handlers on, and runs a pause
 * switch for time and volume. Register queues one callback per moment; each ends in RunPhase,
 * whose flags keep a phase from running twice. The scene-load callback also creates the persistent
 * object, and the engine's calls on that component then drive InitOnStart, pause and focus. Flags,
 * hooks and the object reference sit in one function-local state, while actions and saved pause
 * values are static members. Handlers belong on a phase before its moment comes.
 */
#include "sdk/foundation/ReefApp.h"

#include "platform/engine/Application.h"
#include "platform/engine/Object.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "sdk/foundation/TidepoolSettings.h"

namespace Tidepool {

ReefApp::Phase ReefApp::InitAfterAssembliesLoaded{nullptr};
ReefApp::Phase ReefApp::InitBeforeSplashScreen{nullptr};
ReefApp::Phase ReefApp::InitBeforeSceneLoad{nullptr};
ReefApp::Phase ReefApp::InitAfterSceneLoad{nullptr};
ReefApp::Phase ReefApp::InitBeforeStart{nullptr};
ActionSortedMulti<std::nullptr_t> ReefApp::AppEvent{nullptr};
ReefApp::Phase ReefApp::InitOnStart{nullptr};
ActionSortedSingle<bool> ReefApp::OnApplication_Pause{false};
ActionSortedSingle<bool> ReefApp::OnApplication_Focus{true};
float ReefApp::oldTimeScale = 1;
float ReefApp::oldVolume = 1;

namespace {

// Indexes AppState::ran; kPhaseCount comes last so that it equals the number of phases, 6, and
// sizes the array.
enum PhaseIndex { kAssemblies, kSplash, kBeforeScene, kAfterScene, kBeforeStart, kOnStart, kPhaseCount };

struct AppState {
  bool hooked = false;               // Register ran
  bool ran[kPhaseCount] = {};        // each phase runs once
  eng::Ref<ReefApp> instance;
  std::function<void()> gameEndedHook;
  std::function<float()> getVolume;
  std::function<void(float)> setVolume;
  // Stands in for the master volume while no getter or setter is installed.
  float plainVolume = 1;
};
AppState& State() {
  static AppState state;
  return state;
}

// Runs one phase once: value null, view "Client", no buffering, not awaited.
void RunPhase(PhaseIndex index, ReefApp::Phase& phase, const char* name) {
  AppState& s = State();
  if (s.ran[index]) {
    LogWarning("ReefApp: %s already ran; ignored", name);
    return;
  }
  // Set before the handlers run, so a handler that reaches the same entry point again gets the
  // warning instead of a second run.
  s.ran[index] = true;
  ExtTask<>::Skip(phase.Invoke(nullptr, ViewCore::ConstClient, false));
}

}  // namespace

void ReefApp::Register() {
  AppState& s = State();
  if (s.hooked) return;
  s.hooked = true;
  using eng::Application;
  using eng::StartupMoment;
  // Queued from inside the earliest moment so that it runs after every step added before the boot:
  // all modules have registered by then, whatever order the program added them in.
  Application::OnStartup(StartupMoment::AfterCodeLoaded, [] {
    Application::OnStartup(StartupMoment::AfterCodeLoaded, [] { AfterAssembliesLoaded(); });
  });
  Application::OnStartup(StartupMoment::BeforeSplashScreen, [] { BeforeSplashScreen(); });
  Application::OnStartup(StartupMoment::BeforeSceneLoad, [] { BeforeSceneLoad(); });
  Application::OnStartup(StartupMoment::AfterSceneLoad, [] { AfterSceneLoad(); });
  Application::OnStartup(StartupMoment::BeforeFirstStart, [] { BeforeStart(); });
}

void ReefApp::AfterAssembliesLoaded() {
  TidepoolSettings::ins();  // loads the settings (and the log threshold) before any module needs them
  RunPhase(kAssemblies, InitAfterAssembliesLoaded, "InitAfterAssembliesLoaded");
}

void ReefApp::BeforeSplashScreen() { RunPhase(kSplash, InitBeforeSplashScreen, "InitBeforeSplashScreen"); }

void ReefApp::BeforeSceneLoad() {
  // Read before RunPhase, which sets the flag: a repeated call then neither runs the phase nor
  // tries to make the object.
  bool first = !State().ran[kBeforeScene];
  RunPhase(kBeforeScene, InitBeforeSceneLoad, "InitBeforeSceneLoad");
  if (first) InitInstance();
}

void ReefApp::AfterSceneLoad() { RunPhase(kAfterScene, InitAfterSceneLoad, "InitAfterSceneLoad"); }

void ReefApp::BeforeStart() { RunPhase(kBeforeStart, InitBeforeStart, "InitBeforeStart"); }

void ReefApp::InitInstance() {
  AppState& s = State();
  // The reference turns null once the object's world is gone, so a later call may build a new one.
  if (s.instance) return;
  eng::World* world = eng::World::CurrentOrNull();
  if (!world) {
    LogError("ReefApp::InitInstance: no world to put %s in", kObjectName);
    return;
  }
  eng::Object* object = world->CreateObject(kObjectName);
  object->KeepAcrossSceneLoads();
  object->SetActive(false);  // OnCreate must see the instance already published
  ReefApp* app = object->AddComponent<ReefApp>();
  // OnCreate destroys the object of a component that is not the published instance, so assigning
  // this after SetActive(true) would make the new object destroy itself.
  s.instance = app;
  object->SetActive(true);
  oldTimeScale = 1;
  oldVolume = 1;
}

ReefApp* ReefApp::ins() { return State().instance.Get(); }

void ReefApp::SetPause(bool state) {
  AppState& s = State();
  auto volume = [&s] { return s.getVolume ? s.getVolume() : s.plainVolume; };
  auto setVolume = [&s](float v) {
    if (s.setVolume) s.setVolume(v);
    else s.plainVolume = v;
  };
  if (state) {
    // Saved only when running: a second SetPause(true) sees 0 and keeps the value from the first.
    // With speed 1.5, two pauses and one resume give 1.5 again.
    if (eng::Time::TimeScale() != 0) oldTimeScale = eng::Time::TimeScale();
    if (volume() != 0) oldVolume = volume();
    eng::Time::SetTimeScale(0);
    setVolume(0);
    return;
  }
  if (oldTimeScale != 0) eng::Time::SetTimeScale(oldTimeScale);
  if (oldVolume != 0) setVolume(oldVolume);
  // Zero marks nothing saved, so a second SetPause(false) leaves alone a speed or volume changed
  // since the first.
  oldTimeScale = 0;
  oldVolume = 0;
}

void ReefApp::SetGameEndedHook(std::function<void()> hook) { State().gameEndedHook = std::move(hook); }

void ReefApp::SetVolumeAccess(std::function<float()> get, std::function<void(float)> set) {
  AppState& s = State();
  s.getVolume = std::move(get);
  s.setVolume = std::move(set);
}

float ReefApp::MasterVolume() {
  AppState& s = State();
  return s.getVolume ? s.getVolume() : s.plainVolume;
}

void ReefApp::Reset() {
  InitAfterAssembliesLoaded = Phase(nullptr);
  InitBeforeSplashScreen = Phase(nullptr);
  InitBeforeSceneLoad = Phase(nullptr);
  InitAfterSceneLoad = Phase(nullptr);
  InitBeforeStart = Phase(nullptr);
  AppEvent = ActionSortedMulti<std::nullptr_t>(nullptr);
  InitOnStart = Phase(nullptr);
  OnApplication_Pause = ActionSortedSingle<bool>(false);
  OnApplication_Focus = ActionSortedSingle<bool>(true);
  oldTimeScale = 1;
  oldVolume = 1;
  // Drops flags, hooks and the object reference; the object itself is not destroyed here.
  State() = AppState{};
}

void ReefApp::OnCreate() {
  if (State().instance.Get() != this) world().Destroy(&object());  // only one application object
}

void ReefApp::Start() {
  // Callbacks of a component other than the published one are ignored, so a duplicate cannot run
  // the phase or repeat notifications.
  if (State().instance.Get() != this) return;
  RunPhase(kOnStart, InitOnStart, "InitOnStart");
}

void ReefApp::OnPause(bool paused) {
  if (State().instance.Get() != this) return;
  ExtTask<>::Skip(OnApplication_Pause.Invoke(paused, ViewCore::ConstClient, false));
}

void ReefApp::OnFocus(bool focused) {
  if (State().instance.Get() != this) return;
  if (!focused && State().gameEndedHook) State().gameEndedHook();
  ExtTask<>::Skip(OnApplication_Focus.Invoke(focused, ViewCore::ConstClient, false));
}

}  // namespace Tidepool
