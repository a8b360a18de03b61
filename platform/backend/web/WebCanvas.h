// The page's canvas: a WebGL2 context through Emscripten's HTML5 API, drawn by the GL device at the game's
// 1242 x 2688 aspect (letterboxed inside whatever the page gives it), and the game's input source: touches
// are fingers 1..10, the mouse is finger 0; positions arrive in the game's pixels (origin bottom-left, y up).
// Escape is the back key; typed text reaches text fields.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/sdl_gl/GlDevice.h"
#include "platform/input.h"

namespace eng {

class World;

class WebCanvas : public InputSource {
 public:
  struct Options {
    std::string selector = "#canvas";    ///< CSS selector of the canvas element
    bool preserveDrawingBuffer = false;  ///< keep the picture after it is shown (tests read it back)
  };

  WebCanvas() = default;
  ~WebCanvas() override;
  WebCanvas(const WebCanvas&) = delete;
  WebCanvas& operator=(const WebCanvas&) = delete;

  /// Makes the WebGL2 context and the renderer and listens for pointer and key events; false with `error` set.
  bool Open(const Options& options, std::string& error);
  /// Follows the element's size and the device pixel ratio on the page; cheap when neither changed. The
  /// drawing buffer holds the device's pixels up to 2 per CSS pixel, and never more than the game's
  /// full-size 1242 x 2688 picture.
  void FollowPageSize();
  /// The renderer drawing into this canvas.
  GlDevice& device() { return *device_; }
  /// Game pixels (origin bottom-left) to CSS pixels from the canvas's top-left corner.
  void GameToCss(float gameX, float gameY, float& cssX, float& cssY) const;
  /// `world` gets focus and pause notifications from the page (tab hidden, window blurred).
  void NotifyInto(World* world) { world_ = world; }

  void Feed(Input& input, double unscaledTime, float unscaledDeltaTime) override;

  // Event handlers (called from the browser's event callbacks).
  void OnPointer(PointerEvent::Kind kind, int fingerId, float cssX, float cssY);
  void OnHidden(bool hidden);
  void OnFocus(bool focused);
  /// Finger slot (0..9) for a browser touch identifier; -1 when none is free or it is unknown.
  int FingerSlot(long touchId, bool allocate);
  /// Gives the slot of a lifted touch back.
  void FreeFinger(int slot) { fingers_[slot].used = false; }
  /// True while the mouse button is held on the canvas.
  bool mouseDown = false;

 private:
  void Layout();
  glm::vec2 CssToGame(float cssX, float cssY) const;

  std::string selector_;
  intptr_t context_ = 0;
  std::unique_ptr<GlDevice> device_ = std::make_unique<GlDevice>();
  std::vector<PointerEvent> pending_;
  struct FingerMap {
    long touchId = 0;
    bool used = false;
  };
  FingerMap fingers_[10];  // slot i is finger id i + 1
  World* world_ = nullptr;
  double cssWidth_ = 0, cssHeight_ = 0, pageRatio_ = 0;
  int drawableWidth_ = 1, drawableHeight_ = 1;
  int viewX_ = 0, viewY_ = 0, viewWidth_ = 1, viewHeight_ = 1;
};

}  // namespace eng
