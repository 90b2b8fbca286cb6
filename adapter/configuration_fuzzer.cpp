// Fuzzes the fixed-size replies and sets: configuration, SSID, station configuration, transmit
// rate sets and one plain BSSID entry. Each decodes exactly when its bytes are all there, keeps
// every field, and encodes back to the bytes it came from.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "adapter/ndis.h"

using namespace adapter;

namespace {

template <typename T>
void Check(std::span<const uint8_t> in) {
  const std::optional<T> v = T::Decode(in);
  if (v.has_value() != (in.size() >= T::kSize)) __builtin_trap();
  if (!v) return;
  std::vector<uint8_t> bytes(T::kSize, 0xEE);
  v->Encode(bytes.data());
  if (!std::equal(bytes.begin(), bytes.end(), in.begin())) __builtin_trap();
  if (T::Decode(bytes) != v) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> in(data, data + size);
  Check<Configuration>(in);
  Check<Ssid>(in);
  Check<StaConfig>(in);
  Check<TxRateSets>(in);
  Check<BssidEntry>(in);
  if (auto s = Ssid::Decode(in); s && s->Text().size() > s->bytes.size()) __builtin_trap();
  return 0;
}
