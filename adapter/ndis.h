// Buffer layouts of the OIDs the system sends, as plain data. Encoding and decoding go through
// common/bytes.h: a buffer shorter than its layout decodes to nothing, and list walks never step
// past the bytes they were given. Encode(out) of a fixed layout fills the layout's kSize bytes at
// `out`, which the caller provides.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"

namespace adapter {

using Mac = common::Mac;
using common::FormatMac;  // "00:0E:2E:5A:00:01"
using Bytes = std::span<const uint8_t>;

// KeyIndex bit 31 of a WEP key or an OID_802_11_ADD_KEY key: the transmit key.
inline constexpr uint32_t kTransmitKey = 0x80000000u;

// SSID: u32 length (0..32), 32 bytes.
struct Ssid {
  static constexpr size_t kSize = 36;
  uint32_t length = 0;
  std::array<uint8_t, 32> bytes{};

  // The first min(text size, 32) bytes.
  static Ssid FromText(std::string_view text);
  static Ssid Filled(uint8_t value);  // 32 bytes of `value`, length 32
  // The SSID as text: min(length, 32) bytes.
  std::string Text() const;
  void Encode(uint8_t* out) const;
  static std::optional<Ssid> Decode(Bytes in);
  bool operator==(const Ssid&) const = default;
};

// Configuration: Length, BeaconPeriod, ATIMWindow, DSConfig (kHz), four frequency-hopping words.
struct Configuration {
  static constexpr size_t kSize = 32;
  uint32_t length = kSize;
  uint32_t beaconPeriod = 100;
  uint32_t atimWindow = 0;
  uint32_t dsConfig = 2437000;
  std::array<uint32_t, 4> fh{};

  void Encode(uint8_t* out) const;
  static std::optional<Configuration> Decode(Bytes in);
  bool operator==(const Configuration&) const = default;
};

// DSConfig of a 1-based channel: (channel x 5 + 2407) x 1000.
inline uint32_t ChannelToDsConfig(int channel) {
  return static_cast<uint32_t>((channel * 5 + 2407) * 1000);
}

// The channel number the pages show for a DSConfig in kHz: below 3000000 kHz
// (f / 1000 - 2407) / 5, where 15 (2484 MHz, off the 5 MHz step) is channel 14; above it the
// 5 GHz numbering (f / 1000 - 5000) / 5. 0 kHz gives a negative number, which no list holds.
inline int ChannelOfKhz(uint32_t khz) {
  const int64_t mhz = khz / 1000;
  if (khz < 3000000) {
    const int64_t channel = (mhz - 2407) / 5;
    return static_cast<int>(channel == 15 ? 14 : channel);
  }
  return static_cast<int>((mhz - 5000) / 5);
}

// One entry of the plain BSSID list (104 bytes).
struct BssidEntry {
  static constexpr size_t kSize = 104;
  uint32_t length = kSize;
  Mac mac{};
  std::array<uint8_t, 2> reserved{};
  Ssid ssid;
  uint32_t privacy = 0;
  int32_t rssi = 0;
  uint32_t networkType = 0;
  Configuration config;
  uint32_t infrastructureMode = 1;  // 0 ad hoc, 1 infrastructure
  std::array<uint8_t, 8> rates{};

  void Encode(uint8_t* out) const;
  static std::optional<BssidEntry> Decode(Bytes in);
  bool operator==(const BssidEntry&) const = default;
};

// The plain list: u32 count, then up to 64 entries of 104 bytes (6660 bytes in all).
inline constexpr size_t kMaxBssids = 64;
inline constexpr size_t kBssidListSize = 4 + kMaxBssids * BssidEntry::kSize;
static_assert(kBssidListSize == 6660);
// The buffer the extended list is queried into.
inline constexpr size_t kExtendedListSize = 15872;

// The entries of a plain list: the count is capped by 64 and by the entries the bytes hold.
std::vector<BssidEntry> DecodeBssidList(Bytes in);
// Writes count and entries (at most 64) into a 6660-byte buffer.
void EncodeBssidList(const std::vector<BssidEntry>& entries, uint8_t* out);

// One entry of the extended list: the plain fields up to the infrastructure mode, 16 rate bytes,
// u32 IELength, then the information elements (8-byte timestamp, 2-byte beacon interval,
// 2-byte capability, then elements). Length gives the distance to the next entry.
struct ExtendedBssidEntry {
  static constexpr size_t kFixedSize =
      4 + 6 + 2 + Ssid::kSize + 4 + 4 + 4 + Configuration::kSize + 4 + 16 + 4;  // 116
  BssidEntry base;  // rates holds the first 8 of the 16 rate bytes
  std::array<uint8_t, 16> rates{};
  std::vector<uint8_t> ies;

  size_t EncodedSize() const;  // fixed part + IEs, rounded up to 4
  // Writes EncodedSize() bytes; Length is written as that size whatever base.length holds.
  void Encode(uint8_t* out) const;
  bool operator==(const ExtendedBssidEntry&) const = default;
};
static_assert(ExtendedBssidEntry::kFixedSize == 116);

// Walks an extended list: stops at the count, at 64 entries, at an entry whose Length is below
// the fixed part or past the bytes left, and cuts an IELength that runs past its entry.
std::vector<ExtendedBssidEntry> DecodeExtendedBssidList(Bytes in);
// Encodes count and entries; returns the bytes used (0 when they do not fit `room`).
size_t EncodeExtendedBssidList(const std::vector<ExtendedBssidEntry>& entries, uint8_t* out,
                               size_t room);

// WEP key: u32 Length (12 + key length), u32 KeyIndex, u32 KeyLength, key bytes. Decoding takes
// Length as the size of the block (at least its 12-byte header, at most the bytes given) and a
// key of at most 32 bytes inside it.
struct WepKey {
  static constexpr size_t kHeaderSize = 12;
  static constexpr size_t kMaxKeyLength = 32;
  uint32_t keyIndex = 0;  // kTransmitKey marks the transmit key
  std::vector<uint8_t> key;

  std::vector<uint8_t> Encode() const;
  static std::optional<WepKey> Decode(Bytes in);
  bool operator==(const WepKey&) const = default;
};

// The WEP key as the access-point driver takes it: the same fields, with Length = key length + 15
// (the driver's structure with its one-byte key array, padded to 4); the block is Length bytes,
// zero after the key.
inline constexpr size_t kApWepKeyExtra = 15;
std::vector<uint8_t> EncodeApWepKey(const WepKey& key);

// MAC access control of the access-point driver (QV_OID_802_11_SET_ACL), 264 bytes: u32 Policy,
// u32 Num, then 32 entries of a 6-byte address and 2 zero bytes.
inline constexpr uint32_t kAclDisabled = 0;     // driver policy: everyone may associate
inline constexpr uint32_t kAclAllowListed = 1;  // only listed stations may associate
inline constexpr uint32_t kAclDenyListed = 2;   // listed stations are refused
inline constexpr size_t kMaxAclEntries = 32;
struct AccessControlBlock {
  static constexpr size_t kSize = 8 + kMaxAclEntries * 8;
  uint32_t policy = kAclDisabled;
  std::vector<Mac> entries;  // at most 32 are encoded; Num is the number encoded

  void Encode(uint8_t* out) const;
  // Num is capped by 32; nullopt when fewer than kSize bytes are given.
  static std::optional<AccessControlBlock> Decode(Bytes in);
  bool operator==(const AccessControlBlock&) const = default;
};
static_assert(AccessControlBlock::kSize == 264);

// Associated stations (QV_OID_802_11_QUERY_STA_LIST), 260 bytes: u32 Num, then 32 entries of a
// 6-byte address and 2 further bytes.
inline constexpr size_t kMaxAssociatedStations = 32;
struct StationListBlock {
  static constexpr size_t kSize = 4 + kMaxAssociatedStations * 8;
  std::vector<Mac> stations;  // at most 32

  void Encode(uint8_t* out) const;
  // A driver's Num is capped by 32 and by the entries the bytes hold.
  static std::optional<StationListBlock> Decode(Bytes in);
  bool operator==(const StationListBlock&) const = default;
};
static_assert(StationListBlock::kSize == 260);

// OID_802_11_ADD_KEY: u32 Length (48 or 64), u32 KeyIndex, u32 KeyLength (16 or 32), BSSID,
// 2 zero bytes, u64 KeyRSC at 20, key material at 28. The encoded buffer holds a key material
// block of 20 bytes for keys up to 16 bytes and 36 bytes otherwise (longer keys get room for all
// their bytes, so KeyLength never claims more than the buffer holds).
struct AddKey {
  static constexpr size_t kKeyAt = 28;
  uint32_t keyIndex = kTransmitKey;
  Mac bssid{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  uint64_t keyRsc = 0;
  std::vector<uint8_t> key;  // 16 or 32 bytes

  std::vector<uint8_t> Encode() const;
  static std::optional<AddKey> Decode(Bytes in);
  bool operator==(const AddKey&) const = default;
};

// OID_802_11_REMOVE_KEY: u32 Length 16, u32 KeyIndex, BSSID, 2 zero bytes.
struct RemoveKey {
  static constexpr size_t kSize = 16;
  uint32_t keyIndex = 0;
  Mac bssid{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

  void Encode(uint8_t* out) const;
  static std::optional<RemoveKey> Decode(Bytes in);
  bool operator==(const RemoveKey&) const = default;
};

// Desired rates: 8 bytes in 500 kbit/s units, trailing zeros.
using DesiredRates = std::array<uint8_t, 8>;
// Bit 7 of a rate byte: a basic rate; the low 7 bits are the rate in 500 kbit/s units.
inline constexpr uint8_t kBasicRate = 0x80;

// Transmit rate sets (26 bytes): count and 12 rates, twice; bit 7 marks a basic rate.
struct TxRateSets {
  static constexpr size_t kSize = 26;
  uint8_t count1 = 0;
  std::array<uint8_t, 12> rates1{};
  uint8_t count2 = 0;
  std::array<uint8_t, 12> rates2{};

  void Encode(uint8_t* out) const;
  static std::optional<TxRateSets> Decode(Bytes in);
  bool operator==(const TxRateSets&) const = default;
};

// Station configuration: eight u32 fields (0: set 1 before an infrastructure association,
// 2: set 0 then, 4: the ad hoc OFDM setting; the others are the driver's).
struct StaConfig {
  static constexpr size_t kSize = 32;
  static constexpr size_t kInfrastructureSetField = 0;    // 1 before an infrastructure association
  static constexpr size_t kInfrastructureClearField = 2;  // 0 then
  static constexpr size_t kAdhocOfdmField = 4;
  std::array<uint32_t, 8> field{};

  void Encode(uint8_t* out) const;
  static std::optional<StaConfig> Decode(Bytes in);
  bool operator==(const StaConfig&) const = default;
};

// NDIS_802_11_ENCRYPTION_STATUS values.
inline constexpr uint32_t kEncWepEnabled = 0;
inline constexpr uint32_t kEncDisabled = 1;
inline constexpr uint32_t kEncWepKeyAbsent = 2;
inline constexpr uint32_t kEncNotSupported = 3;
inline constexpr uint32_t kEncTkipEnabled = 4;
inline constexpr uint32_t kEncTkipKeyAbsent = 5;
inline constexpr uint32_t kEncAesEnabled = 6;
inline constexpr uint32_t kEncAesKeyAbsent = 7;

// NDIS_802_11_AUTHENTICATION_MODE values.
inline constexpr uint32_t kAuthOpen = 0;
inline constexpr uint32_t kAuthShared = 1;
inline constexpr uint32_t kAuthAuto = 2;
inline constexpr uint32_t kAuthWpa = 3;
inline constexpr uint32_t kAuthWpaPsk = 4;
inline constexpr uint32_t kAuthWpaNone = 5;
inline constexpr uint32_t kAuthWpa2 = 6;
inline constexpr uint32_t kAuthWpa2Psk = 7;

// OID_802_11_INFRASTRUCTURE_MODE values.
inline constexpr uint32_t kModeAdhoc = 0;
inline constexpr uint32_t kModeInfrastructure = 1;
inline constexpr uint32_t kModeAutoUnknown = 2;

// OID_802_11_POWER_MODE values.
inline constexpr uint32_t kPowerCam = 0;
inline constexpr uint32_t kPowerMaxPsp = 1;
inline constexpr uint32_t kPowerFastPsp = 2;

// OID_GEN_MEDIA_CONNECT_STATUS values.
inline constexpr uint32_t kMediaConnected = 0;
inline constexpr uint32_t kMediaDisconnected = 1;

}  // namespace adapter
