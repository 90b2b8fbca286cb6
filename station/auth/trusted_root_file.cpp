#include "station/auth/trusted_root_file.h"

#include <algorithm>
#include <optional>

#include "common/bytes.h"

namespace station::auth {
namespace {

// One record's contents (the L bytes after its length field). Items are at least 8 bytes each
// (two length fields), so N is checked against the record's bytes before any item is read: a
// record claiming more items than it can hold would fail on a missing item anyway.
std::optional<TrustedRootRecord> ParseRecord(std::span<const uint8_t> body) {
  common::ByteReader in(body);
  std::span<const uint8_t> name;
  uint32_t count = 0;
  if (!in.BlockU32(&name) || !in.CountU32(8, &count)) return std::nullopt;
  TrustedRootRecord record;
  record.name = common::CText(name.first(std::min(name.size(), kMaxProfileNameLength)));
  for (uint32_t i = 0; i < count; ++i) {
    std::span<const uint8_t> key;
    std::span<const uint8_t> blob;
    if (!in.BlockU32(&key) || !in.BlockU32(&blob)) return std::nullopt;
    record.items.push_back({common::CText(key), {blob.begin(), blob.end()}});
  }
  return record;
}

}  // namespace

std::vector<uint8_t> EncodeTrustedRootFile(std::span<const TrustedRootRecord> records) {
  std::vector<uint8_t> out;
  common::ByteWriter w(&out);
  for (const TrustedRootRecord& r : records) {
    // L is known once the record's contents are written.
    const size_t lengthAt = w.Size();
    w.U32(0);
    const std::string_view name = r.name;
    w.BlockU32(common::AsBytes(name.substr(0, kMaxProfileNameLength)));
    w.U32(static_cast<uint32_t>(r.items.size()));
    for (const TrustedRoot& item : r.items) {
      w.BlockU32(common::AsBytes(item.displayName));
      w.BlockU32(item.serial);
    }
    w.PatchU32(lengthAt, static_cast<uint32_t>(w.Size() - lengthAt - 4));
  }
  w.U32(static_cast<uint32_t>(records.size()));
  return out;
}

std::vector<TrustedRootRecord> ParseTrustedRootFile(std::span<const uint8_t> bytes) {
  std::vector<TrustedRootRecord> out;
  if (bytes.size() < 4) return out;
  const uint32_t count = common::LoadU32(bytes.data() + bytes.size() - 4);
  if (count < 1 || count > kMaxAuthProfiles) return out;
  // Records never reach into the count at the end.
  common::ByteReader in(bytes.first(bytes.size() - 4));
  for (uint32_t i = 0; i < count; ++i) {
    std::span<const uint8_t> body;
    if (!in.BlockU32(&body)) break;
    if (auto record = ParseRecord(body)) out.push_back(std::move(*record));
  }
  return out;
}

std::vector<TrustedRootRecord> TrustedRootRecordsOf(std::span<const AuthProfile> profiles) {
  std::vector<TrustedRootRecord> out;
  for (const AuthProfile& p : profiles) {
    TrustedRootRecord r;
    r.name = p.Name();
    if (p.TrustedRoots) r.items = *p.TrustedRoots;
    out.push_back(std::move(r));
  }
  return out;
}

void ApplyTrustedRootRecords(std::span<const TrustedRootRecord> records,
                             std::vector<AuthProfile>* profiles) {
  for (const TrustedRootRecord& r : records) {
    auto it = std::find_if(profiles->begin(), profiles->end(),
                           [&](const AuthProfile& p) { return p.Name() == r.name; });
    if (it == profiles->end()) continue;
    if (!it->TrustedRoots) it->TrustedRoots.emplace();
    it->TrustedRoots->insert(it->TrustedRoots->end(), r.items.begin(), r.items.end());
  }
}

}  // namespace station::auth
