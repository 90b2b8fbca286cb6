// What a network's security asks of a station: key bytes from the environment's key texts, the
// pre-shared key of a pass phrase, and the NDIS numbers that belong to each cipher.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "sim/radio_env.h"

namespace sim {

using Psk = std::array<uint8_t, 32>;

// WEP key text: 5 or 13 characters taken as they are, or 10 or 26 hex digits decoded.
std::optional<std::vector<uint8_t>> WepKeyBytes(std::string_view text);
// A pass phrase of 8..63 characters (PBKDF2-HMAC-SHA1 over the SSID, 4096 rounds, IEEE 802.11i
// H.4) or 64 hex digits (the key itself).
std::optional<Psk> PreSharedKey(std::string_view passphrase, std::string_view ssid);
bool ValidPassphrase(std::string_view passphrase);

// Cipher suite type of WPA and RSN elements (TKIP 2, CCMP 4, WEP-40 1, WEP-104 5, none 0).
uint8_t CipherSuiteType(Cipher c);
// The NDIS encryption status a station sets for the cipher.
uint32_t EncryptionStatusFor(Cipher c);
// Security kinds that associate with the port closed until the authentication exchange is done.
bool NeedsPortAuthorization(Security s);
// The NDIS authentication mode these kinds require (WEP and open accept more than one).
bool AuthenticationFits(const Network& n, uint32_t authMode);

}  // namespace sim
