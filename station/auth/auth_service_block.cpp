#include "station/auth/auth_service_block.h"

#include <algorithm>

#include "common/bytes.h"
#include "common/secret.h"

namespace station::auth {
namespace {

static_assert(kClientCertIdAt + 2 * kLengthByteMax <= kAuthBlockSize);

// Writes at most room - 1 bytes of `text` at `at`; the field was zeroed, so it stays
// NUL-terminated.
void PutText(common::FixedWriter& w, size_t at, size_t room, std::string_view text) {
  w.Seek(at);
  w.Bytes(common::AsBytes(text.substr(0, room - 1)));
}

void PutBytes(common::FixedWriter& w, size_t at, std::span<const uint8_t> bytes) {
  w.Seek(at);
  w.Bytes(bytes);
}

void PutU8(common::FixedWriter& w, size_t at, uint8_t v) {
  w.Seek(at);
  w.U8(v);
}

// `size` bytes at `at`; empty when the block does not hold them (Decode has checked it does).
std::span<const uint8_t> Field(std::span<const uint8_t> in, size_t at, size_t size) {
  common::ByteReader r(in);
  std::span<const uint8_t> field;
  if (!r.Seek(at) || !r.Take(size, &field)) return {};
  return field;
}

// A fixed-size field copied whole (a copy of exactly N bytes, which the optimiser can see fits
// `out`); `out` stays as it was when the field is not there whole.
template <size_t N>
void CopyField(std::span<const uint8_t> in, size_t at, std::array<uint8_t, N>* out) {
  const std::span<const uint8_t> field = Field(in, at, N);
  if (field.size() == N) std::copy_n(field.begin(), N, out->begin());
}

// The text up to its NUL, written straight into `out` so that no temporary holds a secret.
void AssignText(std::span<const uint8_t> field, std::string* out) {
  out->assign(field.begin(), std::find(field.begin(), field.end(), uint8_t{0}));
}

uint8_t ByteAt(std::span<const uint8_t> in, size_t at) {
  const std::span<const uint8_t> field = Field(in, at, 1);
  return field.empty() ? 0 : field[0];
}

}  // namespace

AuthServiceBlock::~AuthServiceBlock() {
  common::Wipe(&psk);
  common::Wipe(&password);
}

AuthServiceBlock& AuthServiceBlock::operator=(const AuthServiceBlock& other) {
  if (this == &other) return *this;
  // Wiped first: the copies below may reuse the buffers or let them go.
  common::Wipe(&psk);
  common::Wipe(&password);
  AuthServiceBlockFields::operator=(other);
  return *this;
}

bool AuthServiceBlock::Encode(std::span<uint8_t> out) const {
  if (out.size() < kAuthBlockSize || caFilePath.size() >= kCaFilePathSize) return false;
  common::FixedWriter w(out.first(kAuthBlockSize));
  w.Zeros(kAuthBlockSize);
  PutU8(w, kStatusAt, status);
  PutText(w, kCaFilePathAt, kCaFilePathSize, caFilePath);
  PutText(w, kAdapterKeyAt, kAdapterKeySize, adapterKey);
  PutBytes(w, kBssidAt, bssid);
  PutBytes(w, kSsidAt, ssid);
  PutU8(w, kAuthKindAt, authKind);
  PutU8(w, kCipherAt, cipher);
  PutU8(w, kEapTypeAt, eapType);
  PutU8(w, kValidateServerAt, validateServer);
  PutU8(w, kPskLengthAt, pskLength);
  PutBytes(w, kPskAt, std::span(psk).first(std::min(psk.size(), kPskSize)));
  // The profile page limits user name and password to 32 characters; values that reached the
  // store by other means are cut rather than run into the next field.
  const size_t userLength = std::min(userName.size(), kUserNameSize - 1);
  const size_t passwordLength = std::min(password.size(), kPasswordSize - 1);
  PutText(w, kUserNameAt, kUserNameSize, userName);
  PutU8(w, kUserNameLengthAt, static_cast<uint8_t>(userLength));
  PutText(w, kPasswordAt, kPasswordSize, password);
  PutU8(w, kPasswordLengthAt, static_cast<uint8_t>(passwordLength));
  // Both lengths are one byte each, so the client certificate id always fits the block.
  const size_t subjectLength = std::min(issuedTo.size(), kLengthByteMax);
  const size_t serialLength = std::min(serial.size(), kLengthByteMax);
  PutU8(w, kIssuedToLengthAt, static_cast<uint8_t>(subjectLength));
  PutU8(w, kSerialLengthAt, static_cast<uint8_t>(serialLength));
  PutBytes(w, kClientCertIdAt,
           common::AsBytes(std::string_view(issuedTo).substr(0, subjectLength)));
  w.Bytes(std::span(serial).first(serialLength));
  return w.Ok();
}

std::optional<AuthServiceBlock> AuthServiceBlock::Decode(std::span<const uint8_t> in) {
  if (in.size() < kAuthBlockSize) return std::nullopt;
  AuthServiceBlock b;
  b.status = ByteAt(in, kStatusAt);
  AssignText(Field(in, kCaFilePathAt, kCaFilePathSize), &b.caFilePath);
  AssignText(Field(in, kAdapterKeyAt, kAdapterKeySize), &b.adapterKey);
  CopyField(in, kBssidAt, &b.bssid);
  CopyField(in, kSsidAt, &b.ssid);
  b.authKind = ByteAt(in, kAuthKindAt);
  b.cipher = ByteAt(in, kCipherAt);
  b.eapType = ByteAt(in, kEapTypeAt);
  b.validateServer = ByteAt(in, kValidateServerAt);
  b.pskLength = ByteAt(in, kPskLengthAt);
  const size_t pskBytes = b.pskLength == kPskIsMasterKey
                              ? kMasterKeySize
                              : std::min<size_t>(b.pskLength, kPassPhraseMaxLength);
  const std::span<const uint8_t> psk = Field(in, kPskAt, pskBytes);
  b.psk.assign(psk.begin(), psk.end());
  const size_t userLength = std::min<size_t>(ByteAt(in, kUserNameLengthAt), kUserNameSize - 1);
  AssignText(Field(in, kUserNameAt, userLength), &b.userName);
  const size_t passwordLength = std::min<size_t>(ByteAt(in, kPasswordLengthAt), kPasswordSize - 1);
  AssignText(Field(in, kPasswordAt, passwordLength), &b.password);
  common::ByteReader id(in);
  std::span<const uint8_t> subject, serial;
  if (id.Seek(kClientCertIdAt) && id.Take(ByteAt(in, kIssuedToLengthAt), &subject) &&
      id.Take(ByteAt(in, kSerialLengthAt), &serial)) {
    b.issuedTo.assign(subject.begin(), subject.end());
    b.serial.assign(serial.begin(), serial.end());
  }
  return b;
}

bool WriteRoamingFields(std::span<uint8_t> block, const std::array<uint8_t, 6>& bssid) {
  if (block.size() < kAuthBlockSize) return false;
  common::FixedWriter w(block);
  PutU8(w, kStatusAt, kAuthStatusInProgress);
  PutBytes(w, kBssidAt, bssid);
  return w.Ok();
}

bool WriteFailure(std::span<uint8_t> block, AuthFailureKind kind, std::string_view reason) {
  if (block.size() < kAuthBlockSize) return false;
  common::FixedWriter w(block);
  std::fill_n(block.begin() + kFailureReasonAt, kFailureReasonSize, uint8_t{0});
  PutU8(w, kFailureKindAt, static_cast<uint8_t>(kind));
  PutText(w, kFailureReasonAt, kFailureReasonSize, reason);
  return w.Ok();
}

std::optional<AuthFailure> ReadFailure(std::span<const uint8_t> block) {
  if (block.size() < kAuthBlockSize) return std::nullopt;
  const uint8_t kind = block[kFailureKindAt];
  if (kind == 0 || kind > static_cast<uint8_t>(AuthFailureKind::Other)) return std::nullopt;
  AuthFailure f;
  f.kind = static_cast<AuthFailureKind>(kind);
  // The text ends at its NUL or the field's end; only printable ASCII is kept, since it is shown
  // to the person as it is.
  for (uint8_t c : block.subspan(kFailureReasonAt, kFailureReasonSize - 1)) {
    if (c == 0) break;
    if (c >= 0x20 && c < 0x7F) f.reason += static_cast<char>(c);
  }
  f.ssid = std::string(common::CText(block.subspan(kSsidAt, kSsidSize)));
  return f;
}

std::optional<uint8_t> ReadStatusByte(std::span<const uint8_t> view) {
  const std::span<const uint8_t> field = Field(view, kStatusAt, 1);
  if (field.empty()) return std::nullopt;
  return field[0];
}

}  // namespace station::auth
