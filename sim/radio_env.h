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
//      "eap": {"method": "peap" | "ttls" | "tls" | "md5" | "leap", "identity": "...",
//              "password": "...", "certSubject": "...", "certSerial": "..."},    (wpa / wpa2)
//      "inRange": true, "associationDelayMs": 0,
//      "traffic": "both" | "send" | "receive" | "idle"}     (default both)
//   ]}
//
// A network must be one a client could join: open takes no cipher, key or pass phrase; wep needs
// a key and no pass phrase, and its cipher (wep40 or wep104, by default from the key) must fit
// the key's length; wpa-none (ad hoc only), wpa-psk and wpa2-psk (infrastructure only) need a
// pass phrase, no key, and cipher tkip or ccmp; wpa and wpa2 (infrastructure only) take neither
// key nor pass phrase, and cipher tkip or ccmp. "eap" (with one of the methods above) belongs to
// wpa and wpa2 alone, a shared "wepAuth" to wep alone.
//
// "traffic" says which way frames flow while a station is joined: the driver's frames-sent and
// frames-received counters grow only in the directions it names.
//
// Beside "networks", "stations" lists the stations that try to join a board's soft access point:
//   "stations": [
//     {"mac": "02:5A:00:00:00:01", "ssid": "TARSEL",
//      "auth": "open" | "shared",     (default open)
//      "key": "...",                  WEP key the station holds: 5 or 13 characters, or 10 or 26
//                                     hex digits (optional; none: the station uses no WEP)
//      "keyIndex": 1,                 1..4, the key slot the station transmits with (default 1)
//      "inRange": true, "rssi": -45}  (defaults true and -50)
//   ]
// A station's "mac" is its own and unique in the list; a shared-key station needs a key. At most
// kMaxStations stations. Written only when there are any, so environments without stations read
// as before.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"

namespace sim {

using Mac = common::Mac;
using common::FormatMac;  // "00:0E:2E:5A:00:01"
using common::ParseMac;   // accepts ':' or '-' separators

enum class Security { Open, Wep, WpaNone, WpaPsk, Wpa2Psk, Wpa, Wpa2 };
enum class Cipher { None, Wep40, Wep104, Tkip, Ccmp };
// Which way a joined station's frames flow.
enum class Traffic { Both, Send, Receive, Idle };
bool Sends(Traffic t);
bool Receives(Traffic t);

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
  Traffic traffic = Traffic::Both;
  // The 802.11 status code the network answers every association request with; 0 accepts.
  uint16_t refuseStatus = 0;

  // The key, pass phrase and EAP password are wiped with the network. Moves stay declared: a
  // destructor alone would turn every move (a vector growing) into a copy of the secrets.
  Network() = default;
  Network(const Network&) = default;
  Network(Network&&) noexcept = default;
  Network& operator=(const Network&) = default;
  Network& operator=(Network&&) noexcept = default;
  ~Network();
};

// A station that tries to join a board's soft access point (see the JSON form above).
struct ClientStation {
  Mac mac{};
  std::string ssid;  // the SSID it looks for, compared byte for byte
  bool shared = false;
  std::string key;   // WEP key text; empty: no key
  int keyIndex = 1;  // 1..4
  bool inRange = true;
  int rssi = -50;  // dBm

  // The key is wiped with the station; moves stay declared as for Network.
  ClientStation() = default;
  ClientStation(const ClientStation&) = default;
  ClientStation(ClientStation&&) noexcept = default;
  ClientStation& operator=(const ClientStation&) = default;
  ClientStation& operator=(ClientStation&&) noexcept = default;
  ~ClientStation();
};

// Bounds that keep every reply carrying an environment well below the wire's frame limit (the
// `env` reply holds ToJson() as a JSON string, where escaping can double it).
inline constexpr size_t kMaxNetworks = 256;
inline constexpr size_t kMaxStations = 256;
inline constexpr size_t kMaxEnvironmentJson = 512 * 1024;   // bytes of ToJson()
inline constexpr size_t kMaxEnvironmentText = 1024 * 1024;  // bytes FromJson reads

struct RadioEnvironment {
  std::vector<Network> networks;
  std::vector<ClientStation> stations;

  static RadioEnvironment Default();
  // What FromJson checks beyond the format: everything for input from outside; for the state
  // a daemon saved itself only the format, so a machine made before a rule was added (a network
  // the rules now refuse, more networks than the bound) keeps its environment.
  enum class Checks { All, FormatOnly };
  // nullopt with a one-line *error for malformed input (a station's MAC taken twice included),
  // and with Checks::All for a network or station that contradicts itself (see above), more than
  // kMaxNetworks networks, more than kMaxStations stations or more than kMaxEnvironmentText
  // bytes.
  static std::optional<RadioEnvironment> FromJson(std::string_view text, std::string* error,
                                                  Checks checks = Checks::All);
  // Pretty-printed JSON. Never throws: text that is not UTF-8 comes out with U+FFFD.
  std::string ToJson() const;
  // False with a one-line *error when the environment has more than kMaxNetworks networks, more
  // than kMaxStations stations or a JSON form of more than kMaxEnvironmentJson bytes. Checked
  // wherever one comes from outside (env load, a network added), not by FromJson, so a stored
  // environment always loads back.
  bool WithinLimits(std::string* error) const;

  Network* Find(std::string_view ssid);
  ClientStation* FindStation(const Mac& mac);
};

const char* SecurityName(Security s);
const char* CipherName(Cipher c);
// "both", "send", "receive", "idle"
const char* TrafficName(Traffic t);
bool ParseTraffic(std::string_view text, Traffic* traffic);

}  // namespace sim
