// The values of an "AuthenProf%d" subkey come from the user's registry. The input is a list of
// values: {name selector u8, type u8, length u16 LE, bytes}; the selector picks one of the names a
// record holds (or an unknown one). Whatever decodes must keep the record's invariants and load
// back unchanged after being written.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "station/auth/auth_profile.h"

using namespace station::auth;

namespace {

RecordValues ValuesOf(std::span<const uint8_t> in) {
  RecordValues values;
  while (in.size() >= 4) {
    const size_t selector = in[0] % (kRecordValueNames.size() + 1);
    const uint32_t type = in[1];
    const size_t length = std::min<size_t>(in[2] | in[3] << 8, in.size() - 4);
    std::string name = selector < kRecordValueNames.size()
                           ? std::string(kRecordValueNames[selector])
                           : std::string("Unknown");
    values.push_back({std::move(name), type, {in.begin() + 4, in.begin() + 4 + length}});
    in = in.subspan(4 + length);
  }
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const RecordValues values = ValuesOf({data, size});
  const std::optional<AuthProfile> p = DecodeAuthProfileRecord(values);
  if (!p) return 0;
  if (p->szProfileName[kMaxProfileNameLength] != 0) __builtin_trap();
  if (!IsAcceptedEapType(p->nAuthenType)) __builtin_trap();
  if (p->pSN && p->pSN->size() != p->SnLen) __builtin_trap();
  RecordValues again = EncodeAuthProfileRecord(*p);
  if (DecodeAuthProfileRecord(again) != p) __builtin_trap();
  WipeRecordValues(again);
  return 0;
}
