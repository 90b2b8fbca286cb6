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

#include "common/bytes.h"
#include "station/auth/auth_profile.h"

using namespace station::auth;

namespace {

// A length past the end takes what is left.
RecordValues ValuesOf(std::span<const uint8_t> in) {
  RecordValues values;
  common::ByteReader r(in);
  uint8_t selector = 0, type = 0;
  uint16_t length = 0;
  std::span<const uint8_t> data;
  while (r.U8(&selector) && r.U8(&type) && r.U16(&length) &&
         r.Take(std::min<size_t>(length, r.Remaining()), &data)) {
    const size_t which = selector % (kRecordValueNames.size() + 1);
    std::string name = which < kRecordValueNames.size() ? std::string(kRecordValueNames[which])
                                                        : std::string("Unknown");
    values.push_back({std::move(name), type, {data.begin(), data.end()}});
  }
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RecordValues values = ValuesOf({data, size});
  const std::optional<AuthProfile> p = DecodeAuthProfileRecord(values);
  WipeRecordValues(values);
  if (!p) return 0;
  if (p->szProfileName[kMaxProfileNameLength] != 0) __builtin_trap();
  if (!IsAcceptedEapType(p->nAuthenType)) __builtin_trap();
  if (p->pSN && p->pSN->size() != p->SnLen) __builtin_trap();
  RecordValues again = EncodeAuthProfileRecord(*p);
  if (DecodeAuthProfileRecord(again) != p) __builtin_trap();
  WipeRecordValues(again);
  return 0;
}
