// Labels that pick their text by the device language: nine strings per label, set on the label or taken
// from the table "Localization/Labels" by key, with English as the fallback. The device language comes
// from the environment (LC_ALL, LC_MESSAGES, LANG) and defaults to English.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Reflect.h"
#include "platform/ui.h"

class Localization : public eng::Component {
 public:
  /// The languages a label distinguishes (Dutch reads the German text).
  enum class Language { English, Turkish, German, Korean, ChineseSimple, ChineseTraditional, Japanese, Russian, Spanish };
  ENG_ENUM_NAMES_IN_CLASS(Language, English, Turkish, German, Korean, ChineseSimple, ChineseTraditional, Japanese,
                          Russian, Spanish)

  /// Resource path of the label table.
  static constexpr const char* kTablePath = "Localization/Labels";

  std::string key;                  ///< E: entry of the label table ("" for the strings below only)
  std::string turkish, english, german, korean, chineseSimple, chineseTraditional, japanese, russian, spanish;  ///< E
  eng::Ref<eng::Text> textArea;     ///< this object's text, found when created

  /// The label's text for `language`: its own string, else the table's, else English, else the key.
  std::string TextFor(Language language) const;
  /// The device language from the environment (or the override).
  static Language DeviceLanguage();
  /// Maps a locale name ("de_DE.UTF-8", "zh_TW", "zh-Hant", "nl", "C") to a label language.
  static Language LanguageFromLocale(std::string_view locale);
  /// Overrides the device language (tests, the debug console); nullopt goes back to the environment.
  static void SetLanguageOverride(std::optional<Language> language);
  /// The table's text for `key` in `language` ("" when absent); the table loads once.
  static std::string TableText(const std::string& key, Language language);
  /// The table's text for `keyOrText` in the device language (else English); `keyOrText` itself when
  /// the table has no such entry (texts written out in the content).
  static std::string Localized(const std::string& keyOrText);
  /// Reads the table again on next use (tests, a new assets folder).
  static void ReloadTable();

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void OnEnable() override;

 private:
  const std::string& OwnString(Language language) const;
};
