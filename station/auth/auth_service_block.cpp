#include "station/auth/auth_service_block.h"

#include <algorithm>
#include <cstring>

namespace station::auth {
namespace {

// Copies at most room - 1 bytes and leaves the rest of the field zero (NUL-terminated).
void PutText(std::span<uint8_t> out, size_t at, size_t room, const std::string& text) {
  std::memcpy(out.data() + at, text.data(), std::min(text.size(), room - 1));
}

std::string GetText(std::span<const uint8_t> in, size_t at, size_t room) {
  const char* p = reinterpret_cast<const char*>(in.data() + at);
  return std::string(p, strnlen(p, room));
}

}  // namespace

bool AuthServiceBlock::Encode(std::span<uint8_t> out) const {
  if (out.size() < kAuthBlockSize || caFilePath.size() >= kCaFilePathSize) return false;
  std::fill(out.begin(), out.begin() + kAuthBlockSize, uint8_t{0});
  out[kStatusAt] = status;
  PutText(out, kCaFilePathAt, kCaFilePathSize, caFilePath);
  PutText(out, kAdapterKeyAt, kAdapterKeySize, adapterKey);
  std::memcpy(out.data() + kBssidAt, bssid.data(), bssid.size());
  std::memcpy(out.data() + kSsidAt, ssid.data(), ssid.size());
  out[kAuthKindAt] = authKind;
  out[kCipherAt] = cipher;
  out[kEapTypeAt] = eapType;
  out[kValidateServerAt] = validateServer;
  out[kPskLengthAt] = pskLength;
  std::copy_n(psk.begin(), std::min(psk.size(), kPskSize), out.begin() + kPskAt);
  // The profile page limits user name and password to 32 characters; values that reached the
  // store by other means are cut rather than run into the next field.
  const size_t userLength = std::min(userName.size(), kUserNameSize - 1);
  const size_t passwordLength = std::min(password.size(), kPasswordSize - 1);
  PutText(out, kUserNameAt, kUserNameSize, userName);
  out[kUserNameLengthAt] = static_cast<uint8_t>(userLength);
  PutText(out, kPasswordAt, kPasswordSize, password);
  out[kPasswordLengthAt] = static_cast<uint8_t>(passwordLength);
  // Both lengths are one byte each, so the client certificate id always fits the block.
  const size_t subjectLength = std::min<size_t>(issuedTo.size(), 255);
  const size_t serialLength = std::min<size_t>(serial.size(), 255);
  out[kIssuedToLengthAt] = static_cast<uint8_t>(subjectLength);
  out[kSerialLengthAt] = static_cast<uint8_t>(serialLength);
  std::copy_n(issuedTo.begin(), subjectLength, out.begin() + kClientCertIdAt);
  std::copy_n(serial.begin(), serialLength, out.begin() + kClientCertIdAt + subjectLength);
  static_assert(kClientCertIdAt + 255 + 255 <= kAuthBlockSize);
  return true;
}

std::optional<AuthServiceBlock> AuthServiceBlock::Decode(std::span<const uint8_t> in) {
  if (in.size() < kAuthBlockSize) return std::nullopt;
  AuthServiceBlock b;
  b.status = in[kStatusAt];
  b.caFilePath = GetText(in, kCaFilePathAt, kCaFilePathSize);
  b.adapterKey = GetText(in, kAdapterKeyAt, kAdapterKeySize);
  std::memcpy(b.bssid.data(), in.data() + kBssidAt, 6);
  std::memcpy(b.ssid.data(), in.data() + kSsidAt, 32);
  b.authKind = in[kAuthKindAt];
  b.cipher = in[kCipherAt];
  b.eapType = in[kEapTypeAt];
  b.validateServer = in[kValidateServerAt];
  b.pskLength = in[kPskLengthAt];
  const size_t pskBytes = b.pskLength == kPskIsMasterKey ? 32 : std::min<size_t>(b.pskLength, 63);
  b.psk.assign(in.data() + kPskAt, in.data() + kPskAt + pskBytes);
  b.userName = GetText(in, kUserNameAt, std::min<size_t>(in[kUserNameLengthAt], kUserNameSize - 1));
  b.password = GetText(in, kPasswordAt, std::min<size_t>(in[kPasswordLengthAt], kPasswordSize - 1));
  const size_t subject = in[kIssuedToLengthAt], serial = in[kSerialLengthAt];
  b.issuedTo.assign(reinterpret_cast<const char*>(in.data() + kClientCertIdAt), subject);
  b.serial.assign(in.data() + kClientCertIdAt + subject,
                  in.data() + kClientCertIdAt + subject + serial);
  return b;
}

}  // namespace station::auth
