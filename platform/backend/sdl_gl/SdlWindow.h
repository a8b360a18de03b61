// The SDL window: a portrait OpenGL window (or an offscreen one for screenshots) whose picture keeps the
// game's 1242 x 2688 aspect, letterboxed when resized. It is the game's input source: the mouse is finger 0
// and the primary pointer, touch fingers get ids from 1; positions arrive in the game's pixel space
// (origin bottom-left, y up). Escape is the back key, F12 saves a screenshot, typed text reaches text fields.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/sdl_gl/GlDevice.h"
#include "platform/input.h"

struct SDL_Window;

namespace eng {

class World;

class SdlWindow : public InputSource {
 public:
  struct Options {
    bool offscreen = false;      ///< no window on screen (screenshots); needs SDL's "offscreen" driver
    bool gles = false;           ///< an OpenGL ES 3.0 context (what the web build gets) instead of GL 3.3 core
    int width = 0, height = 0;   ///< 0: fit 90% of the display's usable height at the game's aspect
    std::string title = "Cradle";
  };

  SdlWindow() = default;
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  /// Opens the window with a GL context and the renderer; false with `error` set.
  bool Open(const Options& options, std::string& error);
  /// Handles pending window events; false once the window was asked to close. `world` gets focus
  /// and pause notifications.
  bool PumpEvents(World& world);
  /// Shows the frame drawn since the last call.
  void Present();
  /// The renderer drawing into this window.
  GlDevice& device() { return *device_; }
  /// True once after F12 was pressed.
  bool TakeScreenshotRequest();
  /// The game's picture of the last frame as RGBA rows, top first.
  void ReadPicture(std::vector<uint8_t>& rgba, int& width, int& height) { device_->ReadViewport(rgba, width, height); }
  /// Name of SDL's video driver ("x11", "wayland", "offscreen").
  std::string DriverName() const;

  void Feed(Input& input, double unscaledTime, float unscaledDeltaTime) override;

 private:
  void Layout();
  glm::vec2 ToGame(float drawableX, float drawableYTopDown) const;
  int FingerSlot(int64_t sdlFinger, bool allocate);

  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  std::unique_ptr<GlDevice> device_ = std::make_unique<GlDevice>();
  std::vector<PointerEvent> pending_;
  bool mouseDown_ = false;
  struct FingerMap {
    int64_t sdlId = 0;
    bool used = false;
  };
  FingerMap fingers_[10];  // slot i is finger id i + 1
  int drawableWidth_ = 1, drawableHeight_ = 1, windowWidth_ = 1, windowHeight_ = 1;
  int viewX_ = 0, viewY_ = 0, viewWidth_ = 1, viewHeight_ = 1;
  bool screenshotRequested_ = false;
  bool sdlStarted_ = false;
};

/// Writes RGBA rows (top first) as a PNG; false with a logged line on failure.
bool WritePng(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height);

}  // namespace eng
