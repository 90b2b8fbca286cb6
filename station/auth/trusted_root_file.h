// DATA0003.DAT: the chosen trusted root authorities of every authentication profile.
//
// All integers are u32 little-endian; strings are stored without their NUL. Records follow each
// other from offset 0, one per profile in list order:
//   L (bytes after this field), name length, name, item count N,
//   N x {key length, key (display name), blob length, blob (serial, least significant first)}
// and the last 4 bytes of the file hold the number of records. Record i+1 starts at
// start(i) + 4 + L(i).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "station/auth/auth_profile.h"

namespace station::auth {

inline constexpr char kTrustedRootFileName[] = "DATA0003.DAT";

// A file larger than this is not one we wrote (10 profiles of root lists stay far below it).
inline constexpr size_t kMaxTrustedRootFileSize = 4 * 1024 * 1024;

struct TrustedRootRecord {
  std::string name;  // at most 16 bytes, up to the first NUL
  std::vector<TrustedRoot> items;
  bool operator==(const TrustedRootRecord&) const = default;
};

// The file's bytes for `records` (names cut to 16 bytes).
std::vector<uint8_t> EncodeTrustedRootFile(std::span<const TrustedRootRecord> records);

// Decodes untrusted file bytes. A record count outside 1..10 gives nothing. Records are walked in
// order; a record whose length runs past the records area ends the walk, a record whose contents
// run past its own length (or the file) is left out whole and the walk goes on with the next.
// Names longer than 16 bytes use their first 16; keys end at their first NUL.
std::vector<TrustedRootRecord> ParseTrustedRootFile(std::span<const uint8_t> bytes);

// The record of each profile, in list order; a profile without a list gets N = 0.
std::vector<TrustedRootRecord> TrustedRootRecordsOf(std::span<const AuthProfile> profiles);

// Appends each record's items to the first profile of that name, creating its list when it has
// none; records naming no profile are skipped.
void ApplyTrustedRootRecords(std::span<const TrustedRootRecord> records,
                             std::vector<AuthProfile>* profiles);

}  // namespace station::auth
