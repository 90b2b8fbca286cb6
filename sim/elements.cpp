#include "sim/elements.h"

#include "sim/security.h"

namespace sim {
namespace {

constexpr uint8_t kWpaOui[3] = {0x00, 0x50, 0xF2};
constexpr uint8_t kRsnOui[3] = {0x00, 0x0F, 0xAC};
constexpr uint8_t kAkm8021X = 1, kAkmPsk = 2, kAkmNone = 0;

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutSuite(std::vector<uint8_t>& out, const uint8_t (&oui)[3], uint8_t type) {
  out.insert(out.end(), oui, oui + 3);
  out.push_back(type);
}

void PutElement(std::vector<uint8_t>& out, uint8_t id, const std::vector<uint8_t>& body) {
  out.push_back(id);
  out.push_back(static_cast<uint8_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
}

// Version, group suite, one pairwise suite, one AKM suite: the layout WPA and RSN share.
std::vector<uint8_t> SuiteBody(const uint8_t (&oui)[3], uint8_t group, uint8_t pairwise,
                               uint8_t akm) {
  std::vector<uint8_t> body;
  PutU16(body, 1);
  PutSuite(body, oui, group);
  PutU16(body, 1);
  PutSuite(body, oui, pairwise);
  PutU16(body, 1);
  PutSuite(body, oui, akm);
  return body;
}

void PutSsidAndRates(std::vector<uint8_t>& out, const Network& n) {
  PutElement(out, 0, std::vector<uint8_t>(n.ssid.begin(), n.ssid.end()));
  PutElement(out, 1, std::vector<uint8_t>(kNetworkRates.begin(), kNetworkRates.end()));
}

}  // namespace

bool HasPrivacy(const Network& n) {
  return n.security != Security::Open;
}

uint16_t CapabilityOf(const Network& n) {
  uint16_t cap = n.adhoc ? 0x0002 : 0x0001;
  if (HasPrivacy(n)) cap |= 0x0010;
  return cap;
}

std::vector<uint8_t> SecurityElement(const Network& n) {
  const uint8_t cipher = CipherSuiteType(n.cipher);
  std::vector<uint8_t> out;
  switch (n.security) {
    case Security::Open:
    case Security::Wep:
      break;
    case Security::WpaNone: {
      std::vector<uint8_t> body(kWpaOui, kWpaOui + 3);
      body.push_back(1);
      auto suites = SuiteBody(kWpaOui, cipher, 0, kAkmNone);
      body.insert(body.end(), suites.begin(), suites.end());
      PutElement(out, 221, body);
      break;
    }
    case Security::WpaPsk:
    case Security::Wpa: {
      std::vector<uint8_t> body(kWpaOui, kWpaOui + 3);
      body.push_back(1);
      uint8_t akm = n.security == Security::WpaPsk ? kAkmPsk : kAkm8021X;
      auto suites = SuiteBody(kWpaOui, cipher, cipher, akm);
      body.insert(body.end(), suites.begin(), suites.end());
      PutElement(out, 221, body);
      break;
    }
    case Security::Wpa2Psk:
    case Security::Wpa2: {
      uint8_t akm = n.security == Security::Wpa2Psk ? kAkmPsk : kAkm8021X;
      auto body = SuiteBody(kRsnOui, cipher, cipher, akm);
      PutU16(body, 0);  // RSN capabilities
      PutElement(out, 48, body);
      break;
    }
  }
  return out;
}

std::vector<uint8_t> BeaconIes(const Network& n, uint64_t timestampUs) {
  std::vector<uint8_t> out;
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(timestampUs >> (8 * i)));
  PutU16(out, kBeaconInterval);
  PutU16(out, CapabilityOf(n));
  PutSsidAndRates(out, n);
  PutElement(out, 3, {static_cast<uint8_t>(n.channel)});
  auto security = SecurityElement(n);
  out.insert(out.end(), security.begin(), security.end());
  return out;
}

adapter::BssidEntry PlainEntry(const Network& n, uint32_t networkType) {
  adapter::BssidEntry e;
  e.mac = n.bssid;
  e.ssid = adapter::Ssid::FromText(n.ssid);
  e.privacy = HasPrivacy(n) ? 1 : 0;
  e.rssi = n.rssi;
  e.networkType = networkType;
  e.config.beaconPeriod = kBeaconInterval;
  e.config.dsConfig = adapter::ChannelToDsConfig(n.channel);
  e.infrastructureMode = n.adhoc ? 0 : 1;
  e.rates = kNetworkRates;
  return e;
}

adapter::ExtendedBssidEntry ExtendedEntry(const Network& n, uint32_t networkType,
                                          uint64_t timestampUs) {
  adapter::ExtendedBssidEntry e;
  e.base = PlainEntry(n, networkType);
  std::copy(kNetworkRates.begin(), kNetworkRates.end(), e.rates.begin());
  e.ies = BeaconIes(n, timestampUs);
  return e;
}

std::vector<uint8_t> AssociationInformation(const Network& n, uint16_t associationId) {
  std::vector<uint8_t> request, response;
  PutSsidAndRates(request, n);
  auto security = SecurityElement(n);
  request.insert(request.end(), security.begin(), security.end());
  PutElement(response, 1, std::vector<uint8_t>(kNetworkRates.begin(), kNetworkRates.end()));

  std::vector<uint8_t> out(kAssociationInfoFixedSize);
  uint8_t* p = out.data();
  adapter::PutU32(p, kAssociationInfoFixedSize);
  adapter::PutU16(p + 4, 0x0007);  // capabilities, listen interval and current AP given
  adapter::PutU16(p + 6, CapabilityOf(n));
  adapter::PutU16(p + 8, 10);  // listen interval, in beacon intervals
  std::copy(n.bssid.begin(), n.bssid.end(), p + 10);
  adapter::PutU32(p + 16, static_cast<uint32_t>(request.size()));
  adapter::PutU32(p + 20, kAssociationInfoFixedSize);
  adapter::PutU16(p + 24, 0x0007);  // capabilities, status code and association id given
  adapter::PutU16(p + 26, CapabilityOf(n));
  adapter::PutU16(p + 28, 0);  // status: successful
  adapter::PutU16(p + 30, associationId);
  adapter::PutU32(p + 32, static_cast<uint32_t>(response.size()));
  adapter::PutU32(p + 36, static_cast<uint32_t>(kAssociationInfoFixedSize + request.size()));
  out.insert(out.end(), request.begin(), request.end());
  out.insert(out.end(), response.begin(), response.end());
  return out;
}

}  // namespace sim
