// The SDK's application object: turns the engine's start-up moments and the pause and focus
// notifications into prioritised actions on which every SDK module hooks its start-up work, and owns
// the pause switch used while full-screen ads are shown. Phases run in this order, each once:
// InitAfterAssembliesLoaded, InitBeforeSplashScreen, InitBeforeSceneLoad, InitAfterSceneLoad,
// InitBeforeStart, InitOnStart. They are not awaited: order is guaranteed within one phase only.
#pragma once
#include <cstddef>
#include <functional>

#include "platform/engine/Component.h"
#include "sdk/foundation/ActionSorted.h"

namespace Tidepool {

class ReefApp : public eng::Component {
 public:
  /// A start-up phase: handlers take no value (always null).
  using Phase = ActionSortedSingle<std::nullptr_t>;

  static Phase InitAfterAssembliesLoaded;        ///< 1: after the code is loaded (engine AfterCodeLoaded)
  static Phase InitBeforeSplashScreen;           ///< 2: before the splash screen
  static Phase InitBeforeSceneLoad;              ///< 3: before the first scene; the app object is made after it
  static Phase InitAfterSceneLoad;               ///< 4: the first scene exists
  static Phase InitBeforeStart;                  ///< 5: the first frame, before Start callbacks
  static ActionSortedMulti<std::nullptr_t> AppEvent;  ///< per-view application events (unused by the SDK)
  static Phase InitOnStart;                      ///< 6: the app object's Start
  static ActionSortedSingle<bool> OnApplication_Pause;  ///< true = going to the background (buffer false)
  static ActionSortedSingle<bool> OnApplication_Focus;  ///< true = focus regained (buffer true)
  static float oldTimeScale;                     ///< game-time speed saved by SetPause(true)
  static float oldVolume;                        ///< master volume saved by SetPause(true)

  /// Name of the persistent object that carries the component.
  static constexpr const char* kObjectName = "Tidepool.App";

  /// Hooks the entry points onto the engine's start-up moments (once per process; RegisterFoundation).
  static void Register();

  // Entry points: each runs its phase once with null, view "Client", no buffering, not awaited.
  /// Loads the settings, then runs InitAfterAssembliesLoaded.
  static void AfterAssembliesLoaded();
  /// Runs InitBeforeSplashScreen.
  static void BeforeSplashScreen();
  /// Runs InitBeforeSceneLoad, then InitInstance.
  static void BeforeSceneLoad();
  /// Runs InitAfterSceneLoad.
  static void AfterSceneLoad();
  /// Runs InitBeforeStart.
  static void BeforeStart();

  /// Makes the persistent "Tidepool.App" object with the component in the current world, unless one lives.
  static void InitInstance();
  /// The application object, or null before InitInstance (or once its world is gone).
  static ReefApp* ins();

  /// true: saves game-time speed and master volume (when not 0) and sets both to 0;
  /// false: restores what was saved (when not 0) and forgets it. Used while full-screen ads show.
  static void SetPause(bool state);

  /// Called when the focus is lost, before the focus handlers (the publisher suite's game-ended report).
  static void SetGameEndedHook(std::function<void()> hook);
  /// Where SetPause reads and writes the master volume (the audio module installs this; default: a
  /// plain value read by MasterVolume()).
  static void SetVolumeAccess(std::function<float()> get, std::function<void(float)> set);
  /// The master volume as SetPause sees it.
  static float MasterVolume();

  /// Back to the state of a new process: empty actions with their default buffers, phases not run,
  /// no object, saved values 1, hooks removed (tests; Register must be called again).
  static void Reset();

  /// Destroys the object of any second application component.
  void OnCreate() override;
  /// Runs InitOnStart (entry point 6).
  void Start() override;
  /// Invokes OnApplication_Pause with `paused`.
  void OnPause(bool paused) override;
  /// Losing focus: the game-ended hook first; then invokes OnApplication_Focus with `focused`.
  void OnFocus(bool focused) override;
};

}  // namespace Tidepool
