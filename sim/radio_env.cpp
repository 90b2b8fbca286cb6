/*
 * Reads and writes the JSON form of a simulated radio environment, its networks and client
 * stations. FromJson parses the text, and each network or station entry is read by ParseList,
 * which checks the type and range of every field through GetString and GetInt. Only with
 * Checks::All does it also enforce the text, count and consistency limits, the last through
 * Contradiction. ToJson writes the form back, leaving out optional fields that hold their
 * defaults, and WithinLimits measures that same output. Small name tables map the Security, Cipher
 * and Traffic enums to wire names in both directions, and the destructors wipe keys, pass phrases
 * and EAP passwords.
 */
#include "sim/radio_env.h"

#include <algorithm>
#include <iterator>
#include <nlohmann/json.hpp>

#include "common/secret.h"
#include "sim/security.h"

namespace sim {
namespace {

using nlohmann::json;

// Pairs a Security with its wire name and the cipher a network gets when no cipher is named; both
// Make and ParseNetwork read defaultCipher.
struct SecurityRow {
  Security security;
  const char* name;
  Cipher defaultCipher;
};
// Lookups scan the whole table: by name the last match wins, while SecurityName returns the first
// row for a value, so names and values must stay unique.
constexpr SecurityRow kSecurities[] = {
    {Security::Open, "open", Cipher::None},        {Security::Wep, "wep", Cipher::Wep104},
    {Security::WpaNone, "wpa-none", Cipher::Tkip}, {Security::WpaPsk, "wpa-psk", Cipher::Tkip},
    {Security::Wpa2Psk, "wpa2-psk", Cipher::Ccmp}, {Security::Wpa, "wpa", Cipher::Tkip},
    {Security::Wpa2, "wpa2", Cipher::Ccmp},
};

struct CipherRow {
  Cipher cipher;
  const char* name;
};
// Shared by CipherName and the "cipher" field of ParseNetwork; an unknown name is an error there,
// not a fallback.
constexpr CipherRow kCiphers[] = {{Cipher::None, "none"},
                                  {Cipher::Wep40, "wep40"},
                                  {Cipher::Wep104, "wep104"},
                                  {Cipher::Tkip, "tkip"},
                                  {Cipher::Ccmp, "ccmp"}};

struct TrafficRow {
  Traffic traffic;
  const char* name;
};
// Used by TrafficName, ParseTraffic and Sends/Receives; "both" is also the value ToJson leaves
// unwritten.
constexpr TrafficRow kTraffic[] = {{Traffic::Both, "both"},
                                   {Traffic::Send, "send"},
                                   {Traffic::Receive, "receive"},
                                   {Traffic::Idle, "idle"}};

// `what` is "networks" or "stations".
std::string TooMany(size_t count, const char* what, size_t most) {
  // For example, TooMany(40, "networks", 32) gives "the environment has 40 networks; at most 32
  // are allowed".
  return "the environment has " + std::to_string(count) + " " + what + "; at most " +
         std::to_string(most) + " are allowed";
}

// The document's array `name` (none when absent), each entry parsed by `parse(entry, index)` and
// given to `take`, which may refuse it by returning false after setting *error. With all checks,
// more than `most` entries are refused.
template <typename Parse, typename Take>
bool ParseList(const json& doc, const char* name, size_t most, bool all, std::string* error,
               Parse parse, Take take) {
  // A missing array is not an error and adds no entries.
  auto list = doc.find(name);
  if (list == doc.end()) return true;
  if (!list->is_array()) {
    *error = std::string("\"") + name + "\" must be an array";
    return false;
  }
  // The count is checked before any entry is parsed, so an oversized list fails at once.
  if (all && list->size() > most) {
    *error = TooMany(list->size(), name, most);
    return false;
  }
  for (size_t i = 0; i < list->size(); ++i) {
    // parse must set *error before returning nullopt; the loop stops at the first refused entry,
    // leaving earlier ones already taken.
    auto entry = parse((*list)[i], i);
    if (!entry || !take(std::move(*entry), i)) return false;
  }
  return true;
}

// Built-in networks share the first five bytes and differ only in the last, e.g. MakeBssid(3)
// gives 02:1A:11:00:00:03.
Mac MakeBssid(uint8_t last) {
  return Mac{0x02, 0x1A, 0x11, 0x00, 0x00, last};
}

Network Make(const char* ssid, uint8_t n, int channel, int rssi, Security s) {
  Network net;
  net.ssid = ssid;
  net.bssid = MakeBssid(n);
  net.channel = channel;
  net.rssi = rssi;
  net.security = s;
  // The cipher comes from the security's row; a Security with no row keeps Network's own default
  // cipher.
  for (const auto& row : kSecurities) {
    if (row.security == s) net.cipher = row.defaultCipher;
  }
  return net;
}

// An absent field leaves *out untouched, so the caller's preset default stands; only a field of
// the wrong type fails.
bool GetString(const json& obj, const char* name, std::string* out, std::string* error) {
  auto it = obj.find(name);
  if (it == obj.end()) return true;
  if (!it->is_string()) {
    *error = std::string("\"") + name + "\" must be a string";
    return false;
  }
  *out = it->get<std::string>();
  return true;
}

bool GetInt(const json& obj, const char* name, long lo, long hi, long* out, std::string* error) {
  auto it = obj.find(name);
  if (it == obj.end()) return true;
  // The range is inclusive: with lo 1 and hi 14, a channel of 14 passes and 15 gives "\"channel\"
  // must be an integer from 1 to 14".
  if (!it->is_number_integer() || it->get<long>() < lo || it->get<long>() > hi) {
    *error = std::string("\"") + name + "\" must be an integer from " + std::to_string(lo) +
             " to " + std::to_string(hi);
    return false;
  }
  *out = it->get<long>();
  return true;
}

// Under full checks, an "eap" method on a wpa or wpa2 network must be one of these exact names.
constexpr const char* kEapMethods[] = {"peap", "ttls", "tls", "md5", "leap"};

// The cipher a WEP key of this length is used with (None for a key of no valid length).
Cipher WepCipherFor(const std::string& key) {
  // Going by the key rule in ParseNetwork's messages, a 13-character key such as "Tarsel-WEP-13"
  // gives Wep104 and a 5-character one gives Wep40.
  auto bytes = WepKeyBytes(key);
  if (!bytes) return Cipher::None;
  return bytes->size() == 5 ? Cipher::Wep40 : Cipher::Wep104;
}

// Why no client could join `net` as described, or why part of it would go unused; empty when
// it is consistent. The key and pass phrase, when present, already have valid lengths.
std::string Contradiction(const Network& net, bool hasEap) {
  const std::string kind = SecurityName(net.security);
  const bool wpaCipher = net.cipher == Cipher::Tkip || net.cipher == Cipher::Ccmp;
  const bool eapKind = net.security == Security::Wpa || net.security == Security::Wpa2;
  // Checked before the switch, so it applies to every kind of security.
  if (net.wepShared && net.security != Security::Wep) {
    return "\"wepAuth\" shared is for wep networks only";
  }
  if (hasEap && !eapKind) return "\"eap\" is for wpa and wpa2 networks only";
  switch (net.security) {
    case Security::Open:
      if (net.cipher != Cipher::None) return "an open network takes no cipher";
      if (!net.key.empty()) return "an open network takes no key";
      if (!net.passphrase.empty()) return "an open network takes no pass phrase";
      return "";
    case Security::Wep: {
      if (net.key.empty()) return "wep needs a key";
      if (!net.passphrase.empty()) return "wep takes a key, not a pass phrase";
      const Cipher fits = WepCipherFor(net.key);
      // A 5-character key with cipher wep104 gives "a 40-bit wep key needs cipher wep40"; fits is
      // never None here, since the key is non-empty and already length-checked.
      if (net.cipher != fits) {
        return std::string("a ") + (fits == Cipher::Wep40 ? "40" : "104") +
               "-bit wep key needs cipher " + CipherName(fits);
      }
      return "";
    }
    case Security::WpaNone:
    case Security::WpaPsk:
    case Security::Wpa2Psk:
      if (net.passphrase.empty()) return kind + " needs a pass phrase";
      if (!net.key.empty()) return kind + " takes a pass phrase, not a key";
      if (!wpaCipher) return kind + " needs cipher tkip or ccmp";
      // wpa-none requires an ad hoc network, while wpa-psk and wpa2-psk require infrastructure.
      if (net.security == Security::WpaNone) {
        return net.adhoc ? "" : "wpa-none is for ad hoc networks only";
      }
      return net.adhoc ? kind + " is for infrastructure networks only" : "";
    case Security::Wpa:
    case Security::Wpa2:
      if (!net.key.empty() || !net.passphrase.empty()) {
        return kind + " takes EAP credentials, not a key or pass phrase";
      }
      if (!wpaCipher) return kind + " needs cipher tkip or ccmp";
      if (net.adhoc) return kind + " is for infrastructure networks only";
      // The method is checked only when an "eap" object was present, so a wpa network without one
      // passes.
      if (hasEap && std::find(std::begin(kEapMethods), std::end(kEapMethods), net.eap.method) ==
                        std::end(kEapMethods)) {
        return "\"eap\" needs a \"method\": peap, ttls, tls, md5 or leap";
      }
      return "";
  }
  // Reached only for a Security value outside the cases above.
  return "";
}

std::optional<Network> ParseNetwork(const json& obj, size_t index, std::string* error,
                                    bool consistent) {
  // Every message of this entry starts with its index, e.g. "network 2: ".
  const std::string where = "network " + std::to_string(index) + ": ";
  if (!obj.is_object()) {
    *error = where + "not an object";
    return std::nullopt;
  }
  Network net;
  // These are the values used for absent fields; an empty cipher means the security's default
  // cipher.
  std::string bssid, mode = "infrastructure", security = "open", cipher, wepAuth = "open",
                     traffic = "both";
  long channel = 6, rssi = -50, delay = 0, refuse = 0;
  std::string err;
  // Short-circuits at the first bad field, whose message is left in err.
  if (!GetString(obj, "ssid", &net.ssid, &err) || !GetString(obj, "bssid", &bssid, &err) ||
      !GetString(obj, "mode", &mode, &err) || !GetString(obj, "security", &security, &err) ||
      !GetString(obj, "cipher", &cipher, &err) || !GetString(obj, "wepAuth", &wepAuth, &err) ||
      !GetString(obj, "traffic", &traffic, &err) || !GetString(obj, "key", &net.key, &err) ||
      !GetString(obj, "passphrase", &net.passphrase, &err) ||
      !GetInt(obj, "channel", 1, 14, &channel, &err) ||
      !GetInt(obj, "rssi", -120, 0, &rssi, &err) ||
      !GetInt(obj, "associationDelayMs", 0, 600000, &delay, &err) ||
      !GetInt(obj, "refuseStatus", 0, 65535, &refuse, &err)) {
    *error = where + err;
    return std::nullopt;
  }
  if (net.ssid.empty() || net.ssid.size() > 32) {
    *error = where + "\"ssid\" must have 1 to 32 characters";
    return std::nullopt;
  }
  if (!ParseMac(bssid, &net.bssid)) {
    *error = where + "\"bssid\" must look like 02:1A:11:00:00:01";
    return std::nullopt;
  }
  if (mode != "infrastructure" && mode != "adhoc") {
    *error = where + "\"mode\" must be infrastructure or adhoc";
    return std::nullopt;
  }
  net.adhoc = mode == "adhoc";
  // Every row is scanned, and the last row whose name matches is kept.
  const SecurityRow* sec = nullptr;
  for (const auto& row : kSecurities) {
    if (security == row.name) sec = &row;
  }
  if (!sec) {
    *error = where + "unknown \"security\" " + security;
    return std::nullopt;
  }
  net.security = sec->security;
  net.cipher = sec->defaultCipher;
  // An explicit cipher overrides the default even when it does not suit the security; only
  // Contradiction catches that.
  if (!cipher.empty()) {
    const CipherRow* c = nullptr;
    for (const auto& row : kCiphers) {
      if (cipher == row.name) c = &row;
    }
    if (!c) {
      *error = where + "unknown \"cipher\" " + cipher;
      return std::nullopt;
    }
    net.cipher = c->cipher;
  }
  if (wepAuth != "open" && wepAuth != "shared") {
    *error = where + "\"wepAuth\" must be open or shared";
    return std::nullopt;
  }
  net.wepShared = wepAuth == "shared";
  if (!ParseTraffic(traffic, &net.traffic)) {
    *error = where + "\"traffic\" must be both, send, receive or idle";
    return std::nullopt;
  }
  // Key and pass phrase lengths are checked whatever the checks setting, which gives Contradiction
  // the valid lengths it assumes.
  if (!net.key.empty() && !WepKeyBytes(net.key)) {
    *error = where + "\"key\" must have 5 or 13 characters, or 10 or 26 hex digits";
    return std::nullopt;
  }
  if (!net.passphrase.empty() && !ValidPassphrase(net.passphrase)) {
    *error = where + "\"passphrase\" must have 8 to 63 characters, or 64 hex digits";
    return std::nullopt;
  }
  // An empty err here means the "eap" value was not an object rather than a field of the wrong
  // type.
  const auto eap = obj.find("eap");
  if (eap != obj.end()) {
    if (!eap->is_object() || !GetString(*eap, "method", &net.eap.method, &err) ||
        !GetString(*eap, "identity", &net.eap.identity, &err) ||
        !GetString(*eap, "password", &net.eap.password, &err) ||
        !GetString(*eap, "certSubject", &net.eap.certSubject, &err) ||
        !GetString(*eap, "certSerial", &net.eap.certSerial, &err)) {
      *error = where + "\"eap\": " + (err.empty() ? "must be an object" : err);
      return std::nullopt;
    }
  }
  // A WEP network with no cipher takes the one that fits its key; with an empty key WepCipherFor
  // gives None, and Contradiction then reports "wep needs a key".
  if (net.security == Security::Wep && cipher.empty()) net.cipher = WepCipherFor(net.key);
  // Contradictions are looked for only with all checks; otherwise an inconsistent network is
  // accepted as written.
  if (std::string why = consistent ? Contradiction(net, eap != obj.end()) : std::string();
      !why.empty()) {
    *error = where + why;
    return std::nullopt;
  }
  // When the field is absent, inRange keeps Network's default.
  if (auto r = obj.find("inRange"); r != obj.end()) {
    if (!r->is_boolean()) {
      *error = where + "\"inRange\" must be true or false";
      return std::nullopt;
    }
    net.inRange = r->get<bool>();
  }
  // The ranges GetInt enforced fit these narrower types, e.g. refuseStatus is at most 65535 and so
  // fits uint16_t.
  net.channel = static_cast<int>(channel);
  net.rssi = static_cast<int>(rssi);
  net.associationDelayMs = static_cast<uint32_t>(delay);
  net.refuseStatus = static_cast<uint16_t>(refuse);
  return net;
}

std::optional<ClientStation> ParseStation(const json& obj, size_t index, std::string* error,
                                          bool consistent) {
  const std::string where = "station " + std::to_string(index) + ": ";
  if (!obj.is_object()) {
    *error = where + "not an object";
    return std::nullopt;
  }
  ClientStation sta;
  std::string mac, auth = "open";
  // These are the defaults for an absent keyIndex or rssi.
  long keyIndex = 1, rssi = -50;
  std::string err;
  if (!GetString(obj, "mac", &mac, &err) || !GetString(obj, "ssid", &sta.ssid, &err) ||
      !GetString(obj, "auth", &auth, &err) || !GetString(obj, "key", &sta.key, &err) ||
      !GetInt(obj, "keyIndex", 1, 4, &keyIndex, &err) ||
      !GetInt(obj, "rssi", -120, 0, &rssi, &err)) {
    *error = where + err;
    return std::nullopt;
  }
  if (!ParseMac(mac, &sta.mac)) {
    *error = where + "\"mac\" must look like 02:5A:00:00:00:01";
    return std::nullopt;
  }
  if (sta.ssid.empty() || sta.ssid.size() > 32) {
    *error = where + "\"ssid\" must have 1 to 32 characters";
    return std::nullopt;
  }
  if (auth != "open" && auth != "shared") {
    *error = where + "\"auth\" must be open or shared";
    return std::nullopt;
  }
  sta.shared = auth == "shared";
  if (!sta.key.empty() && !WepKeyBytes(sta.key)) {
    *error = where + "\"key\" must have 5 or 13 characters, or 10 or 26 hex digits";
    return std::nullopt;
  }
  // Only with all checks does a shared-key station need a key; a present key's length is checked
  // either way.
  if (consistent && sta.shared && sta.key.empty()) {
    *error = where + "a shared-key station needs a key";
    return std::nullopt;
  }
  if (auto r = obj.find("inRange"); r != obj.end()) {
    if (!r->is_boolean()) {
      *error = where + "\"inRange\" must be true or false";
      return std::nullopt;
    }
    sta.inRange = r->get<bool>();
  }
  sta.keyIndex = static_cast<int>(keyIndex);
  sta.rssi = static_cast<int>(rssi);
  return sta;
}

// The stations of a document; a MAC address taken twice is refused whatever the checks, since
// every station is told apart by it.
bool ParseStations(const json& doc, RadioEnvironment* env, std::string* error, bool all) {
  // The checks flag goes both to the count limit and to each station's consistency check.
  return ParseList(
      doc, "stations", kMaxStations, all, error,
      [&](const json& obj, size_t i) { return ParseStation(obj, i, error, all); },
      [&](ClientStation sta, size_t i) {
        // Each station is compared only against those taken before it, so the second holder of a
        // MAC is the one reported by index.
        if (env->FindStation(sta.mac)) {
          *error = "station " + std::to_string(i) + ": MAC " + FormatMac(sta.mac) + " is taken";
          return false;
        }
        env->stations.push_back(std::move(sta));
        return true;
      });
}

}  // namespace

// The WEP key is overwritten before the string's memory is released.
ClientStation::~ClientStation() {
  common::Wipe(&key);
}

// An unknown value falls back to "open"; CipherName and TrafficName fall back the same way.
const char* SecurityName(Security s) {
  for (const auto& row : kSecurities) {
    if (row.security == s) return row.name;
  }
  return "open";
}

const char* CipherName(Cipher c) {
  for (const auto& row : kCiphers) {
    if (row.cipher == c) return row.name;
  }
  return "none";
}

// Both counts as sending and as receiving, while Idle counts as neither.
bool Sends(Traffic t) {
  return t == Traffic::Both || t == Traffic::Send;
}

bool Receives(Traffic t) {
  return t == Traffic::Both || t == Traffic::Receive;
}

const char* TrafficName(Traffic t) {
  for (const auto& row : kTraffic) {
    if (row.traffic == t) return row.name;
  }
  return "both";
}

// The match is exact and case-sensitive; on failure *traffic is left unchanged.
bool ParseTraffic(std::string_view text, Traffic* traffic) {
  for (const auto& row : kTraffic) {
    if (text == row.name) {
      *traffic = row.traffic;
      return true;
    }
  }
  return false;
}

// All three secrets are overwritten before their memory is released.
Network::~Network() {
  common::Wipe(&key);
  common::Wipe(&passphrase);
  common::Wipe(&eap.password);
}

// Eight networks with BSSIDs ending 01 to 08; the two ad hoc ones, PeerNone and PeerOpen, share
// channel 10.
RadioEnvironment RadioEnvironment::Default() {
  RadioEnvironment env;
  Network home = Make("HomeNet", 0x01, 6, -48, Security::Wpa2Psk);
  home.passphrase = "linkwell-demo";
  Network cafe = Make("CafeOpen", 0x02, 1, -67, Security::Open);
  Network office = Make("OfficeWEP", 0x03, 11, -60, Security::Wep);
  office.key = "Tarsel-WEP-13";
  office.wepShared = true;
  Network lab = Make("LabWPA", 0x04, 3, -72, Security::WpaPsk);
  lab.passphrase = "lab-passphrase";
  Network corp = Make("CorpWPA2", 0x05, 9, -58, Security::Wpa2);
  corp.eap = {"peap", "alice", "alice-secret", "", ""};
  Network secure = Make("CorpTLS", 0x06, 4, -63, Security::Wpa);
  secure.eap = {"tls", "alice", "", "Tarsel Test Client", ""};
  Network peer = Make("PeerNone", 0x07, 10, -70, Security::WpaNone);
  peer.adhoc = true;
  peer.passphrase = "adhoc-passphrase";
  Network party = Make("PeerOpen", 0x08, 10, -75, Security::Open);
  party.adhoc = true;
  env.networks = {home, cafe, office, lab, corp, secure, peer, party};
  return env;
}

// With Checks::All, the text size, the counts and the consistency rules are enforced; otherwise
// only types, ranges, formats, key lengths and duplicate station MACs are checked.
std::optional<RadioEnvironment> RadioEnvironment::FromJson(std::string_view text,
                                                           std::string* error, Checks checks) {
  const bool all = checks == Checks::All;
  if (all && text.size() > kMaxEnvironmentText) {
    *error = "more than " + std::to_string(kMaxEnvironmentText) + " bytes of text";
    return std::nullopt;
  }
  // Parses without exceptions: bad JSON becomes a discarded value, tested just below.
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    *error = "not a JSON object";
    return std::nullopt;
  }
  RadioEnvironment env;
  // Stations are parsed first, and networks are not parsed at all once a station fails; *error
  // holds the first failure.
  const bool parsed =
      ParseStations(doc, &env, error, all) &&
      ParseList(
          doc, "networks", kMaxNetworks, all, error,
          [&](const json& obj, size_t i) { return ParseNetwork(obj, i, error, all); },
          [&](Network net, size_t) {
            env.networks.push_back(std::move(net));
            return true;
          });
  if (!parsed) return std::nullopt;
  return env;
}

std::string RadioEnvironment::ToJson() const {
  json nets = json::array();
  for (const Network& n : networks) {
    json o = {{"ssid", n.ssid},
              {"bssid", FormatMac(n.bssid)},
              {"channel", n.channel},
              {"rssi", n.rssi},
              {"mode", n.adhoc ? "adhoc" : "infrastructure"},
              {"security", SecurityName(n.security)},
              {"cipher", CipherName(n.cipher)},
              {"inRange", n.inRange},
              {"associationDelayMs", n.associationDelayMs}};
    // wepAuth is written only for WEP, so a non-WEP network's wepShared reads back as open.
    if (n.security == Security::Wep) o["wepAuth"] = n.wepShared ? "shared" : "open";
    // Written only when not the default, so environments that never set it read as before.
    if (n.traffic != Traffic::Both) o["traffic"] = TrafficName(n.traffic);
    if (n.refuseStatus != 0) o["refuseStatus"] = n.refuseStatus;
    // Key, pass phrase and EAP password are written as plain text in the output.
    if (!n.key.empty()) o["key"] = n.key;
    if (!n.passphrase.empty()) o["passphrase"] = n.passphrase;
    if (!n.eap.method.empty()) {
      o["eap"] = {{"method", n.eap.method},
                  {"identity", n.eap.identity},
                  {"password", n.eap.password},
                  {"certSubject", n.eap.certSubject},
                  {"certSerial", n.eap.certSerial}};
    }
    nets.push_back(std::move(o));
  }
  json doc = {{"networks", nets}};
  if (!stations.empty()) {
    json stas = json::array();
    for (const ClientStation& c : stations) {
      json o = {
          {"mac", FormatMac(c.mac)}, {"ssid", c.ssid},       {"auth", c.shared ? "shared" : "open"},
          {"keyIndex", c.keyIndex},  {"inRange", c.inRange}, {"rssi", c.rssi}};
      if (!c.key.empty()) o["key"] = c.key;
      stas.push_back(std::move(o));
    }
    doc["stations"] = std::move(stas);
  }
  // The replace handler keeps dump from throwing on non-UTF-8 bytes, which come out as U+FFFD, so
  // such an SSID reads back changed.
  return doc.dump(2, ' ', false, json::error_handler_t::replace);
}

// Counts are checked before size, and the size is measured only when both counts pass.
bool RadioEnvironment::WithinLimits(std::string* error) const {
  if (networks.size() > kMaxNetworks) {
    *error = TooMany(networks.size(), "networks", kMaxNetworks);
    return false;
  }
  if (stations.size() > kMaxStations) {
    *error = TooMany(stations.size(), "stations", kMaxStations);
    return false;
  }
  // The measured size is the indented ToJson text, secrets and defaults-left-out included.
  const size_t size = ToJson().size();
  if (size > kMaxEnvironmentJson) {
    *error = "the environment's JSON form has " + std::to_string(size) + " bytes; at most " +
             std::to_string(kMaxEnvironmentJson) + " are allowed";
    return false;
  }
  return true;
}

// Returns the first match; SSIDs are not required to be unique, so Find never reaches a later
// network of the same SSID.
Network* RadioEnvironment::Find(std::string_view ssid) {
  for (Network& n : networks) {
    if (n.ssid == ssid) return &n;
  }
  return nullptr;
}

// Returns the first match; ParseStations refuses duplicate MACs, but stations added directly are
// not checked.
ClientStation* RadioEnvironment::FindStation(const Mac& mac) {
  for (ClientStation& c : stations) {
    if (c.mac == mac) return &c;
  }
  return nullptr;
}

}  // namespace sim
