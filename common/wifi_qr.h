// Joining a network by QR code: the common "WIFI:" text a phone's camera reads, its QR symbol
// (libqrencode) and that symbol as a PNG picture.
//
//   WIFI:T:WEP;S:<ssid>;P:<key>;;     WEP
//   WIFI:T:WPA;S:<ssid>;P:<key>;;     WPA/WPA2 with a pass phrase
//   WIFI:T:nopass;S:<ssid>;;          open
// In the SSID and the key, '\', ';', ',', ':' and '"' are escaped with a backslash.
//
// The texts and pictures of a protected network hold its key: callers wipe them
// (common/secret.h) when done and never log them. A symbol wipes its modules itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/secret.h"

namespace common {

enum class WifiSecurity { Open, Wep, Wpa };

// The field with '\', ';', ',', ':' and '"' escaped.
std::string EscapeWifiQrField(std::string_view text);
// The whole text; the key is left out for an open network. The result is built in one buffer
// of its final size, so no partial copy of the key is left behind in a freed one.
std::string WifiQrText(std::string_view ssid, WifiSecurity security, std::string_view key);

// The largest symbol (version 40) is 177 modules on a side.
inline constexpr int kMaxQrModules = 177;

// A QR symbol: `size` x `size` modules, row by row, 1 for dark. The modules are wiped when the
// symbol goes (they spell out the key).
struct QrSymbol {
  int size = 0;
  std::vector<uint8_t> dark;
  bool Dark(int x, int y) const { return dark[static_cast<size_t>(y * size + x)] != 0; }

  QrSymbol() = default;
  QrSymbol(const QrSymbol&) = default;
  QrSymbol(QrSymbol&&) noexcept = default;
  QrSymbol& operator=(const QrSymbol&) = default;
  QrSymbol& operator=(QrSymbol&&) noexcept = default;
  ~QrSymbol() { Wipe(&dark); }
};

// The symbol of `text` (byte mode, error correction level M); nullopt when the text does not fit
// a QR symbol (at most 2331 bytes at level M) or the encoder fails. The text is read in place;
// the encoder's copy of the modules is wiped before it is freed.
std::optional<QrSymbol> EncodeQr(std::string_view text);

// Bounds of the picture: `scale` is clamped to 1..kMaxQrScale pixels per module and `border` to
// 0..kMaxQrBorder modules, so the largest picture is (177 + 2 * 16) * 16 = 3344 pixels square.
inline constexpr int kMaxQrScale = 16;
inline constexpr int kMaxQrBorder = 16;

// The symbol as an 8-bit greyscale PNG: `scale` pixels per module and a quiet zone of `border`
// modules on every side (black on white; clamped as above). Signature, IHDR, IDAT chunks of at
// most 16 KiB holding the zlib stream of the rows (filter 0 each), IEND. Empty when the symbol is
// not a valid one (size 1..177, size * size modules) or zlib fails.
std::vector<uint8_t> QrPng(const QrSymbol& symbol, int scale = 8, int border = 4);

}  // namespace common
