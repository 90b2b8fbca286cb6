// Fuzz target for the Wi-Fi QR text and symbol: any SSID and key (outside text: a stored profile,
// a form field) through the escaping, the text and the encoder. Input: a security byte, then the
// SSID and the key separated by the first 0x00.
// Checks: the escaped field unescapes to the input; the text has its head and end; every text of
// at most 2331 bytes gets a symbol of 21..177 modules holding size * size modules, and no longer
// text gets one. The picture of a symbol is fuzz_wifi_qr_png's (any modules, any size).
// The encoder writes the text in byte mode, so whether a text fits, and the symbol's size, follow
// from its length alone; encoding takes from 0.1 ms (a short text) to 3 ms (the largest symbol),
// against microseconds for the rest. So the first text of each length is encoded and checked,
// and later texts of the same length only escaped: every length the fuzzer reaches is checked
// against the capacity, and ten million runs take minutes instead of a day.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/wifi_qr.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\') {
      Check(i + 1 < text.size());
      ++i;
    } else {
      Check(std::string_view("\\;,:\"").find(text[i]) == std::string_view::npos);
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const auto security = static_cast<common::WifiSecurity>(data[0] % 3);
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t cut = rest.find('\0');
  const std::string_view ssid = rest.substr(0, cut);
  const std::string_view key = cut == std::string_view::npos ? "" : rest.substr(cut + 1);

  Check(Unescape(common::EscapeWifiQrField(ssid)) == ssid);
  Check(Unescape(common::EscapeWifiQrField(key)) == key);
  const std::string text = common::WifiQrText(ssid, security, key);
  Check(text.starts_with("WIFI:T:") && text.ends_with(";;"));

  static std::vector<bool> encoded;
  if (text.size() < encoded.size() && encoded[text.size()]) return 0;
  if (text.size() >= encoded.size()) encoded.resize(text.size() + 1);
  encoded[text.size()] = true;
  const std::optional<common::QrSymbol> symbol = common::EncodeQr(text);
  Check(symbol.has_value() == (text.size() <= 2331));
  if (!symbol) return 0;
  Check(symbol->size >= 21 && symbol->size <= common::kMaxQrModules);
  Check(symbol->dark.size() == static_cast<size_t>(symbol->size) * symbol->size);
  Check(std::all_of(symbol->dark.begin(), symbol->dark.end(), [](uint8_t m) { return m <= 1; }));
  return 0;
}
