// The radio environment: the networks in range of the simulated boards, with the secret a client
// must present to join each. Loaded from JSON; a built-in default covers every security kind.
//
// JSON form:
//   {"networks": [
//     {"ssid": "HomeNet", "bssid": "02:1A:11:00:00:01", "channel": 6, "rssi": -48,
//      "mode": "infrastructure" | "adhoc",
//      "security": "open" | "wep" | "wpa-none" | "wpa-psk" | "wpa2-psk" | "wpa" | "wpa2",
//      "wepAuth": "open" | "shared",            (wep only; default open)
//      "cipher": "none" | "wep40" | "wep104" | "tkip" | "ccmp",   (default from security)
//      "key": "...",          WEP key: 5 or 13 characters, or 10 or 26 hex digits
//      "passphrase": "...",   WPA-PSK / WPA2-PSK / WPA-None: 8..63 characters, or 64 hex digits
//      "eap": {"method": "peap" | "ttls" | "tls" | "md5", "identity": "...", "password": "...",
//              "certSubject": "...", "certSerial": "..."},    (wpa / wpa2)
//      "inRange": true, "associationDelayMs": 0}
//   ]}
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

using Mac = std::array<uint8_t, 6>;

enum class Security { Open, Wep, WpaNone, WpaPsk, Wpa2Psk, Wpa, Wpa2 };
enum class Cipher { None, Wep40, Wep104, Tkip, Ccmp };

struct EapCredentials {
  std::string method;  // "peap", "ttls", "tls", "md5"
  std::string identity;
  std::string password;
  std::string certSubject;
  std::string certSerial;
};

struct Network {
  std::string ssid;
  Mac bssid{};
  int channel = 6;
  int rssi = -50;  // dBm
  bool adhoc = false;
  Security security = Security::Open;
  bool wepShared = false;
  Cipher cipher = Cipher::None;
  std::string key;         // WEP key text
  std::string passphrase;  // pre-shared pass phrase or 64 hex digits
  EapCredentials eap;
  bool inRange = true;
  uint32_t associationDelayMs = 0;
};

struct RadioEnvironment {
  std::vector<Network> networks;

  static RadioEnvironment Default();
  // nullopt with a one-line *error for malformed input.
  static std::optional<RadioEnvironment> FromJson(std::string_view text, std::string* error);
  std::string ToJson() const;

  Network* Find(std::string_view ssid);
};

const char* SecurityName(Security s);
const char* CipherName(Cipher c);
std::string FormatMac(const Mac& mac);           // "00:0E:2E:5A:00:01"
bool ParseMac(std::string_view text, Mac* mac);  // accepts ':' or '-' separators

}  // namespace sim
