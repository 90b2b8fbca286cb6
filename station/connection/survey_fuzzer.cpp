// Fuzzes the walk over driver-supplied survey bytes: the extended BSSID list conversion, the
// element walk and the element parser.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "adapter/zadapter.h"
#include "station/connection/scan_record.h"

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
  station::ScanRecord r;
  station::ParseSecurityElement(std::span(data, size), &r);
  if (r.pairwiseCount > 4 || r.suiteCount > 4) __builtin_trap();
  return 0;
}
