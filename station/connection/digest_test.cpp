/*
 * Tests the SHA-1 and MD5 digests against known vectors and against OpenSSL's EVP digests on
 * random inputs of every length from 0 to 200 bytes, which crosses each padding and block
 * boundary. SHA-1 tests derived from BothSha1Paths run once per compression path; two
 * unparameterized tests call the compression functions and path selection directly. The MD5
 * context tests reach into count, fill and block to check the bookkeeping the exported md5
 * functions expose.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>

#include "station/connection/crypto_testing.h"
#include "station/connection/md5.h"
#include "station/connection/sha1.h"

namespace station::crypto {
namespace {

using testing::AsBytes;
using testing::RandomBytes;
using testing::ToHex;

// Sizes the buffer for the largest digest, then shrinks it to the length EVP_Digest reports, 20
// for SHA-1 and 16 for MD5; a failed call fails the test.
std::vector<uint8_t> OpenSslDigest(const EVP_MD* md, std::span<const uint8_t> data) {
  std::vector<uint8_t> out(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  EXPECT_EQ(EVP_Digest(data.data(), data.size(), out.data(), &length, md, nullptr), 1);
  out.resize(length);
  return out;
}

struct DigestCase {
  std::string message;
  const char* digest;
};

// Through BothSha1Paths, SetUp selects the parameter's path before each run and TearDown restores
// the default.
class Sha1Digests : public testing::BothSha1Paths {};

TEST_P(Sha1Digests, MatchFips180Vectors) {
  const DigestCase cases[] = {
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
  };
  for (const DigestCase& c : cases) {
    // The size rather than the text is printed, since one message is a million bytes.
    EXPECT_EQ(ToHex(Sha1Hash(AsBytes(c.message))), c.digest) << c.message.size() << " bytes";
  }
}

TEST_P(Sha1Digests, MillionAsFedInUnevenPiecesMatchTheVector) {
  const std::string million(1000000, 'a');
  Sha1 h;
  size_t done = 0;
  // Piece sizes follow piece * 7 % 193 + 1: 1, 8, 57, 14, 99, ..., always 1 to 193, so updates
  // start and end at shifting offsets within blocks.
  for (size_t piece = 1; done < million.size(); piece = piece * 7 % 193 + 1) {
    const size_t n = std::min(piece, million.size() - done);
    h.Update(AsBytes(std::string_view(million).substr(done, n)));
    done += n;
  }
  EXPECT_EQ(ToHex(h.Final()), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST_P(Sha1Digests, EqualOpenSslAcrossEveryBlockBoundary) {
  std::mt19937 rng(1);
  // Lengths 0 to 200 pass every padding case, up to three full blocks plus 8 bytes.
  for (size_t n = 0; n <= 200; ++n) {
    const std::vector<uint8_t> data = RandomBytes(rng, n);
    const Sha1Digest ours = Sha1Hash(data);
    EXPECT_EQ(ToHex(ours), ToHex(OpenSslDigest(EVP_sha1(), data))) << n << " bytes";
  }
}

// Runs each Sha1Digests test twice, named Portable and ShaExtensions.
TARSEL_INSTANTIATE_BOTH_SHA1_PATHS(Sha1Digests);

TEST(Sha1Compression, BothPathsAgreeOnArbitraryStatesAndBlockRuns) {
  if (!ShaExtensionsAvailable()) GTEST_SKIP() << "no SHA extensions on this CPU";
  std::mt19937 rng(2);
  for (size_t blocks = 1; blocks <= 4; ++blocks) {
    for (int round = 0; round < 50; ++round) {
      Sha1State portable;
      // A random chaining state, so the paths are compared beyond the standard starting state.
      for (uint32_t& w : portable) w = static_cast<uint32_t>(rng());
      Sha1State extensions = portable;
      const std::vector<uint8_t> data = RandomBytes(rng, blocks * kSha1BlockSize);
      // Both functions are called directly, bypassing the process selection, with 1 to 4 blocks
      // per call.
      Sha1CompressPortable(portable.data(), data.data(), blocks);
      Sha1CompressShaExt(extensions.data(), data.data(), blocks);
      EXPECT_EQ(portable, extensions) << blocks << " blocks, round " << round;
    }
  }
}

TEST(Sha1Compression, SelectingAPathIsSeenByTheProcess) {
  // Portable must always be selectable; the extensions path only where available, otherwise
  // portable stays current.
  ASSERT_TRUE(SelectSha1Path(Sha1Path::kPortable));
  EXPECT_EQ(CurrentSha1Path(), Sha1Path::kPortable);
  EXPECT_EQ(Sha1Compress(), &Sha1CompressPortable);
  EXPECT_EQ(SelectSha1Path(Sha1Path::kShaExtensions), ShaExtensionsAvailable());
  EXPECT_EQ(CurrentSha1Path(),
            ShaExtensionsAvailable() ? Sha1Path::kShaExtensions : Sha1Path::kPortable);
}

TEST(Md5, MatchesRfc1321Suite) {
  const DigestCase cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const DigestCase& c : cases) {
    EXPECT_EQ(ToHex(Md5Hash(AsBytes(c.message))), c.digest) << '"' << c.message << '"';
  }
}

TEST(Md5, EqualsOpenSslAcrossEveryBlockBoundary) {
  std::mt19937 rng(3);
  for (size_t n = 0; n <= 200; ++n) {
    const std::vector<uint8_t> data = RandomBytes(rng, n);
    EXPECT_EQ(ToHex(Md5Hash(data)), ToHex(OpenSslDigest(EVP_md5(), data))) << n << " bytes";
  }
}

TEST(Md5Context, FedInPiecesEqualsOneShotAndKeepsItsCounters) {
  std::mt19937 rng(4);
  for (size_t n = 0; n <= 200; ++n) {
    const std::vector<uint8_t> data = RandomBytes(rng, n);
    Md5Context context;
    Md5Reset(context);
    size_t done = 0;
    while (done < n) {
      // Pieces of 0 to 69 bytes; an empty piece must leave the counters unchanged, and after every
      // call fill equals count modulo 64.
      const size_t piece = std::min<size_t>(rng() % 70, n - done);
      Md5Update(context, std::span(data).subspan(done, piece));
      done += piece;
      ASSERT_EQ(context.count, done);
      ASSERT_EQ(context.fill, done % 64);
    }
    Md5Finish(context);
    EXPECT_EQ(context.fill, 0u);
    EXPECT_EQ(ToHex(Md5DigestOf(context)), ToHex(Md5Hash(data))) << n << " bytes";
  }
}

TEST(Md5Context, ProcCompressesTheBlockAndTouchesNothingElse) {
  // The padded block of the empty message, compressed by hand, is MD5("").
  Md5Context context;
  Md5Reset(context);
  // Reset zeroed the block, so 0x80 at offset 0 with a zero length word is exactly the padded
  // empty message.
  context.block[0] = 0x80;
  // Arbitrary counters that Md5Process must leave alone.
  context.count = 12345;
  context.fill = 7;
  Md5Process(context);
  EXPECT_EQ(ToHex(Md5DigestOf(context)), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(context.count, 12345u);
  EXPECT_EQ(context.fill, 7u);
  EXPECT_EQ(context.block[0], 0x80);
}

TEST(Md5Context, FinishStoresTheBitLengthWordsInTheLastBlock) {
  Md5Context context;
  Md5Reset(context);
  const std::vector<uint8_t> data(100, 'x');
  Md5Update(context, data);
  Md5Finish(context);
  // 100 bytes = 800 bits: low word 0x320, high word 0; 36 bytes pending, so one final block.
  EXPECT_EQ(ToHex(std::span(context.block).subspan(56)), "2003000000000000");
  EXPECT_EQ(context.block[36], 0x80);
  EXPECT_EQ(context.count, 100u);
}

TEST(Md5Context, FillPastTheBlockIsTakenAsAFullBlock) {
  // Each fill of 64 or more, up to the largest uint32, is taken as one full pending block:
  // compressed, then fill restarts at 0, so 10 more bytes leave 10.
  for (uint32_t fill : {64u, 65u, 1000u, 0xFFFFFFFFu}) {
    Md5Context context;
    Md5Reset(context);
    context.fill = fill;
    const std::vector<uint8_t> data(10, 'y');
    Md5Update(context, data);
    EXPECT_EQ(context.fill, 10u) << fill;
    context.fill = fill;
    // Finish flushes the same way before padding and ends at fill 0.
    Md5Finish(context);
    EXPECT_EQ(context.fill, 0u) << fill;
  }
}

}  // namespace
}  // namespace station::crypto
