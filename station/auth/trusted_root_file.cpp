#include "station/auth/trusted_root_file.h"

#include <algorithm>
#include <optional>

namespace station::auth {
namespace {

// Reads that check what remains; a failed read consumes nothing.
class ByteCursor {
 public:
  explicit ByteCursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  size_t Remaining() const { return bytes_.size() - pos_; }

  bool ReadU32(uint32_t* v) {
    if (Remaining() < 4) return false;
    const uint8_t* p = bytes_.data() + pos_;
    *v = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    pos_ += 4;
    return true;
  }

  bool Take(uint32_t n, std::span<const uint8_t>* out) {
    if (n > Remaining()) return false;
    *out = bytes_.subspan(pos_, n);
    pos_ += n;
    return true;
  }

  // A length field and that many bytes.
  bool ReadBlock(std::span<const uint8_t>* out) {
    size_t saved = pos_;
    uint32_t n = 0;
    if (ReadU32(&n) && Take(n, out)) return true;
    pos_ = saved;
    return false;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

uint32_t GetU32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutBlock(std::vector<uint8_t>* out, std::span<const uint8_t> bytes) {
  PutU32(out, static_cast<uint32_t>(bytes.size()));
  out->insert(out->end(), bytes.begin(), bytes.end());
}

std::span<const uint8_t> BytesOf(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Text up to the first NUL, as the C strings the names and keys become.
std::string CText(std::span<const uint8_t> bytes) {
  auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
  return std::string(bytes.begin(), end);
}

// One record's contents (the L bytes after its length field). Items are at least 8 bytes each,
// so the loop ends within the record however large N claims to be.
std::optional<TrustedRootRecord> ParseRecord(std::span<const uint8_t> body) {
  ByteCursor in(body);
  std::span<const uint8_t> name;
  uint32_t count = 0;
  if (!in.ReadBlock(&name) || !in.ReadU32(&count)) return std::nullopt;
  TrustedRootRecord record;
  record.name = CText(name.first(std::min(name.size(), kMaxProfileNameLength)));
  for (uint32_t i = 0; i < count; ++i) {
    std::span<const uint8_t> key;
    std::span<const uint8_t> blob;
    if (!in.ReadBlock(&key) || !in.ReadBlock(&blob)) return std::nullopt;
    record.items.push_back({CText(key), {blob.begin(), blob.end()}});
  }
  return record;
}

}  // namespace

std::vector<uint8_t> EncodeTrustedRootFile(std::span<const TrustedRootRecord> records) {
  std::vector<uint8_t> out;
  for (const TrustedRootRecord& r : records) {
    std::vector<uint8_t> body;
    std::string_view name = r.name;
    PutBlock(&body, BytesOf(name.substr(0, kMaxProfileNameLength)));
    PutU32(&body, static_cast<uint32_t>(r.items.size()));
    for (const TrustedRoot& item : r.items) {
      PutBlock(&body, BytesOf(item.displayName));
      PutBlock(&body, item.serial);
    }
    PutBlock(&out, body);
  }
  PutU32(&out, static_cast<uint32_t>(records.size()));
  return out;
}

std::vector<TrustedRootRecord> ParseTrustedRootFile(std::span<const uint8_t> bytes) {
  std::vector<TrustedRootRecord> out;
  if (bytes.size() < 4) return out;
  const uint32_t count = GetU32(bytes.data() + bytes.size() - 4);
  if (count < 1 || count > kMaxAuthProfiles) return out;
  // Records never reach into the count at the end.
  const std::span<const uint8_t> area = bytes.first(bytes.size() - 4);
  size_t start = 0;
  for (uint32_t i = 0; i < count; ++i) {
    ByteCursor at(area.subspan(start));
    std::span<const uint8_t> body;
    if (!at.ReadBlock(&body)) break;
    if (auto record = ParseRecord(body)) out.push_back(std::move(*record));
    start += 4 + body.size();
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
