#include "station/connection/scan_record.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "adapter/ieee80211.h"
#include "adapter/ndis.h"
#include "common/bytes.h"
#include "station/connection/wireless_profile.h"

namespace station {
namespace {

std::mutex g_tableMutex;
std::vector<ScanRecord> g_table;

using namespace adapter::ieee80211;

// Timestamp (8), beacon interval (2) and capability (2) come before the elements.
constexpr size_t kFixedFieldsSize = 12;

using Selector = std::array<uint8_t, 4>;  // OUI and type

// A suite selector: its OUI kind and type number.
struct Suite {
  bool wpa = false;
  bool rsn = false;
  uint8_t type = 0;
};

Suite MakeSuite(const Selector& s) {
  Suite out;
  out.wpa = std::equal(kWpaOui.begin(), kWpaOui.end(), s.begin());
  out.rsn = std::equal(kRsnOui.begin(), kRsnOui.end(), s.begin());
  out.type = s[3];
  return out;
}

bool ReadSuite(common::ByteReader& r, Suite* out) {
  Selector s;
  if (!r.Array(&s)) return false;
  *out = MakeSuite(s);
  return true;
}

// A WPA group suite of types 1 to 5 (WEP-40 to WEP-104) is its own cipher code.
uint32_t GroupCode(const Suite& g) {
  const bool named = g.type >= kCipherWep40 && g.type <= kCipherWep104;
  return g.wpa && named ? g.type : ScanRecord::kCipherOther;
}

// The pairwise suites WPA knows: use-group, TKIP, WRAP, CCMP.
bool WpaPairwiseKnown(const Suite& s) {
  return s.wpa && (s.type == kSuiteUseGroup || s.type == kCipherTkip || s.type == kCipherWrap ||
                   s.type == kCipherCcmp);
}

// WPA key management: none, 802.1X or PSK; nothing for another suite.
std::optional<uint32_t> WpaAkmMode(const Suite& s) {
  if (!s.wpa) return std::nullopt;
  switch (s.type) {
    case kSuiteUseGroup:
      return adapter::kAuthOpen;
    case kAkmDot1x:
      return adapter::kAuthWpa;
    case kAkmPsk:
      return adapter::kAuthWpaPsk;
    default:
      return std::nullopt;
  }
}

// The parser's result before it reads anything.
struct Parsed {
  uint32_t group = kCipherTkip;
  std::array<uint32_t, 4> pairwise{kCipherTkip, 0, 0, 0};
  uint16_t pairwiseCount = 1;
  std::array<uint32_t, 4> suites{adapter::kAuthWpa, 0, 0, 0};
  uint16_t suitesRead = 0;

  void AddPairwise(uint32_t code) {
    if (pairwiseCount < pairwise.size()) pairwise[pairwiseCount++] = code;
  }
  void EndPairwise() { std::fill(pairwise.begin() + pairwiseCount, pairwise.end(), 0u); }
  void AddSuite(uint32_t mode) {
    if (suitesRead < suites.size()) suites[suitesRead++] = mode;
  }
};

void Store(const Parsed& p, ScanRecord* r) {
  r->group = p.group;
  r->pairwise = p.pairwise;
  r->pairwiseCount = p.pairwiseCount;
  r->suiteCount = p.suitesRead ? p.suitesRead : 1;
  r->authMode = p.suites[0];
}

// The element's length byte, but never more than the bytes present after the header.
size_t UsableLength(std::span<const uint8_t> e) {
  return std::min<size_t>(e[1], e.size() - 2);
}

// WPA element: OUI and type at 2, version at 6, group suite at 8, pairwise count at 12 and its
// suites from 14, then the key-management count and suites. A suite is read only when all of
// it lies inside the element, and the counts are bounded by what the element holds.
bool ParseWpa(std::span<const uint8_t> e, ScanRecord* r) {
  const size_t len = UsableLength(e);
  if (len < 12) return false;
  common::ByteReader reader(e.first(len + 2));
  Selector marker;
  uint16_t version = 0, pairwiseDeclared = 0;
  Suite group;
  // Twelve bytes hold everything up to the pairwise count.
  if (!reader.Skip(2) || !reader.Array(&marker) || !reader.U16(&version) ||
      !ReadSuite(reader, &group) || !reader.U16(&pairwiseDeclared)) {
    return false;
  }
  const Suite m = MakeSuite(marker);
  if (!m.wpa || m.type != kWpaElementType || version != 1) return false;

  Parsed p;
  p.group = GroupCode(group);
  p.pairwiseCount = 0;
  Suite s;
  for (size_t i = 0; i < pairwiseDeclared && ReadSuite(reader, &s); ++i) {
    if (WpaPairwiseKnown(s)) p.AddPairwise(s.type);
  }
  p.EndPairwise();
  uint16_t akmDeclared = 0;
  if (reader.Seek(14 + 4 * size_t{pairwiseDeclared}) && reader.U16(&akmDeclared)) {
    for (size_t i = 0; i < akmDeclared && ReadSuite(reader, &s); ++i) {
      if (auto mode = WpaAkmMode(s)) p.AddSuite(*mode);
    }
  }
  // The capability field (pre-authentication, replay counters) is not kept in the record.
  Store(p, r);
  return true;
}

// RSN element: version at 2, group suite at 4, pairwise count at 8 and its suites from 10, then
// the key-management count and suites.
bool ParseRsn(std::span<const uint8_t> e, ScanRecord* r) {
  const size_t len = UsableLength(e);
  if (len < 6) return false;
  common::ByteReader reader(e.first(len + 2));
  uint16_t version = 0;
  Suite group;
  // Six bytes hold the version and the group suite.
  if (!reader.Skip(2) || !reader.U16(&version) || !ReadSuite(reader, &group)) return false;
  Parsed p;
  if (version != 1) {
    Store(p, r);  // another version is accepted with nothing read
    return true;
  }
  const bool groupCcmp = (group.wpa || group.rsn) && group.type == kCipherCcmp;
  p.group = group.wpa ? GroupCode(group) : groupCcmp ? kCipherCcmp : ScanRecord::kCipherOther;
  uint16_t pairwiseDeclared = 0;
  if (reader.U16(&pairwiseDeclared)) {
    p.pairwiseCount = 0;
    Suite s;
    // A pairwise suite is read only while the element has 4 bytes more than the suite itself.
    for (size_t i = 0; i < pairwiseDeclared && len >= 16 + 4 * i && ReadSuite(reader, &s); ++i) {
      if (s.wpa && (s.type == kSuiteUseGroup || s.type == kCipherTkip || s.type == kCipherWrap)) {
        p.AddPairwise(s.type);
      } else if (groupCcmp) {
        p.AddPairwise(kCipherCcmp);
      }
    }
    p.EndPairwise();
    uint16_t akmDeclared = 0;
    if (reader.Seek(10 + 4 * size_t{pairwiseDeclared}) && reader.U16(&akmDeclared)) {
      for (size_t i = 0; i < akmDeclared && ReadSuite(reader, &s); ++i) {
        if (auto mode = WpaAkmMode(s)) {
          p.AddSuite(*mode);
        } else if (s.rsn && s.type == kAkmDot1x) {
          p.AddSuite(adapter::kAuthWpa2);
        } else if (s.rsn && s.type == kAkmPsk) {
          p.AddSuite(adapter::kAuthWpaPsk);  // RSN PSK: a pass phrase, like WPA-PSK
        }
      }
    }
  }
  Store(p, r);
  return true;
}

ScanRecord PlainRecord(const adapter::BssidEntry& entry) {
  ScanRecord r;
  const size_t n = std::min<size_t>(entry.ssid.length, entry.ssid.bytes.size());
  std::copy_n(entry.ssid.bytes.begin(), n, r.ssid.begin());
  r.filled = 1;
  r.adhoc = entry.infrastructureMode == adapter::kModeAdhoc;
  r.bssid = entry.mac;
  r.summary = entry.privacy ? kCipherWep40 : kCipherNone;
  return r;
}

// Runs the parser on each element after the fixed fields until one is accepted.
bool FindSecurityElement(std::span<const uint8_t> ies, ScanRecord* r) {
  common::ByteReader walk(ies);
  if (!walk.Seek(kFixedFieldsSize)) return false;
  // Each step takes the element's header and as much of its body as is left, so the walk ends
  // at the copied length even when a length byte claims more.
  while (walk.Remaining() >= 2) {
    const std::span<const uint8_t> rest = walk.Rest();
    std::span<const uint8_t> element;
    walk.Take(std::min<size_t>(rest[1] + 2, rest.size()), &element);
    if (ParseSecurityElement(element, r)) return true;
  }
  return false;
}

}  // namespace

void ScanRecord::Encode(uint8_t* out) const {
  common::FixedWriter w(std::span(out, kSize));
  w.Bytes(ssid);
  w.U8(filled);
  w.Zeros(2);
  w.U32(elementFound);
  w.U32(adhoc);
  w.Bytes(bssid);
  w.U16(suiteCount);
  w.U32(authMode);
  w.U16(pairwiseCount);
  w.Zeros(2);
  for (uint32_t code : pairwise) w.U32(code);
  w.U32(group);
  w.U32(summary);
}

bool ParseSecurityElement(std::span<const uint8_t> element, ScanRecord* record) {
  if (element.size() < 2) return false;
  if (element[0] == kElementVendor) return ParseWpa(element, record);
  if (element[0] == kElementRsn) return ParseRsn(element, record);
  return false;
}

std::vector<ScanRecord> BuildScanRecords(std::span<const uint8_t> list,
                                         const adapter::SurveyElements& elements) {
  std::vector<ScanRecord> records;
  const auto entries = adapter::DecodeBssidList(list);
  for (size_t i = 0; i < entries.size(); ++i) {
    ScanRecord r = PlainRecord(entries[i]);
    if (!elements.extended) {
      r.suiteCount = 1;
      r.pairwiseCount = 1;
      records.push_back(r);
      continue;
    }
    if (i < elements.ies.size() && FindSecurityElement(elements.ies[i], &r)) r.elementFound = 1;
    const uint32_t highest = *std::max_element(r.pairwise.begin(), r.pairwise.end());
    r.summary = highest != kCipherNone ? highest : r.group;
    // A WPA cipher with no key management is ad hoc WPA.
    if (r.authMode == adapter::kAuthOpen && r.summary >= kCipherTkip && r.summary <= kCipherCcmp) {
      r.authMode = adapter::kAuthWpaNone;
    }
    const bool noWpa = r.authMode == adapter::kAuthOpen || r.authMode == adapter::kAuthShared;
    if (noWpa && entries[i].privacy == 1) r.summary = kCipherWep40;  // WEP
    records.push_back(r);
  }
  return records;
}

std::vector<ScanRecord> ScanRecords() {
  std::lock_guard lock(g_tableMutex);
  return g_table;
}

void ClearScanRecords() {
  std::lock_guard lock(g_tableMutex);
  g_table.clear();
}

void InstallScanRecordBuilder() {
  adapter::SetScanRecordBuilder(
      [](std::span<const uint8_t> list, const adapter::SurveyElements& elements) {
        auto records = BuildScanRecords(list, elements);
        std::lock_guard lock(g_tableMutex);
        g_table = std::move(records);
      });
}

}  // namespace station
