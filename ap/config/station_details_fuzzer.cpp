// The access-point driver's answer to the station details request, bytes of any length and
// content. Whatever comes, the decoder gives nothing only without the 4-byte count, and else
// exactly as many entries as the count, the block's 32 and the whole 16-byte entries present
// allow, each with a MAC in its text form and no address; written back in the driver's layout,
// the entries decode to the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "adapter/station_oids.h"
#include "ap/config/station_control.h"
#include "common/bytes.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto details = ap::DecodeStationDetails({data, size});
  Check(details.has_value() == (size >= 4));
  if (!details) return 0;
  const size_t expected = std::min<size_t>({common::LoadU32(data), adapter::kStaDetailsMaxEntries,
                                            (size - 4) / adapter::kStaDetailsEntrySize});
  Check(details->size() == expected);

  std::vector<uint8_t> again;
  common::ByteWriter w(&again);
  w.U32(static_cast<uint32_t>(details->size()));
  for (const ap::StationDetail& d : *details) {
    common::Mac mac{};
    Check(common::ParseMac(d.mac, &mac) && common::FormatMac(mac) == d.mac);
    Check(d.rssi.has_value() && d.connectedSeconds.has_value() && d.address.empty());
    w.Bytes(mac);
    w.Zeros(2);
    w.U32(static_cast<uint32_t>(*d.rssi));
    w.U32(*d.connectedSeconds);
  }
  Check(ap::DecodeStationDetails(again) == details);
  return 0;
}
