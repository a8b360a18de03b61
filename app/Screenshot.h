// When `cradle --screenshot` takes its picture, and the offscreen window it draws into. By default the
// picture waits for the first level to be shown and its fade to clear; --screenshot-at picks a moment of
// the game clock instead (also during --autoplay), or "result": the first level's result screen once it
// is up; a level that ends without one (a cutscene, a silent win) gives one of its last frames.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "app/App.h"
#include "platform/engine/Handle.h"

class LevelBase;

namespace eng {
class SdlWindow;
class World;
}  // namespace eng

namespace app {

/// Decides, frame by frame, whether the picture is due.
class ScreenshotMoment {
 public:
  /// Keep: this frame may turn out to be the picture, keep a copy; TakeKept: the kept copy is the picture.
  enum class Verdict { Wait, Take, TimedOut, Keep, TakeKept };
  /// Game-clock seconds the default moment waits for the first level before giving up.
  static constexpr double kLevelTimeout = 30.0;
  /// Frames drawn after the level is shown and its fade is clear, so the picture is settled.
  static constexpr int kSettleFrames = 6;
  /// Until the result screen is up, one frame in this many is drawn and kept, in case the level ends
  /// without one (its picture is then one of its last frames, at most this many before its end).
  static constexpr int kKeepEvery = 10;

  explicit ScreenshotMoment(const Options& options);
  /// Called after each frame was drawn; Take, TimedOut and TakeKept come once, then Wait again.
  Verdict AfterFrame(eng::World& world);
  /// True when the frame now being made may become (or be kept as) the picture, so it must be drawn;
  /// the frames before the moment can come, the unkept ones and every frame after the picture need no drawing.
  bool NeedsDrawing(const eng::World& world) const;
  /// Why the picture timed out (one line for the console).
  const std::string& message() const { return message_; }

 private:
  bool LevelShown() const;
  Verdict AfterResultFrame(eng::World& world);
  double at_ = -1;  // explicit moment in game-clock seconds; < 0: after the first level is shown
  bool atResult_ = false;
  eng::Ref<LevelBase> firstLevel_;  // the level whose result screen is awaited, once it is shown
  bool firstLevelFound_ = false;
  bool kept_ = false;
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
/// Writes pixels read earlier from the window as a PNG; prints one line either way.
bool SavePicture(const std::vector<uint8_t>& pixels, int width, int height, const std::string& path);

}  // namespace app
