#include <cstdio>
#include <string>
#include <vector>

#include "app/App.h"
#include "game/core/GameLoop.h"
#include "game/core/Playthrough.h"
#include "platform/backend/headless/ScriptedInput.h"
#include "platform/engine/World.h"
#include "platform/prefs.h"

namespace app {

// Plays the level list from the start with the playthrough scripts, on an in-memory preference store
// so that the player's saved progress is never touched.
int RunAutoplay(eng::World& world, const Options& options) {
  (void)options;
  eng::Prefs::Close();  // from here on the store lives in memory only
  // The player watches every offered advertisement to its end; without an ad module nothing would pay.
  if (!GameLoop::HasRewardedAdProvider())
    GameLoop::SetRewardedAdProvider([](const std::string&, std::function<void(bool)> onClose,
                                       std::function<void(bool)> onReward) {
      if (onReward) onReward(true);
      if (onClose) onClose(true);
    });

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
  world.NotifyQuit();
  return allPlayed && errors.empty() ? 0 : 1;
}

}  // namespace app
