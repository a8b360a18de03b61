/*
 * Connects a browser canvas to the engine through Emscripten's callbacks: it makes the WebGL2
 * context, sizes the drawing buffer and turns page events into engine input. The free callback
 * functions get the WebCanvas as their user pointer; touch and mouse events go through OnPointer,
 * which converts the position and queues it until Feed hands the queue to Input. Keys skip that
 * queue and go straight to Ui, while visibility and focus changes go to the World. FollowPageSize
 * picks the buffer size and runs Layout, whose view rectangle both coordinate conversions depend
 * on, so a size change has to pass through it before positions come out right.
 */
#include "platform/backend/web/WebCanvas.h"

#include <emscripten/em_js.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/engine/Log.h"
#include "platform/engine/World.h"
#include "platform/ui.h"

// The page's safe-area insets (notch, rounded corners, home bar) in CSS pixels: left, right, top,
// bottom; zeros where the browser has none.
EM_JS(void, CradleReadSafeAreaInsets, (double* out), {
  var probe = document.createElement('div');
  probe.style.cssText = 'position:fixed;left:0;top:0;visibility:hidden;pointer-events:none;' +
      'padding:env(safe-area-inset-top) env(safe-area-inset-right) ' +
      'env(safe-area-inset-bottom) env(safe-area-inset-left)';
  document.body.appendChild(probe);
  var style = window.getComputedStyle(probe);
  var sides = [style.paddingLeft, style.paddingRight, style.paddingTop, style.paddingBottom];
  for (var i = 0; i < 4; i++) HEAPF64[(out >> 3) + i] = parseFloat(sides[i]) || 0;
  document.body.removeChild(probe);
});

namespace eng {
namespace {

// Drawing-buffer pixels per CSS pixel for an element of that size on a screen of that ratio.
double DrawingRatio(double cssWidth, double cssHeight, double devicePixelRatio) {
  // A phone's 3 pixels per CSS pixel cost more than twice the fill of 2 for a picture the eye barely tells
  // apart, and software renderers drop to a dozen frames a second there.
  constexpr double kMostPixelsPerCssPixel = 2.0;
  // Never more pixels than the game's own full-size picture (a large window on a dense screen).
  constexpr double kPixelBudget = 1242.0 * 2688.0;
  // A page zoomed out below 1 still gets one drawn pixel per CSS pixel.
  double ratio = std::clamp(devicePixelRatio, 1.0, kMostPixelsPerCssPixel);
  const double pixels = cssWidth * cssHeight * ratio * ratio;
  // Both sides scale with the ratio, so the pixel count grows with its square and the correction
  // is a square root. For 1000 x 1000 CSS pixels at ratio 3: clamped to 2, that is 4,000,000
  // pixels against a budget of 3,338,496, so the ratio drops to about 1.83.
  if (pixels > kPixelBudget) ratio = std::max(1.0, ratio * std::sqrt(kPixelBudget / pixels));
  return ratio;
}

// Handles all four touch events. The list holds the touches still resting on the screen too, so
// those not marked as changed are skipped; otherwise one finger's event would be repeated for the
// others.
EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void* user) {
  auto* canvas = static_cast<WebCanvas*>(user);
  for (int i = 0; i < e->numTouches; ++i) {
    const EmscriptenTouchPoint& t = e->touches[i];
    if (!t.isChanged) continue;
    const bool down = type == EMSCRIPTEN_EVENT_TOUCHSTART;
    const bool lifted = type == EMSCRIPTEN_EVENT_TOUCHEND || type == EMSCRIPTEN_EVENT_TOUCHCANCEL;
    // Only a touch start may claim a slot. A move or lift of a touch that never got one yields -1
    // and is dropped, so the game sees no move or up without its down.
    int slot = canvas->FingerSlot(t.identifier, down);
    if (slot < 0) continue;
    PointerEvent::Kind kind = down                                   ? PointerEvent::Kind::Down
                              : type == EMSCRIPTEN_EVENT_TOUCHEND    ? PointerEvent::Kind::Up
                              : type == EMSCRIPTEN_EVENT_TOUCHCANCEL ? PointerEvent::Kind::Cancel
                                                                     : PointerEvent::Kind::Move;
    // Slot 0 becomes finger 1, because finger 0 is the mouse.
    canvas->OnPointer(kind, slot + 1, static_cast<float>(t.targetX), static_cast<float>(t.targetY));
    // Freed only after the lift is queued; the next touch to start may then take the same finger
    // id.
    if (lifted) canvas->FreeFinger(slot);
  }
  return EM_TRUE;  // no scrolling, no zoom, no mouse events made up from the touch
}

// Reports only the left button, and moves only while it is held. Leaving the canvas with the
// button down counts as a release, since a mouseup outside the canvas would not arrive here and
// the press would stay stuck.
EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void* user) {
  auto* canvas = static_cast<WebCanvas*>(user);
  const float x = static_cast<float>(e->targetX), y = static_cast<float>(e->targetY);
  switch (type) {
    case EMSCRIPTEN_EVENT_MOUSEDOWN:
      if (e->button != 0) return EM_FALSE;
      canvas->mouseDown = true;
      canvas->OnPointer(PointerEvent::Kind::Down, 0, x, y);
      return EM_TRUE;
    case EMSCRIPTEN_EVENT_MOUSEMOVE:
      if (canvas->mouseDown) canvas->OnPointer(PointerEvent::Kind::Move, 0, x, y);
      return EM_FALSE;
    case EMSCRIPTEN_EVENT_MOUSEUP:
    case EMSCRIPTEN_EVENT_MOUSELEAVE:
      if (!canvas->mouseDown || (type == EMSCRIPTEN_EVENT_MOUSEUP && e->button != 0)) return EM_FALSE;
      canvas->mouseDown = false;
      canvas->OnPointer(PointerEvent::Kind::Up, 0, x, y);
      return EM_TRUE;
    default:
      return EM_FALSE;
  }
}

// One Unicode character in UTF-8 (what a printable key reports), not a key name like "Shift".
bool IsOneCharacter(const char* key) {
  // The lead byte gives the length the whole string must have. "é" is C3 A9: lead 0xC3 expects 2
  // bytes and has 2, so it is text. "Shift" starts with an ASCII byte, expects 1 and has 5, so it
  // is not. An empty key has lead 0 and fails the control character test.
  const auto lead = static_cast<unsigned char>(key[0]);
  if (lead < 0x20 || lead == 0x7f) return false;
  const size_t expected = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
  return std::strlen(key) == expected;
}

// The back key acts on release, and its test comes before the modifier check, so a held Ctrl or
// Alt does not swallow it. Text, Backspace and Enter act on key down, so a held key repeats them
// with the browser's own key repeat.
EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* e, void*) {
  if (type == EMSCRIPTEN_EVENT_KEYUP) {
    if (std::strcmp(e->key, "Escape") == 0 || std::strcmp(e->key, "GoBack") == 0) Ui::NotifyBackKeyReleased();
    return EM_FALSE;
  }
  if (e->ctrlKey || e->metaKey || e->altKey) return EM_FALSE;  // the browser's own shortcuts
  if (std::strcmp(e->key, "Backspace") == 0) {
    Ui::Backspace();
    return EM_TRUE;  // not "go back a page"
  }
  if (std::strcmp(e->key, "Enter") == 0) {
    Ui::Submit();
    return EM_FALSE;
  }
  if (IsOneCharacter(e->key)) Ui::TypeText(e->key);
  return EM_FALSE;
}

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void* user) {
  static_cast<WebCanvas*>(user)->OnHidden(e->hidden != 0);
  return EM_FALSE;
}

EM_BOOL OnFocusEvent(int type, const EmscriptenFocusEvent*, void* user) {
  static_cast<WebCanvas*>(user)->OnFocus(type == EMSCRIPTEN_EVENT_FOCUS);
  return EM_FALSE;
}

}  // namespace

WebCanvas::~WebCanvas() {
  // No context means Open never reached the registrations below, so there is nothing to undo. The
  // callbacks go first because they hold a raw pointer to this object.
  if (context_ <= 0) return;
  const char* s = selector_.c_str();
  emscripten_set_touchstart_callback(s, nullptr, EM_FALSE, nullptr);
  emscripten_set_touchmove_callback(s, nullptr, EM_FALSE, nullptr);
  emscripten_set_touchend_callback(s, nullptr, EM_FALSE, nullptr);
  emscripten_set_touchcancel_callback(s, nullptr, EM_FALSE, nullptr);
  emscripten_set_mousedown_callback(s, nullptr, EM_FALSE, nullptr);
  emscripten_set_mousemove_callback(s, nullptr, EM_FALSE, nullptr);
  emscripten_set_mouseup_callback(s, nullptr, EM_FALSE, nullptr);
  emscripten_set_mouseleave_callback(s, nullptr, EM_FALSE, nullptr);
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, nullptr);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, nullptr);
  emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, nullptr);
  emscripten_set_focus_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, nullptr);
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, nullptr);
  device_.reset();  // its GL objects go while the context still exists
  emscripten_webgl_destroy_context(static_cast<EMSCRIPTEN_WEBGL_CONTEXT_HANDLE>(context_));
}

bool WebCanvas::Open(const Options& options, std::string& error) {
  selector_ = options.selector;
  EmscriptenWebGLContextAttributes attributes;
  emscripten_webgl_init_context_attributes(&attributes);
  attributes.majorVersion = 2;
  attributes.minorVersion = 0;
  // An opaque canvas: alpha values left in the picture do not let the page show through.
  attributes.alpha = EM_FALSE;
  attributes.depth = EM_TRUE;
  attributes.stencil = EM_FALSE;
  // Multisampling costs a third of the frame rate in fill; at 2 drawn pixels per CSS pixel edges look
  // smooth without it. (Fixed for the context's life: a later move to a low-density screen keeps it off.)
  attributes.antialias = emscripten_get_device_pixel_ratio() < 2 ? EM_TRUE : EM_FALSE;
  attributes.preserveDrawingBuffer = options.preserveDrawingBuffer ? EM_TRUE : EM_FALSE;
  attributes.powerPreference = EM_WEBGL_POWER_PREFERENCE_DEFAULT;
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(selector_.c_str(), &attributes);
  if (context <= 0) {
    error = "this browser gives no WebGL2 context to " + selector_;
    return false;
  }
  // Stored before the renderer starts, so the destructor destroys the context even when Init fails
  // and Open returns false.
  context_ = static_cast<intptr_t>(context);
  emscripten_webgl_make_context_current(context);
  if (!device_->Init(true, error)) return false;

  const char* s = selector_.c_str();
  emscripten_set_touchstart_callback(s, this, EM_FALSE, OnTouch);
  emscripten_set_touchmove_callback(s, this, EM_FALSE, OnTouch);
  emscripten_set_touchend_callback(s, this, EM_FALSE, OnTouch);
  emscripten_set_touchcancel_callback(s, this, EM_FALSE, OnTouch);
  emscripten_set_mousedown_callback(s, this, EM_FALSE, OnMouse);
  emscripten_set_mousemove_callback(s, this, EM_FALSE, OnMouse);
  emscripten_set_mouseup_callback(s, this, EM_FALSE, OnMouse);
  emscripten_set_mouseleave_callback(s, this, EM_FALSE, OnMouse);
  // Keys are listened for on the window, since a canvas element gets key events only while it has
  // the keyboard focus.
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, OnKey);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, OnKey);
  emscripten_set_visibilitychange_callback(this, EM_FALSE, OnVisibility);
  emscripten_set_focus_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, OnFocusEvent);
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, OnFocusEvent);

  // The stored CSS size starts at 0, so this first call goes on to size the buffer and lay out the
  // view; the log line below reads the results.
  FollowPageSize();
  ENG_LOG_INFO("canvas %.0f x %.0f CSS pixels (%d x %d pixels), %s", cssWidth_, cssHeight_, drawableWidth_,
               drawableHeight_, device_->RendererName().c_str());
  return true;
}

void WebCanvas::FollowPageSize() {
  double width = 0, height = 0;
  if (emscripten_get_element_css_size(selector_.c_str(), &width, &height) != EMSCRIPTEN_RESULT_SUCCESS) return;
  // The ratio changes without a new CSS size when the page is zoomed or moves to another screen.
  const double pageRatio = emscripten_get_device_pixel_ratio();
  if (width == cssWidth_ && height == cssHeight_ && pageRatio == pageRatio_ && width > 0) return;
  // At least 1, because Layout and CssToGame divide by these sizes.
  cssWidth_ = std::max(1.0, width);
  cssHeight_ = std::max(1.0, height);
  pageRatio_ = pageRatio;
  const double ratio = DrawingRatio(cssWidth_, cssHeight_, pageRatio);
  // A 390 x 844 canvas on a screen of ratio 3 is drawn at ratio 2, giving 780 x 1688.
  drawableWidth_ = std::max(1, static_cast<int>(std::lround(cssWidth_ * ratio)));
  drawableHeight_ = std::max(1, static_cast<int>(std::lround(cssHeight_ * ratio)));
  // Setting a canvas's size clears its picture even when the size is the same, one more reason for
  // the early return above.
  emscripten_set_canvas_element_size(selector_.c_str(), drawableWidth_, drawableHeight_);
  Layout();
}

// Converts the safe-area insets from CSS to drawing-buffer pixels and has the device place the
// picture. The factors come from the rounded buffer size, so they match the buffer exactly and may
// differ slightly between the axes. With 844 CSS pixels drawn as 1688, a top inset of 47 becomes
// 94.
void WebCanvas::Layout() {
  double css[4] = {0, 0, 0, 0};
  CradleReadSafeAreaInsets(css);
  const double toX = drawableWidth_ / cssWidth_, toY = drawableHeight_ / cssHeight_;
  const ScreenInsets insets{static_cast<float>(css[0] * toX), static_cast<float>(css[1] * toX),
                            static_cast<float>(css[2] * toY), static_cast<float>(css[3] * toY)};
  device_->SetLetterboxedViewport(drawableWidth_, drawableHeight_, viewX_, viewY_, viewWidth_, viewHeight_, insets);
}

// Scales to buffer pixels, flips y and subtracts the view's corner. With a buffer height of 1688
// for 844 CSS pixels and viewY_ 10, cssY 100 becomes 1688 - 200 - 10 = 1478. A position in the
// letterbox bars is clamped to the nearest edge of the picture.
glm::vec2 WebCanvas::CssToGame(float cssX, float cssY) const {
  const float toDrawableX = static_cast<float>(drawableWidth_ / cssWidth_);
  const float toDrawableY = static_cast<float>(drawableHeight_ / cssHeight_);
  float x = cssX * toDrawableX - static_cast<float>(viewX_);
  float y = static_cast<float>(drawableHeight_) - cssY * toDrawableY - static_cast<float>(viewY_);
  return glm::vec2(std::clamp(x, 0.0f, static_cast<float>(viewWidth_)),
                   std::clamp(y, 0.0f, static_cast<float>(viewHeight_)));
}

// Inverse of CssToGame, but without the clamp: with the same numbers, gameY 1478 gives 1688 - 1488
// = 200 buffer pixels, so cssY 100.
void WebCanvas::GameToCss(float gameX, float gameY, float& cssX, float& cssY) const {
  const float drawableX = gameX + static_cast<float>(viewX_);
  const float drawableYTopDown = static_cast<float>(drawableHeight_) - (gameY + static_cast<float>(viewY_));
  cssX = drawableX * static_cast<float>(cssWidth_ / drawableWidth_);
  cssY = drawableYTopDown * static_cast<float>(cssHeight_ / drawableHeight_);
}

// Looks for a known touch before a free slot, so one identifier never holds two slots. New touches
// take the lowest free slot: with touches 7 and 9 in slots 0 and 1, lifting 7 gives slot 0 to the
// next one. An eleventh simultaneous touch gets -1.
int WebCanvas::FingerSlot(long touchId, bool allocate) {
  for (int i = 0; i < 10; ++i)
    if (fingers_[i].used && fingers_[i].touchId == touchId) return i;
  if (!allocate) return -1;
  for (int i = 0; i < 10; ++i)
    if (!fingers_[i].used) {
      fingers_[i] = {touchId, true};
      return i;
    }
  return -1;
}

// Converts at once, so the position uses the layout in force when the event arrived, even if the
// page is resized before Feed.
void WebCanvas::OnPointer(PointerEvent::Kind kind, int fingerId, float cssX, float cssY) {
  pending_.push_back({kind, fingerId, CssToGame(cssX, cssY)});
}

// Until NotifyInto supplies a world, page changes are dropped, not kept for later.
void WebCanvas::OnHidden(bool hidden) {
  if (world_) world_->NotifyPause(hidden);
}

void WebCanvas::OnFocus(bool focused) {
  if (world_) world_->NotifyFocus(focused);
}

// Hands over the events in arrival order, so a down and up between two calls both reach the game.
// Clearing the queue keeps them from being delivered twice.
void WebCanvas::Feed(Input& input, double, float) {
  for (const PointerEvent& e : pending_) input.Push(e);
  pending_.clear();
}

}  // namespace eng
