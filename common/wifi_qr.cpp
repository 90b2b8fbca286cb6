#include "common/wifi_qr.h"

#include <qrencode.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <span>
#include <utility>

#include "common/bytes.h"
#include "common/secret.h"

namespace common {
namespace {

constexpr std::string_view kSpecial = "\\;,:\"";

bool Special(char c) {
  return kSpecial.find(c) != std::string_view::npos;
}

size_t EscapedSize(std::string_view text) {
  return text.size() + static_cast<size_t>(std::count_if(text.begin(), text.end(), Special));
}

void AppendEscaped(std::string* out, std::string_view text) {
  for (char c : text) {
    if (Special(c)) out->push_back('\\');
    out->push_back(c);
  }
}

// ---- PNG ----

constexpr std::array<uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kGrey = 0;           // colour type: greyscale
constexpr uint8_t kFilterNone = 0;     // filter type of every row
constexpr size_t kIdatSize = 16384;    // the most data one IDAT chunk carries
constexpr uint8_t kDarkPixel = 0x00;   // black
constexpr uint8_t kLightPixel = 0xFF;  // white

void PutU32Be(ByteWriter& w, uint32_t v) {
  std::array<uint8_t, 4> bytes{};
  StoreU32Be(bytes.data(), v);
  w.Bytes(bytes);
}

// Makes room for `extra` more bytes; the old buffer, which holds part of the picture, is wiped
// rather than left behind by the vector's own growth.
void Reserve(std::vector<uint8_t>* v, size_t extra) {
  if (v->capacity() - v->size() >= extra) return;
  std::vector<uint8_t> bigger;
  bigger.reserve(std::max(2 * v->capacity(), v->size() + extra));
  bigger.assign(v->begin(), v->end());
  Wipe(v);
  *v = std::move(bigger);
}

// Length, type, data and the CRC-32 of type and data. `data` is at most kIdatSize bytes.
void PutChunk(std::vector<uint8_t>* png, std::string_view type, std::span<const uint8_t> data) {
  Reserve(png, 12 + data.size());
  ByteWriter w(png);
  PutU32Be(w, static_cast<uint32_t>(data.size()));
  const std::span<const uint8_t> typeBytes = AsBytes(type);
  w.Bytes(typeBytes);
  w.Bytes(data);
  uLong crc = crc32(0L, typeBytes.data(), static_cast<uInt>(typeBytes.size()));
  // crc32() with a null buffer returns the initial value, so an empty chunk is not passed on.
  if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
  PutU32Be(w, static_cast<uint32_t>(crc));
}

// zlib's buffers hold the picture's rows, and so the modules of a key: they are wiped when zlib
// frees them. Each block keeps its size in front of it.
constexpr size_t kBlockHeader = alignof(std::max_align_t);
static_assert(kBlockHeader >= sizeof(size_t));

voidpf WipingAlloc(voidpf, uInt items, uInt size) {
  if (size != 0 && items > (SIZE_MAX - kBlockHeader) / size) return Z_NULL;
  const size_t n = size_t{items} * size;
  auto* block = static_cast<unsigned char*>(std::malloc(kBlockHeader + n));
  if (!block) return Z_NULL;
  std::memcpy(block, &n, sizeof n);
  return block + kBlockHeader;
}

void WipingFree(voidpf, voidpf address) {
  if (!address) return;
  unsigned char* block = static_cast<unsigned char*>(address) - kBlockHeader;
  size_t n = 0;
  std::memcpy(&n, block, sizeof n);
  Wipe(block, kBlockHeader + n);
  std::free(block);
}

// Compresses what z.next_in holds, writing an IDAT chunk each time `buffer` fills. With Z_FINISH
// the stream is ended; the caller writes what remains in `buffer`.
bool Deflate(z_stream& z, int flush, std::vector<uint8_t>& buffer, std::vector<uint8_t>* png) {
  for (;;) {
    const int r = deflate(&z, flush);
    if (r == Z_STREAM_ERROR) return false;
    if (r == Z_STREAM_END) return true;
    if (z.avail_out == 0) {
      PutChunk(png, "IDAT", buffer);
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      continue;
    }
    // Room left in the buffer: without Z_FINISH all input was taken; with it the stream should
    // have ended.
    return flush == Z_NO_FLUSH;
  }
}

// One row of pixels (its filter byte first) for module row `y`, which may lie in the quiet zone.
void FillRow(const QrSymbol& symbol, int y, int scale, int border, std::vector<uint8_t>* row) {
  size_t at = 0;
  (*row)[at++] = kFilterNone;
  for (int x = -border; x < symbol.size + border; ++x) {
    const bool inside = x >= 0 && y >= 0 && x < symbol.size && y < symbol.size;
    const uint8_t pixel = inside && symbol.Dark(x, y) ? kDarkPixel : kLightPixel;
    for (int i = 0; i < scale; ++i) (*row)[at++] = pixel;
  }
}

// The compressed rows as IDAT chunks; false when zlib fails.
bool PutImageData(const QrSymbol& symbol, int scale, int border, size_t width,
                  std::vector<uint8_t>* png) {
  z_stream z{};
  z.zalloc = WipingAlloc;
  z.zfree = WipingFree;
  if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK) return false;
  std::vector<uint8_t> row(1 + width);
  std::vector<uint8_t> buffer(kIdatSize);
  z.next_out = buffer.data();
  z.avail_out = static_cast<uInt>(buffer.size());
  bool ok = true;
  for (int y = -border; ok && y < symbol.size + border; ++y) {
    FillRow(symbol, y, scale, border, &row);
    for (int i = 0; ok && i < scale; ++i) {
      z.next_in = row.data();
      z.avail_in = static_cast<uInt>(row.size());
      ok = Deflate(z, Z_NO_FLUSH, buffer, png);
    }
  }
  ok = ok && Deflate(z, Z_FINISH, buffer, png);
  if (ok && z.avail_out < buffer.size()) {
    PutChunk(png, "IDAT", std::span(buffer).first(buffer.size() - z.avail_out));
  }
  deflateEnd(&z);
  Wipe(&row);
  Wipe(&buffer);
  return ok;
}

}  // namespace

std::string EscapeWifiQrField(std::string_view text) {
  std::string out;
  out.reserve(EscapedSize(text));
  AppendEscaped(&out, text);
  return out;
}

std::string WifiQrText(std::string_view ssid, WifiSecurity security, std::string_view key) {
  std::string_view type;
  switch (security) {
    case WifiSecurity::Open:
      type = "nopass";
      break;
    case WifiSecurity::Wep:
      type = "WEP";
      break;
    case WifiSecurity::Wpa:
      type = "WPA";
      break;
  }
  const bool withKey = security != WifiSecurity::Open;
  constexpr std::string_view kHead = "WIFI:T:";
  constexpr std::string_view kSsid = ";S:";
  constexpr std::string_view kKey = ";P:";
  constexpr std::string_view kEnd = ";;";
  std::string out;
  out.reserve(kHead.size() + type.size() + kSsid.size() + EscapedSize(ssid) +
              (withKey ? kKey.size() + EscapedSize(key) : 0) + kEnd.size());
  out += kHead;
  out += type;
  out += kSsid;
  AppendEscaped(&out, ssid);
  if (withKey) {
    out += kKey;
    AppendEscaped(&out, key);
  }
  out += kEnd;
  return out;
}

std::optional<QrSymbol> EncodeQr(std::string_view text) {
  if (text.empty() || text.size() > INT_MAX) return std::nullopt;
  // Byte mode from the text in place (no terminated copy); version 0 lets the encoder choose
  // the smallest symbol that holds it.
  QRcode* code =
      QRcode_encodeData(static_cast<int>(text.size()),
                        reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_M);
  if (!code) return std::nullopt;
  std::optional<QrSymbol> symbol;
  if (code->width > 0 && code->width <= kMaxQrModules && code->data) {
    symbol.emplace();
    symbol->size = code->width;
    const size_t modules = static_cast<size_t>(code->width) * static_cast<size_t>(code->width);
    symbol->dark.resize(modules);
    // The low bit of each byte is the module's colour; the others say what kind of module it is.
    for (size_t i = 0; i < modules; ++i) symbol->dark[i] = code->data[i] & 1;
    Wipe(code->data, modules);
  }
  QRcode_free(code);
  return symbol;
}

std::vector<uint8_t> QrPng(const QrSymbol& symbol, int scale, int border) {
  if (symbol.size < 1 || symbol.size > kMaxQrModules ||
      symbol.dark.size() != static_cast<size_t>(symbol.size) * static_cast<size_t>(symbol.size)) {
    return {};
  }
  scale = std::clamp(scale, 1, kMaxQrScale);
  border = std::clamp(border, 0, kMaxQrBorder);
  const size_t side = static_cast<size_t>(symbol.size + 2 * border) * static_cast<size_t>(scale);

  std::vector<uint8_t> png;
  png.reserve(kIdatSize);
  ByteWriter w(&png);
  w.Bytes(kPngSignature);
  std::vector<uint8_t> header;
  ByteWriter h(&header);
  PutU32Be(h, static_cast<uint32_t>(side));  // width
  PutU32Be(h, static_cast<uint32_t>(side));  // height
  h.U8(8);                                   // bit depth
  h.U8(kGrey);
  h.U8(0);  // compression: deflate
  h.U8(0);  // filter method: adaptive, every row with its filter type
  h.U8(0);  // no interlace
  PutChunk(&png, "IHDR", header);
  if (!PutImageData(symbol, scale, border, side, &png)) {
    Wipe(&png);
    return {};
  }
  PutChunk(&png, "IEND", {});
  return png;
}

}  // namespace common
