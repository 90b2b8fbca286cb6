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

namespace sim::eapol {

using Nonce = std::array<uint8_t, 32>;
using Addr = std::array<uint8_t, 6>;
using Pmk = std::array<uint8_t, 32>;
using Ptk = std::array<uint8_t, 64>;

// EAPOL-Key frame: version, type 3, body length (big-endian), descriptor type, key info, key
// length, replay counter, nonce, IV, RSC, ID, MIC, key data length, key data.
inline constexpr size_t kNonceAt = 17;
inline constexpr size_t kMicAt = 81;
inline constexpr size_t kMicSize = 16;
inline constexpr size_t kFrameFixedSize = 99;

// Key info bits.
inline constexpr uint16_t kInfoVersionMask = 0x0007;
inline constexpr uint16_t kInfoPairwise = 0x0008;
inline constexpr uint16_t kInfoInstall = 0x0040;
inline constexpr uint16_t kInfoAck = 0x0080;
inline constexpr uint16_t kInfoMic = 0x0100;
inline constexpr uint16_t kInfoSecure = 0x0200;

struct Frame {
  bool rsn = false;  // descriptor 2 (RSN) or 254 (WPA)
  uint16_t keyInfo = 0;
  uint64_t replay = 0;
  Nonce nonce{};
  std::vector<uint8_t> keyData;
};

// The frame's bytes with a zero MIC.
std::vector<uint8_t> Encode(const Frame& frame);
// Parses a frame; nullopt when it is shorter than its fields or its key data length says.
std::optional<Frame> Decode(std::span<const uint8_t> bytes);
// The MIC field of an encoded frame.
std::array<uint8_t, kMicSize> MicOf(std::span<const uint8_t> bytes);

// The PRF input for the pairwise key: the smaller address, the larger, the smaller nonce, the
// larger (76 bytes).
std::vector<uint8_t> PairwiseKeyData(const Addr& aa, const Addr& spa, const Nonce& anonce,
                                     const Nonce& snonce);

// The authenticator's side (OpenSSL).
namespace authenticator {
// PBKDF2-HMAC-SHA1(pass phrase, SSID, 4096) or the 64 hex digits decoded.
std::optional<Pmk> DerivePmk(const std::string& passphrase, const std::string& ssid);
Ptk DerivePtk(const Pmk& pmk, const Addr& aa, const Addr& spa, const Nonce& anonce,
              const Nonce& snonce);
// The MIC of a frame (its MIC field taken as zero) with the PTK's KCK.
std::array<uint8_t, kMicSize> Mic(const Ptk& ptk, bool ccmp, std::span<const uint8_t> frame);
// Writes the MIC into the frame.
void Sign(const Ptk& ptk, bool ccmp, std::vector<uint8_t>& frame);
Nonce RandomNonce();
}  // namespace authenticator

}  // namespace sim::eapol
