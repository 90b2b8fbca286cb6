/*
 * Converts an 802.1X profile to and from the named values of one stored record, and keeps the
 * process-wide profile list. EncodeAuthProfileRecord writes the fixed values first, then each
 * present optional value, and SaveFlag last with one bit per optional value written.
 * DecodeAuthProfileRecord reads SaveFlag through DecodeFixedPart and looks only for the optional
 * values whose bits are set, so both sides must use the same bit constants. Every decoding read
 * goes through Read, which rejects values larger than kRecordReadBuffer; the encoder cuts texts to
 * stay within it.
 */
#include "station/auth/auth_profile.h"

#include <algorithm>
#include <cstring>

#include "common/bytes.h"
#include "common/secret.h"
#include "platform/registry.h"

namespace station::auth {
namespace {

// Four bytes of v as ByteWriter lays them out; every REG_DWORD value is built with this.
std::vector<uint8_t> U32Bytes(uint32_t v) {
  std::vector<uint8_t> out;
  common::ByteWriter(&out).U32(v);
  return out;
}

// ExpireOn's eight bytes; the encoder test expects 0x01D9A1B2C3D4E5F6 as F6 E5 D4 C3 B2 A1 D9 01.
std::vector<uint8_t> U64Bytes(uint64_t v) {
  std::vector<uint8_t> out;
  common::ByteWriter(&out).U64(v);
  return out;
}

// Text with its NUL. Longer texts are cut so that the loader's read buffer still holds them.
std::vector<uint8_t> TextBytes(const std::string& text) {
  // Keeps at most 4095 bytes so that with the NUL the value is at most 4096, the largest size Read
  // accepts; a 5000-byte user name is stored as 4095 bytes plus NUL.
  size_t n = std::min(text.size(), kRecordReadBuffer - 1);
  std::vector<uint8_t> out(text.begin(), text.begin() + static_cast<ptrdiff_t>(n));
  out.push_back(0);
  return out;
}

// Stored text up to its first NUL; a value without one ends at its last byte, and never holds
// more than the encoder writes.
std::string TextOf(const std::vector<uint8_t>& data) {
  // An inner NUL ends the text early: the bytes a b NUL c d NUL give "ab".
  auto end = std::find(data.begin(), data.end(), uint8_t{0});
  std::string text(data.begin(), end);
  // A 4096-byte value without a NUL still passes Read; cutting it to 4095 gives what TextBytes
  // would have stored.
  if (text.size() > kRecordReadBuffer - 1) text.resize(kRecordReadBuffer - 1);
  return text;
}

// The read the loader makes: the value must exist and fit the read buffer.
const std::vector<uint8_t>* Read(const RecordValues& values, std::string_view name) {
  // Only the first value of a name is looked at: if it is oversized the read fails, even when a
  // later duplicate would fit.
  for (const RecordValue& v : values) {
    if (v.name != name) continue;
    return v.data.size() <= kRecordReadBuffer ? &v.data : nullptr;
  }
  return nullptr;
}

std::optional<uint32_t> ReadDword(const RecordValues& values, std::string_view name) {
  const std::vector<uint8_t>* d = Read(values, name);
  // A DWORD must be exactly 4 bytes whatever its stored type; a 1-byte or 8-byte value fails.
  if (!d || d->size() != 4) return std::nullopt;
  return common::U32At(*d, 0);
}

// A flagged text value: present and at least its NUL.
bool ReadText(const RecordValues& values, std::string_view name, std::optional<std::string>* out) {
  const std::vector<uint8_t>* d = Read(values, name);
  // Even an empty text is stored as its lone NUL, so a zero-byte value fails.
  if (!d || d->empty()) return false;
  *out = TextOf(*d);
  return true;
}

// Reads the values every record has, whatever SaveFlag says, and hands SaveFlag back. It stops at
// the first missing or malformed value, leaving p partly filled.
bool DecodeFixedPart(const RecordValues& values, uint32_t* saveFlag, AuthProfile* p) {
  std::optional<uint32_t> flag = ReadDword(values, "SaveFlag");
  if (!flag) return false;
  *saveFlag = *flag;
  const std::vector<uint8_t>* name = Read(values, "szProfileName");
  // The stored name must be 2 to 17 bytes, so the copy below never passes the end of the field.
  if (!name || name->size() < 2 || name->size() > kProfileNameFieldSize) return false;
  // Cleared first so a stored name without its NUL does not run into the default's bytes.
  p->szProfileName.fill(0);
  std::memcpy(p->szProfileName.data(), name->data(), name->size());
  // A 17-byte name without a NUL keeps its first 16 characters.
  p->szProfileName[kMaxProfileNameLength] = 0;
  std::optional<uint32_t> type = ReadDword(values, "nAuthenType");
  // Checked on all 32 bits before narrowing, so 281 (25 + 256) is rejected rather than read as
  // PEAP.
  if (!type || !IsAcceptedEapType(*type)) return false;
  p->nAuthenType = static_cast<uint8_t>(*type);
  std::optional<uint32_t> validate = ReadDword(values, "bValidateSrvCert");
  std::optional<uint32_t> inter = ReadDword(values, "bAllowInterCert");
  if (!validate || !inter) return false;
  p->bValidateSrvCert = *validate;
  p->bAllowInterCert = *inter;
  return true;
}

// Issued-to, issued-by and the serial are read only when their SaveFlag bits are set; otherwise
// the fields keep a new profile's defaults.
bool DecodeCertificatePart(const RecordValues& values, uint32_t saveFlag, AuthProfile* p) {
  std::optional<uint32_t> useCert = ReadDword(values, "bUseClientCert");
  if (!useCert) return false;
  p->bUseClientCert = *useCert;
  if (saveFlag & kSaveIssuedTo) {
    const std::vector<uint8_t>* d = Read(values, "pIssuedTo");
    if (!d) return false;
    // Unlike ReadText, an empty value is accepted here and gives an empty string.
    p->pIssuedTo = TextOf(*d);
  }
  if (saveFlag & kSaveIssuedBy) {
    const std::vector<uint8_t>* d = Read(values, "pIssuedBy");
    if (!d) return false;
    p->pIssuedBy = TextOf(*d);
  }
  // SnLen lives in 8 bits; a larger stored length could never match its serial.
  std::optional<uint32_t> snLen = ReadDword(values, "SnLen");
  if (!snLen || *snLen > UINT8_MAX) return false;
  p->SnLen = static_cast<uint8_t>(*snLen);
  if (saveFlag & kSaveSN) {
    const std::vector<uint8_t>* d = Read(values, "pSN");
    // With SnLen 8, a 7-byte pSN drops the record. Without kSaveSN, SnLen is still loaded on its
    // own.
    if (!d || d->size() != p->SnLen) return false;
    p->pSN = *d;
  }
  const std::vector<uint8_t>* expire = Read(values, "ExpireOn");
  if (!expire || expire->size() != 8) return false;
  // ExpireOn is stored as binary, not a DWORD, and must be exactly 8 bytes.
  p->ExpireOn = common::LoadU64(expire->data());
  return true;
}

}  // namespace

// Accepts only these six EAP numbers; any other value, 0 and 5 included, makes a stored record
// fail to load.
bool IsAcceptedEapType(uint32_t type) {
  switch (type) {
    case kEapMd5:
    case kEapTls:
    case kEapDefenderToken:
    case kEapLeap:
    case kEapPeap:
    case kEapMake:
      return true;
    default:
      return false;
  }
}

// SetName clears the whole field, so every byte after "Default" is NUL.
AuthProfile::AuthProfile() {
  pUserName = "My Name";
  SetName("Default");
}

AuthProfile& AuthProfile::operator=(const AuthProfile& other) {
  if (this != &other) {
    // Clears this object's current password bytes before its string is replaced.
    WipePassword();
    AuthProfileFields::operator=(other);
    pUserPW = other.pUserPW;
  }
  return *this;
}

AuthProfile& AuthProfile::operator=(AuthProfile&& other) noexcept {
  if (this != &other) {
    WipePassword();
    AuthProfileFields::operator=(std::move(other));
    pUserPW = std::move(other.pUserPW);
    // The moved-from string may keep its bytes in its own storage, so the source is wiped as well.
    other.WipePassword();
  }
  return *this;
}

void AuthProfile::WipePassword() {
  if (pUserPW) common::Wipe(&*pUserPW);
  pUserPW.reset();
}

bool AuthProfile::operator==(const AuthProfile& other) const {
  // Presence must match first, so an empty password differs from none; two held values are
  // compared with ConstantTimeEqual.
  const bool samePassword =
      pUserPW.has_value() == other.pUserPW.has_value() &&
      (!pUserPW || common::ConstantTimeEqual(std::string_view(*pUserPW), *other.pUserPW));
  return samePassword && AuthProfileFields::operator==(other);
}

std::string AuthProfile::Name() const {
  const char* f = szProfileName.data();
  // strnlen stops at 16, so a name filling all 16 characters is returned whole.
  return std::string(f, strnlen(f, kMaxProfileNameLength));
}

void AuthProfile::SetName(std::string_view name) {
  // Zeroing all 17 bytes first leaves no trace of a longer old name; at most 16 bytes are copied,
  // so byte 16 stays NUL.
  szProfileName.fill(0);
  std::memcpy(szProfileName.data(), name.data(), std::min(name.size(), kMaxProfileNameLength));
}

size_t AuthProfileList::Size() const {
  std::lock_guard lock(mutex_);
  return records_.size();
}

std::vector<AuthProfile> AuthProfileList::Records() const {
  std::lock_guard lock(mutex_);
  // A copy taken under the lock, which callers can walk without holding the list.
  return records_;
}

std::optional<AuthProfile> AuthProfileList::Find(std::string_view name) const {
  std::lock_guard lock(mutex_);
  for (const AuthProfile& p : records_) {
    // Exact, case-sensitive comparison; the first match is returned as a copy.
    if (p.Name() == name) return p;
  }
  return std::nullopt;
}

bool AuthProfileList::Assign(std::vector<AuthProfile> records) {
  // Checks only the argument, so no lock is needed; on failure the list is untouched.
  if (records.size() > kMaxAuthProfiles) return false;
  std::lock_guard lock(mutex_);
  records_ = std::move(records);
  return true;
}

bool AuthProfileList::Insert(size_t index, AuthProfile record) {
  std::lock_guard lock(mutex_);
  // A full list refuses any insert, even at a valid index.
  if (records_.size() >= kMaxAuthProfiles) return false;
  // Append passes SIZE_MAX, which lands here as the end.
  index = std::min(index, records_.size());
  records_.insert(records_.begin() + static_cast<ptrdiff_t>(index), std::move(record));
  return true;
}

bool AuthProfileList::Replace(size_t index, AuthProfile record) {
  std::lock_guard lock(mutex_);
  if (index >= records_.size()) return false;
  records_[index] = std::move(record);
  return true;
}

bool AuthProfileList::Remove(size_t index) {
  std::lock_guard lock(mutex_);
  if (index >= records_.size()) return false;
  records_.erase(records_.begin() + static_cast<ptrdiff_t>(index));
  return true;
}

void AuthProfileList::Clear() {
  std::lock_guard lock(mutex_);
  records_.clear();
}

AuthProfileList& TheAuthProfileList() {
  static AuthProfileList list;
  return list;
}

// Collects SaveFlag bits as optional values are added and writes SaveFlag last, so it names
// exactly what was written.
RecordValues EncodeAuthProfileRecord(const AuthProfile& p) {
  using platform::REG_BINARY;
  using platform::REG_DWORD;
  RecordValues out;
  uint32_t saveFlag = 0;
  auto add = [&](std::string_view name, uint32_t type, std::vector<uint8_t> data) {
    out.push_back({std::string(name), type, std::move(data)});
  };
  auto addText = [&](std::string_view name, const std::optional<std::string>& text, uint32_t bit) {
    // An absent text writes nothing and sets no bit; an empty one is written as a lone NUL and
    // sets its bit.
    if (!text) return;
    add(name, REG_BINARY, TextBytes(*text));
    saveFlag |= bit;
  };
  const auto* nameField = reinterpret_cast<const uint8_t*>(p.szProfileName.data());
  // The whole 17-byte field is written, padding included.
  add("szProfileName", REG_BINARY, {nameField, nameField + kProfileNameFieldSize});
  add("nAuthenType", REG_DWORD, U32Bytes(p.nAuthenType));
  add("bValidateSrvCert", REG_DWORD, U32Bytes(p.bValidateSrvCert));
  add("bAllowInterCert", REG_DWORD, U32Bytes(p.bAllowInterCert));
  addText("pUserName", p.pUserName, kSaveUserName);
  addText("pUserPW", p.pUserPW, kSaveUserPW);
  add("bUseClientCert", REG_DWORD, U32Bytes(p.bUseClientCert));
  addText("pIssuedTo", p.pIssuedTo, kSaveIssuedTo);
  addText("pIssuedBy", p.pIssuedBy, kSaveIssuedBy);
  // Without a serial the profile's own SnLen is stored; with one, the serial's written length
  // replaces it.
  uint32_t snLen = p.SnLen;
  if (p.pSN) {
    // Caps the serial at 255 bytes so SnLen passes the decoder's 8-bit check: 300 bytes are
    // written as the first 255 with SnLen 255, and a 4-byte serial with SnLen 9 is stored with
    // SnLen 4.
    snLen = static_cast<uint32_t>(std::min<size_t>(p.pSN->size(), UINT8_MAX));
    add("pSN", REG_BINARY, {p.pSN->begin(), p.pSN->begin() + snLen});
    saveFlag |= kSaveSN;
  }
  add("SnLen", REG_DWORD, U32Bytes(snLen));
  add("ExpireOn", REG_BINARY, U64Bytes(p.ExpireOn));
  add("SaveFlag", REG_DWORD, U32Bytes(saveFlag));
  return out;
}

std::optional<AuthProfile> DecodeAuthProfileRecord(const RecordValues& values) {
  // Starting from a new profile means unflagged values keep the defaults, such as user name "My
  // Name".
  AuthProfile p;
  uint32_t saveFlag = 0;
  if (!DecodeFixedPart(values, &saveFlag, &p)) return std::nullopt;
  if ((saveFlag & kSaveUserName) && !ReadText(values, "pUserName", &p.pUserName)) {
    return std::nullopt;
  }
  if ((saveFlag & kSaveUserPW) && !ReadText(values, "pUserPW", &p.pUserPW)) return std::nullopt;
  if (!DecodeCertificatePart(values, saveFlag, &p)) return std::nullopt;
  return p;
}

void WipeRecordValues(RecordValues& values) {
  // Zeroes the bytes in place; names, types and sizes stay as they were.
  for (RecordValue& v : values) common::Wipe(v.data.data(), v.data.size());
}

}  // namespace station::auth
