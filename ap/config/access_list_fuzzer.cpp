// Fuzzes the stored access-control list as another program may have left it in the driver key:
// the parse keeps at most 32 well-formed, distinct entries of 12 upper-case hex digits, and the
// list it gives encodes to bytes that parse back to the same list.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ap/config/access_control.h"
#include "common/bytes.h"

using namespace ap;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly `size` bytes, so a read past them is caught.
  const std::vector<uint8_t> in(data, data + size);
  const std::vector<std::string> entries = ParseStoredAccessList(in);
  if (entries.size() > kMaxAccessEntries) __builtin_trap();
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string& e = entries[i];
    if (e.size() != 12) __builtin_trap();
    for (char c : e) {
      if (common::HexDigitValue(c) < 0 || (c >= 'a' && c <= 'f')) __builtin_trap();
    }
    if (std::count(entries.begin(), entries.end(), e) != 1) __builtin_trap();
    if (NormalizeStationAddress(e) != e) __builtin_trap();
  }
  const std::vector<uint8_t> bytes = EncodeAccessList(entries);
  if (bytes.size() != 13 * entries.size() + 1) __builtin_trap();
  if (ParseStoredAccessList(bytes) != entries) __builtin_trap();
  return 0;
}
