#include <string>
#include <vector>

#include "app/App.h"
#include "game/core/GameLoop.h"
#include "game/core/LevelBase.h"
#include "platform/engine/Object.h"

namespace app {

std::vector<std::string> StartTemplateNames(eng::World& world) {
  std::vector<std::string> names;
  for (const LevelBase* level : GameLoop::LoadLevelList(world))
    // The sequencer skips switched-off templates, so a start there would land elsewhere.
    if (level->isUsable) names.push_back(level->object().name());
  return names;
}

bool CheckStartTemplate(eng::World& world, const std::string& name, std::string& error) {
  std::vector<std::string> names = StartTemplateNames(world);
  std::string known;
  for (const std::string& n : names) {
    if (n == name) return true;
    known += (known.empty() ? "" : ", ") + n;
  }
  // The name came from a command line; keep the message one printable line.
  std::string shown = name.substr(0, 64);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  bool switchedOff = false;
  for (const LevelBase* level : GameLoop::LoadLevelList(world))
    if (!level->isUsable && level->object().name() == name) switchedOff = true;
  error = (switchedOff ? "the level template \"" + shown + "\" is switched off (isUsable false)"
                       : "no level template named \"" + shown + "\"") +
          "; known templates: " + (known.empty() ? "(none)" : known);
  return false;
}

}  // namespace app
