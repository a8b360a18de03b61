// The application around the world: start-up moments that modules hook before anything loads,
// pause / focus / quit listeners, and the data and cache folders.
#pragma once
#include <functional>
#include <string>

namespace eng {

/// The engine's start-up moments, in the order they happen.
enum class StartupMoment {
  AfterCodeLoaded,      ///< the earliest moment: modules register here
  BeforeSplashScreen,
  BeforeSceneLoad,      ///< before the first scene is built
  AfterSceneLoad,       ///< the first scene exists, no Start has run
  BeforeFirstStart,     ///< the first frame, before its Start callbacks
  FirstStart,           ///< the first frame, right after its Start callbacks
};

class Application {
 public:
  /// Adds a step to run at a start-up moment (steps of one moment run in the order added).
  static void OnStartup(StartupMoment moment, std::function<void()> step);
  /// Runs the steps of one moment (the world calls this while booting).
  static void RunStartup(StartupMoment moment);
  /// Forgets every start-up step (tests).
  static void ClearStartupSteps();

  /// Adds a listener for going to the background (true) and back (false); returns an id.
  static int AddPauseListener(std::function<void(bool)> listener);
  /// Adds a listener for losing (false) and getting (true) the focus; returns an id.
  static int AddFocusListener(std::function<void(bool)> listener);
  /// Adds a listener called when the application quits; returns an id.
  static int AddQuitListener(std::function<void()> listener);
  /// Removes any listener by id.
  static void RemoveListener(int id);
  /// Calls the listeners (the world does this after its components).
  static void NotifyPause(bool paused);
  static void NotifyFocus(bool focused);
  static void NotifyQuit();

  /// Asks the main loop to stop after this frame.
  static void Quit();
  /// True once Quit was asked for.
  static bool QuitRequested();
  static void ClearQuitRequest();

  /// Folder for saved data (preference store, event store); set by the program at start.
  static const std::string& DataPath();
  static void SetDataPath(std::string path);
  /// Folder for disposable files (event logs, caches).
  static const std::string& TemporaryCachePath();
  static void SetTemporaryCachePath(std::string path);
  /// The default data folder: $XDG_DATA_HOME/cradle or ~/.local/share/cradle.
  static std::string DefaultDataPath();
};

}  // namespace eng
