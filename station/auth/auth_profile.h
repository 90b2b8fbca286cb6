// 802.1X authentication profiles: the record, the process-wide list, and the codec of one stored
// "AuthenProf%d" registry subkey.
//
// The record keeps the persisted field names (szProfileName, nAuthenType, ...) because the stored
// registry values carry exactly those names.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace station::auth {

inline constexpr size_t kMaxAuthProfiles = 10;
inline constexpr size_t kProfileNameFieldSize = 17;  // 16 characters and a NUL
inline constexpr size_t kMaxProfileNameLength = kProfileNameFieldSize - 1;

// EAP method types (nAuthenType), as numbered on the wire.
inline constexpr uint8_t kEapMd5 = 4;
inline constexpr uint8_t kEapTls = 13;
inline constexpr uint8_t kEapDefenderToken = 14;  // accepted when loading
inline constexpr uint8_t kEapLeap = 17;
inline constexpr uint8_t kEapPeap = 25;
inline constexpr uint8_t kEapMake = 27;  // accepted when loading
bool IsAcceptedEapType(uint32_t type);

// One chosen trusted root authority. `serial` is in the order the certificate interface delivers
// it, least significant byte first; its size is the stored serial-number length.
struct TrustedRoot {
  std::string displayName;
  std::vector<uint8_t> serial;
  bool operator==(const TrustedRoot&) const = default;
};

// Every field of a profile but its password.
struct AuthProfileFields {
  std::array<char, kProfileNameFieldSize> szProfileName{};  // NUL-terminated, NUL-padded
  uint8_t nAuthenType = kEapMd5;
  std::optional<std::string> pUserName;
  uint32_t bUseClientCert = 0;
  std::optional<std::string> pIssuedTo;
  std::optional<std::string> pIssuedBy;
  std::optional<std::vector<uint8_t>> pSN;  // client certificate serial, SnLen bytes
  uint8_t SnLen = 0;
  uint64_t ExpireOn = 0;  // FILETIME
  uint32_t bValidateSrvCert = 0;
  uint32_t bAllowInterCert = 0;
  std::optional<std::vector<TrustedRoot>> TrustedRoots;

  bool operator==(const AuthProfileFields&) const = default;
};

// A profile: the fields and the password, which is wiped whenever a profile object lets go of
// it (destroyed, or assigned over) and compared in constant time.
struct AuthProfile : AuthProfileFields {
  AuthProfile();  // the defaults of a new record: "Default", type 4, user name "My Name"
  AuthProfile(const AuthProfile&) = default;
  AuthProfile(AuthProfile&&) = default;  // the source wipes what its buffer kept when it goes
  AuthProfile& operator=(const AuthProfile& other);
  AuthProfile& operator=(AuthProfile&& other) noexcept;
  ~AuthProfile() { WipePassword(); }

  std::optional<std::string> pUserPW;  // secret: never traced or logged

  // szProfileName up to its first NUL (at most 16 characters).
  std::string Name() const;
  // Stores the first 16 bytes of `name` and zeroes the rest of the field.
  void SetName(std::string_view name);
  // Overwrites the password's buffer and drops it.
  void WipePassword();

  bool operator==(const AuthProfile& other) const;
};

// The process-wide ordered list (order = registry index order), at most kMaxAuthProfiles records.
// Every call takes the list's lock, so the connect worker may look profiles up while the UI
// thread edits; readers get copies.
class AuthProfileList {
 public:
  size_t Size() const;
  std::vector<AuthProfile> Records() const;
  // The first record whose name equals `name` exactly (case-sensitive).
  std::optional<AuthProfile> Find(std::string_view name) const;
  // False (and nothing changed) when the list would hold more than kMaxAuthProfiles.
  bool Assign(std::vector<AuthProfile> records);
  bool Insert(size_t index, AuthProfile record);  // index is clamped to the end
  bool Append(AuthProfile record) { return Insert(SIZE_MAX, std::move(record)); }
  bool Replace(size_t index, AuthProfile record);  // false when index is out of range
  bool Remove(size_t index);                       // false when index is out of range
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<AuthProfile> records_;
};

// The one list of the process.
AuthProfileList& TheAuthProfileList();

// ---- The stored form of one profile (subkey "AuthenProf%d") ----

// SaveFlag bits: which optional values were written.
inline constexpr uint32_t kSaveUserName = 0x1;
inline constexpr uint32_t kSaveUserPW = 0x10;
inline constexpr uint32_t kSaveIssuedTo = 0x100;
inline constexpr uint32_t kSaveIssuedBy = 0x1000;
inline constexpr uint32_t kSaveSN = 0x10000;

// Stored values are read through a buffer of this size; a longer value counts as unreadable.
inline constexpr size_t kRecordReadBuffer = 4096;

// The value names a profile subkey may hold, in the order they are written (SaveFlag last).
inline constexpr std::array<std::string_view, 13> kRecordValueNames = {
    "szProfileName", "nAuthenType",    "bValidateSrvCert", "bAllowInterCert", "pUserName",
    "pUserPW",       "bUseClientCert", "pIssuedTo",        "pIssuedBy",       "pSN",
    "SnLen",         "ExpireOn",       "SaveFlag",
};

struct RecordValue {
  std::string name;
  uint32_t type = 0;  // platform::REG_DWORD, REG_BINARY, ...
  std::vector<uint8_t> data;
  bool operator==(const RecordValue&) const = default;
};
using RecordValues = std::vector<RecordValue>;

// The values to write for `profile`, in write order. SnLen follows pSN when it is present (at most
// 255 bytes of it) and texts are cut to 4095 bytes, so the record always loads back.
RecordValues EncodeAuthProfileRecord(const AuthProfile& profile);

// Decodes the values read from one subkey (names as in kRecordValueNames; the first value of a
// name counts). Nothing when any read the loader makes fails: a missing value, a wrong size, an
// unaccepted EAP type, a flagged value that is missing or empty, a pSN whose length is not SnLen.
// Value types are not checked; the stored values are read by size. Texts end at their first NUL
// and keep at most 4095 bytes, as the encoder writes them.
std::optional<AuthProfile> DecodeAuthProfileRecord(const RecordValues& values);

// Overwrites the bytes of every value (they may hold the password); the values keep their sizes.
void WipeRecordValues(RecordValues& values);

}  // namespace station::auth
