// A stored profile record ("Prof%d" of the driver key) can hold any bytes. Only a whole record
// decodes; what decodes encodes back to the same bytes and decodes again to the same record, and
// its texts stay within their fields. Inputs of another size are also tried as a record cut or
// padded to the record's size, so the record's contents are explored whatever the input's length.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "station/connection/wireless_profile.h"

using station::WirelessProfile;

namespace {

using Record = std::array<uint8_t, WirelessProfile::kSize>;

Record Encoded(const WirelessProfile& p) {
  Record out;
  p.Encode(out.data());
  return out;
}

void CheckRecord(std::span<const uint8_t> record) {
  const std::optional<WirelessProfile> p = WirelessProfile::Decode(record);
  if (!p) __builtin_trap();
  const Record once = Encoded(*p);
  if (!std::equal(once.begin(), once.end(), record.begin(), record.end())) __builtin_trap();
  const std::optional<WirelessProfile> again = WirelessProfile::Decode(once);
  if (!again || Encoded(*again) != once) __builtin_trap();

  if (p->SsidText().size() > 32 || p->AuthProfileNameText().size() > 19 ||
      p->PassphraseText().size() > 67) {
    __builtin_trap();
  }
  if (!p->SameNetwork(*again)) __builtin_trap();
  // Writing a text back through its setter keeps it.
  WirelessProfile copy = *p;
  copy.SetSsid(p->SsidText());
  copy.SetAuthProfileName(p->AuthProfileNameText());
  if (copy.SsidText() != p->SsidText() || copy.AuthProfileNameText() != p->AuthProfileNameText()) {
    __builtin_trap();
  }
  // A stored 64-digit key decodes to the key it names (pass phrases would cost a PBKDF2 run).
  const std::string_view phrase = p->PassphraseText();
  if (phrase.size() == 64 && station::ValidPskEntry(phrase)) {
    if (!station::ApplyPskEntry(copy, phrase)) __builtin_trap();
    const std::optional<std::vector<uint8_t>> key = common::HexDecode(phrase);
    if (!key || !std::equal(key->begin(), key->end(), copy.psk.begin())) __builtin_trap();
  }
  copy.WipeKeys();
  if (copy.keyValid != 0 || copy.PassphraseText().size() != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> in(data, size);
  if (size == WirelessProfile::kSize) {
    CheckRecord(in);
    return 0;
  }
  if (WirelessProfile::Decode(in)) __builtin_trap();
  Record record{};
  std::copy_n(in.begin(), std::min(size, record.size()), record.begin());
  CheckRecord(record);
  return 0;
}
