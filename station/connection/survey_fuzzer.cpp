// Fuzzes the walk over driver-supplied survey bytes: the extended BSSID list conversion, the
// element walk and the element parser. Every record must stay within the codes it may carry and
// read back from its 84-byte form.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "adapter/ndis.h"
#include "adapter/zadapter.h"
#include "common/bytes.h"
#include "station/connection/scan_record.h"
#include "station/connection/wireless_profile.h"

namespace {

bool KnownMode(uint32_t mode) {
  return mode == adapter::kAuthOpen || mode == adapter::kAuthWpa || mode == adapter::kAuthWpaPsk ||
         mode == adapter::kAuthWpaNone || mode == adapter::kAuthWpa2;
}

void Check(const station::ScanRecord& r) {
  using station::ScanRecord;
  if (r.pairwiseCount > 4 || r.suiteCount > 4 || !KnownMode(r.authMode)) __builtin_trap();
  if (r.group > ScanRecord::kCipherOther || r.summary > ScanRecord::kCipherOther) __builtin_trap();
  for (uint32_t code : r.pairwise) {
    if (code > station::kCipherCcmp) __builtin_trap();
  }
  uint8_t bytes[ScanRecord::kSize];
  r.Encode(bytes);
  if (bytes[33] != r.filled || common::LoadU16(bytes + 50) != r.suiteCount ||
      common::LoadU32(bytes + 52) != r.authMode || common::LoadU16(bytes + 56) != r.pairwiseCount ||
      common::LoadU32(bytes + 76) != r.group || common::LoadU32(bytes + 80) != r.summary) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> list(adapter::kBssidListSize);
  adapter::SurveyElements elements;
  adapter::ConvertExtendedList(std::span(data, size),
                               std::span<uint8_t, adapter::kBssidListSize>(list), &elements);
  auto records = station::BuildScanRecords(list, elements);
  if (records.size() > adapter::kMaxBssids || records.size() != elements.ies.size())
    __builtin_trap();
  for (const auto& ies : elements.ies) {
    if (ies.size() > 500) __builtin_trap();
  }
  for (const auto& r : records) {
    if (r.filled != 1 || r.ssid[32] != 0) __builtin_trap();  // SSIDs are cut to 32 bytes
    Check(r);
  }
  station::ScanRecord r;
  if (station::ParseSecurityElement(std::span(data, size), &r)) {
    Check(r);
  } else if (!(r == station::ScanRecord{})) {
    __builtin_trap();  // a refused element leaves the record alone
  }
  return 0;
}
