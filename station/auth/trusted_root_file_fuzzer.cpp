// DATA0003.DAT comes from disk: any bytes must decode within their bounds, and what decodes must
// survive a write and a second read unchanged.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "station/auth/auth_profile.h"
#include "station/auth/trusted_root_file.h"

using namespace station::auth;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const std::vector<TrustedRootRecord> records = ParseTrustedRootFile(bytes);
  if (records.size() > kMaxAuthProfiles) __builtin_trap();
  size_t decoded = 0;
  for (const TrustedRootRecord& r : records) {
    if (r.name.size() > kMaxProfileNameLength) __builtin_trap();
    for (const TrustedRoot& item : r.items) decoded += item.displayName.size() + item.serial.size();
  }
  // Lengths never make more than the input.
  if (decoded > size) __builtin_trap();
  if (ParseTrustedRootFile(EncodeTrustedRootFile(records)) != records) __builtin_trap();

  std::vector<AuthProfile> profiles(2);
  if (!records.empty()) profiles[1].SetName(records.front().name);
  ApplyTrustedRootRecords(records, &profiles);
  return 0;
}
