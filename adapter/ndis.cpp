/*
 * Encodes and decodes the little-endian NDIS layouts exchanged with the driver: SSIDs,
 * configurations, plain and extended BSSID lists, WEP and ADD_KEY key blocks, access-control and
 * station lists, and a few fixed blocks. The readers in the anonymous namespace build on one
 * another, from SSID and configuration to the shared entry part to the plain or extended entry,
 * and each first takes a sized sub-reader. The public Decode functions wrap them in std::optional.
 * Encode functions write either through a FixedWriter into a caller's buffer of the layout's size
 * or through a ByteWriter into a growing vector. The list decoders bound each driver count by the
 * bytes present and by kMaxBssids.
 */
#include "adapter/ndis.h"

#include <algorithm>

namespace adapter {

using common::ByteReader;
using common::ByteWriter;
using common::FixedWriter;

namespace {

// Each reader below first takes its whole fixed layout as a sub-reader, so a short input fails
// before anything is consumed and the field reads inside cannot fail.

bool ReadSsid(ByteReader* in, Ssid* s) {
  ByteReader r;
  // The length is kept as read, even above 32; Text() caps it when the SSID is turned into a
  // string.
  return in->Sub(Ssid::kSize, &r) && r.U32(&s->length) && r.Array(&s->bytes);
}

void WriteSsid(FixedWriter* w, const Ssid& s) {
  w->U32(s.length);
  w->Bytes(s.bytes);
}

bool ReadConfiguration(ByteReader* in, Configuration* c) {
  ByteReader r;
  if (!in->Sub(Configuration::kSize, &r)) return false;
  bool ok =
      r.U32(&c->length) && r.U32(&c->beaconPeriod) && r.U32(&c->atimWindow) && r.U32(&c->dsConfig);
  // The && keeps later reads from running once one has failed.
  for (uint32_t& f : c->fh) ok = ok && r.U32(&f);
  return ok;
}

void WriteConfiguration(FixedWriter* w, const Configuration& c) {
  w->U32(c.length);
  w->U32(c.beaconPeriod);
  w->U32(c.atimWindow);
  w->U32(c.dsConfig);
  for (uint32_t f : c.fh) w->U32(f);
}

// The fields the plain and the extended entry share: everything before the rates.
constexpr size_t kCommonSize = 4 + 6 + 2 + Ssid::kSize + 4 + 4 + 4 + Configuration::kSize + 4;
// The plain entry adds 8 rate bytes (104 in all); the extended entry adds 16 rate bytes and a
// 4-byte IELength (116).
static_assert(kCommonSize == 96);
static_assert(BssidEntry::kSize == kCommonSize + 8);
static_assert(ExtendedBssidEntry::kFixedSize == kCommonSize + 16 + 4);

bool ReadCommon(ByteReader* in, BssidEntry* e) {
  ByteReader r;
  uint32_t rssi = 0;
  if (!in->Sub(kCommonSize, &r)) return false;
  const bool ok = r.U32(&e->length) && r.Array(&e->mac) && r.Array(&e->reserved) &&
                  ReadSsid(&r, &e->ssid) && r.U32(&e->privacy) && r.U32(&rssi) &&
                  r.U32(&e->networkType) && ReadConfiguration(&r, &e->config) &&
                  r.U32(&e->infrastructureMode);
  // The RSSI is read as unsigned and reinterpreted as signed, so 0xFFFFFFC0 becomes −64; it stays
  // 0 if the read fails.
  e->rssi = static_cast<int32_t>(rssi);
  return ok;
}

void WriteCommon(FixedWriter* w, const BssidEntry& e, uint32_t length) {
  w->U32(length);
  w->Bytes(e.mac);
  w->Bytes(e.reserved);
  WriteSsid(w, e.ssid);
  w->U32(e.privacy);
  w->U32(static_cast<uint32_t>(e.rssi));
  w->U32(e.networkType);
  WriteConfiguration(w, e.config);
  w->U32(e.infrastructureMode);
}

bool ReadBssidEntry(ByteReader* in, BssidEntry* e) {
  ByteReader r;
  // The entry's own Length is read but never used to step; a plain list always advances by 104
  // bytes.
  return in->Sub(BssidEntry::kSize, &r) && ReadCommon(&r, e) && r.Array(&e->rates);
}

void WriteBssidEntry(FixedWriter* w, const BssidEntry& e) {
  WriteCommon(w, e, e.length);
  w->Bytes(e.rates);
}

// One extended entry from `in`, which holds exactly the entry's Length bytes (at least the fixed
// part, so only the elements can fall short).
ExtendedBssidEntry ReadExtendedEntry(ByteReader in) {
  ExtendedBssidEntry e;
  uint32_t ieLength = 0;
  ReadCommon(&in, &e.base);
  in.Array(&e.rates);
  // The plain entry keeps the first 8 of the 16 extended rates.
  std::copy_n(e.rates.begin(), e.base.rates.size(), e.base.rates.begin());
  in.U32(&ieLength);
  // An IELength running past the entry is cut to the entry.
  std::span<const uint8_t> ies;
  in.Take(std::min<size_t>(ieLength, in.Remaining()), &ies);
  e.ies.assign(ies.begin(), ies.end());
  return e;
}

// Writes EncodedSize() bytes: Length is that size, the elements are padded to 4 bytes.
void WriteExtendedEntry(FixedWriter* w, const ExtendedBssidEntry& e) {
  // Example: 5 element bytes give 116 + 5 = 121, rounded to 124, so 3 zero bytes follow the
  // elements.
  const size_t size = e.EncodedSize();
  WriteCommon(w, e.base, static_cast<uint32_t>(size));
  w->Bytes(e.rates);
  w->U32(static_cast<uint32_t>(e.ies.size()));
  w->Bytes(e.ies);
  w->Zeros(size - ExtendedBssidEntry::kFixedSize - e.ies.size());
}

}  // namespace

Ssid Ssid::FromText(std::string_view text) {
  Ssid s;
  // Text longer than 32 bytes is cut to 32.
  s.length = static_cast<uint32_t>(std::min(text.size(), s.bytes.size()));
  std::copy_n(text.begin(), s.length, s.bytes.begin());
  return s;
}

Ssid Ssid::Filled(uint8_t value) {
  Ssid s;
  s.length = static_cast<uint32_t>(s.bytes.size());
  s.bytes.fill(value);
  return s;
}

std::string Ssid::Text() const {
  return std::string(bytes.begin(), bytes.begin() + std::min<size_t>(length, bytes.size()));
}

void Ssid::Encode(uint8_t* out) const {
  FixedWriter w({out, kSize});
  WriteSsid(&w, *this);
}

std::optional<Ssid> Ssid::Decode(Bytes in) {
  ByteReader r(in);
  Ssid s;
  if (!ReadSsid(&r, &s)) return std::nullopt;
  return s;
}

void Configuration::Encode(uint8_t* out) const {
  FixedWriter w({out, kSize});
  WriteConfiguration(&w, *this);
}

std::optional<Configuration> Configuration::Decode(Bytes in) {
  ByteReader r(in);
  Configuration c;
  if (!ReadConfiguration(&r, &c)) return std::nullopt;
  return c;
}

void BssidEntry::Encode(uint8_t* out) const {
  FixedWriter w({out, kSize});
  WriteBssidEntry(&w, *this);
}

std::optional<BssidEntry> BssidEntry::Decode(Bytes in) {
  ByteReader r(in);
  BssidEntry e;
  if (!ReadBssidEntry(&r, &e)) return std::nullopt;
  return e;
}

std::vector<BssidEntry> DecodeBssidList(Bytes in) {
  std::vector<BssidEntry> out;
  ByteReader r(in);
  uint32_t count = 0;
  if (!r.U32(&count)) return out;
  // The count is capped by the 64 entries of the list and by the entries the bytes hold.
  const size_t n = std::min({size_t{count}, kMaxBssids, r.Remaining() / BssidEntry::kSize});
  out.resize(n);
  // No read here can fail, because n entries fit in the remaining bytes.
  for (BssidEntry& e : out) ReadBssidEntry(&r, &e);
  return out;
}

void EncodeBssidList(const std::vector<BssidEntry>& entries, uint8_t* out) {
  const std::span<uint8_t> list(out, kBssidListSize);
  // The whole 6660-byte list is zeroed, so slots past the count read as zero.
  std::fill(list.begin(), list.end(), uint8_t{0});
  FixedWriter w(list);
  const size_t count = std::min(entries.size(), kMaxBssids);
  w.U32(static_cast<uint32_t>(count));
  for (size_t i = 0; i < count; ++i) WriteBssidEntry(&w, entries[i]);
}

size_t ExtendedBssidEntry::EncodedSize() const {
  // Rounds up to a multiple of 4: 116 + 1 = 117 becomes 120.
  return (kFixedSize + ies.size() + 3) & ~size_t{3};
}

void ExtendedBssidEntry::Encode(uint8_t* out) const {
  FixedWriter w({out, EncodedSize()});
  WriteExtendedEntry(&w, *this);
}

std::vector<ExtendedBssidEntry> DecodeExtendedBssidList(Bytes in) {
  std::vector<ExtendedBssidEntry> out;
  ByteReader r(in);
  uint32_t count = 0;
  if (!r.U32(&count)) return out;
  // The walk stops at the count, at 64 entries, or at the first Length that is unreadable, below
  // 116 or beyond the bytes left.
  while (out.size() < count && out.size() < kMaxBssids) {
    // Length is the distance to the next entry: at least the fixed part, within the bytes left.
    const std::optional<uint32_t> length = common::U32At(r.Rest(), 0);
    ByteReader entry;
    if (!length || *length < ExtendedBssidEntry::kFixedSize || !r.Sub(*length, &entry)) break;
    out.push_back(ReadExtendedEntry(entry));
  }
  return out;
}

size_t EncodeExtendedBssidList(const std::vector<ExtendedBssidEntry>& entries, uint8_t* out,
                               size_t room) {
  // Too little room for the count: nothing is written and 0 is returned.
  if (room < 4) return 0;
  FixedWriter w({out, room});
  w.U32(0);  // the count, written when known
  uint32_t count = 0;
  for (const auto& e : entries) {
    // The first entry that does not fit ends the list; later, smaller entries are not tried.
    if (count == kMaxBssids || e.EncodedSize() > w.Remaining()) break;
    WriteExtendedEntry(&w, e);
    ++count;
  }
  // The count at offset 0 is patched after the entries, and the returned size covers the count and
  // every entry written.
  const size_t used = w.Position();
  w.Seek(0);
  w.U32(count);
  return used;
}

std::vector<uint8_t> WepKey::Encode() const {
  std::vector<uint8_t> out;
  out.reserve(kHeaderSize + key.size());
  ByteWriter w(&out);
  // Length counts the 12-byte header and the key, so a 5-byte key gives 17.
  w.U32(static_cast<uint32_t>(kHeaderSize + key.size()));
  w.U32(keyIndex);
  w.U32(static_cast<uint32_t>(key.size()));
  w.Bytes(key);
  return out;
}

std::optional<WepKey> WepKey::Decode(Bytes in) {
  ByteReader r(in);
  uint32_t length = 0, keyLength = 0;
  WepKey k;
  std::span<const uint8_t> key;
  // Length covers the header and the key; a Length below the header holds no key at all.
  if (!r.U32(&length) || length < kHeaderSize || length > in.size()) return std::nullopt;
  // The sub-reader ends at Length, so bytes past Length never become key bytes.
  ByteReader block(in.first(length));
  if (!block.Skip(4) || !block.U32(&k.keyIndex) || !block.U32(&keyLength) ||
      keyLength > kMaxKeyLength || !block.Take(keyLength, &key)) {
    return std::nullopt;
  }
  k.key.assign(key.begin(), key.end());
  return k;
}

std::vector<uint8_t> EncodeApWepKey(const WepKey& key) {
  // Length counts the key and kApWepKeyExtra bytes; whatever the header and key leave of it stays
  // zero.
  const size_t length = key.key.size() + kApWepKeyExtra;
  std::vector<uint8_t> out(length, 0);
  FixedWriter w(out);
  w.U32(static_cast<uint32_t>(length));
  w.U32(key.keyIndex);
  w.U32(static_cast<uint32_t>(key.key.size()));
  w.Bytes(key.key);
  return out;
}

void AccessControlBlock::Encode(uint8_t* out) const {
  // Entries beyond kMaxAclEntries are dropped; each slot is a 6-byte MAC and 2 zero bytes, and
  // unused slots are all zero.
  const size_t count = std::min(entries.size(), kMaxAclEntries);
  FixedWriter w({out, kSize});
  w.U32(policy);
  w.U32(static_cast<uint32_t>(count));
  for (size_t i = 0; i < kMaxAclEntries; ++i) {
    if (i < count) {
      w.Bytes(entries[i]);
    } else {
      w.Zeros(6);
    }
    w.Zeros(2);
  }
}

std::optional<AccessControlBlock> AccessControlBlock::Decode(Bytes in) {
  ByteReader r(in), block;
  AccessControlBlock b;
  uint32_t num = 0;
  // The whole fixed block must be present even when the count is small; a count above the maximum
  // is cut to it.
  if (!r.Sub(kSize, &block) || !block.U32(&b.policy) || !block.U32(&num)) return std::nullopt;
  num = std::min<uint32_t>(num, kMaxAclEntries);
  for (uint32_t i = 0; i < num; ++i) {
    Mac mac{};
    if (!block.Array(&mac) || !block.Skip(2)) return std::nullopt;
    b.entries.push_back(mac);
  }
  return b;
}

void StationListBlock::Encode(uint8_t* out) const {
  const size_t count = std::min(stations.size(), kMaxAssociatedStations);
  FixedWriter w({out, kSize});
  w.U32(static_cast<uint32_t>(count));
  for (size_t i = 0; i < kMaxAssociatedStations; ++i) {
    if (i < count) {
      w.Bytes(stations[i]);
    } else {
      w.Zeros(6);
    }
    w.Zeros(2);
  }
}

std::optional<StationListBlock> StationListBlock::Decode(Bytes in) {
  ByteReader r(in);
  StationListBlock b;
  uint32_t num = 0;
  if (!r.U32(&num)) return std::nullopt;
  // The count is the driver's word; the entries present and the block's room bound it.
  num = std::min<uint32_t>({num, static_cast<uint32_t>(kMaxAssociatedStations),
                            static_cast<uint32_t>(r.Remaining() / 8)});
  for (uint32_t i = 0; i < num; ++i) {
    Mac mac{};
    if (!r.Array(&mac) || !r.Skip(2)) break;
    b.stations.push_back(mac);
  }
  return b;
}

std::vector<uint8_t> AddKey::Encode() const {
  // Length is 48 for a 16-byte key and 64 for a 32-byte key.
  const size_t size = std::max<size_t>(key.size() <= 16 ? 48 : 64, kKeyAt + key.size());
  std::vector<uint8_t> out;
  out.reserve(size);
  ByteWriter w(&out);
  w.U32(static_cast<uint32_t>(size));
  w.U32(keyIndex);
  w.U32(static_cast<uint32_t>(key.size()));
  w.Bytes(bssid);
  w.Zeros(2);
  w.U64(keyRsc);
  w.Bytes(key);
  // Zero-fills from the end of the key up to Length.
  w.Zeros(size - out.size());
  return out;
}

std::optional<AddKey> AddKey::Decode(Bytes in) {
  ByteReader r(in);
  uint32_t length = 0, keyLength = 0;
  AddKey k;
  std::span<const uint8_t> key;
  // Length must reach at least the key offset and stay within the input; the key must then fit
  // inside Length.
  if (!r.U32(&length) || length < kKeyAt || length > in.size()) return std::nullopt;
  ByteReader block(in.first(length));
  if (!block.Skip(4) || !block.U32(&k.keyIndex) || !block.U32(&keyLength) ||
      !block.Array(&k.bssid) || !block.Skip(2) || !block.U64(&k.keyRsc) ||
      !block.Take(keyLength, &key)) {
    return std::nullopt;
  }
  k.key.assign(key.begin(), key.end());
  return k;
}

void RemoveKey::Encode(uint8_t* out) const {
  FixedWriter w({out, kSize});
  // Length is always the block's own fixed size, whatever the decoder saw.
  w.U32(kSize);
  w.U32(keyIndex);
  w.Bytes(bssid);
  w.Zeros(2);
}

std::optional<RemoveKey> RemoveKey::Decode(Bytes in) {
  ByteReader r(in), block;
  RemoveKey k;
  if (!r.Sub(kSize, &block) || !block.Skip(4) || !block.U32(&k.keyIndex) ||
      !block.Array(&k.bssid)) {
    return std::nullopt;
  }
  return k;
}

void TxRateSets::Encode(uint8_t* out) const {
  FixedWriter w({out, kSize});
  w.U8(count1);
  w.Bytes(rates1);
  w.U8(count2);
  w.Bytes(rates2);
}

std::optional<TxRateSets> TxRateSets::Decode(Bytes in) {
  ByteReader r(in), block;
  TxRateSets t;
  if (!r.Sub(kSize, &block) || !block.U8(&t.count1) || !block.Array(&t.rates1) ||
      !block.U8(&t.count2) || !block.Array(&t.rates2)) {
    return std::nullopt;
  }
  return t;
}

void StaConfig::Encode(uint8_t* out) const {
  FixedWriter w({out, kSize});
  for (uint32_t f : field) w.U32(f);
}

std::optional<StaConfig> StaConfig::Decode(Bytes in) {
  ByteReader r(in), block;
  StaConfig c;
  if (!r.Sub(kSize, &block)) return std::nullopt;
  // The reads cannot fail once the sub-reader holds the full block, so their results go unchecked.
  for (uint32_t& f : c.field) block.U32(&f);
  return c;
}

}  // namespace adapter
