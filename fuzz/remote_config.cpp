// Feeds arbitrary bytes to the publisher's remote configuration as "Publisher/RemoteConfig.json": every
// read must give an int32 (the default when the file or field is bad), and the pacing values stay usable.
#include "FuzzSupport.h"
#include "platform/engine/Resources.h"
#include "platform/publisher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  fuzz::WriteFile(fuzz::ScratchFolder() + "/" + Marlin::RemoteConfig::kPath + ".json", data, size);
  eng::Resources::SetRoot(fuzz::ScratchFolder());
  eng::Resources::ClearCache();
  Marlin::RemoteConfig::Reload();
  for (const char* name : {MarlinSatoriConfigs::kMinLevel, MarlinSatoriConfigs::kCooldownInter,
                           MarlinSatoriConfigs::kCooldownRV, "", "missing"}) {
    if (Marlin::RemoteConfig::GetInt(name, -12345) == -12345 && Marlin::RemoteConfig::GetInt(name, 777) != 777) {
      __builtin_trap();  // a default is either used for both reads or for neither
    }
  }
  MarlinSatoriConfigs::SetSatoriValue();
  MarlinSatoriConfigs::ResetForTests();
  return 0;
}
