// Fuzz target for the Wi-Fi QR code: any SSID and key (outside text: a stored profile, a form
// field) through the escaping, the text, the symbol and the PNG. Input: a scale byte, a border
// byte, a security byte, then the SSID and the key separated by the first 0x00.
// Checks: the escaped field unescapes to the input; every text of at most 2331 bytes gets a
// symbol; the PNG's chunks carry valid CRCs, IHDR has the clamped size and the image data
// inflates to exactly its rows, each with filter 0 and only black or white pixels.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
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

void CheckPng(std::span<const uint8_t> bytes, int size, int scale, int border) {
  common::ByteReader r(bytes);
  std::span<const uint8_t> part;
  Check(r.Take(8, &part) && part[0] == 0x89 && part[1] == 'P');
  const uint32_t side = static_cast<uint32_t>((size + 2 * border) * scale);
  std::vector<uint8_t> compressed;
  std::string last;
  bool header = false;
  while (!r.AtEnd()) {
    std::span<const uint8_t> length, typeAndData, crc;
    Check(r.Take(4, &length) && r.Take(4 + common::LoadU32Be(length.data()), &typeAndData) &&
          r.Take(4, &crc));
    Check(crc32(0L, typeAndData.data(), static_cast<uInt>(typeAndData.size())) ==
          common::LoadU32Be(crc.data()));
    last.assign(typeAndData.begin(), typeAndData.begin() + 4);
    const std::span<const uint8_t> data = typeAndData.subspan(4);
    if (last == "IHDR") {
      Check(!header && data.size() == 13);
      header = true;
      Check(common::LoadU32Be(data.data()) == side && common::LoadU32Be(data.data() + 4) == side);
      Check(data[8] == 8 && data[9] == 0 && data[10] == 0 && data[11] == 0 && data[12] == 0);
    } else if (last == "IDAT") {
      Check(header && data.size() <= 16384);
      compressed.insert(compressed.end(), data.begin(), data.end());
    } else {
      Check(last == "IEND" && data.empty());
    }
  }
  Check(last == "IEND");
  std::vector<uint8_t> rows(static_cast<size_t>(side) * (1 + side));
  uLongf n = static_cast<uLongf>(rows.size());
  Check(uncompress(rows.data(), &n, compressed.data(), static_cast<uLong>(compressed.size())) ==
            Z_OK &&
        n == rows.size());
  for (size_t y = 0; y < side; ++y) {
    const uint8_t* row = rows.data() + y * (1 + side);
    Check(row[0] == 0);
    Check(std::all_of(row + 1, row + 1 + side, [](uint8_t p) { return p == 0 || p == 0xFF; }));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  // Scales and borders a little beyond both bounds, to exercise the clamping.
  const int scale = static_cast<int8_t>(data[0]) % (common::kMaxQrScale + 3);
  const int border = static_cast<int8_t>(data[1]) % (common::kMaxQrBorder + 3);
  const auto security = static_cast<common::WifiSecurity>(data[2] % 3);
  const std::string_view rest(reinterpret_cast<const char*>(data + 3), size - 3);
  const size_t cut = rest.find('\0');
  const std::string_view ssid = rest.substr(0, cut);
  const std::string_view key = cut == std::string_view::npos ? "" : rest.substr(cut + 1);

  Check(Unescape(common::EscapeWifiQrField(ssid)) == ssid);
  Check(Unescape(common::EscapeWifiQrField(key)) == key);
  const std::string text = common::WifiQrText(ssid, security, key);
  Check(text.starts_with("WIFI:T:") && text.ends_with(";;"));

  const std::optional<common::QrSymbol> symbol = common::EncodeQr(text);
  Check(symbol.has_value() == (text.size() <= 2331));
  if (!symbol) return 0;
  Check(symbol->size >= 21 && symbol->size <= common::kMaxQrModules);
  // Pictures over 1024 pixels wide are drawn at one pixel per module instead: the unit tests
  // draw the largest one, and megabytes of rows per run would leave the fuzzer few runs.
  const int side = (symbol->size + 2 * std::clamp(border, 0, common::kMaxQrBorder)) *
                   std::clamp(scale, 1, common::kMaxQrScale);
  const int drawn = side > 1024 ? 1 : scale;
  const std::vector<uint8_t> png = common::QrPng(*symbol, drawn, border);
  CheckPng(png, symbol->size, std::clamp(drawn, 1, common::kMaxQrScale),
           std::clamp(border, 0, common::kMaxQrBorder));
  return 0;
}
