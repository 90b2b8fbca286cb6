// The country region of the access-point driver and the channel range it allows, kept
// consistent in the driver key when an ApConfig is built: the region is sent to the driver, a
// channel outside the range is replaced by the region's default (in the driver key and in the
// profile), and the driver's parameter definition "NDI\params\Channel" lists exactly the
// channels of the range.
#pragma once

#include <cstdint>
#include <string>

#include "ap/config/device_channel.h"

namespace ap {

struct ChannelRange {
  int defaultChannel = 1;
  int first = 1;
  int last = 11;
  bool Contains(long long channel) const { return channel >= first && channel <= last; }
};

// The range of a region number of products 0 to 4; a region not in the table gives 1..11.
ChannelRange RangeOfRegion(uint32_t region);
// The region number the range table is read with: product 5's driver numbers are translated to
// the numbering of products 0 to 4 through the country-region page codes.
uint32_t TableRegion(int product, uint32_t driverRegion);

struct RegionState {
  uint32_t region = 0;  // the driver's number, as stored in "CountryRegion"
  ChannelRange range;
  int channel = 1;  // the channel in effect
};

// Reads "CountryRegion" (missing: 0), sends it to the driver and writes it back; checks
// "Channel" against the range and writes the default when it is missing or outside; corrects
// the profile's "Channel" the same way; writes "Default\Channel" when that key exists; rebuilds
// "NDI\params\Channel" ("default" and the "enum" subkey: name "%d", data "%02d" per channel).
// False when the driver key cannot be opened or the store fails (nothing is written then) or a
// write fails; *out holds what was found either way.
bool ApplyCountryRegion(const std::string& driverKeyPath, int product, const DeviceChannel& channel,
                        RegionState* out);

}  // namespace ap
