// NDIS object identifiers the system sends to the wireless driver. The private query codes
// begin with 0x0D71 and the private set codes with 0x0DF1; the query and the set of one setting
// share the low 16 bits.
#pragma once

#include <cstdint>

namespace adapter {

inline constexpr uint32_t OID_GEN_HARDWARE_STATUS = 0x00010102;
inline constexpr uint32_t OID_GEN_LINK_SPEED = 0x00010107;
inline constexpr uint32_t OID_GEN_CURRENT_PACKET_FILTER = 0x0001010E;
inline constexpr uint32_t OID_GEN_DRIVER_VERSION = 0x00010110;
inline constexpr uint32_t OID_GEN_MEDIA_CONNECT_STATUS = 0x00010114;
inline constexpr uint32_t OID_GEN_XMIT_OK = 0x00020101;
inline constexpr uint32_t OID_GEN_RCV_OK = 0x00020102;
inline constexpr uint32_t OID_802_3_PERMANENT_ADDRESS = 0x01010101;
inline constexpr uint32_t OID_802_3_CURRENT_ADDRESS = 0x01010102;
inline constexpr uint32_t OID_802_11_BSSID = 0x0D010101;
inline constexpr uint32_t OID_802_11_SSID = 0x0D010102;
inline constexpr uint32_t OID_802_11_INFRASTRUCTURE_MODE = 0x0D010108;
inline constexpr uint32_t OID_802_11_ADD_WEP = 0x0D010113;
inline constexpr uint32_t OID_802_11_REMOVE_WEP = 0x0D010114;
inline constexpr uint32_t OID_802_11_DISASSOCIATE = 0x0D010115;
inline constexpr uint32_t OID_802_11_AUTHENTICATION_MODE = 0x0D010118;
inline constexpr uint32_t OID_802_11_BSSID_LIST_SCAN = 0x0D01011A;
inline constexpr uint32_t OID_802_11_WEP_STATUS = 0x0D01011B;
inline constexpr uint32_t OID_802_11_ENCRYPTION_STATUS = OID_802_11_WEP_STATUS;
inline constexpr uint32_t OID_802_11_ADD_KEY = 0x0D01011D;
inline constexpr uint32_t OID_802_11_REMOVE_KEY = 0x0D01011E;
inline constexpr uint32_t OID_802_11_ASSOCIATION_INFORMATION = 0x0D01011F;
inline constexpr uint32_t OID_802_11_RSSI = 0x0D010206;
inline constexpr uint32_t OID_802_11_FRAGMENTATION_THRESHOLD = 0x0D010209;
inline constexpr uint32_t OID_802_11_RTS_THRESHOLD = 0x0D01020A;
inline constexpr uint32_t OID_802_11_RX_ANTENNA_SELECTED = 0x0D01020C;
inline constexpr uint32_t OID_802_11_TX_ANTENNA_SELECTED = 0x0D01020D;
inline constexpr uint32_t OID_802_11_SUPPORTED_RATES = 0x0D01020E;
inline constexpr uint32_t OID_802_11_DESIRED_RATES = 0x0D010210;
inline constexpr uint32_t OID_802_11_CONFIGURATION = 0x0D010211;
inline constexpr uint32_t OID_802_11_POWER_MODE = 0x0D010216;
inline constexpr uint32_t OID_802_11_BSSID_LIST = 0x0D010217;
inline constexpr uint32_t QV_OID_802_11_QUERY_PREAMBLE = 0x0D710101;
inline constexpr uint32_t QV_OID_802_11_SET_PREAMBLE = 0x0DF10101;
inline constexpr uint32_t QV_OID_802_11_SET_COUNTRY_REGION = 0x0DF10107;
inline constexpr uint32_t QV_OID_802_11_QUERY_RADIO = 0x0D710108;
inline constexpr uint32_t QV_OID_802_11_SET_RADIO = 0x0DF10108;
inline constexpr uint32_t QV_OID_802_11_QUERY_STA_LIST = 0x0D71010B;
inline constexpr uint32_t QV_OID_802_11_SET_PHY_MODE = 0x0DF1010C;
inline constexpr uint32_t QV_OID_802_11_SET_ACL = 0x0DF10110;
inline constexpr uint32_t QV_OID_802_11_QUERY_STA_CONFIG = 0x0D710111;
inline constexpr uint32_t QV_OID_802_11_SET_STA_CONFIG = 0x0DF10111;
inline constexpr uint32_t QV_OID_802_11_SET_AP_MODE = 0x0DF10126;
inline constexpr uint32_t QV_OID_802_11_SET_TX_RATES = 0x0DF10127;

// The OID's name as above ("OID_802_11_SSID"), or nullptr for a code not in the catalogue.
const char* OidName(uint32_t oid);
// The code of a catalogue name (also "OID_802_11_ENCRYPTION_STATUS"); 0 when unknown.
uint32_t OidByName(const char* name);

}  // namespace adapter
