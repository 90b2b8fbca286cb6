// LanguageFile: every user-visible text looked up by key in the language file "Wlan.ini", in the
// section of the current language, with the caller's built-in English text as the fallback.
//
//   [Languages]
//   Language-1=English        ; unbroken sequence from 1; the first missing or empty ends it
//   Language-2=Germany
//   [English]
//   TOOLTIP2=Connected to:    ; one section per language, named like the language
//
// The chosen language is remembered per user in HKCU "Software\BREVANT WLAN\Linkwell\Settings",
// value "Language".
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/ini.h"

namespace common {

inline constexpr const char* kLanguageListSection = "Languages";
inline constexpr const char* kSettingsKey = "Software\\BREVANT WLAN\\Linkwell\\Settings";
inline constexpr const char* kNoLanguageYet = "NoLanguageYet";
// A text is read into 2000 characters: longer ones are cut to 1999.
inline constexpr size_t kMaxTextLength = 1999;

class LanguageFile {
 public:
  // Stores path and list section and loads the list; true when at least one language was found.
  bool Open(const std::filesystem::path& path, const std::string& listSection);
  // Tries ".\res\Wlan.ini" (from the current directory), then the system directory's Wlan.ini.
  // The first that can be read is opened; with neither the object stays empty.
  bool OpenDefault();
  void LoadLanguageList();

  // The value of `key` in the current language's section, or `def`. An empty value is "".
  std::string Text(const std::string& key, const std::string& def) const;

  void SetCurrent(const std::string& name) { current_ = name; }
  const std::string& Current() const { return current_; }
  const std::vector<std::string>& Languages() const { return languages_; }
  const std::filesystem::path& Path() const { return path_; }
  void ResetToFirst();
  // True when `key` has a non-empty value in the list section.
  bool IsListed(const std::string& key) const;

  // Start-up: the stored choice (HKCU Settings "Language") becomes current unless it is
  // "NoLanguageYet" or absent, in which case the first listed language stays. `settingsKey` is
  // the program's settings key under HKEY_CURRENT_USER (linkwell's by default).
  void ApplyStoredChoice(const std::string& settingsKey = kSettingsKey);
  // Shutdown: stores the current language.
  bool SaveChoice(const std::string& settingsKey = kSettingsKey) const;

 private:
  std::optional<std::string> Lookup(const std::string& section, const std::string& key) const;

  std::vector<std::string> languages_;
  std::string current_;
  std::filesystem::path path_;
  std::string listSection_;
  std::optional<platform::IniFile> file_;
};

// The process-wide language file.
LanguageFile& Languages();
// Shorthand for Languages().Text(key, def).
std::string Text(const std::string& key, const std::string& def);

// The language name seeded from a Windows language identifier (1031 -> "Germany", ...), or "".
std::string LanguageForLangId(uint32_t langId);
// At start: when the stored "Language" setting of the program's settings key is empty or absent,
// seed it from the system's default language identifier.
void SeedLanguageSetting(const std::string& settingsKey = kSettingsKey);

}  // namespace common
