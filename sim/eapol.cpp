#include "sim/eapol.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace sim::eapol {
namespace {

void PutBe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

uint16_t GetBe16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::vector<uint8_t> Encode(const Frame& f) {
  std::vector<uint8_t> out(kFrameFixedSize + f.keyData.size(), 0);
  out[0] = 1;  // 802.1X-2001
  out[1] = 3;  // EAPOL-Key
  PutBe16(&out[2], static_cast<uint16_t>(out.size() - 4));
  out[4] = f.rsn ? 2 : 254;
  PutBe16(&out[5], f.keyInfo);
  PutBe16(&out[7], f.rsn ? 16 : 32);
  for (int i = 0; i < 8; ++i) out[9 + i] = static_cast<uint8_t>(f.replay >> (56 - 8 * i));
  std::memcpy(&out[kNonceAt], f.nonce.data(), f.nonce.size());
  PutBe16(&out[97], static_cast<uint16_t>(f.keyData.size()));
  std::copy(f.keyData.begin(), f.keyData.end(), out.begin() + kFrameFixedSize);
  return out;
}

std::optional<Frame> Decode(std::span<const uint8_t> b) {
  if (b.size() < kFrameFixedSize || b[1] != 3) return std::nullopt;
  const size_t dataLength = GetBe16(&b[97]);
  if (dataLength > b.size() - kFrameFixedSize) return std::nullopt;
  Frame f;
  f.rsn = b[4] == 2;
  f.keyInfo = GetBe16(&b[5]);
  for (int i = 0; i < 8; ++i) f.replay = f.replay << 8 | b[9 + i];
  std::memcpy(f.nonce.data(), &b[kNonceAt], f.nonce.size());
  f.keyData.assign(b.begin() + kFrameFixedSize, b.begin() + kFrameFixedSize + dataLength);
  return f;
}

std::array<uint8_t, kMicSize> MicOf(std::span<const uint8_t> bytes) {
  std::array<uint8_t, kMicSize> mic{};
  if (bytes.size() >= kMicAt + kMicSize) std::memcpy(mic.data(), &bytes[kMicAt], kMicSize);
  return mic;
}

std::vector<uint8_t> PairwiseKeyData(const Addr& aa, const Addr& spa, const Nonce& anonce,
                                     const Nonce& snonce) {
  std::vector<uint8_t> data;
  const Addr& lowA = std::min(aa, spa);
  const Addr& highA = std::max(aa, spa);
  const Nonce& lowN = std::min(anonce, snonce);
  const Nonce& highN = std::max(anonce, snonce);
  data.insert(data.end(), lowA.begin(), lowA.end());
  data.insert(data.end(), highA.begin(), highA.end());
  data.insert(data.end(), lowN.begin(), lowN.end());
  data.insert(data.end(), highN.begin(), highN.end());
  return data;
}

namespace authenticator {

std::optional<Pmk> DerivePmk(const std::string& passphrase, const std::string& ssid) {
  Pmk pmk{};
  if (passphrase.size() == 64) {
    for (size_t i = 0; i < 32; ++i) {
      int hi = HexDigit(passphrase[2 * i]), lo = HexDigit(passphrase[2 * i + 1]);
      if (hi < 0 || lo < 0) return std::nullopt;
      pmk[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return pmk;
  }
  if (passphrase.size() < 8 || passphrase.size() > 63) return std::nullopt;
  if (PKCS5_PBKDF2_HMAC_SHA1(passphrase.data(), static_cast<int>(passphrase.size()),
                             reinterpret_cast<const unsigned char*>(ssid.data()),
                             static_cast<int>(ssid.size()), 4096, 32, pmk.data()) != 1) {
    return std::nullopt;
  }
  return pmk;
}

Ptk DerivePtk(const Pmk& pmk, const Addr& aa, const Addr& spa, const Nonce& anonce,
              const Nonce& snonce) {
  static constexpr char kLabel[] = "Pairwise key expansion";
  std::vector<uint8_t> input(kLabel, kLabel + sizeof(kLabel));  // the label and its zero byte
  auto data = PairwiseKeyData(aa, spa, anonce, snonce);
  input.insert(input.end(), data.begin(), data.end());
  input.push_back(0);  // counter
  Ptk ptk{};
  for (uint8_t counter = 0; counter * 20 < ptk.size(); ++counter) {
    input.back() = counter;
    uint8_t digest[20];
    unsigned int n = 0;
    HMAC(EVP_sha1(), pmk.data(), static_cast<int>(pmk.size()), input.data(), input.size(), digest,
         &n);
    std::memcpy(ptk.data() + counter * 20, digest, std::min<size_t>(20, ptk.size() - counter * 20));
  }
  return ptk;
}

std::array<uint8_t, kMicSize> Mic(const Ptk& ptk, bool ccmp, std::span<const uint8_t> frame) {
  std::vector<uint8_t> zeroed(frame.begin(), frame.end());
  if (zeroed.size() >= kMicAt + kMicSize) std::fill_n(zeroed.begin() + kMicAt, kMicSize, 0);
  uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  HMAC(ccmp ? EVP_sha1() : EVP_md5(), ptk.data(), 16, zeroed.data(), zeroed.size(), digest, &n);
  std::array<uint8_t, kMicSize> mic{};
  std::memcpy(mic.data(), digest, kMicSize);
  return mic;
}

void Sign(const Ptk& ptk, bool ccmp, std::vector<uint8_t>& frame) {
  auto mic = Mic(ptk, ccmp, frame);
  std::copy(mic.begin(), mic.end(), frame.begin() + kMicAt);
}

Nonce RandomNonce() {
  Nonce n{};
  RAND_bytes(n.data(), static_cast<int>(n.size()));
  return n;
}

}  // namespace authenticator
}  // namespace sim::eapol
