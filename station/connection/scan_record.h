// ScanRecord: the security summary of one surveyed network (84 bytes), and the process-wide
// table of up to 64 records that every chip survey rebuilds.
//
//   0  33 SSID, zero-padded            50 2 number of authentication suites read
//   33 1  1 (record filled)            52 4 authentication mode (NDIS numbering)
//   34 2  reserved                     56 2 number of pairwise ciphers read
//   36 4  WPA or RSN element found     58 2 reserved
//   40 4  ad hoc                       60 16 four pairwise cipher codes
//   44 6  BSSID                        76 4 group cipher code
//                                      80 4 encryption summary
// Cipher codes: 0 none, 1 WEP-40, 2 TKIP, 3 WRAP, 4 CCMP, 5 WEP-104, 6 other.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "adapter/zadapter.h"

namespace station {

struct ScanRecord {
  static constexpr size_t kSize = 84;
  // The summary's code for a cipher the profile codes (kCipher*) do not name.
  static constexpr uint32_t kCipherOther = 6;
  std::array<uint8_t, 33> ssid{};
  uint8_t filled = 0;
  uint32_t elementFound = 0;
  uint32_t adhoc = 0;
  std::array<uint8_t, 6> bssid{};
  uint16_t suiteCount = 0;
  uint32_t authMode = 0;
  uint16_t pairwiseCount = 0;
  std::array<uint32_t, 4> pairwise{};
  uint32_t group = 0;
  uint32_t summary = 0;

  void Encode(uint8_t* out) const;  // kSize bytes
  bool operator==(const ScanRecord&) const = default;
};

// Runs the element parser on one information element (id, length, data; `element` holds no
// more than the bytes present, whatever its length byte says). True when it is a WPA (221) or
// RSN (48) element the parser accepts; then the record's ciphers, suite count and mode are set.
bool ParseSecurityElement(std::span<const uint8_t> element, ScanRecord* record);

// Builds the records of a 6660-byte BSSID list: the plain form, or with each entry's
// information elements (timestamp, interval and capability first) in the extended form.
std::vector<ScanRecord> BuildScanRecords(std::span<const uint8_t> list,
                                         const adapter::SurveyElements& elements);

// The process-wide table; rewritten by every chip survey.
std::vector<ScanRecord> ScanRecords();
void ClearScanRecords();
// Makes every chip survey of this process rebuild the table.
void InstallScanRecordBuilder();

}  // namespace station
