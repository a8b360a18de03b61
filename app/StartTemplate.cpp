#include <string>
#include <vector>

#include "app/App.h"
#include "game/core/GameLoop.h"
#include "game/core/LevelBase.h"
#include "platform/engine/Object.h"

namespace app {

bool CheckStartTemplate(eng::World& world, const std::string& name, std::string& error) {
  std::vector<LevelBase*> list = GameLoop::LoadLevelList(world);
  std::string known;
  const LevelBase* named = nullptr;
  for (const LevelBase* level : list) {
    if (!level->isUsable) continue;  // the sequencer skips these, so a start there would land elsewhere
    if (!known.empty()) known += ", ";
    known += level->object().name();
    if (level->object().name() == name) named = level;
  }
  if (named) return true;
  // The name came from a command line; keep the message one printable line.
  std::string shown = name.substr(0, 64);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  bool switchedOff = false;
  for (const LevelBase* level : list)
    if (!level->isUsable && level->object().name() == name) switchedOff = true;
  error = (switchedOff ? "the level template \"" + shown + "\" is switched off (isUsable false)"
                       : "no level template named \"" + shown + "\"") +
          "; known templates: " + (known.empty() ? "(none)" : known);
  return false;
}

}  // namespace app
