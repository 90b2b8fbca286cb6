/*
 * Checks the exported C functions of liblinkwell.so against known outputs and their stated
 * refusals, mostly by filling the output with a marker byte and seeing which bytes a call
 * overwrote. The MD5 context tests read the 88-byte struct as raw bytes, as an outside caller
 * would. Two tests inspect the built library itself: `nm` lists its defined dynamic symbols, and a
 * Python ctypes script loads it by path and calls PasswordHash, so both need the library in the
 * test binary directory and those tools on the path.
 */
#include "station/connection/crypto_exports.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "platform/testing/temp_machine.h"
#include "station/connection/crypto_testing.h"
#include "station/connection/md5.h"

namespace station::crypto {
namespace {

using testing::AsBytes;
using testing::ToHex;

// The expected dynamic symbol table: compared as a set with nm's output, and comma-joined for the
// Python script.
const std::set<std::string> kExports = {"hmac_sha1", "PasswordHash", "PRF",
                                        "md5Reset",  "md5Proc",      "md5Updata",
                                        "md5Finish", "hmac_md5",     "aes_unwrap_128"};

// Views a literal's characters as the byte pointers the exports take; lengths are always passed
// separately, so no terminator is counted.
const uint8_t* U(const char* s) {
  return reinterpret_cast<const uint8_t*>(s);
}

TEST(Exports, PasswordHashWritesFortyBytesOrNothing) {
  // 48 marked bytes: the first 32 carry the key, and bytes 40 to 47 still reading 0xAA show the
  // call writes no more than its 40.
  std::array<uint8_t, 48> out;
  out.fill(0xAA);
  ASSERT_EQ(PasswordHash("password", U("IEEE"), 4, out.data()), 1);
  EXPECT_EQ(ToHex(std::span(out).first(32)),
            "f42c6fc52df0ebef9ebb4b90b38a5f902e83fe1b135a70e23aed762e9710a12e");
  EXPECT_EQ(ToHex(std::span(out).subspan(40)), "aaaaaaaaaaaaaaaa");

  const std::string long64(64, 'p'), short7(7, 'p');
  struct Case {
    const char* pass;
    const uint8_t* ssid;
    int32_t ssidLength;
  };
  const uint8_t ssid33[33] = {};
  // One case per refusal: 64 and 7 characters, a 33-byte SSID, a negative SSID length, and a null
  // pass phrase or SSID.
  const Case refused[] = {
      {long64.c_str(), U("IEEE"), 4}, {short7.c_str(), U("IEEE"), 4}, {"password", ssid33, 33},
      {"password", U("IEEE"), -1},    {nullptr, U("IEEE"), 4},        {"password", nullptr, 4},
  };
  for (const Case& c : refused) {
    out.fill(0xAA);
    EXPECT_EQ(PasswordHash(c.pass, c.ssid, c.ssidLength, out.data()), 0) << c.ssidLength;
    // All 48 bytes, 96 hex digits, must still be 0xAA: a refused call writes nothing.
    EXPECT_EQ(ToHex(out), std::string(96, 'a')) << c.ssidLength;
  }
}

TEST(Exports, PrfWritesWholeBlocks) {
  const uint8_t key[16] = {1};
  struct Case {
    int32_t length;
    size_t written;
  };
  // Lengths round up to whole 20-byte blocks: 1 and 20 give 20, 21 gives 40, 64 gives 80; zero and
  // negative write nothing.
  const Case cases[] = {{1, 20}, {20, 20}, {21, 40}, {64, 80}, {0, 0}, {-5, 0}};
  for (const Case& c : cases) {
    std::array<uint8_t, 100> out;
    out.fill(0xEE);
    PRF(key, 16, U("label"), 5, U("data"), 4, out.data(), c.length);
    size_t untouched = 0;
    while (untouched < out.size() && out[out.size() - 1 - untouched] == 0xEE) ++untouched;
    EXPECT_EQ(out.size() - untouched, c.written) << c.length;
  }
}

TEST(Exports, PrfRefusesAnInputOverTheBlock) {
  const uint8_t key[16] = {1};
  const std::vector<uint8_t> prefix(1000, 'L'), data(95, 'D');
  std::array<uint8_t, 20> out;
  out.fill(0xEE);
  // 1000 + 95 + 2 = 1097 bytes, one over the 1096 limit, so nothing is written.
  PRF(key, 16, prefix.data(), 1000, data.data(), 95, out.data(), 20);
  EXPECT_EQ(ToHex(out), std::string(40, 'e'));
  // With 94 data bytes the total is exactly 1096, which is accepted.
  PRF(key, 16, prefix.data(), 1000, data.data(), 94, out.data(), 20);
  EXPECT_NE(ToHex(out), std::string(40, 'e'));
}

// Every export that takes a length, called with a negative one: nothing written, no crash.
TEST(Exports, NegativeLengthsDoNothing) {
  const uint8_t buffer[64] = {7};
  std::array<uint8_t, 40> out;
  Md5Context context;
  // Reset so count and fill start at 0, letting the closing checks show md5Updata with -1 absorbed
  // nothing.
  md5Reset(&context);
  const std::vector<std::function<void()>> calls = {
      [&] { hmac_sha1(buffer, -1, buffer, 16, out.data()); },
      [&] { hmac_sha1(buffer, 8, buffer, -1, out.data()); },
      [&] { hmac_sha1(buffer, 8, buffer, 65, out.data()); },
      [&] { hmac_md5(buffer, -1, buffer, 16, out.data()); },
      [&] { hmac_md5(buffer, 8, buffer, INT32_MIN, out.data()); },
      [&] { hmac_md5(buffer, 8, buffer, 65, out.data()); },
      [&] { PRF(buffer, -1, buffer, 4, buffer, 4, out.data(), 20); },
      [&] { PRF(buffer, 16, buffer, -1, buffer, 4, out.data(), 20); },
      [&] { PRF(buffer, 16, buffer, 4, buffer, -1, out.data(), 20); },
      [&] { PasswordHash("password", buffer, INT32_MIN, out.data()); },
      [&] { md5Updata(buffer, -1, &context); },
  };
  for (size_t i = 0; i < calls.size(); ++i) {
    // Re-marked before every call so each is judged alone; 40 bytes of 0x55 are 80 '5' digits.
    out.fill(0x55);
    calls[i]();
    EXPECT_EQ(ToHex(out), std::string(80, '5')) << "call " << i;
  }
  EXPECT_EQ(context.count, 0u);
  EXPECT_EQ(context.fill, 0u);
}

TEST(Exports, HmacsAndUnwrapWriteTheirResult) {
  std::array<uint8_t, 20> sha1{};
  hmac_sha1(U("what do ya want for nothing?"), 28, U("Jefe"), 4, sha1.data());
  EXPECT_EQ(ToHex(sha1), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
  std::array<uint8_t, 16> md5{};
  hmac_md5(U("what do ya want for nothing?"), 28, U("Jefe"), 4, md5.data());
  EXPECT_EQ(ToHex(md5), "750c783e6ab0b503eaa86e310a5db738");

  // A 16-byte KEK and 24 wrapped bytes, the sizes aes_unwrap_128 reads.
  const auto kek = testing::FromHex("000102030405060708090A0B0C0D0E0F");
  const auto wrapped = testing::FromHex("1FA68B0A8112B447AEF34BD8FB5A7B829D3E862371D2CFE5");
  std::array<uint8_t, 16> key{};
  aes_unwrap_128(wrapped.data(), kek.data(), key.data());
  EXPECT_EQ(ToHex(key), "00112233445566778899aabbccddeeff");
}

TEST(Exports, Md5ContextInPiecesEqualsOneShot) {
  const std::string message = "The MD5 context travels between callers as 88 plain bytes.";
  // Piece sizes 1, 7, 13, ... up to the message length, so splits land at varying offsets in the
  // 64-byte block.
  for (size_t piece = 1; piece <= message.size(); piece += 6) {
    Md5Context context;
    md5Reset(&context);
    for (size_t done = 0; done < message.size(); done += piece) {
      const size_t n = std::min(piece, message.size() - done);
      md5Updata(U(message.c_str()) + done, static_cast<int32_t>(n), &context);
    }
    md5Finish(&context);
    EXPECT_EQ(context.fill, 0u);
    EXPECT_EQ(context.count, message.size());
    // The digest is the state words read little-endian, straight from the context's bytes.
    uint8_t bytes[sizeof(Md5Context)];
    std::memcpy(bytes, &context, sizeof bytes);
    EXPECT_EQ(ToHex(std::span(bytes).first(16)), ToHex(Md5Hash(AsBytes(message)))) << piece;
  }
}

std::string LibraryPath() {
  return (platform::testing::BinDir() / "liblinkwell.so").string();
}

TEST(SharedLibrary, ExportsExactlyTheNineFunctions) {
  std::string out;
  // --defined-only drops imported symbols; each remaining line is read as address, type and name.
  ASSERT_EQ(platform::testing::RunCommand("nm -D --defined-only '" + LibraryPath() + "'", &out), 0);
  std::set<std::string> defined;
  std::istringstream lines(out);
  std::string address, type, name;
  while (lines >> address >> type >> name) defined.insert(name);
  // Set equality fails on an extra exported symbol as well as a missing one.
  EXPECT_EQ(defined, kExports);
}

TEST(SharedLibrary, LoadsInAnotherProgramAndDerivesThePsk) {
  // Python's ctypes stands in for an outside user of the export table.
  const std::string script =
      "import ctypes, sys\n"
      "lib = ctypes.CDLL(sys.argv[1])\n"
      "names = sys.argv[2].split(',')\n"
      "missing = [n for n in names if not hasattr(lib, n)]\n"
      "out = ctypes.create_string_buffer(40)\n"
      "ok = lib.PasswordHash(b'password', b'IEEE', 4, out)\n"
      "print(ok, out.raw[:32].hex(), ','.join(missing) or 'none')\n";
  std::string names;
  for (const std::string& n : kExports) names += (names.empty() ? "" : ",") + n;
  std::string out;
  ASSERT_EQ(platform::testing::RunCommand(
                "python3 -c \"" + script + "\" '" + LibraryPath() + "' " + names, &out),
            0);
  // The return 1, the same 32-byte key as the C++ test, and no name missing from the loaded
  // library.
  EXPECT_EQ(out, "1 f42c6fc52df0ebef9ebb4b90b38a5f902e83fe1b135a70e23aed762e9710a12e none\n");
}

}  // namespace
}  // namespace station::crypto
