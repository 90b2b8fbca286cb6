// Test helpers: hex texts, deterministic random bytes, and both SHA-1 paths as test parameters.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "station/connection/sha1.h"

namespace station::crypto::testing {

// A test vector's bytes; a malformed vector fails the test and gives no bytes.
inline std::vector<uint8_t> FromHex(std::string_view hex) {
  std::optional<std::vector<uint8_t>> bytes = common::HexDecode(hex);
  EXPECT_TRUE(bytes) << "not hex: " << hex;
  return bytes.value_or(std::vector<uint8_t>{});
}

// Lower-case digits, as the vectors are written.
inline std::string ToHex(std::span<const uint8_t> bytes) {
  return common::HexEncode(bytes);
}

using common::AsBytes;

inline std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n) {
  std::vector<uint8_t> out(n);
  for (uint8_t& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

// Runs a test once per SHA-1 compression; the SHA extensions case is skipped on CPUs without
// them. The process default is restored afterwards.
class BothSha1Paths : public ::testing::TestWithParam<Sha1Path> {
 protected:
  void SetUp() override {
    if (GetParam() == Sha1Path::kShaExtensions && !ShaExtensionsAvailable()) {
      GTEST_SKIP() << "no SHA extensions on this CPU";
    }
    ASSERT_TRUE(SelectSha1Path(GetParam()));
  }
  void TearDown() override {
    SelectSha1Path(ShaExtensionsAvailable() ? Sha1Path::kShaExtensions : Sha1Path::kPortable);
  }
};

inline std::string Sha1PathName(const ::testing::TestParamInfo<Sha1Path>& info) {
  return info.param == Sha1Path::kPortable ? "Portable" : "ShaExtensions";
}

#define TARSEL_INSTANTIATE_BOTH_SHA1_PATHS(suite)                                          \
  INSTANTIATE_TEST_SUITE_P(Sha1, suite,                                                    \
                           ::testing::Values(::station::crypto::Sha1Path::kPortable,       \
                                             ::station::crypto::Sha1Path::kShaExtensions), \
                           ::station::crypto::testing::Sha1PathName)

}  // namespace station::crypto::testing

namespace station::crypto {
// Test names and CTest listings show the path by name.
inline void PrintTo(Sha1Path path, std::ostream* os) {
  *os << (path == Sha1Path::kPortable ? "portable" : "SHA extensions");
}
}  // namespace station::crypto
