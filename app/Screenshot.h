// When `cradle --screenshot` takes its picture, and the offscreen window it draws into. By default the
// picture waits for the first level to be shown and its fade to clear; --screenshot-at picks a moment of
// the game clock instead (also during --autoplay, e.g. a result screen).
#pragma once
#include <string>

#include "app/App.h"

namespace eng {
class SdlWindow;
class World;
}  // namespace eng

namespace app {

/// Decides, frame by frame, whether the picture is due.
class ScreenshotMoment {
 public:
  enum class Verdict { Wait, Take, TimedOut };
  /// Game-clock seconds the default moment waits for the first level before giving up.
  static constexpr double kLevelTimeout = 30.0;
  /// Frames drawn after the level is shown and its fade is clear, so the picture is settled.
  static constexpr int kSettleFrames = 6;

  explicit ScreenshotMoment(const Options& options);
  /// Called after each frame was drawn; Take and TimedOut come once, then Wait again.
  Verdict AfterFrame(eng::World& world);
  /// Why the picture timed out (one line for the console).
  const std::string& message() const { return message_; }

 private:
  bool LevelShown() const;
  double at_ = -1;  // explicit moment in game-clock seconds; < 0: after the first level is shown
  int settled_ = -1;
  bool done_ = false;
  std::string message_;
};

/// True when CRADLE_GL=es asks for the OpenGL ES 3.0 renderer.
bool GlesRequested();

/// Opens `window` offscreen at half the reference size (CRADLE_GL=es: on OpenGL ES 3.0); false with `error`.
bool OpenScreenshotWindow(eng::SdlWindow& window, std::string& error);
/// Reads the last drawn frame of `window` and writes it as a PNG; prints one line either way.
bool SaveScreenshot(eng::SdlWindow& window, const std::string& path);

}  // namespace app
