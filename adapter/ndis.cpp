#include "adapter/ndis.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace adapter {

std::string FormatMac(const Mac& m) {
  char text[18];
  std::snprintf(text, sizeof(text), "%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4],
                m[5]);
  return text;
}

Ssid Ssid::FromText(std::string_view text) {
  Ssid s;
  s.length = static_cast<uint32_t>(std::min<size_t>(text.size(), 32));
  std::memcpy(s.bytes.data(), text.data(), s.length);
  return s;
}

Ssid Ssid::Filled(uint8_t value) {
  Ssid s;
  s.length = 32;
  s.bytes.fill(value);
  return s;
}

std::string Ssid::Text() const {
  return std::string(reinterpret_cast<const char*>(bytes.data()), std::min<uint32_t>(length, 32));
}

void Ssid::Encode(uint8_t* out) const {
  PutU32(out, length);
  std::memcpy(out + 4, bytes.data(), 32);
}

std::optional<Ssid> Ssid::Decode(Bytes in) {
  if (in.size() < kSize) return std::nullopt;
  Ssid s;
  s.length = GetU32(in.data());
  std::memcpy(s.bytes.data(), in.data() + 4, 32);
  return s;
}

void Configuration::Encode(uint8_t* out) const {
  PutU32(out, length);
  PutU32(out + 4, beaconPeriod);
  PutU32(out + 8, atimWindow);
  PutU32(out + 12, dsConfig);
  for (size_t i = 0; i < 4; ++i) PutU32(out + 16 + 4 * i, fh[i]);
}

std::optional<Configuration> Configuration::Decode(Bytes in) {
  if (in.size() < kSize) return std::nullopt;
  Configuration c;
  c.length = GetU32(in.data());
  c.beaconPeriod = GetU32(in.data() + 4);
  c.atimWindow = GetU32(in.data() + 8);
  c.dsConfig = GetU32(in.data() + 12);
  for (size_t i = 0; i < 4; ++i) c.fh[i] = GetU32(in.data() + 16 + 4 * i);
  return c;
}

// Offsets shared by the plain and the extended entry.
namespace {
constexpr size_t kMacAt = 4, kReservedAt = 10, kSsidAt = 12, kPrivacyAt = 48, kRssiAt = 52,
                 kTypeAt = 56, kConfigAt = 60, kInfraAt = 92, kRatesAt = 96;

void EncodeCommon(const BssidEntry& e, uint8_t* out) {
  PutU32(out, e.length);
  std::memcpy(out + kMacAt, e.mac.data(), 6);
  std::memcpy(out + kReservedAt, e.reserved.data(), 2);
  e.ssid.Encode(out + kSsidAt);
  PutU32(out + kPrivacyAt, e.privacy);
  PutU32(out + kRssiAt, static_cast<uint32_t>(e.rssi));
  PutU32(out + kTypeAt, e.networkType);
  e.config.Encode(out + kConfigAt);
  PutU32(out + kInfraAt, e.infrastructureMode);
}

// Reads the fields up to the infrastructure mode; `in` holds at least kRatesAt bytes.
BssidEntry DecodeCommon(Bytes in) {
  BssidEntry e;
  e.length = GetU32(in.data());
  std::memcpy(e.mac.data(), in.data() + kMacAt, 6);
  std::memcpy(e.reserved.data(), in.data() + kReservedAt, 2);
  e.ssid = *Ssid::Decode(in.subspan(kSsidAt));
  e.privacy = GetU32(in.data() + kPrivacyAt);
  e.rssi = static_cast<int32_t>(GetU32(in.data() + kRssiAt));
  e.networkType = GetU32(in.data() + kTypeAt);
  e.config = *Configuration::Decode(in.subspan(kConfigAt));
  e.infrastructureMode = GetU32(in.data() + kInfraAt);
  return e;
}
}  // namespace

void BssidEntry::Encode(uint8_t* out) const {
  EncodeCommon(*this, out);
  std::memcpy(out + kRatesAt, rates.data(), 8);
}

std::optional<BssidEntry> BssidEntry::Decode(Bytes in) {
  if (in.size() < kSize) return std::nullopt;
  BssidEntry e = DecodeCommon(in);
  std::memcpy(e.rates.data(), in.data() + kRatesAt, 8);
  return e;
}

std::vector<BssidEntry> DecodeBssidList(Bytes in) {
  std::vector<BssidEntry> out;
  if (in.size() < 4) return out;
  size_t count = std::min<size_t>(GetU32(in.data()), kMaxBssids);
  for (size_t i = 0; i < count; ++i) {
    size_t at = 4 + i * BssidEntry::kSize;
    if (at + BssidEntry::kSize > in.size()) break;
    out.push_back(*BssidEntry::Decode(in.subspan(at, BssidEntry::kSize)));
  }
  return out;
}

void EncodeBssidList(const std::vector<BssidEntry>& entries, uint8_t* out) {
  std::memset(out, 0, kBssidListSize);
  size_t count = std::min(entries.size(), kMaxBssids);
  PutU32(out, static_cast<uint32_t>(count));
  for (size_t i = 0; i < count; ++i) entries[i].Encode(out + 4 + i * BssidEntry::kSize);
}

size_t ExtendedBssidEntry::EncodedSize() const {
  return (kFixedSize + ies.size() + 3) & ~size_t{3};
}

void ExtendedBssidEntry::Encode(uint8_t* out) const {
  size_t size = EncodedSize();
  std::memset(out, 0, size);
  BssidEntry head = base;
  head.length = static_cast<uint32_t>(size);
  EncodeCommon(head, out);
  std::memcpy(out + kRatesAt, rates.data(), 16);
  PutU32(out + kRatesAt + 16, static_cast<uint32_t>(ies.size()));
  if (!ies.empty()) std::memcpy(out + kFixedSize, ies.data(), ies.size());
}

std::vector<ExtendedBssidEntry> DecodeExtendedBssidList(Bytes in) {
  std::vector<ExtendedBssidEntry> out;
  if (in.size() < 4) return out;
  uint32_t count = GetU32(in.data());
  size_t at = 4;
  for (uint32_t i = 0; i < count && out.size() < kMaxBssids; ++i) {
    if (in.size() - at < ExtendedBssidEntry::kFixedSize) break;
    Bytes rest = in.subspan(at);
    uint32_t length = GetU32(rest.data());
    if (length < ExtendedBssidEntry::kFixedSize || length > rest.size()) break;
    ExtendedBssidEntry e;
    e.base = DecodeCommon(rest);
    std::memcpy(e.rates.data(), rest.data() + kRatesAt, 16);
    std::memcpy(e.base.rates.data(), e.rates.data(), 8);
    uint32_t ieLength = GetU32(rest.data() + kRatesAt + 16);
    size_t room = length - ExtendedBssidEntry::kFixedSize;
    size_t take = std::min<size_t>(ieLength, room);
    e.ies.assign(rest.data() + ExtendedBssidEntry::kFixedSize,
                 rest.data() + ExtendedBssidEntry::kFixedSize + take);
    out.push_back(std::move(e));
    at += length;
  }
  return out;
}

size_t EncodeExtendedBssidList(const std::vector<ExtendedBssidEntry>& entries, uint8_t* out,
                               size_t room) {
  if (room < 4) return 0;
  size_t at = 4;
  uint32_t count = 0;
  for (const auto& e : entries) {
    if (count == kMaxBssids || at + e.EncodedSize() > room) break;
    e.Encode(out + at);
    at += e.EncodedSize();
    ++count;
  }
  PutU32(out, count);
  return at;
}

std::vector<uint8_t> WepKey::Encode() const {
  std::vector<uint8_t> out(12 + key.size());
  PutU32(out.data(), static_cast<uint32_t>(out.size()));
  PutU32(out.data() + 4, keyIndex);
  PutU32(out.data() + 8, static_cast<uint32_t>(key.size()));
  std::copy(key.begin(), key.end(), out.begin() + 12);
  return out;
}

std::optional<WepKey> WepKey::Decode(Bytes in) {
  if (in.size() < 12) return std::nullopt;
  uint32_t length = GetU32(in.data());
  uint32_t keyLength = GetU32(in.data() + 8);
  if (length > in.size() || keyLength > length - 12 || keyLength > 32) return std::nullopt;
  WepKey k;
  k.keyIndex = GetU32(in.data() + 4);
  k.key.assign(in.data() + 12, in.data() + 12 + keyLength);
  return k;
}

std::vector<uint8_t> AddKey::Encode() const {
  // Length is 48 for a 16-byte key and 64 for a 32-byte key.
  std::vector<uint8_t> out(key.size() <= 16 ? 48 : 64);
  PutU32(out.data(), static_cast<uint32_t>(out.size()));
  PutU32(out.data() + 4, keyIndex);
  PutU32(out.data() + 8, static_cast<uint32_t>(key.size()));
  std::memcpy(out.data() + 12, bssid.data(), 6);
  for (int i = 0; i < 8; ++i) out[20 + i] = static_cast<uint8_t>(keyRsc >> (8 * i));
  std::copy(key.begin(), key.begin() + std::min<size_t>(key.size(), out.size() - 28),
            out.begin() + 28);
  return out;
}

std::optional<AddKey> AddKey::Decode(Bytes in) {
  if (in.size() < 28) return std::nullopt;
  uint32_t length = GetU32(in.data());
  uint32_t keyLength = GetU32(in.data() + 8);
  if (length > in.size() || length < 28 || keyLength > length - 28) return std::nullopt;
  AddKey k;
  k.keyIndex = GetU32(in.data() + 4);
  std::memcpy(k.bssid.data(), in.data() + 12, 6);
  k.keyRsc = 0;
  for (int i = 7; i >= 0; --i) k.keyRsc = k.keyRsc << 8 | in[20 + i];
  k.key.assign(in.data() + 28, in.data() + 28 + keyLength);
  return k;
}

void RemoveKey::Encode(uint8_t* out) const {
  PutU32(out, kSize);
  PutU32(out + 4, keyIndex);
  std::memcpy(out + 8, bssid.data(), 6);
  out[14] = out[15] = 0;
}

std::optional<RemoveKey> RemoveKey::Decode(Bytes in) {
  if (in.size() < kSize) return std::nullopt;
  RemoveKey k;
  k.keyIndex = GetU32(in.data() + 4);
  std::memcpy(k.bssid.data(), in.data() + 8, 6);
  return k;
}

void TxRateSets::Encode(uint8_t* out) const {
  out[0] = count1;
  std::memcpy(out + 1, rates1.data(), 12);
  out[13] = count2;
  std::memcpy(out + 14, rates2.data(), 12);
}

std::optional<TxRateSets> TxRateSets::Decode(Bytes in) {
  if (in.size() < kSize) return std::nullopt;
  TxRateSets t;
  t.count1 = in[0];
  std::memcpy(t.rates1.data(), in.data() + 1, 12);
  t.count2 = in[13];
  std::memcpy(t.rates2.data(), in.data() + 14, 12);
  return t;
}

void StaConfig::Encode(uint8_t* out) const {
  for (size_t i = 0; i < 8; ++i) PutU32(out + 4 * i, field[i]);
}

std::optional<StaConfig> StaConfig::Decode(Bytes in) {
  if (in.size() < kSize) return std::nullopt;
  StaConfig c;
  for (size_t i = 0; i < 8; ++i) c.field[i] = GetU32(in.data() + 4 * i);
  return c;
}

}  // namespace adapter
