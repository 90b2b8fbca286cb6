#include "ap/config/channel_range.h"

#include <cstdio>

#include "adapter/oids.h"
#include "adapter/region.h"
#include "adapter/supported_products.h"
#include "ap/config/profile_registry.h"

namespace ap {
namespace {

constexpr uint32_t kRegionValueSize = 3;   // "CountryRegion": two digits and the NUL
constexpr uint32_t kChannelValueSize = 3;  // "Channel": two digits and the NUL

struct RegionRow {
  uint32_t region;
  ChannelRange range;
};
constexpr RegionRow kRegions[] = {
    {0, {1, 1, 11}},   {1, {1, 1, 11}},   {2, {1, 1, 13}}, {3, {10, 10, 11}},
    {4, {10, 10, 13}}, {5, {14, 14, 14}}, {6, {1, 1, 14}}, {7, {3, 3, 9}},
};

// Reads a channel value: nothing when missing or not a number, false on a store failure.
bool ReadChannel(const std::string& keyPath, std::optional<long long>* channel) {
  std::string text;
  const ReadResult r = ReadText(keyPath, "Channel", kChannelValueSize, &text);
  if (r == ReadResult::Failed) return false;
  long long v = 0;
  if (r == ReadResult::Ok && ParseDecimal(text, &v)) *channel = v;
  return true;
}

bool RebuildChannelEnum(const std::string& driverKeyPath, const RegionState& s) {
  platform::RegKey params;
  const ReadResult opened = OpenKey(driverKeyPath + "\\NDI\\params\\Channel", &params);
  if (opened == ReadResult::Missing) return true;  // the driver defines no such parameter
  if (opened == ReadResult::Failed) return false;
  // One group: a rebuild cut short never leaves the list deleted or half written.
  platform::RegWriteGroup group;
  if (!group.Open()) return false;
  if (!WriteText(params, "default", Decimal(s.channel))) return false;
  const platform::RegResult deleted = platform::RegDeleteTree(params, "enum");
  if (deleted != platform::RegResult::Ok && deleted != platform::RegResult::NotFound) return false;
  platform::RegKey list;
  if (platform::RegCreateKey(params, "enum", &list) != platform::RegResult::Ok) return false;
  for (int c = s.range.first; c <= s.range.last; ++c) {
    char data[8];
    std::snprintf(data, sizeof(data), "%02d", c);
    if (!WriteText(list, Decimal(c), data)) return false;
  }
  return group.Commit();
}

}  // namespace

ChannelRange RangeOfRegion(uint32_t region) {
  for (const RegionRow& row : kRegions) {
    if (row.region == region) return row.range;
  }
  return ChannelRange{};
}

uint32_t TableRegion(int product, uint32_t driverRegion) {
  if (product != adapter::kNewerChipProduct) return driverRegion;
  auto page = adapter::RegionPageCode(static_cast<uint32_t>(product), driverRegion);
  if (!page) return driverRegion;
  return adapter::RegionDriverNumber(0, *page);
}

bool ApplyCountryRegion(const std::string& driverKeyPath, int product, const DeviceChannel& channel,
                        RegionState* out) {
  platform::RegKey key;
  if (OpenKey(driverKeyPath, &key) != ReadResult::Ok) return false;

  // Everything is read before anything is sent or written.
  std::string text;
  const ReadResult read = ReadText(key, "CountryRegion", kRegionValueSize, &text);
  if (read == ReadResult::Failed) return false;
  const std::string profile = ProfileKeyPathOf(driverKeyPath);
  std::optional<long long> stored, inProfile;
  if (!ReadChannel(driverKeyPath, &stored) || !ReadChannel(profile, &inProfile)) return false;
  platform::RegKey defaults;
  const ReadResult hasDefault = OpenKey(driverKeyPath + "\\Default", &defaults);
  if (hasDefault == ReadResult::Failed) return false;

  long long number = 0;
  if (read == ReadResult::Ok && ParseDecimal(text, &number) && number >= 0) {
    out->region = static_cast<uint32_t>(number);
  }
  channel.SetU32(adapter::QV_OID_802_11_SET_COUNTRY_REGION, out->region);
  bool ok = WriteText(key, "CountryRegion", Decimal(out->region));

  out->range = RangeOfRegion(TableRegion(product, out->region));
  if (stored && out->range.Contains(*stored)) {
    out->channel = static_cast<int>(*stored);
  } else {
    out->channel = out->range.defaultChannel;
    ok = WriteText(key, "Channel", Decimal(out->channel)) && ok;
  }
  // The profile is copied into the driver key on every activation: a channel outside the range
  // there would come back at once.
  if (inProfile && !out->range.Contains(*inProfile)) {
    ok = WriteText(profile, "Channel", Decimal(out->range.defaultChannel)) && ok;
  }
  if (hasDefault == ReadResult::Ok)
    ok = WriteText(defaults, "Channel", Decimal(out->channel)) && ok;
  return RebuildChannelEnum(driverKeyPath, *out) && ok;
}

}  // namespace ap
