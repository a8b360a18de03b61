#include "app/Screenshot.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "game/core/GameLoop.h"
#include "game/core/LevelBase.h"
#include "game/core/Playthrough.h"
#include "platform/backend/sdl_gl/SdlWindow.h"
#include "platform/engine/Object.h"
#include "platform/engine/World.h"
#include "platform/render.h"

namespace app {

ScreenshotMoment::ScreenshotMoment(const Options& options)
    : at_(options.screenshotAt), atResult_(options.screenshotAtResult) {}

bool ScreenshotMoment::LevelShown() const {
  // A scene without the level sequencer (a test scene, a tool's scene) has nothing to wait for.
  if (!GameLoop::Find()) return true;
  if (!GameLoop::IsAnyLevelLoaded && !GameLoop::LoadToBabyRoom) return false;
  // The sequencer fades in from black; a picture taken mid-fade shows a dark screen.
  eng::Object* camera = GameLoop::MainCamera.Get();
  eng::Colourise* fade = camera ? camera->GetComponent<eng::Colourise>() : nullptr;
  return !(fade && fade->IsActiveAndEnabled());
}

namespace {

// The same moment a playthrough script waits for: the panel's fade-in has ended.
bool ResultScreenUp() {
  return PlaythroughRunner::CheckCondition("SuccessShown", nullptr) ||
         PlaythroughRunner::CheckCondition("FailShown", nullptr);
}

}  // namespace

ScreenshotMoment::Verdict ScreenshotMoment::AfterResultFrame(eng::World& world) {
  if (!firstLevelFound_) {
    // Scanned only until the first level shows (about a second of frames).
    std::vector<LevelBase*> found;
    for (eng::Object* root : world.Roots()) root->GetComponentsInChildren<LevelBase>(found);
    for (LevelBase* level : found)
      if (level->IsActiveAndEnabled() && !level->isKilled) {
        firstLevel_ = level;
        firstLevelFound_ = true;
        break;
      }
    return Verdict::Wait;
  }
  LevelBase* level = firstLevel_.Get();
  const bool ended = !level || level->isKilled || !level->IsActiveAndEnabled();
  if (ended) {
    done_ = true;
    if (kept_) return Verdict::TakeKept;
    message_ = "the first level ended before a frame of it was drawn; no picture taken";
    return Verdict::TimedOut;
  }
  if (settled_ < 0 && ResultScreenUp()) settled_ = 0;
  if (settled_ >= 0 && ++settled_ > kSettleFrames) {
    done_ = true;
    return Verdict::Take;
  }
  // Any frame may be the level's last (a script may press a result button the moment it is up): the
  // drawn ones are kept, one in kKeepEvery before the result screen and every one while it settles.
  if (settled_ < 0 && world.time().frameCount % kKeepEvery != 0) return Verdict::Wait;
  kept_ = true;
  return Verdict::Keep;
}

ScreenshotMoment::Verdict ScreenshotMoment::AfterFrame(eng::World& world) {
  if (done_) return Verdict::Wait;
  if (atResult_) return AfterResultFrame(world);
  const double now = world.time().unscaledTime;
  if (at_ >= 0) {
    // Half a frame of slack: the fixed clock adds 1/60 s steps that do not sum exactly.
    if (now + 0.5 / 60.0 < at_) return Verdict::Wait;
    done_ = true;
    return Verdict::Take;
  }
  if (settled_ < 0 && LevelShown()) settled_ = 0;
  if (settled_ >= 0 && ++settled_ > kSettleFrames) {
    done_ = true;
    return Verdict::Take;
  }
  if (now >= kLevelTimeout) {
    done_ = true;
    char line[160];
    std::snprintf(line, sizeof line,
                  "no level was shown within %.0f s of game clock; the picture shows the screen as it is "
                  "(use --screenshot-at SECONDS for a fixed moment)",
                  kLevelTimeout);
    message_ = line;
    return Verdict::TimedOut;
  }
  return Verdict::Wait;
}

bool ScreenshotMoment::NeedsDrawing(const eng::World& world) const {
  if (done_) return false;
  if (atResult_) return firstLevelFound_ && (settled_ >= 0 || world.time().frameCount % kKeepEvery == 0);
  // The same half frame of slack as AfterFrame.
  const double soon = world.time().unscaledTime + 0.5 / 60.0;
  if (at_ < 0) return settled_ >= 0 || LevelShown() || soon >= kLevelTimeout;
  return soon >= at_;
}

bool GlesRequested() {
  // CRADLE_GL=es runs the renderer on OpenGL ES 3.0, as the web build will (tests use it to keep the shaders portable).
  const char* glKind = std::getenv("CRADLE_GL");
  return glKind && std::string(glKind) == "es";
}

bool OpenScreenshotWindow(eng::SdlWindow& window, std::string& error) {
  // Offscreen through EGL unless the caller chose a driver (e.g. x11 under Xvfb).
  if (!std::getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  eng::SdlWindow::Options options;
  options.gles = GlesRequested();
  options.offscreen = true;
  options.width = 621;  // half the reference size: quick on a software renderer
  options.height = 1344;
  return window.Open(options, error);
}

bool SaveScreenshot(eng::SdlWindow& window, const std::string& path) {
  std::vector<uint8_t> pixels;
  int width = 0, height = 0;
  window.ReadPicture(pixels, width, height);
  return SavePicture(pixels, width, height, path);
}

bool SavePicture(const std::vector<uint8_t>& pixels, int width, int height, const std::string& path) {
  if (!eng::WritePng(path, pixels, width, height)) {
    std::fprintf(stderr, "cradle: cannot write the screenshot %s\n", path.c_str());
    return false;
  }
  std::printf("cradle: wrote %s (%d x %d)\n", path.c_str(), width, height);
  return true;
}

}  // namespace app
