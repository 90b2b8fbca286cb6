// Fuzzes the extended BSSID list a driver writes (variable entries, each Length bytes long): the
// walk stays inside the bytes and inside each entry, the entries encode back into a list that
// decodes to the same entries (with Length the encoded size), and the conversion into the plain
// list keeps one entry and its elements per decoded entry.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "adapter/ndis.h"
#include "adapter/zadapter.h"

using namespace adapter;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> in(data, size);
  std::vector<ExtendedBssidEntry> entries = DecodeExtendedBssidList(in);
  if (entries.size() > kMaxBssids) __builtin_trap();
  size_t walked = 4;
  size_t encodedSize = 4;
  for (ExtendedBssidEntry& e : entries) {
    const uint32_t length = e.base.length;
    if (length < ExtendedBssidEntry::kFixedSize) __builtin_trap();
    if (e.ies.size() > length - ExtendedBssidEntry::kFixedSize) __builtin_trap();
    if (!std::equal(e.base.rates.begin(), e.base.rates.end(), e.rates.begin())) __builtin_trap();
    walked += length;
    encodedSize += e.EncodedSize();
    e.base.length = static_cast<uint32_t>(e.EncodedSize());
  }
  if (!entries.empty() && walked > size) __builtin_trap();

  std::vector<uint8_t> out(encodedSize + 3, 0xEE);
  if (EncodeExtendedBssidList(entries, out.data(), out.size()) != encodedSize) __builtin_trap();
  out.resize(encodedSize);
  if (DecodeExtendedBssidList(out) != entries) __builtin_trap();

  std::vector<uint8_t> list(kBssidListSize, 0xEE);
  SurveyElements elements;
  ConvertExtendedList(in, std::span<uint8_t, kBssidListSize>(list), &elements);
  const std::vector<BssidEntry> plain = DecodeBssidList(list);
  if (!elements.extended || plain.size() != entries.size() ||
      elements.ies.size() != entries.size()) {
    __builtin_trap();
  }
  for (size_t i = 0; i < plain.size(); ++i) {
    BssidEntry want = entries[i].base;
    want.length = BssidEntry::kSize;
    if (plain[i] != want) __builtin_trap();
    const auto& kept = elements.ies[i];
    const auto& all = entries[i].ies;
    if (kept.size() != std::min<size_t>(all.size(), 500)) __builtin_trap();
    if (!std::equal(kept.begin(), kept.end(), all.begin())) __builtin_trap();
  }
  return 0;
}
