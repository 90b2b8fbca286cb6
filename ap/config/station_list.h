// The stations associated with the access point, as the driver lists them.
#pragma once

#include <string>
#include <vector>

#include "ap/config/device_channel.h"

namespace ap {

// QV_OID_802_11_QUERY_STA_LIST (260 bytes): one "%02X:%02X:%02X:%02X:%02X:%02X" text per
// station. The driver's count is bounded by the block's 32 entries and by the bytes it wrote.
// False when the driver does not answer.
bool GetAssociatedStations(const DeviceChannel& channel, std::vector<std::string>* stations);

}  // namespace ap
