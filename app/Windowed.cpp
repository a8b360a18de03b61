// The windowed run: the portrait window, the GL renderer, SDL audio, real time at the target frame rate.
// With --screenshot it renders offscreen (no display needed) on the fixed clock, saves the picture once
// the first level is shown (or at --screenshot-at) and exits.
#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/App.h"
#include "app/FpsLog.h"
#include "app/Screenshot.h"
#include "game/core/GameLoop.h"
#include "platform/ad_mediation.h"
#include "platform/backend/sdl_gl/ImGuiOverlay.h"
#include "platform/backend/sim/SimMediation.h"
#include "platform/backend/sdl_gl/SdlAudio.h"
#include "platform/backend/sdl_gl/SdlWindow.h"
#include "platform/engine/Application.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "platform/prefs.h"
#include "platform/frame_times.h"
#include "platform/render.h"

namespace app {

namespace {

bool HasDisplay() {
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("SDL_VIDEODRIVER");
}

std::string ScreenshotName() {
  static int count = 0;
  char name[64];
  std::snprintf(name, sizeof name, "cradle-screenshot-%03d.png", ++count);
  return name;
}

}  // namespace

int RunWindowed(eng::World& world, const Options& options) {
  bool screenshot = !options.screenshotPath.empty();
  if (!screenshot && !HasDisplay()) {
    std::fprintf(stderr, "cradle: no display found (DISPLAY and WAYLAND_DISPLAY are unset); run with --headless, "
                         "or --screenshot FILE to render offscreen\n");
    return 1;
  }

  eng::SdlWindow window;
  std::string error;
  bool opened;
  if (screenshot) {
    opened = OpenScreenshotWindow(window, error);
  } else {
    eng::SdlWindow::Options windowOptions;
    windowOptions.gles = GlesRequested();
    opened = window.Open(windowOptions, error);
  }
  if (!opened) {
    std::fprintf(stderr, "cradle: cannot open the window: %s%s\n", error.c_str(),
                 screenshot ? "" : " (try --headless)");
    return 1;
  }
  // Sound opens once the first frame is up: probing a machine's sound drivers can take a tenth of a
  // second, and until it opens the mixer runs silent on the frame clock.
  eng::SdlAudio audio;
  // Ads and the debug console are drawn over the game; a person closes full-screen ads here.
  eng::ImGuiOverlay overlay;
  overlay.Open(GlesRequested());
  eng::FrameTimes frameTimes;
  overlay.SetFrameTimes(&frameTimes);
  FpsLog fpsLog;
  if (!options.fpsLogPath.empty() && !fpsLog.Open(options.fpsLogPath)) return 1;
  if (auto* sim = dynamic_cast<eng::SimMediation*>(&eng::AdMediation()); sim && !screenshot) sim->SetInteractive(true);

  if (options.renderScale > 0) window.device().SetRenderScale(options.renderScale);
  eng::Graphics::SetDevice(&window.device());
  world.SetInputSource(&window);
  eng::Graphics::Attach(world);
  int status = BootGame(world) ? 0 : 1;
  // Saved data that cannot be kept, or that was damaged and repaired, is the player's to know first.
  if (!eng::Prefs::OpenProblem().empty()) {
    overlay.ShowNotice("Your progress cannot be saved on this device, so whatever you play now is lost when "
                       "the game closes.\n\n" + eng::Prefs::OpenProblem(), /*mustQuit=*/true);
  } else if (!eng::Prefs::SalvageReport().empty()) {
    overlay.ShowNotice(eng::Prefs::SalvageReport() + ".", /*mustQuit=*/false);
  }
  using Clock = std::chrono::steady_clock;
  Clock::time_point last = Clock::now();
  const Clock::time_point started = last;
  Clock::time_point lastShown = last;
  const float fixedFrame = 1.0f / 60.0f;
  ScreenshotMoment moment(options);
  ScreenshotMoment levelPicture{Options{}};  // the first level's settled picture, for the start-up figures
  std::vector<uint8_t> pixels;
  int drawingStep = 0;
  if (screenshot)  // the frames before the picture's moment need no drawing
    drawingStep = eng::AddPreRenderStep(world, [&] {
      const bool draw = moment.NeedsDrawing(world) || eng::Graphics::NewTextureRenderAsked(world);
      eng::Graphics::SetDevice(draw ? &window.device() : nullptr);
    });
  while (status == 0) {
    const Clock::time_point frameStart = Clock::now();
    if (!window.PumpEvents(world)) break;
    Clock::time_point now = Clock::now();
    float dt = std::chrono::duration<float>(now - last).count();
    last = now;
    // Screenshots run on the fixed clock so the same build gives the same picture.
    world.Frame(screenshot ? fixedFrame : dt);
    overlay.Draw();
    if (screenshot) {
      ScreenshotMoment::Verdict verdict = moment.AfterFrame(world);
      if (verdict == ScreenshotMoment::Verdict::TimedOut) std::fprintf(stderr, "cradle: %s\n", moment.message().c_str());
      if (verdict != ScreenshotMoment::Verdict::Wait) {
        bool saved = SaveScreenshot(window, options.screenshotPath);
        status = saved && verdict == ScreenshotMoment::Verdict::Take ? 0 : 1;
        break;
      }
    }
    if (window.TakeScreenshotRequest()) {
      int w = 0, h = 0;
      window.ReadPicture(pixels, w, h);
      std::string name = ScreenshotName();
      if (eng::WritePng(name, pixels, w, h)) std::printf("cradle: saved %s\n", name.c_str());
    }
    window.Present();
    const Clock::time_point shown = Clock::now();
    const auto ms = [](Clock::duration d) { return std::chrono::duration<float, std::milli>(d).count(); };
    frameTimes.Add(ms(shown - frameStart), ms(shown - lastShown));
    fpsLog.Frame(ms(shown - frameStart), ms(shown - lastShown));
    if (lastShown == started) audio.Open();
    lastShown = shown;
    if (fpsLog.IsOpen() && GameLoop::IsAnyLevelLoaded) fpsLog.LevelShown();
    if (fpsLog.IsOpen() && levelPicture.AfterFrame(world) == ScreenshotMoment::Verdict::Take) fpsLog.LevelPicture();
    if (eng::Application::QuitRequested()) break;
    if (!screenshot && options.seconds >= 0 && shown - started >= std::chrono::duration<double>(options.seconds)) break;
    int fps = eng::Time::TargetFrameRate();
    if (fps > 0 && !screenshot) {  // the fixed clock of a screenshot need not wait for real time
      Clock::time_point due = now + std::chrono::microseconds(1000000 / fps);
      std::this_thread::sleep_until(due);
    }
  }
  if (drawingStep) eng::RemovePreRenderStep(world, drawingStep);
  world.NotifyQuit();
  fpsLog.Close();
  world.SetInputSource(nullptr);
  if (overlay.NoticeQuit()) status = 1;
  overlay.Close();
  eng::Graphics::SetDevice(nullptr);
  audio.Close();
  return status;
}

}  // namespace app
