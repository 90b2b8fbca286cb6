// Fuzz target for the QR picture: any symbol (modules in any pattern, sizes in and out of
// bounds) drawn at any scale and border. Input: a scale byte, a border byte, a size byte, a flags
// byte (bit 0: one module short), then the modules, one bit each (those past the input light).
// Checks: a malformed symbol gives no picture; a valid one gives a PNG whose chunks carry valid
// CRCs, whose IHDR has the clamped size and whose image data inflates to exactly its rows, each
// with filter 0 and the pixel of its module: black for dark, white for light and the quiet zone.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/wifi_qr.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Symbols up to this many modules are drawn: every path of the writer is the same at any size,
// and deflate at the best level spends about a millisecond on each ten thousand pixels of a QR
// picture. The unit tests draw the largest symbol at the largest scale (several IDAT chunks).
constexpr int kMaxDrawnModules = 41;
// Pictures wider than this are drawn at one pixel per module, for the same reason. Scales past
// both bounds and borders past theirs are still clamped here.
constexpr int kMaxSide = 128;

std::vector<uint8_t> Inflate(std::span<const uint8_t> compressed, size_t size) {
  std::vector<uint8_t> rows(size);
  uLongf n = static_cast<uLongf>(rows.size());
  Check(uncompress(rows.data(), &n, compressed.data(), static_cast<uLong>(compressed.size())) ==
            Z_OK &&
        n == rows.size());
  return rows;
}

void CheckPng(std::span<const uint8_t> bytes, const common::QrSymbol& symbol, int scale,
              int border) {
  common::ByteReader r(bytes);
  std::span<const uint8_t> part;
  Check(r.Take(8, &part) && part[0] == 0x89 && part[1] == 'P');
  const uint32_t side = static_cast<uint32_t>((symbol.size + 2 * border) * scale);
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
  const std::vector<uint8_t> rows = Inflate(compressed, static_cast<size_t>(side) * (1 + side));
  for (size_t y = 0; y < side; ++y) {
    const uint8_t* row = rows.data() + y * (1 + side);
    Check(row[0] == 0);
    const int my = static_cast<int>(y) / scale - border;
    for (size_t x = 0; x < side; ++x) {
      const int mx = static_cast<int>(x) / scale - border;
      const bool inside = mx >= 0 && my >= 0 && mx < symbol.size && my < symbol.size;
      Check(row[1 + x] == (inside && symbol.Dark(mx, my) ? 0x00 : 0xFF));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  // Scales and borders a little beyond both bounds, to exercise the clamping.
  const int scale = static_cast<int8_t>(data[0]) % (common::kMaxQrScale + 3);
  const int border = static_cast<int8_t>(data[1]) % (common::kMaxQrBorder + 3);
  const std::span<const uint8_t> bits(data + 4, size - 4);

  common::QrSymbol symbol;
  // 0 and a few past the largest symbol are malformed; the rest are drawn.
  const int wanted = data[2] % (kMaxDrawnModules + 3);
  symbol.size = wanted <= kMaxDrawnModules ? wanted : common::kMaxQrModules + 1 + wanted % 2;
  size_t modules = static_cast<size_t>(symbol.size) * static_cast<size_t>(symbol.size);
  if ((data[3] & 1) && modules > 0) --modules;
  symbol.dark.resize(modules);
  for (size_t i = 0; i < modules && i / 8 < bits.size(); ++i) {
    symbol.dark[i] = (bits[i / 8] >> (i % 8)) & 1;
  }
  const bool valid = symbol.size >= 1 && symbol.size <= common::kMaxQrModules &&
                     modules == static_cast<size_t>(symbol.size) * symbol.size;

  const int clampedBorder = std::clamp(border, 0, common::kMaxQrBorder);
  const int side = (symbol.size + 2 * clampedBorder) * std::clamp(scale, 1, common::kMaxQrScale);
  const int drawn = side > kMaxSide ? 1 : scale;
  const std::vector<uint8_t> png = common::QrPng(symbol, drawn, border);
  Check(png.empty() == !valid);
  if (valid) CheckPng(png, symbol, std::clamp(drawn, 1, common::kMaxQrScale), clampedBorder);
  return 0;
}
