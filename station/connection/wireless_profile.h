// WirelessProfile: one network of the station's profile list, in its 472-byte persisted form
// (the "Prof%d" values of the driver key). Fields are kept as fixed arrays so that a stored
// record reads back byte for byte. The keys (pre-shared key, pass phrase, WEP keys) are wiped
// when a profile object goes away.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace station {

// The cipher codes a stored profile records (its `cipher` field).
inline constexpr uint32_t kCipherNone = 0;
inline constexpr uint32_t kCipherWep40 = 1;
inline constexpr uint32_t kCipherTkip = 2;
inline constexpr uint32_t kCipherWrap = 3;
inline constexpr uint32_t kCipherCcmp = 4;
inline constexpr uint32_t kCipherWep104 = 5;

struct WepKeySlot {
  static constexpr size_t kSize = 56;
  uint32_t asciiFlag = 0;  // 1 when the key was typed as characters
  uint32_t keyLength = 0;  // 5 or 13 bytes
  std::array<uint8_t, 16> key{};
  uint32_t textLength = 0;         // 5, 10, 13 or 26
  std::array<uint8_t, 28> text{};  // as typed, NUL-terminated
};

struct WirelessProfile {
  static constexpr size_t kSize = 472;

  WirelessProfile() = default;
  // Copies are plain: every field is a fixed array or an integer, so an assignment overwrites the
  // old keys in place.
  WirelessProfile(const WirelessProfile&) = default;
  WirelessProfile& operator=(const WirelessProfile&) = default;
  ~WirelessProfile() { WipeKeys(); }

  std::array<uint8_t, 36> ssid{};  // text, NUL-terminated, at most 32 characters
  uint32_t privacy = 0;
  uint32_t keyFlag1 = 0;  // 1 for records made by a survey
  uint32_t keyFlag2 = 0;  // 1 when shared-key authentication is chosen
  std::array<WepKeySlot, 4> wepKeys{};
  uint32_t defaultKeyIndex = 0;
  uint32_t adhoc = 0;
  std::array<uint8_t, 6> bssid{};
  std::array<uint8_t, 2> bssidPad{};
  uint32_t stored = 0;
  uint32_t seen = 0;
  uint32_t authMode = 0;  // NDIS numbering
  uint32_t cipher = 0;    // kCipher*
  std::array<uint8_t, 32> psk{};
  std::array<uint8_t, 32> pskZero{};
  uint32_t keyValid = 0;
  uint32_t passphraseLength = 0;  // 64: typed as 64 hexadecimal digits
  std::array<uint8_t, 68> passphrase{};
  uint32_t dot1x = 0;
  uint32_t reserved = 0;
  std::array<uint8_t, 20> authProfileName{};

  // The SSID as text (up to its NUL, at most 32 characters).
  std::string SsidText() const;
  void SetSsid(std::string_view text);  // cut to 32 characters
  std::string AuthProfileNameText() const;
  void SetAuthProfileName(std::string_view name);  // cut to 19 characters
  // The stored pass phrase or 64 hex digits (up to its NUL, at most 67 characters), as a view
  // into this profile, so no copy of the secret is made.
  std::string_view PassphraseText() const;

  // Zeroes the pre-shared key, the pass phrase and the WEP keys with their lengths and flags.
  void WipeKeys();

  // Two profiles are the same network when SSID texts and ad hoc flags are equal.
  bool SameNetwork(const WirelessProfile& other) const {
    return SsidText() == other.SsidText() && (adhoc != 0) == (other.adhoc != 0);
  }

  void Encode(uint8_t* out) const;  // kSize bytes
  // nullopt unless exactly kSize bytes are given. Every byte is kept: Encode gives them back.
  static std::optional<WirelessProfile> Decode(std::span<const uint8_t> in);
};

// Key entry rule: a WPA pass phrase of 8 to 63 characters, or exactly 64 hexadecimal digits.
bool ValidPskEntry(std::string_view text);
// Fills the key fields of `profile` from a valid entry: the text and its length, and the
// pre-shared key (derived from the pass phrase and the profile's SSID, or decoded from the 64
// digits); the key-valid flag becomes 1. False (profile unchanged) for an invalid entry.
bool ApplyPskEntry(WirelessProfile& profile, std::string_view text);

}  // namespace station
