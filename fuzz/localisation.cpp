// Feeds arbitrary bytes to the label table as "Localization/Labels.json": every look-up gives a text
// (empty when the table or the entry is bad), for every language.
#include "FuzzSupport.h"
#include "game/core/Localization.h"
#include "platform/engine/Resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  fuzz::WriteFile(fuzz::ScratchFolder() + "/" + Localization::kTablePath + ".json", data, size);
  eng::Resources::SetRoot(fuzz::ScratchFolder());
  eng::Resources::ClearCache();
  Localization::ReloadTable();
  for (const char* key : {"Next", "Retry", "", "missing"}) {
    for (int language = 0; language <= static_cast<int>(Localization::Language::Spanish); ++language) {
      Localization::TableText(key, static_cast<Localization::Language>(language));
    }
  }
  for (const char* locale : {"", "tr-TR", "zh-Hant", "\xff"}) Localization::LanguageFromLocale(locale);
  return 0;
}
