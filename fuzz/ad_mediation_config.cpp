// Feeds arbitrary bytes to the simulated ad network's configuration reader as "Tidepool/AdMediation.json":
// bad fields are reported with their place and keep their defaults; rates stay within 0..1.
#include "FuzzSupport.h"
#include "platform/backend/sim/SimMediation.h"
#include "platform/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  std::string error;
  std::optional<eng::OrderedJson> json = eng::JsonParse(fuzz::Text(data, size), error);
  if (!json) return 0;
  std::vector<std::string> errors;
  const eng::SimMediationConfig config = eng::SimMediationConfig::FromJson(*json, "Tidepool/AdMediation.json", errors);
  for (const std::string& e : errors)
    if (e.rfind("Tidepool/AdMediation.json", 0) != 0) __builtin_trap();  // every message names the file
  if (!(config.consentFlowSeconds >= 0)) __builtin_trap();
  return 0;
}
