// The bytes a network shows a station: its scan entries (plain and with information elements),
// its WPA or RSN element, and the association information record of a join.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "adapter/ndis.h"
#include "sim/radio_env.h"

namespace sim {

// Every simulated network runs 802.11b/g with these rates (bit 7: basic rate).
inline constexpr std::array<uint8_t, 8> kNetworkRates = {0x82, 0x84, 0x8B, 0x96,
                                                         0x0C, 0x12, 0x18, 0x24};
inline constexpr uint16_t kBeaconInterval = 100;

// NetworkTypeInUse values.
inline constexpr uint32_t kNetworkTypeDs = 1;
inline constexpr uint32_t kNetworkTypeOfdm24 = 3;

// Capability information: ESS or IBSS, plus privacy for every protected network.
uint16_t CapabilityOf(const Network& n);
bool HasPrivacy(const Network& n);
// WPA element (221) for WPA, WPA-PSK and WPA-None networks, RSN element (48) for WPA2 and
// WPA2-PSK networks, nothing otherwise. Header included.
std::vector<uint8_t> SecurityElement(const Network& n);
// Timestamp, beacon interval, capability, then SSID, rates, DS parameter and security element.
std::vector<uint8_t> BeaconIes(const Network& n, uint64_t timestampUs);

adapter::BssidEntry PlainEntry(const Network& n, uint32_t networkType);
adapter::ExtendedBssidEntry ExtendedEntry(const Network& n, uint32_t networkType,
                                          uint64_t timestampUs);

// NDIS_802_11_ASSOCIATION_INFORMATION: 40 fixed bytes, then the request IEs (SSID, rates and the
// security element) and the response IEs (rates).
inline constexpr size_t kAssociationInfoFixedSize = 40;
std::vector<uint8_t> AssociationInformation(const Network& n, uint16_t associationId);
// A request `n` refused with 802.11 status `status` (the response's capabilities and status, no
// association id, no response elements), and one it has not answered (no response fields).
std::vector<uint8_t> RefusedAssociationInformation(const Network& n, uint16_t status);
std::vector<uint8_t> UnansweredAssociationInformation(const Network& n);

}  // namespace sim
