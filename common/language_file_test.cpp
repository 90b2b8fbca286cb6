/*
 * Tests LanguageFile against Wlan.ini files written into the fixture's machine root, and against
 * the shipped file in the source tree. gtest builds a new fixture for each TEST_F. The tests cover
 * parsing the list, falling back to defaults, capping text length, trying the two default
 * locations, applying and saving the stored choice, and seeding from the system language.
 */
#include "common/language_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/ini.h"
#include "platform/machine.h"
#include "platform/osversion.h"
#include "platform/registry.h"
#include "platform/testing/temp_machine.h"

namespace common {
namespace {

// Always writes Wlan.ini in `dir`, replacing any earlier one. The temporary stream is flushed and
// closed at the end of the statement.
std::filesystem::path Write(const std::filesystem::path& dir, const std::string& text) {
  auto path = dir / "Wlan.ini";
  std::ofstream(path) << text;
  return path;
}

class LanguageFileTest : public ::testing::Test {
 protected:
  platform::testing::TempMachine machine_;
};

TEST_F(LanguageFileTest, TheListEndsAtTheFirstMissingOrEmptyKey) {
  struct Case {
    const char* list;
    std::vector<std::string> languages;
  };
  // The cases are: a gap at 2, an empty Language-2, no Language-1 at all, and key names in other
  // letter cases. The last case expects a match, so list keys are found regardless of case.
  const Case cases[] = {
      {"Language-1=English\nLanguage-3=French\n", {"English"}},
      {"Language-1=English\nLanguage-2=\nLanguage-3=French\n", {"English"}},
      {"Language-2=French\n", {}},
      {"language-1=English\nLANGUAGE-2=Germany\n", {"English", "Germany"}},
  };
  for (const Case& c : cases) {
    // Each case rewrites the same file and opens it with a new object.
    auto path = Write(machine_.Root(), std::string("[Languages]\n") + c.list);
    LanguageFile file;
    EXPECT_EQ(file.Open(path, kLanguageListSection), !c.languages.empty()) << c.list;
    EXPECT_EQ(file.Languages(), c.languages) << c.list;
    EXPECT_EQ(file.Current(), c.languages.empty() ? "" : c.languages.front());
  }
}

TEST_F(LanguageFileTest, LookupsUseTheCurrentSectionAndFallBackToTheDefault) {
  auto path = Write(machine_.Root(),
                    "[Languages]\nLanguage-1=English\nLanguage-2=Germany\n"
                    "[English]\nTOOLTIP4=Unavailable\nEMPTY=\n"
                    "[Germany]\nTOOLTIP4=Nicht verfuegbar\n");
  LanguageFile file;
  ASSERT_TRUE(file.Open(path, kLanguageListSection));
  EXPECT_EQ(file.Text("TOOLTIP4", "default"), "Unavailable");
  EXPECT_EQ(file.Text("MISSING", "default"), "default");
  EXPECT_EQ(file.Text("EMPTY", "default"), "");  // present but empty is not missing
  file.SetCurrent("Germany");
  EXPECT_EQ(file.Text("TOOLTIP4", "default"), "Nicht verfuegbar");
  EXPECT_EQ(file.Text("EMPTY", "default"), "default");
  // A current language with no section of its own makes every lookup return the default.
  file.SetCurrent("Klingon");  // no such section: built-in texts, not the first language's
  EXPECT_EQ(file.Text("TOOLTIP4", "default"), "default");
  file.ResetToFirst();
  EXPECT_EQ(file.Current(), "English");
  EXPECT_TRUE(file.IsListed("Language-2"));
  EXPECT_FALSE(file.IsListed("Language-3"));
}

TEST_F(LanguageFileTest, LongTextsAreCutTo1999Characters) {
  auto path =
      Write(machine_.Root(),
            "[Languages]\nLanguage-1=English\n[English]\nLONG=" + std::string(2500, 'x') + "\n");
  LanguageFile file;
  ASSERT_TRUE(file.Open(path, kLanguageListSection));
  // The 2500-character value is cut to kMaxTextLength, which is 1999.
  EXPECT_EQ(file.Text("LONG", "").size(), kMaxTextLength);
}

TEST_F(LanguageFileTest, WithoutAFileEveryTextIsTheBuiltInOne) {
  // OpenDefault looks relative to the current directory, so the test moves into the machine root.
  // Only EXPECT checks follow, so the restore at the end is always reached.
  auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(machine_.Root());
  LanguageFile file;
  EXPECT_FALSE(file.OpenDefault());
  EXPECT_TRUE(file.Languages().empty());
  EXPECT_EQ(file.Text("TOOLTIP4", "Wireless Connection Unavailable."),
            "Wireless Connection Unavailable.");

  // The system directory's copy is the second candidate; .\res\Wlan.ini wins over it.
  Write(platform::SystemDirectory(), "[Languages]\nLanguage-1=System\n");
  EXPECT_TRUE(file.OpenDefault());
  EXPECT_EQ(file.Current(), "System");
  std::filesystem::create_directories(machine_.Root() / "res");
  Write(machine_.Root() / "res", "[Languages]\nLanguage-1=Local\n");
  EXPECT_TRUE(file.OpenDefault());
  EXPECT_EQ(file.Current(), "Local");

  // Both gone: nothing of the earlier file stays.
  std::filesystem::remove(machine_.Root() / "res" / "Wlan.ini");
  std::filesystem::remove(platform::SystemDirectory() / "Wlan.ini");
  // The same object is reused, so this also checks that OpenDefault clears the earlier file's list
  // and current language.
  EXPECT_FALSE(file.OpenDefault());
  EXPECT_TRUE(file.Languages().empty());
  EXPECT_EQ(file.Current(), "");
  std::filesystem::current_path(cwd);
}

TEST_F(LanguageFileTest, TheStoredChoiceIsAppliedAndSaved) {
  auto path = Write(machine_.Root(), "[Languages]\nLanguage-1=English\nLanguage-2=Germany\n");
  LanguageFile file;
  ASSERT_TRUE(file.Open(path, kLanguageListSection));
  // With no stored value, the first listed language stays.
  file.ApplyStoredChoice();  // nothing stored: the first language stays
  EXPECT_EQ(file.Current(), "English");
  ASSERT_TRUE(
      platform::RegPutString(platform::RegRoot::CurrentUser, kSettingsKey, "Language", "Germany"));
  file.ApplyStoredChoice();
  EXPECT_EQ(file.Current(), "Germany");
  file.SetCurrent("English");
  ASSERT_TRUE(file.SaveChoice());
  EXPECT_EQ(platform::RegGetString(platform::RegRoot::CurrentUser, kSettingsKey, "Language"),
            "English");
}

TEST_F(LanguageFileTest, TheSettingIsSeededFromTheSystemLanguageOnlyWhenEmpty) {
  struct Case {
    uint32_t langId;
    const char* seeded;
  };
  for (const Case& c : {Case{1028, "Traditional Chinese"}, Case{2052, "Simplified Chinese"},
                        Case{1031, "Germany"}, Case{1036, "French"}, Case{1040, "Italian"},
                        Case{1034, "Spanish"}, Case{1041, "Japanese"}}) {
    EXPECT_EQ(LanguageForLangId(c.langId), c.seeded);
  }
  EXPECT_EQ(LanguageForLangId(1033), "");

  SeedLanguageSetting();  // English (US) system: nothing stored
  EXPECT_FALSE(platform::RegGetString(platform::RegRoot::CurrentUser, kSettingsKey, "Language"));
  // 1031 maps to "Germany" and nothing is stored yet, so seeding writes it.
  ASSERT_TRUE(platform::SetSystemDefaultLangId(1031));
  SeedLanguageSetting();
  EXPECT_EQ(platform::RegGetString(platform::RegRoot::CurrentUser, kSettingsKey, "Language"),
            "Germany");
  ASSERT_TRUE(platform::SetSystemDefaultLangId(1036));
  SeedLanguageSetting();  // an existing choice stays
  EXPECT_EQ(platform::RegGetString(platform::RegRoot::CurrentUser, kSettingsKey, "Language"),
            "Germany");
}

TEST(ShippedLanguageFile, EveryLanguageTranslatesEveryKey) {
  // The macro points at the source tree, so this checks the language file as shipped.
  auto path = std::filesystem::path(TARSEL_SOURCE_DIR) / "res" / "Wlan.ini";
  auto ini = platform::IniFile::Load(path);
  ASSERT_TRUE(ini);
  LanguageFile file;
  ASSERT_TRUE(file.Open(path, kLanguageListSection));
  ASSERT_GE(file.Languages().size(), 2u);  // the language menu appears
  // The first language's keys are the reference. Each language must give every reference key a
  // non-empty value and must have the same number of keys.
  const auto keys = ini->Keys(file.Languages().front());
  ASSERT_FALSE(keys.empty());
  for (const auto& language : file.Languages()) {
    for (const auto& key : keys) {
      auto value = ini->Get(language, key);
      EXPECT_TRUE(value && !value->empty()) << language << " lacks " << key;
    }
    EXPECT_EQ(ini->Keys(language).size(), keys.size()) << language << " has extra keys";
  }
}

}  // namespace
}  // namespace common
