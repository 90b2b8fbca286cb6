// Fuzzes the key buffers (WEP key, OID_802_11_ADD_KEY, OID_802_11_REMOVE_KEY) as the simulated
// driver decodes them from a set: a key never reaches past Length or the bytes given, and a
// decoded key encodes to a buffer that decodes to the same key.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "adapter/ndis.h"
#include "common/bytes.h"

using namespace adapter;

namespace {

void CheckWep(std::span<const uint8_t> in) {
  const std::optional<WepKey> k = WepKey::Decode(in);
  if (!k) return;
  const uint32_t length = *common::U32At(in, 0);
  if (length > in.size() || WepKey::kHeaderSize + k->key.size() > length) __builtin_trap();
  if (k->key.size() > WepKey::kMaxKeyLength) __builtin_trap();
  const std::vector<uint8_t> bytes = k->Encode();
  if (bytes.size() != WepKey::kHeaderSize + k->key.size()) __builtin_trap();
  // Index, key length and key are the input's own bytes.
  if (!std::equal(bytes.begin() + 4, bytes.end(), in.begin() + 4)) __builtin_trap();
  if (WepKey::Decode(bytes) != k) __builtin_trap();
}

void CheckAddKey(std::span<const uint8_t> in) {
  const std::optional<AddKey> k = AddKey::Decode(in);
  if (!k) return;
  const uint32_t length = *common::U32At(in, 0);
  if (length > in.size() || AddKey::kKeyAt + k->key.size() > length) __builtin_trap();
  const std::vector<uint8_t> bytes = k->Encode();
  if (bytes.size() < AddKey::kKeyAt + k->key.size()) __builtin_trap();
  if (*common::U32At(bytes, 0) != bytes.size()) __builtin_trap();
  if (AddKey::Decode(bytes) != k) __builtin_trap();
}

void CheckRemoveKey(std::span<const uint8_t> in) {
  const std::optional<RemoveKey> k = RemoveKey::Decode(in);
  if (k.has_value() != (in.size() >= RemoveKey::kSize)) __builtin_trap();
  if (!k) return;
  std::vector<uint8_t> bytes(RemoveKey::kSize);
  k->Encode(bytes.data());
  if (!std::equal(bytes.begin() + 4, bytes.begin() + 14, in.begin() + 4)) __builtin_trap();
  if (RemoveKey::Decode(bytes) != k) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each decoder gets a copy of exactly `size` bytes, so a read past them is caught.
  const std::vector<uint8_t> in(data, data + size);
  CheckWep(in);
  CheckAddKey(in);
  CheckRemoveKey(in);
  return 0;
}
