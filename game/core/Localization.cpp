/*
 * Resolves a label's text when the label is enabled. DeviceLanguage takes the language from the
 * override or else from the environment; TextFor then goes through the label's own strings and the
 * shared table until one gives a non-empty text. The override and the table are function-local
 * statics shared by all labels, so a change to either reaches a label when it next asks for its
 * text. TableText answers "" for absent and malformed entries alike, which its callers take as a
 * cue to try the next source. OnCreate has to run before OnEnable, since it finds the text
 * component that OnEnable writes to.
 */
#include "game/core/Localization.h"

#include <cstdlib>

#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Resources.h"

namespace {

std::optional<Localization::Language>& Override() {
  static std::optional<Localization::Language> language;
  return language;
}

struct Table {
  bool loaded = false;
  eng::Json json;  // an object of {key: {language field: text}}
};

Table& LabelTable() {
  static Table table;
  return table;
}

const char* FieldName(Localization::Language language) {
  switch (language) {
    case Localization::Language::Turkish: return "turkish";
    case Localization::Language::German: return "german";
    case Localization::Language::Korean: return "korean";
    case Localization::Language::ChineseSimple: return "chineseSimple";
    case Localization::Language::ChineseTraditional: return "chineseTraditional";
    case Localization::Language::Japanese: return "japanese";
    case Localization::Language::Russian: return "russian";
    case Localization::Language::Spanish: return "spanish";
    case Localization::Language::English: break;
  }
  return "english";
}

// Changes ASCII letters only and leaves other bytes as they are, so the result does not depend on
// the C locale.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

Localization::Language Localization::LanguageFromLocale(std::string_view locale) {
  // "de_DE.UTF-8" is cut at the dot and lowered to "de_de", which splits into "de" and "de".
  // Without a dot or "@" the search gives npos and substr keeps the whole name.
  std::string name = Lower(locale.substr(0, locale.find_first_of(".@")));
  size_t split = name.find_first_of("_-");
  std::string language = name.substr(0, split);
  std::string rest = split == std::string::npos ? "" : name.substr(split + 1);
  if (language == "zh") {
    // The script is searched for anywhere, so "zh-Hant-TW" matches through "hant-tw"; a region has
    // to be the whole rest, as in "zh_TW". Plain "zh" and "zh_CN" come out as simplified.
    bool traditional = rest.find("hant") != std::string::npos || rest == "tw" || rest == "hk" || rest == "mo";
    return traditional ? Language::ChineseTraditional : Language::ChineseSimple;
  }
  if (language == "de" || language == "nl") return Language::German;
  if (language == "ja") return Language::Japanese;
  if (language == "ko") return Language::Korean;
  if (language == "ru") return Language::Russian;
  if (language == "es") return Language::Spanish;
  if (language == "tr") return Language::Turkish;
  return Language::English;
}

Localization::Language Localization::DeviceLanguage() {
  if (Override()) return *Override();
  // POSIX order: LC_ALL wins over LC_MESSAGES, which wins over LANG.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    // A variable set to "" counts as unset and the next is tried. A non-empty one decides, even
    // when its locale is unknown and maps to English.
    if (value && *value) return LanguageFromLocale(value);
  }
  return Language::English;
}

void Localization::SetLanguageOverride(std::optional<Language> language) { Override() = language; }

void Localization::ReloadTable() { LabelTable() = Table{}; }

std::string Localization::Localized(const std::string& keyOrText) {
  if (std::string text = TableText(keyOrText, DeviceLanguage()); !text.empty()) return text;
  if (std::string text = TableText(keyOrText, Language::English); !text.empty()) return text;
  return keyOrText;
}

std::string Localization::TableText(const std::string& key, Language language) {
  Table& table = LabelTable();
  if (!table.loaded) {
    // Set before the load, so a missing or malformed file is tried and logged once rather than at
    // each lookup.
    table.loaded = true;
    std::optional<eng::Json> json = eng::Resources::LoadJson(kTablePath);
    if (json && json->is_object()) {
      table.json = std::move(*json);
    } else {
      if (json) ENG_LOG_WARN("%s.json: expected an object of labels; no table texts", kTablePath);
      table.json = eng::Json::object();
    }
  }
  auto entry = table.json.find(key);
  if (entry == table.json.end()) return "";
  if (!entry->is_object()) {
    ENG_LOG_WARN("%s.json: /%s: expected an object of texts by language", kTablePath, key.c_str());
    return "";
  }
  auto text = entry->find(FieldName(language));
  if (text == entry->end()) return "";
  if (!text->is_string()) {
    ENG_LOG_WARN("%s.json: /%s/%s: expected a string", kTablePath, key.c_str(), FieldName(language));
    return "";
  }
  return text->get<std::string>();
}

const std::string& Localization::OwnString(Language language) const {
  switch (language) {
    case Language::Turkish: return turkish;
    case Language::German: return german;
    case Language::Korean: return korean;
    case Language::ChineseSimple: return chineseSimple;
    case Language::ChineseTraditional: return chineseTraditional;
    case Language::Japanese: return japanese;
    case Language::Russian: return russian;
    case Language::Spanish: return spanish;
    case Language::English: break;
  }
  return english;
}

std::string Localization::TextFor(Language language) const {
  // With German asked for, no German text anywhere and `english` set on the label, the label's own
  // English wins over the table's English.
  if (const std::string& own = OwnString(language); !own.empty()) return own;
  if (!key.empty())
    if (std::string text = TableText(key, language); !text.empty()) return text;
  if (!english.empty()) return english;
  if (!key.empty())
    if (std::string text = TableText(key, Language::English); !text.empty()) return text;
  return key;
}

// The language names here are spelled as in FieldName, so labels and table entries use the same
// keys.
void Localization::Reflect(eng::Fields& f) {
  f("key", key);
  f("turkish", turkish);
  f("english", english);
  f("german", german);
  f("korean", korean);
  f("chineseSimple", chineseSimple);
  f("chineseTraditional", chineseTraditional);
  f("japanese", japanese);
  f("russian", russian);
  f("spanish", spanish);
}

void Localization::OnCreate() { textArea = object().GetComponent<eng::Text>(); }

void Localization::OnEnable() {
  eng::Text* text = textArea.Get();
  if (!text) return;
  // A label with no strings and no key keeps the text it was made with.
  if (std::string chosen = TextFor(DeviceLanguage()); !chosen.empty()) text->text = std::move(chosen);
}
