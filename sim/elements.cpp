/*
 * Builds the bytes a simulated network shows a station: capability bits, a WPA vendor or RSN
 * element, beacon fixed fields and elements, plain and extended scan entries, and the association
 * information record of a join. Helpers write through common::ByteWriter onto a caller's vector.
 * PutElement frames each body as an id, a one-byte length, then the body. SecurityElement feeds
 * both BeaconIes and the association request, so beacons and requests carry the same element.
 * AssociationFrames writes the 40-byte fixed part first, then the request elements, then the
 * response elements, and derives each length and offset from the sizes it has built.
 */
#include "sim/elements.h"

#include "adapter/ieee80211.h"
#include "common/bytes.h"
#include "sim/security.h"

namespace sim {
namespace {

using namespace adapter::ieee80211;

// RSN elements end with a capabilities field, written as zero; WPA elements have no such field.
constexpr uint16_t kRsnCapabilitiesNone = 0;

// NDIS_802_11_ASSOCIATION_INFORMATION: which fixed fields of the request and of the response
// are given.
constexpr uint16_t kRequestCapabilities = 0x0001, kRequestListenInterval = 0x0002,
                   kRequestCurrentAp = 0x0004;
constexpr uint16_t kResponseCapabilities = 0x0001, kResponseStatusCode = 0x0002,
                   kResponseAssociationId = 0x0004;
constexpr uint16_t kListenInterval = 10;  // in beacon intervals
constexpr uint16_t kStatusSuccessful = 0;

// A suite selector is the three-byte OUI followed by one type byte, four bytes in all.
void PutSuite(common::ByteWriter& w, const std::array<uint8_t, 3>& oui, uint8_t type) {
  w.Bytes(oui);
  w.U8(type);
}

// The length is a single byte holding body.size(), so a body must fit in 255 bytes.
void PutElement(std::vector<uint8_t>& out, uint8_t id, std::span<const uint8_t> body) {
  common::ByteWriter w(&out);
  w.U8(id);
  w.U8(static_cast<uint8_t>(body.size()));
  w.Bytes(body);
}

// Version, group suite, one pairwise suite, one AKM suite: the layout WPA and RSN share.
void PutSuites(std::vector<uint8_t>& body, const std::array<uint8_t, 3>& oui, uint8_t group,
               uint8_t pairwise, uint8_t akm) {
  // The suites are appended to `body` after whatever the caller already wrote there.
  common::ByteWriter w(&body);
  w.U16(kSuiteVersion);
  PutSuite(w, oui, group);
  // Exactly one pairwise suite and one AKM suite are written, so each count is 1.
  w.U16(1);  // pairwise suite count
  PutSuite(w, oui, pairwise);
  w.U16(1);  // AKM suite count
  PutSuite(w, oui, akm);
}

// The vendor element body starts with the WPA OUI and element type, and PutSuites then adds the
// suites after them on the same vector.
std::vector<uint8_t> WpaElement(uint8_t group, uint8_t pairwise, uint8_t akm) {
  std::vector<uint8_t> body;
  common::ByteWriter w(&body);
  PutSuite(w, kWpaOui, kWpaElementType);
  PutSuites(body, kWpaOui, group, pairwise, akm);
  std::vector<uint8_t> out;
  PutElement(out, kElementVendor, body);
  return out;
}

// SSID first, then rates: the order both beacons and association requests use.
void PutSsidAndRates(std::vector<uint8_t>& out, const Network& n) {
  PutElement(out, kElementSsid, common::AsBytes(n.ssid));
  PutElement(out, kElementRates, kNetworkRates);
}

// The fixed part and the elements; `responseFields` says which response fields are given.
std::vector<uint8_t> AssociationFrames(const Network& n, uint16_t responseFields, uint16_t status,
                                       uint16_t associationId, bool responseElements) {
  // The request carries SSID, rates and the security element. The response carries only rates, and
  // only when `responseElements` is set.
  std::vector<uint8_t> request, response;
  PutSsidAndRates(request, n);
  common::ByteWriter(&request).Bytes(SecurityElement(n));
  if (responseElements) PutElement(response, kElementRates, kNetworkRates);

  std::vector<uint8_t> out;
  // Reserves exactly the final size: the fixed part plus both element blocks.
  out.reserve(kAssociationInfoFixedSize + request.size() + response.size());
  common::ByteWriter w(&out);
  // The record opens with its own fixed size.
  w.U32(kAssociationInfoFixedSize);
  w.U16(kRequestCapabilities | kRequestListenInterval | kRequestCurrentAp);
  w.U16(CapabilityOf(n));
  w.U16(kListenInterval);
  w.Bytes(n.bssid);
  w.U32(static_cast<uint32_t>(request.size()));
  w.U32(kAssociationInfoFixedSize);  // the request elements follow the fixed part
  w.U16(responseFields);
  // The response capability is written only when its flag is given, and zero otherwise.
  w.U16(responseFields & kResponseCapabilities ? CapabilityOf(n) : 0);
  w.U16(status);
  w.U16(associationId);
  w.U32(static_cast<uint32_t>(response.size()));
  // The response elements follow the request elements: with 30 bytes of request elements, they
  // start at offset 40 + 30 = 70.
  w.U32(static_cast<uint32_t>(kAssociationInfoFixedSize + request.size()));
  w.Bytes(request);
  w.Bytes(response);
  return out;
}

}  // namespace

bool HasPrivacy(const Network& n) {
  return n.security != Security::Open;
}

// ESS for infrastructure and IBSS for ad hoc networks, with privacy added for any network that is
// not open.
uint16_t CapabilityOf(const Network& n) {
  uint16_t cap = n.adhoc ? kCapabilityIbss : kCapabilityEss;
  if (HasPrivacy(n)) cap |= kCapabilityPrivacy;
  return cap;
}

std::vector<uint8_t> SecurityElement(const Network& n) {
  // The cipher is looked up before the switch, although the Open and Wep cases do not use it.
  const uint8_t cipher = CipherSuiteType(n.cipher);
  switch (n.security) {
    case Security::Open:
    case Security::Wep:
      return {};
    // WPA-None pairs the network's group cipher with no pairwise cipher and no AKM.
    case Security::WpaNone:
      return WpaElement(cipher, CipherSuiteType(Cipher::None), kAkmNone);
    case Security::WpaPsk:
    case Security::Wpa:
      // WPA and WPA-PSK use the network's cipher for both group and pairwise, and differ only in
      // the AKM.
      return WpaElement(cipher, cipher, n.security == Security::WpaPsk ? kAkmPsk : kAkmDot1x);
    case Security::Wpa2Psk:
    case Security::Wpa2: {
      const uint8_t akm = n.security == Security::Wpa2Psk ? kAkmPsk : kAkmDot1x;
      std::vector<uint8_t> body;
      PutSuites(body, kRsnOui, cipher, cipher, akm);
      common::ByteWriter(&body).U16(kRsnCapabilitiesNone);
      std::vector<uint8_t> out;
      PutElement(out, kElementRsn, body);
      return out;
    }
  }
  // Reached only for a Security value that none of the cases names.
  return {};
}

std::vector<uint8_t> BeaconIes(const Network& n, uint64_t timestampUs) {
  std::vector<uint8_t> out;
  common::ByteWriter w(&out);
  // The beacon's fixed fields come first: an 8-byte timestamp, the interval, then the capability.
  // The elements follow.
  w.U64(timestampUs);
  w.U16(kBeaconInterval);
  w.U16(CapabilityOf(n));
  PutSsidAndRates(out, n);
  // The DS parameter element carries the channel as one byte.
  const uint8_t channel[] = {static_cast<uint8_t>(n.channel)};
  PutElement(out, kElementDsParameter, channel);
  w.Bytes(SecurityElement(n));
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
  e.infrastructureMode = n.adhoc ? adapter::kModeAdhoc : adapter::kModeInfrastructure;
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

// A granted join gives all three response fields, status 0, the given association id and the
// response rates.
std::vector<uint8_t> AssociationInformation(const Network& n, uint16_t associationId) {
  return AssociationFrames(n, kResponseCapabilities | kResponseStatusCode | kResponseAssociationId,
                           kStatusSuccessful, associationId, true);
}

// A refused join gives capabilities and status only, with association id 0 and no response
// elements.
std::vector<uint8_t> RefusedAssociationInformation(const Network& n, uint16_t status) {
  return AssociationFrames(n, kResponseCapabilities | kResponseStatusCode, status, 0, false);
}

// With no response fields flagged, status and association id are written as zero.
std::vector<uint8_t> UnansweredAssociationInformation(const Network& n) {
  return AssociationFrames(n, 0, 0, 0, false);
}

}  // namespace sim
