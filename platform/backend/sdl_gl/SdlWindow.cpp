/*
 * Opens an SDL window with a GL context and turns SDL's events into game input. Layout measures
 * the window and its letterboxed picture once at opening and again after each resize, and ToGame
 * maps positions with those numbers. PumpEvents queues pointer events in pending_ and passes keys,
 * text, focus and pause straight on; Feed later hands the queue to the input and empties it, so
 * pumping has to come before feeding for a frame to see its own events.
 */
#include "platform/backend/sdl_gl/SdlWindow.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/World.h"
#include "platform/ui.h"

namespace eng {

namespace {
constexpr float kReferenceWidth = 1242, kReferenceHeight = 2688;
}  // namespace

SdlWindow::~SdlWindow() {
  if (context_) {
    device_.reset();  // its GL objects go while the context is still current
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  }
  if (window_) SDL_DestroyWindow(window_);
  if (sdlStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlWindow::Open(const Options& options, std::string& error) {
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // fingers arrive as fingers, not also as a mouse
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("SDL video: ") + SDL_GetError();
    return false;
  }
  sdlStarted_ = true;
  int width = options.width, height = options.height;
  // If either size is missing, both are replaced. A usable height of 1000 gives a window 900 high
  // and 900 * 1242 / 2688 = 416 wide. The preset rectangle stands in when neither display query
  // succeeds.
  if (width <= 0 || height <= 0) {
    SDL_Rect usable{0, 0, 1080, 1920};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
    height = std::max(320, static_cast<int>(usable.h * 0.9f));
    width = static_cast<int>(std::lround(height * kReferenceWidth / kReferenceHeight));
  }
  // SDL reads these attributes when it creates the window and the context, so they have to be set
  // before both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, options.gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, options.gles ? 0 : 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (!options.offscreen) flags |= SDL_WINDOW_RESIZABLE;
  window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  // Failure here or below returns without cleaning up; the destructor tests each member and
  // releases what was made.
  if (!window_) {
    error = std::string("SDL window: ") + SDL_GetError();
    return false;
  }
  context_ = SDL_GL_CreateContext(window_);
  if (!context_) {
    error = std::string(options.gles ? "OpenGL ES 3.0 context: " : "OpenGL 3.3 context: ") + SDL_GetError();
    return false;
  }
  // Interval 0 swaps without waiting for a display refresh, so an offscreen run is not held to a
  // screen's pace.
  SDL_GL_SetSwapInterval(options.offscreen ? 0 : 1);
  // The renderer needs a current context, which SDL_GL_CreateContext has just provided, and Layout
  // needs the renderer.
  if (!device_->Init(options.gles, error)) return false;
  Layout();
  ENG_LOG_INFO("window %d x %d (%d x %d pixels) on %s, %s", windowWidth_, windowHeight_, drawableWidth_,
               drawableHeight_, SDL_GetCurrentVideoDriver(), device_->RendererName().c_str());
  return true;
}

std::string SdlWindow::DriverName() const {
  const char* d = SDL_GetCurrentVideoDriver();
  return d ? d : "";
}

// Window size is in the units of mouse events, drawable size in pixels; on a high-DPI display they
// differ. The drawable is kept at 1 or more so a collapsed window never yields a zero size.
void SdlWindow::Layout() {
  SDL_GetWindowSize(window_, &windowWidth_, &windowHeight_);
  SDL_GL_GetDrawableSize(window_, &drawableWidth_, &drawableHeight_);
  drawableWidth_ = std::max(1, drawableWidth_);
  drawableHeight_ = std::max(1, drawableHeight_);
  device_->SetLetterboxedViewport(drawableWidth_, drawableHeight_, viewX_, viewY_, viewWidth_, viewHeight_);
}

// Moves the origin to the picture's lower left corner and flips y. With a drawable 1000 high and a
// picture starting at 50, a point 200 from the top becomes 1000 - 200 - 50 = 750. Points on the
// letterbox bars are clamped to the picture's nearest edge instead of being dropped.
glm::vec2 SdlWindow::ToGame(float drawableX, float drawableYTopDown) const {
  float x = drawableX - static_cast<float>(viewX_);
  float y = static_cast<float>(drawableHeight_) - drawableYTopDown - static_cast<float>(viewY_);
  return glm::vec2(std::clamp(x, 0.0f, static_cast<float>(viewWidth_)), std::clamp(y, 0.0f, static_cast<float>(viewHeight_)));
}

// Looks for the finger's existing slot first, so it keeps one id for as long as it is down.
// Returns -1 for an unknown finger when not allocating, and for an eleventh finger when all ten
// slots are taken.
int SdlWindow::FingerSlot(int64_t sdlFinger, bool allocate) {
  for (int i = 0; i < 10; ++i)
    if (fingers_[i].used && fingers_[i].sdlId == sdlFinger) return i;
  if (!allocate) return -1;
  for (int i = 0; i < 10; ++i)
    if (!fingers_[i].used) {
      fingers_[i] = {sdlFinger, true};
      return i;
    }
  return -1;
}

bool SdlWindow::PumpEvents(World& world) {
  SDL_Event e;
  bool open = true;
  // Mouse positions come in window units: 800 units over 1600 pixels gives a factor of 2.
  float toDrawableX = static_cast<float>(drawableWidth_) / std::max(1, windowWidth_);
  float toDrawableY = static_cast<float>(drawableHeight_) / std::max(1, windowHeight_);
  // Phones and the web show their keyboard only while text input is on: follow the focused field. Done
  // before polling so that keys pressed right after a field took the focus arrive as text.
  const bool wantText = Ui::FocusedTextField() != nullptr;
  // SDL is called only when the wanted state changes, not on every frame.
  if (wantText != (SDL_IsTextInputActive() == SDL_TRUE)) {
    if (wantText) {
      SDL_StartTextInput();
    } else {
      SDL_StopTextInput();
    }
  }
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        // Only noted here, so the rest of the queue is still handled before the caller learns of
        // it.
        open = false;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) {
          Layout();
          // Later events in this same loop already refer to the new size.
          toDrawableX = static_cast<float>(drawableWidth_) / std::max(1, windowWidth_);
          toDrawableY = static_cast<float>(drawableHeight_) / std::max(1, windowHeight_);
        } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
          world.NotifyFocus(true);
        } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          world.NotifyFocus(false);
        } else if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
          world.NotifyPause(true);
        } else if (e.window.event == SDL_WINDOWEVENT_RESTORED) {
          world.NotifyPause(false);
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID) {
          mouseDown_ = true;
          pending_.push_back({PointerEvent::Kind::Down, 0, ToGame(e.button.x * toDrawableX, e.button.y * toDrawableY)});
        }
        break;
      case SDL_MOUSEMOTION:
        // Motion counts only during a press; hovering sends nothing to the game.
        if (mouseDown_ && e.motion.which != SDL_TOUCH_MOUSEID)
          pending_.push_back({PointerEvent::Kind::Move, 0, ToGame(e.motion.x * toDrawableX, e.motion.y * toDrawableY)});
        break;
      case SDL_MOUSEBUTTONUP:
        // A release whose press was not seen here is dropped, so each Up has its Down.
        if (e.button.button == SDL_BUTTON_LEFT && mouseDown_ && e.button.which != SDL_TOUCH_MOUSEID) {
          mouseDown_ = false;
          pending_.push_back({PointerEvent::Kind::Up, 0, ToGame(e.button.x * toDrawableX, e.button.y * toDrawableY)});
        }
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        // Only a touch-down may claim a slot. Motion or release of a finger without one is
        // ignored.
        int slot = FingerSlot(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
        if (slot < 0) break;
        // SDL gives finger positions as fractions of the window, so they scale by the drawable
        // size and not by the mouse factors.
        glm::vec2 p = ToGame(e.tfinger.x * drawableWidth_, e.tfinger.y * drawableHeight_);
        PointerEvent::Kind kind = e.type == SDL_FINGERDOWN   ? PointerEvent::Kind::Down
                                  : e.type == SDL_FINGERUP   ? PointerEvent::Kind::Up
                                                             : PointerEvent::Kind::Move;
        pending_.push_back({kind, slot + 1, p});
        // Freed after its id went into the event; the next finger down may take it over.
        if (e.type == SDL_FINGERUP) fingers_[slot].used = false;
        break;
      }
      case SDL_KEYUP:
        if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK) Ui::NotifyBackKeyReleased();
        break;
      case SDL_KEYDOWN:
        // Holding F12 asks for one picture, while a held Backspace keeps deleting because its
        // repeats are let through.
        if (e.key.keysym.sym == SDLK_F12 && !e.key.repeat) screenshotRequested_ = true;
        if (e.key.keysym.sym == SDLK_BACKSPACE) Ui::Backspace();
        if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) Ui::Submit();
        break;
      case SDL_TEXTINPUT:
        Ui::TypeText(e.text.text);
        break;
      default:
        break;
    }
  }
  return open;
}

void SdlWindow::Feed(Input& input, double, float) {
  // Arrival order is kept, so a press and release within one frame both reach the input.
  for (const PointerEvent& e : pending_) input.Push(e);
  pending_.clear();
}

void SdlWindow::Present() { SDL_GL_SwapWindow(window_); }

bool SdlWindow::TakeScreenshotRequest() {
  // Reading clears the request, so one key press yields one screenshot.
  bool r = screenshotRequested_;
  screenshotRequested_ = false;
  return r;
}

bool WritePng(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height) {
  // The size_t cast comes first so the product is not computed in int. A 1242 x 2688 picture needs
  // 13,353,984 bytes; a larger buffer is accepted and its tail ignored.
  if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) {
    ENG_LOG_ERROR("screenshot %s: no picture to write", path.c_str());
    return false;
  }
  if (!stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4)) {
    ENG_LOG_ERROR("screenshot %s: cannot write the file", path.c_str());
    return false;
  }
  return true;
}

}  // namespace eng
