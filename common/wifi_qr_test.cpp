// The Wi-Fi QR code: the escaping and the three forms of the text, the encoder's limits, the
// PNG's chunks and pixels checked against the symbol, and the picture read back by Debian's
// zbarimg (zbar-tools).
#include "common/wifi_qr.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "platform/command.h"
#include "platform/testing/qr_reader.h"
#include "platform/testing/temp_machine.h"

namespace common {
namespace {

// ---- The text ----

TEST(WifiQrText, EscapesTheFiveSpecialCharactersAndNothingElse) {
  struct Case {
    const char* text;
    const char* escaped;
  };
  // Each special character gains one backslash, and every other byte, UTF-8 included, passes as it
  // is. So the result is the input's size plus its count of specials: "a;b,c:d\\e\"f" is 11 bytes
  // with 5 specials and becomes 16.
  const Case cases[] = {
      {"", ""},
      {"HomeNet 5G", "HomeNet 5G"},
      {";", "\\;"},
      {",", "\\,"},
      {":", "\\:"},
      {"\\", "\\\\"},
      {"\"", "\\\""},
      {"a;b,c:d\\e\"f", "a\\;b\\,c\\:d\\\\e\\\"f"},
      {";;", "\\;\\;"},
      {"\\;", "\\\\\\;"},  // an escaped-looking pair is two characters to escape
      {"=&'<>*?!", "=&'<>*?!"},
      {"Café ☕ 東京", "Café ☕ 東京"},  // UTF-8 bytes pass untouched
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EscapeWifiQrField(c.text), c.escaped);
  }
}

TEST(WifiQrText, TheThreeFormsEscapeSsidAndKey) {
  struct Case {
    const char* ssid;
    WifiSecurity security;
    const char* key;
    const char* text;
  };
  // In the My;Net case the key ends in ';', so its escaped "\;" runs into the closing ";;" and the
  // text ends in three semicolons. An empty SSID still keeps its "S:" field.
  const Case cases[] = {
      {"OfficeWEP", WifiSecurity::Wep, "abcde", "WIFI:T:WEP;S:OfficeWEP;P:abcde;;"},
      {"OfficeWEP", WifiSecurity::Wep, "0102030405", "WIFI:T:WEP;S:OfficeWEP;P:0102030405;;"},
      {"LabWPA", WifiSecurity::Wpa, "correct horse", "WIFI:T:WPA;S:LabWPA;P:correct horse;;"},
      {"Cafe", WifiSecurity::Open, "", "WIFI:T:nopass;S:Cafe;;"},
      // An open network's key is left out even when one is given.
      {"Cafe", WifiSecurity::Open, "leftover", "WIFI:T:nopass;S:Cafe;;"},
      {"My;Net", WifiSecurity::Wpa, "p:a,s\\s\"w;",
       "WIFI:T:WPA;S:My\\;Net;P:p\\:a\\,s\\\\s\\\"w\\;;;"},
      {"", WifiSecurity::Open, "", "WIFI:T:nopass;S:;;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(WifiQrText(c.ssid, c.security, c.key), c.text);
  }
}

// ---- The symbol ----

TEST(WifiQrSymbol, AShortTextGivesAWellFormedSymbol) {
  const std::optional<QrSymbol> symbol = EncodeQr("WIFI:T:WPA;S:LabWPA;P:correct horse;;");
  ASSERT_TRUE(symbol.has_value());
  // Versions 1..40 are 21..177 modules in steps of four.
  EXPECT_GE(symbol->size, 21);
  EXPECT_EQ((symbol->size - 21) % 4, 0);
  ASSERT_EQ(symbol->dark.size(), static_cast<size_t>(symbol->size * symbol->size));
  const int n = symbol->size;
  // The finder pattern's corner and centre, its light ring and the separator beside it.
  EXPECT_TRUE(symbol->Dark(0, 0));
  EXPECT_TRUE(symbol->Dark(3, 3));
  EXPECT_FALSE(symbol->Dark(1, 1));
  EXPECT_FALSE(symbol->Dark(7, 0));
  // The top-right and bottom-left corners belong to the other two finders; the bottom-right corner
  // has none, so it is not checked.
  EXPECT_TRUE(symbol->Dark(n - 1, 0));
  EXPECT_TRUE(symbol->Dark(0, n - 1));
  // The one module that is always dark sits left of the bottom-left finder, not above the
  // top-right one: it tells rows from columns.
  EXPECT_TRUE(symbol->Dark(8, n - 8));
}

TEST(WifiQrSymbol, TheLargestSymbolHoldsItsCapacityAndNoMore) {
  // Version 40 at level M holds 2331 bytes in byte mode.
  const std::optional<QrSymbol> largest = EncodeQr(std::string(2331, 'x'));
  ASSERT_TRUE(largest.has_value());
  EXPECT_EQ(largest->size, kMaxQrModules);
  // One byte past the capacity already gives nullopt.
  EXPECT_FALSE(EncodeQr(std::string(2332, 'x')).has_value());
  // The text goes to EncodeQr unescaped, so this is simply 10000 bytes, far past the capacity.
  EXPECT_FALSE(EncodeQr(std::string(10000, ';')).has_value());
  // An empty text is refused by EncodeQr's own check, before the encoder is called.
  EXPECT_FALSE(EncodeQr("").has_value());
}

// ---- The PNG ----

struct Png {
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t bitDepth = 0;
  uint8_t colourType = 0;
  // These start at 0xFF rather than 0, so a picture with no IHDR cannot pass the checks that
  // expect 0.
  uint8_t compression = 0xFF;
  uint8_t filterMethod = 0xFF;
  uint8_t interlace = 0xFF;
  std::vector<std::string> chunks;  // types in order
  std::vector<size_t> idatSizes;
  std::vector<uint8_t> pixels;  // the inflated rows, filter bytes included
};

// Reads the picture chunk by chunk; a failure names what was wrong.
::testing::AssertionResult ReadPng(std::span<const uint8_t> bytes, Png* png) {
  // The signature is spelled out here again, so the test does not rest on the writer's own
  // constant.
  constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  ByteReader r(bytes);
  std::span<const uint8_t> signature;
  if (!r.Take(8, &signature) || !std::equal(signature.begin(), signature.end(), kSignature)) {
    return ::testing::AssertionFailure() << "no PNG signature";
  }
  std::vector<uint8_t> compressed;
  while (!r.AtEnd()) {
    std::span<const uint8_t> length, typeAndData, crc;
    // The stored length counts only the data, so 4 is added for the type; the CRC follows as 4
    // more bytes.
    if (!r.Take(4, &length) || !r.Take(4 + LoadU32Be(length.data()), &typeAndData) ||
        !r.Take(4, &crc)) {
      return ::testing::AssertionFailure() << "chunk cut short at " << r.Position();
    }
    const std::string type(typeAndData.begin(), typeAndData.begin() + 4);
    const std::span<const uint8_t> data = typeAndData.subspan(4);
    // crc32(0, nullptr, 0) gives zlib's initial value. The CRC covers the type and the data but
    // not the length.
    const uLong computed =
        crc32(crc32(0L, nullptr, 0), typeAndData.data(), static_cast<uInt>(typeAndData.size()));
    if (computed != LoadU32Be(crc.data())) {
      return ::testing::AssertionFailure() << "bad CRC in " << type;
    }
    // Every type is recorded, unknown ones too, so the tests can check the whole order of the
    // chunks.
    png->chunks.push_back(type);
    if (type == "IHDR") {
      if (data.size() != 13) return ::testing::AssertionFailure() << "IHDR of " << data.size();
      png->width = LoadU32Be(data.data());
      png->height = LoadU32Be(data.data() + 4);
      png->bitDepth = data[8];
      png->colourType = data[9];
      png->compression = data[10];
      png->filterMethod = data[11];
      png->interlace = data[12];
    } else if (type == "IDAT") {
      png->idatSizes.push_back(data.size());
      compressed.insert(compressed.end(), data.begin(), data.end());
    } else if (type == "IEND" && !data.empty()) {
      return ::testing::AssertionFailure() << "IEND with data";
    }
  }
  // The rows are height times (one filter byte plus width greyscale pixels). For example, 21
  // modules at scale 3 with border 2 give a side of 75 and 75 * 76 = 5700 bytes.
  png->pixels.resize(static_cast<size_t>(png->height) * (1 + png->width));
  uLongf size = static_cast<uLongf>(png->pixels.size());
  // uncompress fails when the data would overflow the buffer, and the size check catches data that
  // stops short, so the data must inflate to the rows exactly.
  if (uncompress(png->pixels.data(), &size, compressed.data(),
                 static_cast<uLong>(compressed.size())) != Z_OK ||
      size != png->pixels.size()) {
    return ::testing::AssertionFailure() << "the image data does not inflate to the rows";
  }
  return ::testing::AssertionSuccess();
}

// A failed encode counts as a test failure, and an empty symbol is returned so the test goes on;
// QrPng gives an empty picture for it.
QrSymbol Symbol(std::string_view text) {
  std::optional<QrSymbol> symbol = EncodeQr(text);
  EXPECT_TRUE(symbol.has_value()) << text;
  return symbol.value_or(QrSymbol{});
}

TEST(WifiQrPng, ChunksHeaderAndPixelsMatchTheSymbol) {
  const QrSymbol symbol = Symbol("WIFI:T:WEP;S:OfficeWEP;P:abcde;;");
  constexpr int kScale = 3;
  constexpr int kBorder = 2;
  const std::vector<uint8_t> bytes = QrPng(symbol, kScale, kBorder);
  Png png;
  ASSERT_TRUE(ReadPng(bytes, &png));

  const uint32_t side = static_cast<uint32_t>((symbol.size + 2 * kBorder) * kScale);
  EXPECT_EQ(png.width, side);
  EXPECT_EQ(png.height, side);
  EXPECT_EQ(png.bitDepth, 8);
  EXPECT_EQ(png.colourType, 0);  // greyscale
  EXPECT_EQ(png.compression, 0);
  EXPECT_EQ(png.filterMethod, 0);
  EXPECT_EQ(png.interlace, 0);
  ASSERT_GE(png.chunks.size(), 3u);
  EXPECT_EQ(png.chunks.front(), "IHDR");
  EXPECT_EQ(png.chunks.back(), "IEND");
  for (size_t i = 1; i + 1 < png.chunks.size(); ++i) EXPECT_EQ(png.chunks[i], "IDAT") << i;

  // Every pixel: the module it falls in (black when dark), white in the quiet zone.
  const size_t stride = 1 + side;
  for (uint32_t y = 0; y < side; ++y) {
    ASSERT_EQ(png.pixels[y * stride], 0) << "filter of row " << y;
    for (uint32_t x = 0; x < side; ++x) {
      // A pixel maps back to module x / scale - border: at scale 3 and border 2, pixels 0 to 5 lie
      // in the quiet zone and pixel 6 is module 0.
      const int mx = static_cast<int>(x) / kScale - kBorder;
      const int my = static_cast<int>(y) / kScale - kBorder;
      const bool inside = mx >= 0 && my >= 0 && mx < symbol.size && my < symbol.size;
      const uint8_t expected = inside && symbol.Dark(mx, my) ? 0x00 : 0xFF;
      ASSERT_EQ(png.pixels[y * stride + 1 + x], expected) << x << "," << y;
    }
  }
}

TEST(WifiQrPng, ScaleAndBorderAreClampedToTheirBounds) {
  const QrSymbol symbol = Symbol("WIFI:T:nopass;S:Cafe;;");
  struct Case {
    int scale, border;
    int pixelsPerModule, quietModules;
  };
  // A scale of 0 is raised to 1 and negative values to their lower bounds. 1 << 30 checks that the
  // clamping comes before any size is multiplied out, which would otherwise overflow.
  const Case cases[] = {
      {1, 0, 1, 0},
      {0, 4, 1, 4},
      {-7, -3, 1, 0},
      {kMaxQrScale, kMaxQrBorder, kMaxQrScale, kMaxQrBorder},
      {kMaxQrScale + 1, kMaxQrBorder + 1, kMaxQrScale, kMaxQrBorder},
      {1 << 30, 1 << 30, kMaxQrScale, kMaxQrBorder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.scale << " " << c.border);
    Png png;
    ASSERT_TRUE(ReadPng(QrPng(symbol, c.scale, c.border), &png));
    EXPECT_EQ(png.width,
              static_cast<uint32_t>((symbol.size + 2 * c.quietModules) * c.pixelsPerModule));
  }
}

TEST(WifiQrPng, ALargePictureSpreadsOverSeveralIdatChunks) {
  // A 177-module symbol of varied bytes at the largest scale: megabytes of rows.
  std::string text;
  // Cycling the bytes through i * 37 % 251 gives a busy symbol. 2331 bytes, the capacity at level
  // M, force version 40, so the rows are too large for one 16384-byte IDAT chunk.
  for (int i = 0; i < 2331; ++i) text.push_back(static_cast<char>(i * 37 % 251));
  const QrSymbol symbol = Symbol(text);
  ASSERT_EQ(symbol.size, kMaxQrModules);
  Png png;
  ASSERT_TRUE(ReadPng(QrPng(symbol, kMaxQrScale, kMaxQrBorder), &png));
  EXPECT_EQ(png.width, static_cast<uint32_t>((kMaxQrModules + 2 * kMaxQrBorder) * kMaxQrScale));
  ASSERT_GT(png.idatSizes.size(), 1u);
  // No chunk may carry more than the writer's IDAT limit of 16384 bytes.
  for (size_t size : png.idatSizes) EXPECT_LE(size, 16384u);
}

TEST(WifiQrPng, AMalformedSymbolGivesNoPicture) {
  QrSymbol empty;
  QrSymbol tooLarge;
  tooLarge.size = kMaxQrModules + 1;
  // The module count matches the size of 178, so only the size bound rejects this symbol.
  tooLarge.dark.assign(static_cast<size_t>(tooLarge.size * tooLarge.size), false);
  QrSymbol short_;
  short_.size = 21;
  // One module short of 21 * 21, so only the check on the count of modules rejects it.
  short_.dark.assign(21 * 21 - 1, true);
  QrSymbol negative;
  // A negative size with no modules is rejected by the size bound before anything is multiplied.
  negative.size = -21;
  for (const QrSymbol* s : {&empty, &tooLarge, &short_, &negative}) {
    EXPECT_TRUE(QrPng(*s).empty()) << s->size;
  }
}

// ---- Read back by a real decoder ----

class WifiQrDecode : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test is skipped, not failed, when the decoder is not installed.
    if (!platform::testing::HaveQrReader()) GTEST_SKIP() << "zbarimg (zbar-tools) is missing";
  }

  // What zbarimg reads from the picture.
  std::string Decode(const std::vector<uint8_t>& png) {
    // Each call overwrites the same file. The inner block closes the stream, so the file is
    // complete before zbarimg reads it.
    const std::filesystem::path file = machine_.Root() / "qr.png";
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(png.data()),
                static_cast<std::streamsize>(png.size()));
      EXPECT_TRUE(out.good());
    }
    const std::optional<std::string> text = platform::testing::ReadQrCode(file);
    EXPECT_TRUE(text) << "zbarimg read nothing";
    // On failure an empty string comes back, so the caller's comparison fails as well.
    return text.value_or("");
  }

  platform::testing::TempMachine machine_;
};

TEST_F(WifiQrDecode, ThePictureReadsBackAsTheSameText) {
  struct Case {
    std::string text;
    int scale, border;
  };
  // The cases cover every special character in both fields, a UTF-8 SSID, a 26-digit hexadecimal
  // WEP key, an open network at scale 2, and a 64-character key at the largest scale and border.
  const Case cases[] = {
      {WifiQrText("LabWPA", WifiSecurity::Wpa, "correct horse battery"), 8, 4},
      {WifiQrText("a;b,c:d\\e\"f", WifiSecurity::Wpa, "k;e,y:\\\"!"), 8, 4},
      {WifiQrText("Café ☕ 東京", WifiSecurity::Wep, "abcde"), 8, 4},
      {WifiQrText("OfficeWEP", WifiSecurity::Wep, "0102030405060708090a0b0c0d"), 4, 4},
      {WifiQrText("Cafe", WifiSecurity::Open, ""), 2, 4},
      {WifiQrText("Hex", WifiSecurity::Wpa, std::string(64, 'f')), 16, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<QrSymbol> symbol = EncodeQr(c.text);
    ASSERT_TRUE(symbol.has_value());
    // The decoder gives back the raw payload with its backslashes, so it is compared with the
    // escaped text exactly as it was encoded.
    EXPECT_EQ(Decode(QrPng(*symbol, c.scale, c.border)), c.text);
  }
}

}  // namespace
}  // namespace common
