#include <cstdio>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/Screenshot.h"
#include "platform/backend/sdl_gl/SdlWindow.h"
#include "game/core/GameLoop.h"
#include "game/core/Playthrough.h"
#include "platform/backend/headless/ScriptedInput.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "platform/render.h"
#include "platform/prefs.h"

namespace app {

// Plays the level list from the saved progress (or from the named start template) to its end with the
// playthrough scripts, on an in-memory preference store so that the player's saved progress is never
// touched, unless --save asks to keep the progress in the data folder as a player's would be. With
// --screenshot the frames that may become the picture are also drawn offscreen; the rest plays undrawn.
int RunAutoplay(eng::World& world, const Options& options) {
  if (!options.save) eng::Prefs::Close();  // from here on the store lives in memory only
  // The player watches every offered advertisement to its end; without an ad module nothing would pay.
  if (!GameLoop::HasRewardedAdProvider())
    GameLoop::SetRewardedAdProvider([](const std::string&, std::function<void(bool)> onClose,
                                       std::function<void(bool)> onReward) {
      if (onReward) onReward(true);
      if (onClose) onClose(true);
    });

  // Frames not drawn for the picture go to the null device, and nobody looks at them there.
  eng::Graphics::SetNullDeviceUninspected(true);
  const bool screenshot = !options.screenshotPath.empty();
  eng::SdlWindow window;
  ScreenshotMoment moment(options);
  bool pictureOk = !screenshot;
  int pictureHook = 0, drawingStep = 0;
  std::vector<uint8_t> keptPixels;
  int keptWidth = 0, keptHeight = 0;
  bool momentCame = false;
  if (screenshot) {
    std::string error;
    if (!OpenScreenshotWindow(window, error)) {
      std::fprintf(stderr, "cradle: cannot open the offscreen window: %s\n", error.c_str());
      return 1;
    }
    eng::Graphics::Attach(world);
    // Only the frames that may become the picture are drawn, and those that take a photo (a picture
    // shown later needs it; a live view is redrawn in the picture's frame anyway); the others go to the
    // null device.
    drawingStep = eng::AddPreRenderStep(world, [&] {
      const bool draw = moment.NeedsDrawing(world) || eng::Graphics::NewTextureRenderAsked(world);
      eng::Graphics::SetDevice(draw ? &window.device() : nullptr);
    });
    pictureHook = world.AddStageHook(eng::Stage::EndOfFrame, [&] {
      using Verdict = ScreenshotMoment::Verdict;
      Verdict verdict = moment.AfterFrame(world);
      if (verdict == Verdict::Wait) return;
      if (verdict == Verdict::Keep) {
        window.ReadPicture(keptPixels, keptWidth, keptHeight);  // the buffer is reused frame after frame
        return;
      }
      momentCame = true;
      if (verdict == Verdict::TimedOut) std::fprintf(stderr, "cradle: %s\n", moment.message().c_str());
      if (verdict == Verdict::TakeKept) {
        pictureOk = SavePicture(keptPixels, keptWidth, keptHeight, options.screenshotPath);
      } else if (verdict == Verdict::Take) {
        pictureOk = SaveScreenshot(window, options.screenshotPath);
      } else if (!options.screenshotAtResult) {
        SaveScreenshot(window, options.screenshotPath);
      }
      eng::Graphics::SetDevice(nullptr);
    });
  }

  std::vector<std::string> errors;
  const std::string folder =
      options.playthroughDir.empty() ? std::string(CRADLE_SOURCE_DIR) + "/tests/playthrough" : options.playthroughDir;
  std::map<std::string, PlaythroughScript> scripts = PlaythroughScript::LoadFolder(folder, errors);
  for (const std::string& e : errors) std::fprintf(stderr, "cradle: %s\n", e.c_str());

  eng::ScriptedInput pointer;
  world.SetInputSource(&pointer);
  if (!BootGame(world)) {
    world.SetInputSource(nullptr);
    if (pictureHook) world.RemoveStageHook(pictureHook);
    eng::Graphics::SetDevice(nullptr);
    return 1;
  }
  PlaythroughRunner runner(world, pointer);
  bool allPlayed = runner.PlayLevelList(scripts, [](const PlayedLevel& played) {
    std::printf("%s\n", played.Line().c_str());
    if (!played.message.empty()) std::fprintf(stderr, "cradle: level %d %s: %s\n", played.level,
                                               played.templateName.c_str(), played.message.c_str());
    std::fflush(stdout);
  });
  // Two runs with the same --seed play the same frames; a different seed shows in this count.
  std::printf("autoplay: the story took %lld frames\n", static_cast<long long>(eng::Time::FrameCount()));
  std::fflush(stdout);
  world.SetInputSource(nullptr);
  if (pictureHook) world.RemoveStageHook(pictureHook);
  if (drawingStep) eng::RemovePreRenderStep(world, drawingStep);
  eng::Graphics::SetDevice(nullptr);
  if (!options.analyticsUrl.empty()) DeliverWaitingEvents(kDeliverySeconds);
  world.NotifyQuit();
  if (screenshot && !momentCame)
    std::fprintf(stderr, "cradle: the story ended before the screenshot's moment; no picture taken\n");
  return allPlayed && errors.empty() && pictureOk ? 0 : 1;
}

}  // namespace app
