// 802.11 values found in the information elements of beacons and probe responses, which the
// driver passes on in extended BSSID lists and association information: element ids,
// capability bits and the WPA/RSN suite selectors.
#pragma once

#include <array>
#include <cstdint>

namespace adapter::ieee80211 {

// Element ids.
inline constexpr uint8_t kElementSsid = 0;
inline constexpr uint8_t kElementRates = 1;
inline constexpr uint8_t kElementDsParameter = 3;
inline constexpr uint8_t kElementRsn = 48;
inline constexpr uint8_t kElementVendor = 221;  // WPA is a vendor element of the WPA OUI

// Capability information bits.
inline constexpr uint16_t kCapabilityEss = 0x0001;
inline constexpr uint16_t kCapabilityIbss = 0x0002;
inline constexpr uint16_t kCapabilityPrivacy = 0x0010;

// Suite selectors: an OUI and a type. 00:50:F2 type 1 marks the WPA element itself.
inline constexpr std::array<uint8_t, 3> kWpaOui = {0x00, 0x50, 0xF2};
inline constexpr std::array<uint8_t, 3> kRsnOui = {0x00, 0x0F, 0xAC};
inline constexpr uint8_t kWpaElementType = 1;
inline constexpr uint16_t kSuiteVersion = 1;
// Suite types shared by both OUIs (the cipher types are the profile's cipher codes).
inline constexpr uint8_t kSuiteUseGroup = 0;
inline constexpr uint8_t kAkmNone = 0;
inline constexpr uint8_t kAkmDot1x = 1;
inline constexpr uint8_t kAkmPsk = 2;

}  // namespace adapter::ieee80211
