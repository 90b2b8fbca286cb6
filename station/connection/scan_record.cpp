#include "station/connection/scan_record.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "adapter/ndis.h"

namespace station {
namespace {

std::mutex g_tableMutex;
std::vector<ScanRecord> g_table;

constexpr uint8_t kWpaOui[3] = {0x00, 0x50, 0xF2};
constexpr uint8_t kRsnOui[3] = {0x00, 0x0F, 0xAC};

// A suite selector at `at` of the element: its OUI kind and type number.
struct Suite {
  bool wpa = false;
  bool rsn = false;
  uint8_t type = 0;
};

Suite SuiteAt(std::span<const uint8_t> e, size_t at) {
  Suite s;
  s.wpa = std::memcmp(e.data() + at, kWpaOui, 3) == 0;
  s.rsn = std::memcmp(e.data() + at, kRsnOui, 3) == 0;
  s.type = e[at + 3];
  return s;
}

uint16_t U16At(std::span<const uint8_t> e, size_t at) {
  return static_cast<uint16_t>(e[at] | e[at + 1] << 8);
}

// The parser's result before it reads anything.
struct Parsed {
  uint32_t group = 2;
  std::array<uint32_t, 4> pairwise{2, 0, 0, 0};
  uint16_t pairwiseCount = 1;
  std::array<uint32_t, 4> suites{3, 0, 0, 0};
  uint16_t suitesRead = 0;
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

bool ParseWpa(std::span<const uint8_t> e, ScanRecord* r) {
  const size_t len = UsableLength(e);
  if (len < 12 || std::memcmp(e.data() + 2, kWpaOui, 3) != 0 || e[5] != 1 || U16At(e, 6) != 1) {
    return false;
  }
  Parsed p;
  Suite g = SuiteAt(e, 8);
  p.group = g.wpa && g.type >= 1 && g.type <= 5 ? g.type : 6;
  const size_t pairwiseDeclared = U16At(e, 12);
  p.pairwiseCount = 0;
  for (size_t i = 0; i < pairwiseDeclared && len >= 16 + 4 * i; ++i) {
    Suite s = SuiteAt(e, 14 + 4 * i);
    bool known = s.wpa && (s.type == 0 || s.type == 2 || s.type == 3 || s.type == 4);
    if (known && p.pairwiseCount < 4) p.pairwise[p.pairwiseCount++] = s.type;
  }
  std::fill(p.pairwise.begin() + p.pairwiseCount, p.pairwise.end(), 0u);
  const size_t akmCountAt = 14 + 4 * pairwiseDeclared;
  if (len + 2 >= akmCountAt + 2) {
    const size_t akmDeclared = U16At(e, akmCountAt);
    for (size_t i = 0; i < akmDeclared && len >= 18 + 4 * (pairwiseDeclared + i); ++i) {
      Suite s = SuiteAt(e, akmCountAt + 2 + 4 * i);
      uint32_t mode = 0;
      if (!s.wpa || s.type > 2) continue;
      mode = s.type == 0 ? 0 : s.type == 1 ? 3 : 4;
      if (p.suitesRead < 4) p.suites[p.suitesRead++] = mode;
    }
  }
  // The capability field (pre-authentication, replay counters) is not kept in the record.
  Store(p, r);
  return true;
}

bool ParseRsn(std::span<const uint8_t> e, ScanRecord* r) {
  const size_t len = UsableLength(e);
  if (len < 6) return false;
  Parsed p;
  if (U16At(e, 2) != 1) {
    Store(p, r);  // another version is accepted with nothing read
    return true;
  }
  Suite g = SuiteAt(e, 4);
  const bool groupCcmp = (g.wpa && g.type == 4) || (g.rsn && g.type == 4);
  p.group = g.wpa && g.type >= 1 && g.type <= 5 ? g.type : (g.rsn && g.type == 4) ? 4 : 6;
  if (len >= 8) {
    const size_t pairwiseDeclared = U16At(e, 8);
    p.pairwiseCount = 0;
    for (size_t i = 0; i < pairwiseDeclared && len >= 16 + 4 * i; ++i) {
      Suite s = SuiteAt(e, 10 + 4 * i);
      uint32_t code;
      if (s.wpa && (s.type == 0 || s.type == 2 || s.type == 3)) {
        code = s.type;
      } else if (groupCcmp) {
        code = 4;
      } else {
        continue;
      }
      if (p.pairwiseCount < 4) p.pairwise[p.pairwiseCount++] = code;
    }
    std::fill(p.pairwise.begin() + p.pairwiseCount, p.pairwise.end(), 0u);
    const size_t akmCountAt = 10 + 4 * pairwiseDeclared;
    if (len + 2 >= akmCountAt + 2) {
      const size_t akmDeclared = U16At(e, akmCountAt);
      for (size_t i = 0; i < akmDeclared && len >= 14 + 4 * (pairwiseDeclared + i); ++i) {
        Suite s = SuiteAt(e, akmCountAt + 2 + 4 * i);
        uint32_t mode;
        if (s.wpa && s.type <= 2) {
          mode = s.type == 0 ? 0 : s.type == 1 ? 3 : 4;
        } else if (s.rsn && s.type == 1) {
          mode = 6;
        } else if (s.rsn && s.type == 2) {
          mode = 4;  // RSN PSK: a pass phrase, like WPA-PSK
        } else {
          continue;
        }
        if (p.suitesRead < 4) p.suites[p.suitesRead++] = mode;
      }
    }
  }
  Store(p, r);
  return true;
}

ScanRecord PlainRecord(const adapter::BssidEntry& entry) {
  ScanRecord r;
  std::memcpy(r.ssid.data(), entry.ssid.bytes.data(), std::min<uint32_t>(entry.ssid.length, 32));
  r.filled = 1;
  r.adhoc = entry.infrastructureMode == 0;
  r.bssid = entry.mac;
  r.summary = entry.privacy ? 1 : 0;
  return r;
}

}  // namespace

void ScanRecord::Encode(uint8_t* out) const {
  std::memset(out, 0, kSize);
  std::memcpy(out, ssid.data(), 33);
  out[33] = filled;
  adapter::PutU32(out + 36, elementFound);
  adapter::PutU32(out + 40, adhoc);
  std::memcpy(out + 44, bssid.data(), 6);
  adapter::PutU16(out + 50, suiteCount);
  adapter::PutU32(out + 52, authMode);
  adapter::PutU16(out + 56, pairwiseCount);
  for (size_t i = 0; i < 4; ++i) adapter::PutU32(out + 60 + 4 * i, pairwise[i]);
  adapter::PutU32(out + 76, group);
  adapter::PutU32(out + 80, summary);
}

bool ParseSecurityElement(std::span<const uint8_t> element, ScanRecord* record) {
  if (element.size() < 2) return false;
  if (element[0] == 221) return ParseWpa(element, record);
  if (element[0] == 48) return ParseRsn(element, record);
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
    if (i < elements.ies.size()) {
      std::span<const uint8_t> ies = elements.ies[i];
      // Every step is bounded by the copied length: a length byte running past the end only
      // shortens what the parser sees.
      for (size_t pos = 12; pos + 1 < ies.size(); pos += ies[pos + 1] + 2) {
        std::span<const uint8_t> element =
            ies.subspan(pos, std::min<size_t>(ies[pos + 1] + 2, ies.size() - pos));
        if (ParseSecurityElement(element, &r)) {
          r.elementFound = 1;
          break;
        }
      }
    }
    uint32_t highest = *std::max_element(r.pairwise.begin(), r.pairwise.end());
    r.summary = highest ? highest : r.group;
    if (r.authMode == 0 && r.summary >= 2 && r.summary <= 4) r.authMode = 5;  // WPA-None
    if (r.authMode <= 1 && entries[i].privacy == 1) r.summary = 1;            // WEP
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
