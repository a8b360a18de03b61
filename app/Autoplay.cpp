#include <cstdio>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/Screenshot.h"
#include "platform/backend/sdl_gl/SdlWindow.h"
#include "game/core/GameLoop.h"
#include "game/core/Playthrough.h"
#include "platform/backend/headless/ScriptedInput.h"
#include "platform/engine/World.h"
#include "platform/render.h"
#include "platform/prefs.h"

namespace app {

// Plays the level list from the start with the playthrough scripts, on an in-memory preference store
// so that the player's saved progress is never touched. With --screenshot the frames are also drawn
// offscreen until the picture is taken; the rest of the story plays undrawn.
int RunAutoplay(eng::World& world, const Options& options) {
  eng::Prefs::Close();  // from here on the store lives in memory only
  // The player watches every offered advertisement to its end; without an ad module nothing would pay.
  if (!GameLoop::HasRewardedAdProvider())
    GameLoop::SetRewardedAdProvider([](const std::string&, std::function<void(bool)> onClose,
                                       std::function<void(bool)> onReward) {
      if (onReward) onReward(true);
      if (onClose) onClose(true);
    });

  const bool screenshot = !options.screenshotPath.empty();
  eng::SdlWindow window;
  ScreenshotMoment moment(options);
  bool pictureOk = !screenshot;
  int pictureHook = 0;
  if (screenshot) {
    std::string error;
    if (!OpenScreenshotWindow(window, error)) {
      std::fprintf(stderr, "cradle: cannot open the offscreen window: %s\n", error.c_str());
      return 1;
    }
    eng::Graphics::SetDevice(&window.device());
    eng::Graphics::Attach(world);
    pictureHook = world.AddStageHook(eng::Stage::EndOfFrame, [&] {
      ScreenshotMoment::Verdict verdict = moment.AfterFrame(world);
      if (verdict == ScreenshotMoment::Verdict::Wait) return;
      if (verdict == ScreenshotMoment::Verdict::TimedOut) std::fprintf(stderr, "cradle: %s\n", moment.message().c_str());
      pictureOk = SaveScreenshot(window, options.screenshotPath) && verdict == ScreenshotMoment::Verdict::Take;
      eng::Graphics::SetDevice(nullptr);
    });
  }

  std::vector<std::string> errors;
  const std::string folder = std::string(CRADLE_SOURCE_DIR) + "/tests/playthrough";
  std::map<std::string, PlaythroughScript> scripts = PlaythroughScript::LoadFolder(folder, errors);
  for (const std::string& e : errors) std::fprintf(stderr, "cradle: %s\n", e.c_str());

  eng::ScriptedInput pointer;
  world.SetInputSource(&pointer);
  world.Boot(1);
  PlaythroughRunner runner(world, pointer);
  bool allPlayed = runner.PlayLevelList(scripts, [](const PlayedLevel& played) {
    std::printf("%s\n", played.Line().c_str());
    if (!played.message.empty()) std::fprintf(stderr, "cradle: level %d %s: %s\n", played.level,
                                               played.templateName.c_str(), played.message.c_str());
    std::fflush(stdout);
  });
  world.SetInputSource(nullptr);
  if (pictureHook) world.RemoveStageHook(pictureHook);
  eng::Graphics::SetDevice(nullptr);
  world.NotifyQuit();
  if (screenshot && !pictureOk && moment.message().empty())
    std::fprintf(stderr, "cradle: the story ended before the screenshot's moment; no picture taken\n");
  return allPlayed && errors.empty() && pictureOk ? 0 : 1;
}

}  // namespace app
