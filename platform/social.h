// The social-network partner SDK as the game sees it: initialisation with an init-complete and a
// hide-game callback, and app-activation reports. Here the SDK records the calls; the stand-in's
// controls (CompleteInit, ReportGameShown) fire the callbacks the way the real SDK would.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace eng {

class Social {
 public:
  /// True once the SDK has initialised successfully.
  static bool IsInitialized();
  /// Starts initialisation; `onInitComplete` runs when it ends (successfully or not), `onHideGame`
  /// whenever the SDK shows (false) or hides (true) its own screen over the game.
  static void Init(std::function<void()> onInitComplete, std::function<void(bool isGameShown)> onHideGame);
  /// Reports that the app was activated (opened).
  static void ActivateApp();

  /// Stand-in control: ends a pending initialisation (`succeeded` sets IsInitialized) and calls its callback.
  static void CompleteInit(bool succeeded);
  /// Stand-in control: the SDK's screen went away (true) or covers the game (false).
  static void ReportGameShown(bool isGameShown);
  /// The calls made so far, oldest first: "Init", "ActivateApp".
  static std::vector<std::string> Calls();
  /// Back to a fresh, uninitialised SDK (tests).
  static void Reset();
};

}  // namespace eng
