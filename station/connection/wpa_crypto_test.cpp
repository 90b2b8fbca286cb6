/*
 * Tests the 802.11i key functions and the HMACs beneath them against listed vectors and against
 * OpenSSL computing the same values. PasswordHashes and Hmacs are parameterised through
 * BothSha1Paths and instantiated with TARSEL_INSTANTIATE_BOTH_SHA1_PATHS, so their cases run for
 * every parameter that fixture supplies. Other tests pin the bounds: pass phrase and SSID lengths,
 * keys over one 64-byte block and the PRF's 1096-byte input. The remaining ones check the PRF's
 * cut last block, the unwrap against OpenSSL's wrap cipher, and that a prepared key or a hash
 * state keeps no key or input bytes once destroyed.
 */
#include "station/connection/wpa_crypto.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <new>
#include <string>

#include "station/connection/crypto_testing.h"

namespace station::crypto {
namespace {

using testing::AsBytes;
using testing::FromHex;
using testing::RandomBytes;
using testing::ToHex;

// Reference PBKDF2-HMAC-SHA1 with the same 4096 iterations, returned as hex so that a mismatch
// prints readably; a `length` of 40 covers both blocks PasswordHash makes.
std::string OpenSslPbkdf2(std::string_view passPhrase, std::span<const uint8_t> ssid,
                          size_t length) {
  std::vector<uint8_t> out(length);
  EXPECT_EQ(PKCS5_PBKDF2_HMAC_SHA1(passPhrase.data(), static_cast<int>(passPhrase.size()),
                                   ssid.data(), static_cast<int>(ssid.size()), 4096,
                                   static_cast<int>(length), out.data()),
            1);
  return ToHex(out);
}

// Reference HMAC for any OpenSSL digest; the output is sized for the largest digest and then cut
// to the length OpenSSL reports.
std::string OpenSslHmac(const EVP_MD* md, std::span<const uint8_t> key,
                        std::span<const uint8_t> text) {
  std::vector<uint8_t> out(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  // OpenSSL wants a non-null key pointer even for an empty key.
  static const uint8_t kNone = 0;
  EXPECT_NE(HMAC(md, key.empty() ? &kNone : key.data(), static_cast<int>(key.size()), text.data(),
                 text.size(), out.data(), &length),
            nullptr);
  out.resize(length);
  return ToHex(out);
}

class PasswordHashes : public testing::BothSha1Paths {};

TEST_P(PasswordHashes, MatchIeee80211iVectors) {
  struct Case {
    std::string passPhrase, ssid;
    const char* psk;
  };
  const Case cases[] = {
      {"password", "IEEE", "f4283b8e6940bc1d97d04814799eeff98ed1b904ac01079fbff2591de6862e91"},
      {"ThisIsAPassword", "ThisIsASSID",
       "0dc0d6eb90555ed6419756b9a15ec3e3209b63df707dd508d14581f8982721af"},
      {std::string(63, 'a'), "ZYXWVUTSRQPONMLKJIHGFEDCBA",
       "e23774eee71190d14fba98f49671cb392bdfcaf190a09e8ac0c24c596547603b"},
  };
  for (const Case& c : cases) {
    const auto out = PasswordHash(c.passPhrase, AsBytes(c.ssid));
    ASSERT_TRUE(out) << c.passPhrase;
    // The vectors give only the 32-byte PSK, so this comparison covers that prefix and the next
    // one covers all 40 bytes.
    EXPECT_EQ(ToHex(std::span(*out).first(kPskSize)), c.psk) << c.passPhrase;
    // Bytes 32-39 are the rest of PBKDF2 block 2.
    EXPECT_EQ(ToHex(*out), OpenSslPbkdf2(c.passPhrase, AsBytes(c.ssid), 40)) << c.passPhrase;
  }
}

TEST_P(PasswordHashes, EqualOpenSslPbkdf2AtTheLimitsAndOnRandomInputs) {
  // A fixed seed, so a failing case repeats on every run.
  std::mt19937 rng(5);
  struct Case {
    size_t passLength, ssidLength;
  };
  // Pass phrases at both ends of 8..63 meet SSIDs of 0, 1 and 32 bytes, plus two middle lengths.
  const Case cases[] = {{8, 0}, {8, 32}, {63, 1}, {63, 32}, {20, 13}, {41, 7}};
  for (const Case& c : cases) {
    std::string pass;
    // Printable ASCII only: 95 characters from the space up.
    for (size_t i = 0; i < c.passLength; ++i) pass += static_cast<char>(' ' + rng() % 95);
    const std::vector<uint8_t> ssid = RandomBytes(rng, c.ssidLength);
    const auto out = PasswordHash(pass, ssid);
    ASSERT_TRUE(out) << pass;
    EXPECT_EQ(ToHex(*out), OpenSslPbkdf2(pass, ssid, 40)) << pass << " / " << c.ssidLength;
  }
}

TARSEL_INSTANTIATE_BOTH_SHA1_PATHS(PasswordHashes);

TEST(PasswordHash, RefusesPassPhrasesOutside8To63AndSsidsOver32) {
  struct Case {
    size_t passLength, ssidLength;
  };
  // Each case has exactly one length out of range, pass phrase or SSID, so the refusal can come
  // only from that one.
  const Case cases[] = {{7, 4}, {64, 4}, {0, 4}, {200, 4}, {8, 33}, {63, 200}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> ssid(c.ssidLength, 'S');
    EXPECT_FALSE(PasswordHash(std::string(c.passLength, 'p'), ssid))
        << c.passLength << " / " << c.ssidLength;
  }
}

class Hmacs : public testing::BothSha1Paths {};

struct HmacCase {
  std::vector<uint8_t> key, text;
  const char* mac;
};

std::vector<uint8_t> Repeat(uint8_t b, size_t n) {
  return std::vector<uint8_t>(n, b);
}
std::vector<uint8_t> Text(std::string_view s) {
  return {s.begin(), s.end()};
}
std::vector<uint8_t> OneTo25() {
  std::vector<uint8_t> key;
  for (uint8_t b = 1; b <= 25; ++b) key.push_back(b);
  return key;
}

TEST_P(Hmacs, Sha1MatchesRfc2202) {
  const HmacCase cases[] = {
      {Repeat(0x0b, 20), Text("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00"},
      {Text("Jefe"), Text("what do ya want for nothing?"),
       "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {Repeat(0xaa, 20), Repeat(0xdd, 50), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {OneTo25(), Repeat(0xcd, 50), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {Repeat(0x0c, 20), Text("Test With Truncation"), "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
  };
  for (const HmacCase& c : cases) {
    const auto mac = HmacSha1(c.key, c.text);
    ASSERT_TRUE(mac);
    EXPECT_EQ(ToHex(*mac), c.mac);
  }
}

TEST_P(Hmacs, Sha1EqualsOpenSslForKeysUpToABlock) {
  std::mt19937 rng(6);
  // Key lengths run up to exactly one 64-byte block, and texts of 0 to 200 bytes cross several
  // block boundaries.
  for (size_t keyLength : {0, 1, 20, 63, 64}) {
    for (size_t n = 0; n <= 200; ++n) {
      const std::vector<uint8_t> key = RandomBytes(rng, keyLength), text = RandomBytes(rng, n);
      const auto mac = HmacSha1(key, text);
      ASSERT_TRUE(mac);
      EXPECT_EQ(ToHex(*mac), OpenSslHmac(EVP_sha1(), key, text)) << keyLength << "/" << n;
    }
  }
}

TARSEL_INSTANTIATE_BOTH_SHA1_PATHS(Hmacs);

TEST(HmacMd5, MatchesRfc2202) {
  const HmacCase cases[] = {
      {Repeat(0x0b, 16), Text("Hi There"), "9294727a3638bb1c13f48ef8158bfc9d"},
      {Text("Jefe"), Text("what do ya want for nothing?"), "750c783e6ab0b503eaa86e310a5db738"},
      {Repeat(0xaa, 16), Repeat(0xdd, 50), "56be34521d144c88dbb8c733f0e8b3f6"},
      {OneTo25(), Repeat(0xcd, 50), "697eaf0aca3a3aea3a75164746ffaa79"},
      {Repeat(0x0c, 16), Text("Test With Truncation"), "56461ef2342edc00f9bab995690efd4c"},
  };
  for (const HmacCase& c : cases) {
    const auto mac = HmacMd5(c.key, c.text);
    ASSERT_TRUE(mac);
    EXPECT_EQ(ToHex(*mac), c.mac);
  }
}

TEST(HmacMd5, EqualsOpenSslForKeysUpToABlock) {
  std::mt19937 rng(7);
  // The same sweep for MD5, whose block is also 64 bytes.
  for (size_t keyLength : {0, 1, 16, 63, 64}) {
    for (size_t n = 0; n <= 200; ++n) {
      const std::vector<uint8_t> key = RandomBytes(rng, keyLength), text = RandomBytes(rng, n);
      const auto mac = HmacMd5(key, text);
      ASSERT_TRUE(mac);
      EXPECT_EQ(ToHex(*mac), OpenSslHmac(EVP_md5(), key, text)) << keyLength << "/" << n;
    }
  }
}

TEST(Hmac, KeysOverABlockAreRefused) {
  // 65 bytes, one over the block: all three functions must refuse it rather than return a result.
  const std::vector<uint8_t> key(65, 0xaa), text = Text("x");
  EXPECT_FALSE(HmacSha1(key, text));
  EXPECT_FALSE(HmacMd5(key, text));
  EXPECT_FALSE(PrepareHmacSha1(key));
}

TEST(Prf, MatchesIeee80211iVectors) {
  struct Case {
    std::vector<uint8_t> key;
    std::string label, data;
    const char* out;
  };
  const Case cases[] = {
      {Repeat(0x0b, 20), "prefix", "Hi There",
       "bcd4c650b30b9684951829e0d75f9d54b862175ed9f00606e17d8da35402ffee"
       "75df78c3d31e0f889f012120c0862beb67753e7439ae242edb8373698356cf5a"},
      {Text("Jefe"), "prefix-2", "what do ya want for nothing?",
       "47c4908e30c947521ad20be9053450ecbea23d3aa604b77326d8b3825ff7475c"
       "06f51fb9c5313d1e9f90d897d134b72e090fc23150bc8414382043418678e700"},
      {Repeat(0x0b, 20), "prefix-4", "Hi There Again",
       "248cfbc532ab38ffa483c8a2e40bf170eb542a2e0916d7bf6d97da2c4c5ca877"
       "736c53a65b03fa4b3745ce7613f6ad68e0e4a798b7cf691c96176fd634a59a49"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out(64);
    ASSERT_TRUE(Prf(c.key, AsBytes(c.label), AsBytes(c.data), out));
    EXPECT_EQ(ToHex(out), c.out) << c.label;
  }
}

TEST(Prf, CutsTheLastBlockAndChecksTheInputBound) {
  const std::vector<uint8_t> key(16, 1);
  std::vector<uint8_t> whole(40);
  ASSERT_TRUE(Prf(key, AsBytes("label"), AsBytes("data"), whole));
  // 23 bytes take block 0 and the first 3 bytes of block 1, and they must equal the start of the
  // 40-byte output because each block depends only on its counter.
  std::vector<uint8_t> cut(23, 0xEE);
  ASSERT_TRUE(Prf(key, AsBytes("label"), AsBytes("data"), cut));
  EXPECT_EQ(ToHex(cut), ToHex(std::span(whole).first(23)));

  struct Case {
    size_t labelLength, dataLength;
    bool fits;
  };
  // The bound is label + 1 + data + 1 <= 1096, so label and data together may reach 1094; 1095
  // bytes of either, or 600 + 600, is refused.
  const Case cases[] = {{1094, 0, true},  {0, 1094, true},  {1000, 94, true},
                        {1095, 0, false}, {0, 1095, false}, {600, 600, false}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> label(c.labelLength, 'L'), data(c.dataLength, 'D');
    // Prefilled with 0xEE so a refused call can be seen to have written nothing.
    std::vector<uint8_t> out(20, 0xEE);
    EXPECT_EQ(Prf(key, label, data, out), c.fits) << c.labelLength << "+" << c.dataLength;
    if (!c.fits) {
      EXPECT_EQ(out, std::vector<uint8_t>(20, 0xEE));
    } else {
      // HMAC over label | 0 | data | counter 0.
      std::vector<uint8_t> input = label;
      input.push_back(0);
      input.insert(input.end(), data.begin(), data.end());
      input.push_back(0);
      // A 20-byte output is exactly block 0, so it must equal one plain HMAC over that input.
      EXPECT_EQ(ToHex(out), OpenSslHmac(EVP_sha1(), key, input));
    }
  }
}

TEST(AesUnwrap128, MatchesRfc3394Vector) {
  // The known-answer case of a 128-bit key wrapped under a 128-bit KEK.
  const auto kek = FromHex("000102030405060708090A0B0C0D0E0F");
  const auto wrapped = FromHex("1FA68B0A8112B447AEF34BD8FB5A7B829D3E862371D2CFE5");
  std::array<uint8_t, 16> out{};
  ASSERT_TRUE(AesUnwrap128(std::span<const uint8_t, 24>(wrapped.data(), 24),
                           std::span<const uint8_t, 16>(kek.data(), 16), out));
  EXPECT_EQ(ToHex(out), "00112233445566778899aabbccddeeff");
}

TEST(AesUnwrap128, UndoesOpenSslWrapAndIgnoresTheIntegrityValue) {
  std::mt19937 rng(8);
  for (int round = 0; round < 20; ++round) {
    const std::vector<uint8_t> kek = RandomBytes(rng, 16), key = RandomBytes(rng, 16);
    std::vector<uint8_t> wrapped(24);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ASSERT_NE(ctx, nullptr);
    int length = 0;
    // OpenSSL's AES-128 key wrap with its default IV turns the 16-byte key into 24 bytes for
    // AesUnwrap128 to undo.
    ASSERT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_128_wrap(), nullptr, kek.data(), nullptr), 1);
    ASSERT_EQ(EVP_EncryptUpdate(ctx, wrapped.data(), &length, key.data(), 16), 1);
    EVP_CIPHER_CTX_free(ctx);
    ASSERT_EQ(length, 24);

    std::array<uint8_t, 16> out{};
    ASSERT_TRUE(AesUnwrap128(std::span<const uint8_t, 24>(wrapped.data(), 24),
                             std::span<const uint8_t, 16>(kek.data(), 16), out));
    EXPECT_EQ(ToHex(out), ToHex(key));

    // A damaged integrity value still unwraps: nothing is checked.
    wrapped[0] ^= 1;
    out.fill(0);
    // The call still returns true, but the changed first block feeds into every decryption step,
    // so the output no longer equals the key.
    EXPECT_TRUE(AesUnwrap128(std::span<const uint8_t, 24>(wrapped.data(), 24),
                             std::span<const uint8_t, 16>(kek.data(), 16), out));
    EXPECT_NE(ToHex(out), ToHex(key));
  }
}

bool Contains(std::span<const uint8_t> haystack, std::span<const uint8_t> needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
         haystack.end();
}

// The state's raw bytes, so they can be searched for in other storage.
std::span<const uint8_t> StateBytes(const Sha1State& state) {
  return {reinterpret_cast<const uint8_t*>(state.data()), sizeof state};
}

TEST(Secrets, APreparedHmacKeyIsZeroAfterItIsDropped) {
  const std::optional<HmacSha1Key> prepared = PrepareHmacSha1(AsBytes("Jefe"));
  ASSERT_TRUE(prepared);
  alignas(HmacSha1Key) uint8_t storage[sizeof(HmacSha1Key)];
  // A copy built in raw storage and checked to hold nonzero bytes, so all-zero storage after the
  // destructor shows that the destructor wiped it.
  auto* key = new (storage) HmacSha1Key(*prepared);
  ASSERT_TRUE(std::any_of(std::begin(storage), std::end(storage), [](uint8_t b) { return b; }));
  key->~HmacSha1Key();
  EXPECT_TRUE(std::all_of(std::begin(storage), std::end(storage), [](uint8_t b) { return !b; }));
}

TEST(Secrets, AHashLeavesNeitherItsInputNorItsKeyedStateBehind) {
  const std::optional<HmacSha1Key> key = PrepareHmacSha1(AsBytes("key"));
  ASSERT_TRUE(key);
  // 31 bytes, under one 64-byte block, so the text is still held in the hash's storage, as the
  // first assert checks.
  const std::string_view text = "a pass phrase of 31 characters.";
  alignas(Sha1) uint8_t storage[sizeof(Sha1)];
  // A hash resumed from the key's inner state, as PbkdfBlock does, so the keyed state is held in
  // the object.
  auto* inner = new (storage) Sha1(key->inner, kSha1BlockSize);
  inner->Update(AsBytes(text));
  ASSERT_TRUE(Contains(storage, AsBytes(text)));
  ASSERT_TRUE(Contains(storage, StateBytes(key->inner)));
  inner->~Sha1();
  EXPECT_FALSE(Contains(storage, AsBytes(text)));
  EXPECT_FALSE(Contains(storage, StateBytes(key->inner)));
}

}  // namespace
}  // namespace station::crypto
