#include <cstdio>
#include <string>
#include <vector>

#include "app/App.h"
#include "game/core/LevelBase.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Resources.h"
#include "platform/engine/World.h"
#include "sdk/foundation/TidepoolSettings.h"

namespace app {

std::vector<std::string> LevelTemplateProblems() {
  std::vector<std::string> problems;
  // The game's own world loads them again and logs what it finds; this look says nothing twice.
  auto sink = eng::SetLogSink([](eng::LogLevel, const std::string&) {});
  {
    eng::World scratch;
    for (eng::Object* tpl : eng::Resources::LoadAll("Levels", scratch, &problems))
      if (!tpl->GetComponent<LevelBase>())
        problems.push_back("level template \"" + tpl->name() + "\" has no level component (LevelBase)");
  }
  eng::SetLogSink(std::move(sink));
  return problems;
}

bool BootGame(eng::World& world) {
  // Read before the boot so that no module starts on missing settings unnoticed.
  if (!Tidepool::TidepoolSettings::ins()) {
    std::fprintf(stderr, "cradle: the SDK settings %s.json in %s could not be read; there is no game to run\n",
                 Tidepool::TidepoolSettings::kResourcePath, eng::Resources::Root().c_str());
    return false;
  }
  if (!world.Boot(1)) {
    std::fprintf(stderr, "cradle: the game scene (build index 1 of Scenes/BuildList.json in %s) could not be "
                         "built; there is no game to run\n", eng::Resources::Root().c_str());
    return false;
  }
  return true;
}

}  // namespace app
