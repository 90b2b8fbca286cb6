// The WPA 4-way handshake between the simulated network (the authenticator, on the board's side
// in wlansimd) and the stand-in authentication service (the supplicant). Both sides compute the
// real keys: PTK = PRF-512(PMK, "Pairwise key expansion", min(AA,SPA) | max(AA,SPA) |
// min(ANonce,SNonce) | max(ANonce,SNonce)); each EAPOL-Key frame carries a MIC over the frame
// with the KCK (the PTK's first 16 bytes): HMAC-MD5 for TKIP (descriptor version 1), the first
// 16 bytes of HMAC-SHA1 for CCMP (version 2). The authenticator's code here uses OpenSSL; the
// service uses linkwell's own exported functions, so a handshake cross-checks the two.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/secret.h"

namespace sim::eapol {

using Nonce = std::array<uint8_t, 32>;
using Addr = std::array<uint8_t, 6>;
using Pmk = std::array<uint8_t, 32>;
using Ptk = std::array<uint8_t, 64>;

// EAPOL-Key frame, network byte order: version, type, body length, descriptor type, key info,
// key length, replay counter (8), nonce (32), IV (16), RSC (8), ID (8), MIC (16), key data
// length, key data.
inline constexpr size_t kHeaderSize = 4;  // version, type, body length
inline constexpr size_t kNonceAt = 17;
inline constexpr size_t kMicAt = 81;
inline constexpr size_t kMicSize = 16;
inline constexpr size_t kKckSize = 16;  // the PTK's first bytes: the key of the MICs
inline constexpr size_t kFrameFixedSize = 99;

inline constexpr uint8_t kVersion2001 = 1;  // 802.1X-2001
inline constexpr uint8_t kTypeKey = 3;      // EAPOL-Key

// Descriptor types.
inline constexpr uint8_t kDescriptorRsn = 2;
inline constexpr uint8_t kDescriptorWpa = 254;

// The pairwise key length announced: CCMP's 16 bytes on RSN networks, TKIP's 32 on WPA ones.
inline constexpr uint16_t kRsnKeyLength = 16;
inline constexpr uint16_t kWpaKeyLength = 32;

// Key info bits.
inline constexpr uint16_t kInfoVersionMask = 0x0007;
inline constexpr uint16_t kInfoPairwise = 0x0008;
inline constexpr uint16_t kInfoInstall = 0x0040;
inline constexpr uint16_t kInfoAck = 0x0080;
inline constexpr uint16_t kInfoMic = 0x0100;
inline constexpr uint16_t kInfoSecure = 0x0200;

// Descriptor versions (key info & kInfoVersionMask): which MIC the frame carries.
inline constexpr uint16_t kKeyVersionHmacMd5 = 1;   // TKIP
inline constexpr uint16_t kKeyVersionHmacSha1 = 2;  // CCMP

struct Frame {
  bool rsn = false;  // descriptor kDescriptorRsn, or kDescriptorWpa
  uint16_t keyInfo = 0;
  uint64_t replay = 0;
  Nonce nonce{};
  std::vector<uint8_t> keyData;

  bool operator==(const Frame&) const = default;
};

// A frame's MIC. Compared in constant time: how long a check takes tells a forger nothing about
// how much of a guess was right.
struct KeyMic {
  std::array<uint8_t, kMicSize> bytes{};

  bool operator==(const KeyMic& other) const {
    return common::ConstantTimeEqual(bytes, other.bytes);
  }
};

// The frame's bytes with a zero MIC.
std::vector<uint8_t> Encode(const Frame& frame);
// Parses an EAPOL-Key frame; nullopt when it is another EAPOL type, or shorter than its fields
// or than its key data length says. Bytes after the key data are ignored.
std::optional<Frame> Decode(std::span<const uint8_t> bytes);
// The MIC field of an encoded frame (zero when the frame is too short to hold one).
KeyMic MicOf(std::span<const uint8_t> bytes);
// Writes `mic` into the MIC field; false (nothing written) when the frame is too short.
bool PutMic(const KeyMic& mic, std::span<uint8_t> frame);

// The PRF input for the pairwise key: the smaller address, the larger, the smaller nonce, the
// larger (76 bytes).
std::vector<uint8_t> PairwiseKeyData(const Addr& aa, const Addr& spa, const Nonce& anonce,
                                     const Nonce& snonce);

// The authenticator's side (OpenSSL).
namespace authenticator {
Ptk DerivePtk(const Pmk& pmk, const Addr& aa, const Addr& spa, const Nonce& anonce,
              const Nonce& snonce);
// The MIC of a frame (its MIC field taken as zero) with the PTK's KCK.
KeyMic Mic(const Ptk& ptk, bool ccmp, std::span<const uint8_t> frame);
// Writes the MIC into the frame.
void Sign(const Ptk& ptk, bool ccmp, std::vector<uint8_t>& frame);
Nonce RandomNonce();
}  // namespace authenticator

}  // namespace sim::eapol
