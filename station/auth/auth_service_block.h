// AuthServiceBlock: the 2048-byte shared block the authentication service reads before each
// WPA or 802.1X association. Written field by field at fixed offsets; bytes not named stay zero.
//
//   0   4    reserved                 565 1  authKind       669 33 password
//   4   1    status                   566 1  cipher         702 1  passwordLength
//   13  257  caFilePath (NUL-term.)   568 1  eapType        703 1  issuedToLength
//   270 256  adapterKey (NUL-term.)   569 1  validateServer 704 1  serialLength
//   526 6    bssid                    570 1  pskLength      705 .. clientCertId (subject, then
//   532 32   ssid                     571 64 psk                   serial bytes)
//                                     635 33 userName
//                                     668 1  userNameLength
//   1280 1   failureKind  1281 256 failureReason (NUL-term.): written by the service when an
//            exchange fails, before it posts kAuthCommandFailed
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace station::auth {

inline constexpr size_t kAuthBlockSize = 2048;
// The status poll maps only the first 512 bytes.
inline constexpr size_t kAuthStatusViewSize = 512;

inline constexpr size_t kStatusAt = 4;
inline constexpr size_t kCaFilePathAt = 13, kCaFilePathSize = 257;
inline constexpr size_t kAdapterKeyAt = 270, kAdapterKeySize = 256;
inline constexpr size_t kBssidAt = 526;
inline constexpr size_t kSsidAt = 532, kSsidSize = 32;
inline constexpr size_t kAuthKindAt = 565;
inline constexpr size_t kCipherAt = 566;
inline constexpr size_t kEapTypeAt = 568;
inline constexpr size_t kValidateServerAt = 569;
inline constexpr size_t kPskLengthAt = 570;
inline constexpr size_t kPskAt = 571, kPskSize = 64;
inline constexpr size_t kUserNameAt = 635, kUserNameSize = 33;
inline constexpr size_t kUserNameLengthAt = 668;
inline constexpr size_t kPasswordAt = 669, kPasswordSize = 33;
inline constexpr size_t kPasswordLengthAt = 702;
inline constexpr size_t kIssuedToLengthAt = 703;
inline constexpr size_t kSerialLengthAt = 704;
inline constexpr size_t kClientCertIdAt = 705;
inline constexpr size_t kFailureKindAt = 1280;
inline constexpr size_t kFailureReasonAt = 1281, kFailureReasonSize = 256;

// status values written by the service.
inline constexpr uint8_t kAuthStatusInProgress = 0;
inline constexpr uint8_t kAuthStatusSuccess = 1;
inline constexpr uint8_t kAuthStatusFailed = 2;

// authKind values.
inline constexpr uint8_t kAuthKindDot1x = 1;    // any other network with the 802.1X flag
inline constexpr uint8_t kAuthKindWpaEap = 2;   // authentication mode 3
inline constexpr uint8_t kAuthKindWpaPsk = 3;   // authentication mode 4
inline constexpr uint8_t kAuthKindWpa2Eap = 4;  // authentication mode 6

// failureKind values: why the service's exchange failed.
enum class AuthFailureKind : uint8_t {
  None = 0,
  Handshake = 1,  // the 4-way handshake failed: the pass phrase or key is wrong
  Rejected = 2,   // the authentication server rejected the credentials
  CertificateUntrusted = 3,
  Other = 4,  // no association to authenticate on, or an exchange that broke off
};

// pskLength 64 means the 32-byte pairwise master key follows, not a pass phrase (at most 63).
inline constexpr uint8_t kPskIsMasterKey = 64;
inline constexpr size_t kMasterKeySize = 32;
inline constexpr size_t kPassPhraseMaxLength = 63;
// issuedToLength and serialLength are one byte each.
inline constexpr size_t kLengthByteMax = 255;

// The block's fields as plain data; AuthServiceBlock adds the wiping of its secrets.
struct AuthServiceBlockFields {
  uint8_t status = 0;
  std::string caFilePath;  // at most 256 bytes
  std::string adapterKey;  // at most 255 bytes
  std::array<uint8_t, 6> bssid{};
  std::array<uint8_t, 32> ssid{};
  uint8_t authKind = 0;
  uint8_t cipher = 0;
  uint8_t eapType = 0;
  uint8_t validateServer = 0;
  uint8_t pskLength = 0;
  std::vector<uint8_t> psk;     // at most 64 bytes; secret
  std::string userName;         // at most 32 bytes
  std::string password;         // at most 32 bytes; secret
  std::string issuedTo;         // at most 255 bytes (its length is one byte)
  std::vector<uint8_t> serial;  // at most 255 bytes
};

struct AuthServiceBlock : AuthServiceBlockFields {
  // The pre-shared key or pass phrase and the password are wiped when the block goes or is
  // assigned over.
  AuthServiceBlock() = default;
  AuthServiceBlock(const AuthServiceBlock&) = default;
  AuthServiceBlock(AuthServiceBlock&&) = default;
  AuthServiceBlock& operator=(const AuthServiceBlock& other);
  ~AuthServiceBlock();

  // Writes the whole block: zeroes it, then each field; overlong fields are cut to their room.
  // False (nothing written) when `out` is shorter than kAuthBlockSize or the CA path does not
  // fit: a cut path would name another file.
  bool Encode(std::span<uint8_t> out) const;
  // Reads a block (the service's side); nullopt when shorter than kAuthBlockSize. Lengths are
  // bounded by their fields.
  static std::optional<AuthServiceBlock> Decode(std::span<const uint8_t> in);
};

// The roaming update: `status` back to in progress and the new BSSID; the rest of the block stays
// as the last hand-over wrote it. False (nothing written) when `block` is shorter than the block.
bool WriteRoamingFields(std::span<uint8_t> block, const std::array<uint8_t, 6>& bssid);
// The service's account of a failed exchange: the kind and the server's words (at most 255
// bytes, cut; the field stays NUL-terminated). False when `block` is shorter than the block.
bool WriteFailure(std::span<uint8_t> block, AuthFailureKind kind, std::string_view reason);
struct AuthFailure {
  AuthFailureKind kind = AuthFailureKind::None;
  std::string reason;  // printable ASCII only; anything else is dropped
  std::string ssid;    // of the network the block was written for
};
// Reads it back with the SSID (linkwell's side); nothing when the block is short or no failure
// is recorded.
std::optional<AuthFailure> ReadFailure(std::span<const uint8_t> block);

// The service's status byte; nothing when `view` does not reach it.
std::optional<uint8_t> ReadStatusByte(std::span<const uint8_t> view);

}  // namespace station::auth
