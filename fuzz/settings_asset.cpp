// Feeds arbitrary bytes to the settings loader as the text of "Tidepool/TidepoolSettings.json": parsing
// and field-by-field validation must never crash, whatever the file holds, and the result must be usable.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <optional>
#include <string_view>

#include "platform/engine/Log.h"
#include "platform/json.h"
#include "sdk/foundation/TidepoolSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    eng::SetLogSink([](eng::LogLevel, const std::string&) {});
    return true;
  }();
  (void)quiet;
  std::string error;
  std::optional<eng::OrderedJson> json =
      eng::JsonParse(std::string_view(reinterpret_cast<const char*>(data), size), error, 64);
  if (!json) return 0;
  Tidepool::TidepoolSettings settings = Tidepool::TidepoolSettings::FromJson(*json, "fuzz");
  settings.InitPlatforms();
  // What the modules rely on after validation.
  if (!(settings.PushInterval >= 0.1f) || !std::isfinite(settings.GDPRBannerAnchorY)) std::abort();
  if (static_cast<int>(settings.LogLevel) < 0 || static_cast<int>(settings.LogLevel) > 3) std::abort();
  for (const auto& test : settings.ABTestElements)
    if (test.GroupCount < 1 || test.GroupCount > 10 || !(test.Percent >= 0 && test.Percent <= 1)) std::abort();
  for (const auto& e : settings.ExperimentElements)
    if (!(e.Percent >= 0 && e.Percent <= 1)) std::abort();
  if (settings.platform.PlatformKey != "Android") std::abort();
  return 0;
}
