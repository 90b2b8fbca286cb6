// Fuzzes the plain BSSID list a driver writes (OID_802_11_BSSID_LIST, 104-byte entries): the walk
// stays inside the bytes, and the entries encode back into a 6660-byte list that decodes to the
// same entries with the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "adapter/ndis.h"
#include "common/bytes.h"

using namespace adapter;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> in(data, size);
  const std::vector<BssidEntry> entries = DecodeBssidList(in);
  const uint32_t count = common::U32At(in, 0).value_or(0);
  const size_t held = size < 4 ? 0 : (size - 4) / BssidEntry::kSize;
  if (entries.size() != std::min({size_t{count}, kMaxBssids, held})) __builtin_trap();

  std::vector<uint8_t> list(kBssidListSize, 0xEE);
  EncodeBssidList(entries, list.data());
  if (DecodeBssidList(list) != entries) __builtin_trap();
  // Every field of an entry is kept, so its bytes come back unchanged.
  const size_t used = entries.size() * BssidEntry::kSize;
  if (!std::equal(list.begin() + 4, list.begin() + 4 + used, in.begin() + 4)) __builtin_trap();
  if (!std::all_of(list.begin() + 4 + used, list.end(), [](uint8_t b) { return b == 0; })) {
    __builtin_trap();
  }
  for (const BssidEntry& e : entries) {
    if (e.ssid.Text().size() > e.ssid.bytes.size()) __builtin_trap();
  }
  return 0;
}
