/*
 * Checks how a label picks its text: a locale name becomes a language, and the label then looks
 * through its own strings, the shared JSON table and finally its key. Tests set the language by
 * override or through environment variables, build a label while it is hidden, and read its text
 * after showing it. The table is loaded from the current resource root, so a test that changes the
 * root must also reload the table.
 */
#include "game/core/Localization.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "fixtures/ui/FlowWorld.h"
#include "platform/engine/Resources.h"

namespace {

using Language = Localization::Language;

class LocalizationTest : public flowtest::FlowWorld {
 protected:
  // Puts the shipped assets back and reloads, or the table from the fixture folder would stay in
  // use for later tests. The base class is torn down last.
  void TearDown() override {
    eng::Resources::SetRoot(CRADLE_SOURCE_DIR "/assets");
    Localization::ReloadTable();
    FlowWorld::TearDown();
  }
  // A label built hidden so that its strings are set before it picks one.
  Localization* MakeLabel(const std::string& key, const std::string& english, const std::string& german,
                          const std::string& start = "start") {
    eng::Object* o = world.CreateObject("Label");
    o->SetActive(false);
    // The member follows the newest label, so a test must check one label before it makes the
    // next.
    text = o->AddComponent<eng::Text>();
    text->text = start;
    auto* l = o->AddComponent<Localization>();
    l->key = key;
    l->english = english;
    l->german = german;
    return l;
  }
  // Activating the object is what makes the label choose its string, so the strings and the
  // language must be set before this call.
  void Show(Localization* l) { l->object().SetActive(true); }
  eng::Text* text = nullptr;
};

// Letter case does not matter, and an encoding or @ suffix is ignored. Chinese also depends on
// region or script: TW, HK and Hant give the traditional form, while plain zh gives the simplified
// one. Unsupported or unreadable names end up as English.
TEST_F(LocalizationTest, LocaleNamesMapToLabelLanguages) {
  struct Case {
    const char* locale;
    Language language;
  } cases[] = {
      {"de_DE.UTF-8", Language::German},      {"nl_NL.UTF-8", Language::German},  // Dutch reads German
      {"nl_BE@euro", Language::German},       {"zh_CN.UTF-8", Language::ChineseSimple},
      {"zh", Language::ChineseSimple},        {"zh-Hans", Language::ChineseSimple},
      {"zh_TW.UTF-8", Language::ChineseTraditional}, {"zh_HK", Language::ChineseTraditional},
      {"zh-Hant-TW", Language::ChineseTraditional},  {"ja_JP", Language::Japanese},
      {"ko_KR.eucKR", Language::Korean},      {"ru_RU", Language::Russian},
      {"es_MX", Language::Spanish},           {"TR_tr", Language::Turkish},
      {"fr_FR", Language::English},           {"C", Language::English},
      {"POSIX", Language::English},           {"", Language::English},
      {"en_GB", Language::English},           {"\xff\xfe garbage", Language::English},
  };
  for (const Case& c : cases) EXPECT_EQ(Localization::LanguageFromLocale(c.locale), c.language) << c.locale;
}

TEST_F(LocalizationTest, DeviceLanguageComesFromTheEnvironmentInPosixOrder) {
  // Without an override, the language comes from the environment variables set below.
  Localization::SetLanguageOverride(std::nullopt);
  // The optional keeps an unset variable apart from an empty one, so each can be restored exactly.
  // The value is copied because later setenv calls may invalidate the pointer from getenv.
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  } saved[] = {{"LC_ALL", {}}, {"LC_MESSAGES", {}}, {"LANG", {}}};
  for (Saved& s : saved)
    if (const char* v = std::getenv(s.name)) s.value = v;

  ::unsetenv("LC_ALL");
  ::unsetenv("LC_MESSAGES");
  ::unsetenv("LANG");
  // The checks here do not abort the test, so a failure still reaches the loop that restores the
  // environment.
  EXPECT_EQ(Localization::DeviceLanguage(), Language::English) << "nothing set: English";
  ::setenv("LANG", "ja_JP.UTF-8", 1);
  EXPECT_EQ(Localization::DeviceLanguage(), Language::Japanese);
  ::setenv("LC_MESSAGES", "ru_RU.UTF-8", 1);
  EXPECT_EQ(Localization::DeviceLanguage(), Language::Russian);
  ::setenv("LC_ALL", "nl_NL.UTF-8", 1);
  EXPECT_EQ(Localization::DeviceLanguage(), Language::German);
  ::setenv("LC_ALL", "", 1);
  // LC_ALL is set but empty, so the search moves on to LC_MESSAGES, which still holds the Russian
  // locale.
  EXPECT_EQ(Localization::DeviceLanguage(), Language::Russian) << "an empty variable does not count";

  for (Saved& s : saved) {
    if (s.value)
      ::setenv(s.name, s.value->c_str(), 1);
    else
      ::unsetenv(s.name);
  }
}

TEST_F(LocalizationTest, ADutchDeviceShowsTheGermanText) {
  Localization::SetLanguageOverride(Localization::LanguageFromLocale("nl_NL"));
  Localization* l = MakeLabel("", "NEXT", "WEITER");
  Show(l);
  EXPECT_EQ(text->text, "WEITER");
}

TEST_F(LocalizationTest, LabelsFallBackToEnglishThenTheTableThenTheKey) {
  Localization::SetLanguageOverride(Language::Korean);
  Localization* own = MakeLabel("", "NEXT", "WEITER");
  Show(own);
  EXPECT_EQ(text->text, "NEXT") << "no Korean string: English";

  Localization* fromTable = MakeLabel("NEXT", "", "");
  Show(fromTable);
  EXPECT_EQ(text->text, fromTable->TextFor(Language::Korean));
  EXPECT_FALSE(text->text.empty());
  // TextFor could itself return the key, and the comparison above would still pass; this line
  // rules that out.
  EXPECT_NE(text->text, "NEXT") << "the shipped table has a Korean NEXT";

  Localization* unknown = MakeLabel("NO_SUCH_LABEL", "", "");
  Show(unknown);
  EXPECT_EQ(text->text, "NO_SUCH_LABEL") << "a missing entry shows its key, not nothing";

  Localization* empty = MakeLabel("", "", "", "kept");
  Show(empty);
  EXPECT_EQ(text->text, "kept") << "a label with nothing to say keeps its text";

  Localization* mixed = MakeLabel("NEXT", "GO ON", "");
  // Set directly because MakeLabel takes only English and German, and before Show so that it is
  // there when the label chooses.
  mixed->korean = "\xEB\x8B\xA4\xEC\x9D\x8C";
  Show(mixed);
  EXPECT_EQ(text->text, "\xEB\x8B\xA4\xEC\x9D\x8C") << "the label's own string wins over the table";
}

TEST_F(LocalizationTest, TheShippedTableCoversEveryLanguageForEveryLabel) {
  std::optional<eng::Json> table = eng::Resources::LoadJson(Localization::kTablePath);
  ASSERT_TRUE(table && table->is_object());
  for (auto it = table->begin(); it != table->end(); ++it) {
    // The languages are listed by hand, so a new one is not checked until it is added here. Each
    // key in the table needs a text in all nine.
    for (Language lang : {Language::English, Language::Turkish, Language::German, Language::Korean,
                          Language::ChineseSimple, Language::ChineseTraditional, Language::Japanese,
                          Language::Russian, Language::Spanish})
      EXPECT_FALSE(Localization::TableText(it.key(), lang).empty()) << it.key() << " " << static_cast<int>(lang);
  }
}

TEST_F(LocalizationTest, ABrokenTableIsReportedAndIgnored) {
  eng::Resources::SetRoot(CRADLE_FIXTURES_DIR "/ui/assets");
  // Needed after the root changes, since the table already loaded would otherwise still answer.
  Localization::ReloadTable();
  EXPECT_EQ(Localization::TableText("NEXT", Language::German), "WEITER");
  // A bad entry reads as empty and is logged with its path, while good entries such as NEXT in the
  // same table stay usable.
  EXPECT_EQ(Localization::TableText("NUMBER", Language::German), "");
  EXPECT_EQ(Localization::TableText("LIST", Language::English), "");
  EXPECT_TRUE(Logged("/NUMBER/german: expected a string"));
  EXPECT_TRUE(Logged("/LIST: expected an object"));
  // With no strings of its own and no usable table entry, the label falls through to its key.
  Localization* l = MakeLabel("NUMBER", "", "");
  Localization::SetLanguageOverride(Language::German);
  Show(l);
  EXPECT_EQ(text->text, "NUMBER");
}

}  // namespace
