/*
 * Reads the driver's associated-station list into MAC texts, in the driver's order.
 */
#include "ap/config/station_list.h"

#include <array>

#include "adapter/ndis.h"
#include "adapter/oids.h"

namespace ap {

bool GetAssociatedStations(const DeviceChannel& channel, std::vector<std::string>* stations) {
  std::array<uint8_t, adapter::StationListBlock::kSize> buf{};
  uint32_t got = 0;
  if (!channel.Query(adapter::QV_OID_802_11_QUERY_STA_LIST, buf, &got)) return false;
  auto block = adapter::StationListBlock::Decode(std::span(buf).first(got));
  if (!block) return false;
  // Cleared only after a good decode, so a failed query leaves the caller's list as it was.
  stations->clear();
  for (const adapter::Mac& mac : block->stations) stations->push_back(adapter::FormatMac(mac));
  return true;
}

}  // namespace ap
