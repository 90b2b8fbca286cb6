// Fuzzes the tag scanner with any text over a fixed snapshot. Input: two bytes giving the offset
// of a cut, one byte seeding a run of small chunks (its top bit makes the answer restricted),
// then the text. The text expanded whole, cut in two at the offset, and in small chunks must
// give the same bytes; the output grows only by bounded tag expansions; a restricted answer
// does not depend on the SSID or the keys (the same text over a snapshot with other secrets of
// the same lengths gives the same bytes). Looking for the secrets in the answer instead would
// mistake a mark the text spells around a vanishing tag ("KeyMar<%x%>k") for a leak.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "ap/web/tag_scanner.h"

using namespace ap::web;

namespace {

// The secrets of the two snapshots: the same lengths, a different letter at every place.
constexpr std::string_view kSsidMark = "SsidMark";
constexpr std::string_view kKeyMark = "KeyMark";
constexpr std::string_view kOtherSsid = "TtjeNbsl";
constexpr std::string_view kOtherKey = "LfzNbsl";
// The longest expansion of one tag over the snapshot below (the channel list, a list of a few
// rows), with room to spare: a scanner that repeats or runs on past a tag's end goes beyond it.
constexpr size_t kMaxExpansion = 8 * 1024;

// The snapshot is copied for each expansion of an input (three, four when restricted) and a
// list tag builds a
// row of several strings per entry, so the lists are short: with 150 entries (to reach the cut
// at 128) a run took milliseconds. The cut and every field of a row are the unit tests'
// (tag_scanner_test.cpp); what is checked here does not depend on the lists' length.
AdminSnapshot Fixed(std::string_view ssidMark, std::string_view keyMark) {
  AdminSnapshot s;
  s.haveAdapter = true;
  s.ssid = std::string(ssidMark) + "\"<&>'";
  s.channel = 6;
  s.driverVersion = "2.1.0.40";
  s.ipAddress = "192.168.1.10";
  s.netMask = "255.255.255.0";
  s.gateway = "192.168.1.1";
  s.dhcp = true;
  s.macAddress = std::array<uint8_t, 6>{0x00, 0x0E, 0x2E, 0x5A, 0x01, 0xF3};
  s.authMode = 1;
  s.wepStatus = 0;
  s.rateIndex = -1;
  const std::vector<std::string> names = {"02:5A:00:00:01:0A", "<&\"'>", "", "02:5a:00:00:01:0b",
                                          "\\';</script>"};
  s.stations = names;
  s.macList = names;
  // Every kind of row: nothing known but the address text (which needs escaping), every value
  // at its bounds, and plain ones.
  s.stationDetails = std::vector<ap::StationDetail>{
      {"02:5A:00:00:01:0A", std::nullopt, std::nullopt, "<&\"'>"},
      {"<&\"'>", -128, 4294967295u, "10.0.0.1"},
      {"02:5A:00:00:01:0C", 0, 0, "10.0.0.2"},
      {"02:5A:00:00:01:0D", -40, 86400, ""},
  };
  s.preamble = 1;
  s.rtsThreshold = 2347;
  s.fragThreshold = 2346;
  s.rateSet = 2;
  s.keyInUse = 1;
  for (size_t k = 0; k < s.wepKeys.size(); ++k) {
    s.wepKeys[k] = common::SecretString(std::string(keyMark) + std::to_string(k) + "<&\"'>");
  }
  s.macMode = 1;
  s.applicationVersion = "3.1.0.12";
  return s;
}

TagEnvironment Over(const AdminSnapshot& snapshot) {
  return {[] { return false; }, [] { return uint16_t{8080}; },
          [&snapshot](bool) { return snapshot; }};
}

TagScanner& Scanner() {
  static const AdminSnapshot snapshot = Fixed(kSsidMark, kKeyMark);
  static TagScanner scanner(Over(snapshot));
  return scanner;
}

// The same snapshot with the other secrets.
TagScanner& OtherSecrets() {
  static const AdminSnapshot snapshot = Fixed(kOtherSsid, kOtherKey);
  static TagScanner scanner(Over(snapshot));
  return scanner;
}

std::vector<uint8_t> Chunked(std::span<const uint8_t> text, const std::vector<size_t>& cuts,
                             bool restricted) {
  ScanState state;
  state.restricted = restricted;
  std::vector<uint8_t> out;
  size_t from = 0;
  for (size_t end : cuts) {
    Scanner().Scan(state, text.subspan(from, end - from), &out);
    from = end;
  }
  Scanner().Scan(state, text.subspan(from), &out);
  Scanner().Finish(state, &out);
  return out;
}

size_t Closes(std::span<const uint8_t> text) {
  size_t n = 0;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '%' && text[i + 1] == '>') ++n;
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const std::span<const uint8_t> text(data + 3, size - 3);
  const size_t cut = (static_cast<size_t>(data[0]) << 8 | data[1]) % (text.size() + 1);
  const bool restricted = (data[2] & 0x80) != 0;
  uint32_t seed = data[2] & 0x7F;

  const std::vector<uint8_t> whole = ExpandWhole(Scanner(), text, restricted);
  if (Chunked(text, {cut}, restricted) != whole) __builtin_trap();
  std::vector<size_t> cuts;
  for (size_t at = 0;;) {
    seed = seed * 1103515245u + 12345u;
    at += 1 + (seed >> 16) % 8;
    if (at >= text.size()) break;
    cuts.push_back(at);
  }
  if (Chunked(text, cuts, restricted) != whole) __builtin_trap();

  if (whole.size() > text.size() + Closes(text) * kMaxExpansion) __builtin_trap();
  if (restricted && ExpandWhole(OtherSecrets(), text, true) != whole) __builtin_trap();
  return 0;
}
