#include "station/auth/auth_store.h"

#include <charconv>
#include <fstream>
#include <string>
#include <system_error>

#include "common/bytes.h"
#include "common/secret.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "station/auth/data_folder.h"
#include "station/auth/trusted_root_file.h"

namespace station::auth {
namespace {

using platform::RegKey;
using platform::RegResult;

constexpr std::string_view kSubkeyPrefix = "AuthenProf";

std::string SubkeyName(size_t index) {
  return std::string(kSubkeyPrefix) + std::to_string(index);
}

// The index of a subkey named as SubkeyName() writes it; nothing for any other name.
std::optional<uint32_t> SubkeyIndex(std::string_view name) {
  if (name.size() <= kSubkeyPrefix.size()) return std::nullopt;
  for (size_t i = 0; i < kSubkeyPrefix.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(name[i]) != lower(kSubkeyPrefix[i])) return std::nullopt;
  }
  std::string_view digits = name.substr(kSubkeyPrefix.size());
  if (digits.size() > 1 && digits[0] == '0') return std::nullopt;
  uint32_t index = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return index;
}

// Every value of kRecordValueNames the subkey holds and the read buffer takes. The buffer is
// shared by all reads, as the loader's scratch buffer.
RecordValues ReadRecordValues(const RegKey& sub, std::vector<uint8_t>& scratch) {
  RecordValues values;
  for (std::string_view name : kRecordValueNames) {
    uint32_t type = 0;
    auto size = static_cast<uint32_t>(scratch.size());
    if (platform::RegQueryValue(sub, name, &type, scratch.data(), &size) != RegResult::Ok) {
      continue;
    }
    values.push_back({std::string(name), type, {scratch.begin(), scratch.begin() + size}});
  }
  return values;
}

void ReadRegistryPart(std::vector<AuthProfile>* out) {
  RegKey key;
  if (platform::RegOpenKey(platform::RegRoot::CurrentUser, kAuthProfilesKey, &key) !=
      RegResult::Ok) {
    return;
  }
  uint8_t countBytes[4] = {};
  uint32_t size = sizeof countBytes;
  if (platform::RegQueryValue(key, "nProfNum", nullptr, countBytes, &size) != RegResult::Ok ||
      size != sizeof countBytes) {
    return;
  }
  const uint32_t count = common::LoadU32(countBytes);
  if (count > kMaxAuthProfiles) return;
  // Every value passes through this buffer, the password too.
  std::vector<uint8_t> scratch(kRecordReadBuffer);
  for (uint32_t i = 0; i < count; ++i) {
    RegKey sub;
    if (platform::RegOpenKey(key, SubkeyName(i), &sub) != RegResult::Ok) continue;
    RecordValues values = ReadRecordValues(sub, scratch);
    if (std::optional<AuthProfile> p = DecodeAuthProfileRecord(values)) {
      out->push_back(std::move(*p));
    }
    WipeRecordValues(values);
  }
  common::Wipe(&scratch);
}

// The whole file when it exists and is of a size we could have written.
std::optional<std::vector<uint8_t>> ReadDataFile(const std::filesystem::path& file) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec || size > kMaxTrustedRootFileSize) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (static_cast<size_t>(in.gcount()) != bytes.size()) return std::nullopt;
  return bytes;
}

// A save writes the new DATA0003.DAT beside the old one first, then commits the registry
// records with this marker in one group, then puts the file in place and clears the marker. A
// save cut short is finished or undone here, so records and file always belong to one save.
constexpr char kPendingFileValue[] = "DataFilePending";

std::filesystem::path PendingFile(const std::filesystem::path& folder) {
  return folder / (std::string(kTrustedRootFileName) + ".new");
}

// False while an earlier save committed its records but its file could not be put in place.
bool FinishPendingSave(const std::filesystem::path& folder) {
  std::error_code ec;
  const std::filesystem::path pending = PendingFile(folder);
  // A save killed while it wrote a file leaves that file's temporary.
  platform::RemoveLeftoverTemporaries(pending);
  platform::RemoveLeftoverTemporaries(folder / kTrustedRootFileName);
  const bool committed =
      platform::RegGetDword(platform::RegRoot::CurrentUser, kAuthProfilesKey, kPendingFileValue)
          .has_value();
  if (committed && std::filesystem::exists(pending, ec)) {
    std::filesystem::rename(pending, folder / kTrustedRootFileName, ec);
    if (ec) return false;  // tried again at the next read
  } else {
    std::filesystem::remove(pending, ec);  // the records it belonged to were never stored
  }
  if (!committed) return true;
  RegKey key;
  return platform::RegOpenKey(platform::RegRoot::CurrentUser, kAuthProfilesKey, &key) ==
             RegResult::Ok &&
         platform::RegDeleteValue(key, kPendingFileValue) != RegResult::StoreError;
}

void ReadDataFilePart(std::vector<AuthProfile>* profiles) {
  std::optional<std::filesystem::path> folder = DataFolder();
  if (!folder) return;
  FinishPendingSave(*folder);
  std::optional<std::vector<uint8_t>> bytes = ReadDataFile(*folder / kTrustedRootFileName);
  if (!bytes) return;
  ApplyTrustedRootRecords(ParseTrustedRootFile(*bytes), profiles);
}

// Removes "AuthenProf0" .. "AuthenProf<old-1>". Walks the subkeys that exist instead of counting
// up to `old`, which comes from the store and may be anything.
void DeleteOldSubkeys(const RegKey& key, uint32_t old) {
  std::vector<std::string> doomed;
  std::string name;
  for (uint32_t i = 0; platform::RegEnumKey(key, i, &name) == RegResult::Ok; ++i) {
    std::optional<uint32_t> index = SubkeyIndex(name);
    if (index && *index < old) doomed.push_back(name);
  }
  for (const std::string& n : doomed) platform::RegDeleteTree(key, n);
}

bool WriteRecord(const RegKey& key, size_t index, const AuthProfile& profile) {
  RegKey sub;
  if (platform::RegCreateKey(key, SubkeyName(index), &sub) != RegResult::Ok) return false;
  RecordValues values = EncodeAuthProfileRecord(profile);
  bool ok = true;
  for (const RecordValue& v : values) {
    ok = platform::RegSetValue(sub, v.name, v.type, v.data.data(),
                               static_cast<uint32_t>(v.data.size())) == RegResult::Ok;
    if (!ok) break;
  }
  WipeRecordValues(values);
  return ok;
}

}  // namespace

std::vector<AuthProfile> ReadAuthProfiles() {
  std::vector<AuthProfile> profiles;
  ReadRegistryPart(&profiles);
  if (profiles.empty()) profiles.emplace_back();
  ReadDataFilePart(&profiles);
  return profiles;
}

bool WriteAuthProfiles(std::span<const AuthProfile> profiles) {
  // More than 10 would make the loader skip every record.
  if (profiles.empty() || profiles.size() > kMaxAuthProfiles) return false;
  std::optional<std::filesystem::path> folder = DataFolder();
  // An earlier save cut short is finished first; one that cannot be keeps its marker, and a new
  // pending file now would be put in place for that save's records.
  if (folder && !FinishPendingSave(*folder)) return false;
  bool filePending = false;
  if (folder) {
    std::vector<uint8_t> file = EncodeTrustedRootFile(TrustedRootRecordsOf(profiles));
    filePending = platform::WriteFileWhole(
        PendingFile(*folder), {reinterpret_cast<const char*>(file.data()), file.size()});
  }
  // The records go in as one group: a save cut short leaves the old list whole.
  platform::RegWriteGroup group;
  RegKey key;
  if (!group.Open() || platform::RegCreateKey(platform::RegRoot::CurrentUser, kAuthProfilesKey,
                                              &key) != RegResult::Ok) {
    return false;
  }
  uint8_t oldBytes[4] = {};
  uint32_t size = sizeof oldBytes;
  RegResult read = platform::RegQueryValue(key, "nProfNum", nullptr, oldBytes, &size);
  if (read != RegResult::Ok && read != RegResult::NotFound) return false;
  const uint32_t old = read == RegResult::Ok ? common::LoadU32(oldBytes) : 0;
  const auto count = static_cast<uint32_t>(profiles.size());
  uint8_t countBytes[4];
  common::StoreU32(countBytes, count);
  if (platform::RegSetValue(key, "nProfNum", platform::REG_DWORD, countBytes, sizeof countBytes) !=
      RegResult::Ok) {
    return false;
  }
  DeleteOldSubkeys(key, old);
  for (size_t i = 0; i < profiles.size(); ++i) {
    if (!WriteRecord(key, i, profiles[i])) return false;
  }
  if (filePending) {
    const uint8_t one[4] = {1, 0, 0, 0};
    if (platform::RegSetValue(key, kPendingFileValue, platform::REG_DWORD, one, sizeof one) !=
        RegResult::Ok) {
      return false;
    }
  }
  if (!group.Commit()) return false;
  if (folder) FinishPendingSave(*folder);
  return true;
}

bool LoadAuthProfiles() {
  TheAuthProfileList().Assign(ReadAuthProfiles());
  return true;
}

bool SaveAuthProfiles() {
  return WriteAuthProfiles(TheAuthProfileList().Records());
}

std::optional<AuthProfile> FindAuthProfile(std::string_view name) {
  return TheAuthProfileList().Find(name);
}

}  // namespace station::auth
