/*
 * Unit tests for sim::eapol. They check that EAPOL-Key frames encode byte by byte and decode back,
 * and that malformed frames are refused. They check that the MIC field is read and written in
 * place and that pass phrases turn into the expected PMKs. They also check that the
 * authenticator's PTK and MIC agree with station::crypto's PRF and HMACs. Sample() supplies the
 * frame most tests start from, and tests corrupt copies of its encoding to reach each refusal
 * case.
 */
#include "sim/eapol.h"

#include <gtest/gtest.h>

#include <string_view>

#include "common/bytes.h"
#include "sim/security.h"
#include "station/connection/hmac.h"
#include "station/connection/wpa_crypto.h"

namespace sim::eapol {
namespace {

// Every field a distinct value, so a swapped offset or byte order shows.
Frame Sample() {
  Frame f;
  f.rsn = true;
  // The two key info bytes differ, so a byte-swapped write would show as "ca13" instead of "13ca".
  f.keyInfo = 0x13CA;
  // The bytes 01 to 08 ascend, so a little-endian write would show reversed.
  f.replay = 0x0102030405060708;
  // The nonce holds 0xA0 up to 0xBF, so its first and last bytes tell whether it landed at
  // kNonceAt.
  for (size_t i = 0; i < f.nonce.size(); ++i) f.nonce[i] = static_cast<uint8_t>(0xA0 + i);
  // Four bytes of key data make the encoding kFrameFixedSize + 4 long, with a key data length
  // field of 0004.
  f.keyData = {0x30, 0x02, 0xEE, 0xFF};
  return f;
}

TEST(Eapol, EncodeWritesTheFieldsInNetworkOrder) {
  const std::vector<uint8_t> bytes = Encode(Sample());
  ASSERT_EQ(bytes.size(), kFrameFixedSize + 4);
  // The first 17 bytes are the 4 header bytes, the descriptor, then key info (2), key length (2)
  // and replay counter (8): 4 + 1 + 2 + 2 + 8 = 17.
  EXPECT_EQ(common::HexEncode(std::span(bytes).first(17)),
            "0103006302"          // version 1, EAPOL-Key, body 95 + 4 bytes, RSN descriptor
            "13ca"                // key info
            "0010"                // key length 16
            "0102030405060708");  // replay counter
  EXPECT_EQ(bytes[kNonceAt], 0xA0);
  EXPECT_EQ(bytes[kNonceAt + 31], 0xBF);
  // IV, RSC, ID and MIC are zero.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + kNonceAt + 32, bytes.begin() + kMicAt + kMicSize),
            std::vector<uint8_t>(kMicAt + kMicSize - kNonceAt - 32, 0));
  // After the MIC come the two-byte key data length, then the key data itself.
  EXPECT_EQ(common::HexEncode(std::span(bytes).subspan(kMicAt + kMicSize)), "00043002eeff");

  // Only `rsn` changes here, so the descriptor byte at offset 4 and the key length at offsets 7
  // and 8 show what that flag controls.
  Frame wpa = Sample();
  wpa.rsn = false;
  const std::vector<uint8_t> wpaBytes = Encode(wpa);
  EXPECT_EQ(wpaBytes[4], kDescriptorWpa);
  EXPECT_EQ(common::HexEncode(std::span(wpaBytes).subspan(7, 2)), "0020");  // key length 32
}

// The round trip is checked for both descriptors, because the flag changes two encoded bytes that
// Decode must map back to `rsn`.
TEST(Eapol, DecodeReadsBackWhatEncodeWrote) {
  for (bool rsn : {true, false}) {
    Frame f = Sample();
    f.rsn = rsn;
    std::vector<uint8_t> bytes = Encode(f);
    EXPECT_EQ(Decode(bytes), f);
    bytes.push_back(0x55);  // bytes after the key data are ignored
    EXPECT_EQ(Decode(bytes), f);
  }
}

TEST(Eapol, DecodeRefusesMalformedFrames) {
  const std::vector<uint8_t> good = Encode(Sample());
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"EAPOL-Start", {0x01, 0x01, 0x00, 0x00}},
      {"cut inside the fixed part", std::vector<uint8_t>(good.begin(), good.begin() + 98)},
      {"cut inside the key data", std::vector<uint8_t>(good.begin(), good.end() - 1)},
  };
  std::vector<uint8_t> otherType = good;
  otherType[1] = 0;  // EAP packet
  cases.push_back({"another EAPOL type", otherType});
  std::vector<uint8_t> longData = good;
  // The key data length is the fixed part's last two bytes, high byte first. Setting the high byte
  // to 0xFF claims 65284 bytes of key data when only 4 follow.
  longData[kFrameFixedSize - 2] = 0xFF;  // key data length 0xFF04
  cases.push_back({"key data length past the end", longData});
  // Each case must give an empty optional, and the case name is streamed into the failure message.
  for (const Case& c : cases) EXPECT_FALSE(Decode(c.bytes)) << c.name;
}

TEST(Eapol, MicFieldReadAndWrittenInPlace) {
  std::vector<uint8_t> bytes = Encode(Sample());
  KeyMic mic;
  // The MIC bytes run 1, 2, 3 and so on, none of them zero. Zero neighbours after PutMic therefore
  // prove the write stayed inside the field.
  for (size_t i = 0; i < mic.bytes.size(); ++i) mic.bytes[i] = static_cast<uint8_t>(i + 1);
  ASSERT_TRUE(PutMic(mic, bytes));
  EXPECT_EQ(MicOf(bytes), mic);
  EXPECT_EQ(bytes[kMicAt - 1], 0);
  EXPECT_EQ(bytes[kMicAt + kMicSize], 0);  // key data length, high byte
  // Decode gives the same frame with a MIC written, so the MIC field has no counterpart in Frame.
  EXPECT_EQ(Decode(bytes), Sample());      // the MIC is no field of the frame

  // This frame ends one byte before the MIC field does. PutMic must refuse it and leave every byte
  // as it was, and MicOf reads it as a default KeyMic.
  std::vector<uint8_t> shortFrame(kMicAt + kMicSize - 1, 0x77);
  EXPECT_FALSE(PutMic(mic, shortFrame));
  EXPECT_EQ(shortFrame, std::vector<uint8_t>(kMicAt + kMicSize - 1, 0x77));
  EXPECT_EQ(MicOf(shortFrame), KeyMic{});

  // Only the last byte differs, so inequality proves the comparison reaches the final byte.
  KeyMic lastDiffers = mic;
  lastDiffers.bytes.back() ^= 1;
  EXPECT_NE(lastDiffers, mic);
}

// IEEE 802.11i H.4 test vectors, and a 64-digit key taken as it is.
TEST(Eapol, PairwiseMasterKeys) {
  struct Case {
    const char* passphrase;
    const char* ssid;
    const char* pmk;  // empty: refused
  };
  // The 64-digit key mixes cases and comes back lowercase as the PMK itself. The same length with
  // a non-hex 'g' is refused, as are a 7-character pass phrase and an empty one.
  const Case cases[] = {
      {"password", "IEEE", "f4283b8e6940bc1d97d04814799eeff98ed1b904ac01079fbff2591de6862e91"},
      {"ThisIsAPassword", "ThisIsASSID",
       "0dc0d6eb90555ed6419756b9a15ec3e3209b63df707dd508d14581f8982721af"},
      {"00112233445566778899AABBCCDDEEFF00112233445566778899aabbccddeeff", "any",
       "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"},
      {"00112233445566778899001122334455667788990011223344556677889900g0", "any", ""},
      {"seven77", "IEEE", ""},
      {"", "IEEE", ""},
  };
  for (const Case& c : cases) {
    auto pmk = PreSharedKey(c.passphrase, c.ssid);
    if (*c.pmk == 0) {
      EXPECT_FALSE(pmk) << c.passphrase;
    } else {
      // ASSERT stops the case before *pmk is read when PreSharedKey refused.
      ASSERT_TRUE(pmk) << c.passphrase;
      EXPECT_EQ(common::HexEncode(*pmk), c.pmk) << c.passphrase;
    }
  }
}

// The network derives its keys with OpenSSL, the authentication service with linkwell's own
// PRF and HMACs; a handshake only completes when both agree.
TEST(Eapol, AuthenticatorKeysMatchLinkwellsCrypto) {
  Pmk pmk{};
  // The PMK bytes are 1, 4, 7 and so on, all distinct.
  for (size_t i = 0; i < pmk.size(); ++i) pmk[i] = static_cast<uint8_t>(3 * i + 1);
  const Addr aa = {0x00, 0x0E, 0x2E, 0x5A, 0x00, 0x01};
  const Addr spa = {0x00, 0x0E, 0x2E, 0x00, 0x00, 0x09};
  Nonce anonce{}, snonce{};
  // The ANonce ascends from 0x40 and the SNonce descends from 0x90, so the ANonce compares smaller
  // at its first byte.
  for (size_t i = 0; i < anonce.size(); ++i) {
    anonce[i] = static_cast<uint8_t>(0x40 + i);
    snonce[i] = static_cast<uint8_t>(0x90 - i);
  }
  const Ptk ptk = authenticator::DerivePtk(pmk, aa, spa, anonce, snonce);
  // Swapping both address and nonce arguments gives the same PTK, since the key data orders each
  // pair by value.
  EXPECT_EQ(authenticator::DerivePtk(pmk, spa, aa, snonce, anonce), ptk);  // order-free

  // The key data is the smaller address, the larger address, the smaller nonce and the larger
  // nonce: 6 + 6 + 32 + 32 = 76 bytes.
  const std::vector<uint8_t> data = PairwiseKeyData(aa, spa, anonce, snonce);
  ASSERT_EQ(data.size(), 76u);
  // The SPA comes first because its fourth byte is 0x00, below the AA's 0x5A.
  EXPECT_EQ(common::HexEncode(std::span(data).first(12)), "000e2e000009000e2e5a0001");
  EXPECT_EQ(data[12], 0x40);  // ANonce is the smaller
  Ptk theirs{};
  static constexpr std::string_view kLabel = "Pairwise key expansion";
  ASSERT_TRUE(station::crypto::Prf(pmk, common::AsBytes(kLabel), data, theirs));
  EXPECT_EQ(ptk, theirs);

  Frame f = Sample();
  std::vector<uint8_t> bytes = Encode(f);
  // The KCK is the PTK's first 16 bytes, the key both MICs are checked with.
  const std::span<const uint8_t> kck(ptk.data(), 16);
  for (bool ccmp : {false, true}) {
    // `bytes` is reused, so the second pass signs a frame that already carries a MIC. Matching the
    // digest of the zeroed copy shows that Sign ignores the MIC already present.
    authenticator::Sign(ptk, ccmp, bytes);
    std::vector<uint8_t> zeroed = bytes;
    // The expected MIC is an HMAC over the frame with its MIC field zeroed.
    ASSERT_TRUE(PutMic({}, zeroed));
    KeyMic expected;
    if (ccmp) {
      // With ccmp set, the MIC is HMAC-SHA1 cut to its first kMicSize bytes; otherwise it is
      // HMAC-MD5, cut the same way.
      auto digest = station::crypto::HmacSha1(kck, zeroed).value();
      std::copy_n(digest.begin(), kMicSize, expected.bytes.begin());
    } else {
      auto digest = station::crypto::HmacMd5(kck, zeroed).value();
      std::copy_n(digest.begin(), kMicSize, expected.bytes.begin());
    }
    EXPECT_EQ(MicOf(bytes), expected) << ccmp;
    EXPECT_EQ(authenticator::Mic(ptk, ccmp, bytes), expected) << ccmp;  // MIC field ignored
  }
}

}  // namespace
}  // namespace sim::eapol
