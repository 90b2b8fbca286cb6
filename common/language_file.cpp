/*
 * Loads the language file, reads its list of languages and looks texts up in the section of the
 * current language. The registry keeps the user's choice between runs. Open loads the file and
 * rebuilds the list, which makes the first entry current. ApplyStoredChoice can then replace that
 * with the stored choice, and SaveChoice writes the current one back. Languages() holds one
 * process-wide instance, to which the free Text forwards.
 */
#include "common/language_file.h"

#include <cstdio>

#include "platform/machine.h"
#include "platform/osversion.h"
#include "platform/registry.h"

namespace common {

bool LanguageFile::Open(const std::filesystem::path& path, const std::string& listSection) {
  path_ = path;
  listSection_ = listSection;
  file_ = platform::IniFile::Load(path);
  LoadLanguageList();
  // A file that loads but lists no language still returns false.
  return !languages_.empty();
}

bool LanguageFile::OpenDefault() {
  const std::filesystem::path candidates[] = {std::filesystem::path(".") / "res" / "Wlan.ini",
                                              platform::SystemDirectory() / "Wlan.ini"};
  for (const auto& path : candidates) {
    // The first candidate that loads is loaded a second time inside Open.
    if (platform::IniFile::Load(path)) return Open(path, kLanguageListSection);
  }
  // Neither file: nothing of an earlier one stays (texts fall back to their defaults).
  *this = LanguageFile();
  return false;
}

std::optional<std::string> LanguageFile::Lookup(const std::string& section,
                                                const std::string& key) const {
  if (!file_) return std::nullopt;
  auto value = file_->Get(section, key);
  // For example, a 2500-character value is cut to 1999.
  if (value && value->size() > kMaxTextLength) value->resize(kMaxTextLength);
  return value;
}

void LanguageFile::LoadLanguageList() {
  languages_.clear();
  // Counts up from Language-1 and stops at the first missing or empty entry. A list of
  // "Language-1" and "Language-3" yields only the first.
  for (int i = 1;; ++i) {
    char key[32];
    std::snprintf(key, sizeof(key), "Language-%d", i);
    auto name = Lookup(listSection_, key);
    if (!name || name->empty()) break;
    languages_.push_back(*name);
  }
  // With an empty list, current_ is left as it was.
  if (!languages_.empty()) current_ = languages_.front();
}

std::string LanguageFile::Text(const std::string& key, const std::string& def) const {
  // With no current language the file is not read at all.
  if (current_.empty()) return def;
  return Lookup(current_, key).value_or(def);
}

void LanguageFile::ResetToFirst() {
  // Reads Language-1 from the file again rather than using languages_; when it is absent, current_
  // becomes "".
  current_ = Lookup(listSection_, "Language-1").value_or("");
}

bool LanguageFile::IsListed(const std::string& key) const {
  auto v = Lookup(listSection_, key);
  return v && !v->empty();
}

void LanguageFile::ApplyStoredChoice(const std::string& settingsKey) {
  auto stored = platform::RegGetString(platform::RegRoot::CurrentUser, settingsKey, "Language")
                    .value_or(kNoLanguageYet);
  // The stored name is not checked against the list. A name with no section makes every Text call
  // return its default.
  if (stored != kNoLanguageYet) current_ = stored;
}

bool LanguageFile::SaveChoice(const std::string& settingsKey) const {
  return platform::RegPutString(platform::RegRoot::CurrentUser, settingsKey, "Language", current_);
}

LanguageFile& Languages() {
  // Allocated once and never deleted, so no destructor runs at exit.
  static LanguageFile* file = new LanguageFile();  // lives until exit; read from any thread
  return *file;
}

std::string Text(const std::string& key, const std::string& def) {
  return Languages().Text(key, def);
}

std::string LanguageForLangId(uint32_t langId) {
  switch (langId) {
    case 1028:
      return "Traditional Chinese";
    case 2052:
      return "Simplified Chinese";
    case 1031:
      return "Germany";
    case 1036:
      return "French";
    case 1040:
      return "Italian";
    case 1034:
      return "Spanish";
    case 1041:
      return "Japanese";
    default:
      return "";
  }
}

void SeedLanguageSetting(const std::string& settingsKey) {
  auto stored = platform::RegGetString(platform::RegRoot::CurrentUser, settingsKey, "Language");
  // An empty stored value counts as unset and is overwritten.
  if (stored && !stored->empty()) return;
  std::string seeded = LanguageForLangId(platform::SystemDefaultLangId());
  // An identifier without a mapping, such as 1033, writes nothing.
  if (!seeded.empty()) {
    platform::RegPutString(platform::RegRoot::CurrentUser, settingsKey, "Language", seeded);
  }
}

}  // namespace common
