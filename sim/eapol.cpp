/*
 * Builds and reads EAPOL-Key frames and does the authenticator's key work with OpenSSL. Encode
 * writes a frame with a zero MIC. Sign then hashes a copy whose MIC field is zeroed and writes the
 * result into that field with PutMic. Decode reads the fields back. PairwiseKeyData orders both
 * addresses and both nonces, so each side builds the same PRF input whichever role it has.
 * DerivePtk expands the PMK into the 64-byte PTK, whose first 16 bytes key every MIC.
 */
#include "sim/eapol.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <string>

#include "common/bytes.h"

namespace sim::eapol {

namespace {
// With these sizes the asserts tie the header's offsets to the layout: 4+1+2+2+8 = 17 for the
// nonce, 17+32+16+8+8 = 81 for the MIC, and 81+16+2 = 99 fixed bytes.
constexpr size_t kIvSize = 16, kRscSize = 8, kIdSize = 8;
static_assert(kNonceAt == kHeaderSize + 1 + 2 + 2 + 8);
static_assert(kMicAt == kNonceAt + sizeof(Nonce) + kIvSize + kRscSize + kIdSize);
static_assert(kFrameFixedSize == kMicAt + kMicSize + 2);
}  // namespace

std::vector<uint8_t> Encode(const Frame& f) {
  std::vector<uint8_t> out;
  out.reserve(kFrameFixedSize + f.keyData.size());
  common::ByteWriter w(&out);
  w.U8(kVersion2001);
  w.U8(kTypeKey);
  // The body length counts everything after the 4-byte header: 95 bytes plus the key data, so 22
  // bytes of key data give 117.
  w.U16Be(static_cast<uint16_t>(kFrameFixedSize - kHeaderSize + f.keyData.size()));
  w.U8(f.rsn ? kDescriptorRsn : kDescriptorWpa);
  w.U16Be(f.keyInfo);
  w.U16Be(f.rsn ? kRsnKeyLength : kWpaKeyLength);
  w.U64Be(f.replay);
  w.Bytes(f.nonce);
  // IV, RSC, ID and MIC are zeroed in one run; the MIC is filled in later by Sign.
  w.Zeros(kIvSize + kRscSize + kIdSize + kMicSize);
  w.U16Be(static_cast<uint16_t>(f.keyData.size()));
  w.Bytes(f.keyData);
  return out;
}

std::optional<Frame> Decode(std::span<const uint8_t> bytes) {
  common::ByteReader r(bytes);
  uint8_t version = 0, type = 0, descriptor = 0;
  uint16_t bodyLength = 0, keyLength = 0, dataLength = 0;
  std::span<const uint8_t> data;
  Frame f;
  // The version, body length and key length are not checked: the handshake takes what the
  // other side computed its MIC over.
  if (!r.U8(&version) || !r.U8(&type) || type != kTypeKey || !r.U16Be(&bodyLength) ||
      !r.U8(&descriptor) || !r.U16Be(&f.keyInfo) || !r.U16Be(&keyLength) || !r.U64Be(&f.replay) ||
      !r.Array(&f.nonce) || !r.Skip(kIvSize + kRscSize + kIdSize + kMicSize) ||
      !r.U16Be(&dataLength) || !r.Take(dataLength, &data)) {
    return std::nullopt;
  }
  // Any descriptor other than RSN, including an unknown one, is read as WPA.
  f.rsn = descriptor == kDescriptorRsn;
  f.keyData.assign(data.begin(), data.end());
  return f;
}

KeyMic MicOf(std::span<const uint8_t> bytes) {
  KeyMic mic;
  common::ByteReader r(bytes);
  if (r.Seek(kMicAt)) r.Array(&mic.bytes);  // a failed read leaves the zero MIC
  return mic;
}

bool PutMic(const KeyMic& mic, std::span<uint8_t> frame) {
  common::FixedWriter w(frame);
  w.Seek(kMicAt);
  w.Bytes(mic.bytes);
  return w.Ok();
}

std::vector<uint8_t> PairwiseKeyData(const Addr& aa, const Addr& spa, const Nonce& anonce,
                                     const Nonce& snonce) {
  std::vector<uint8_t> data;
  common::ByteWriter w(&data);
  // std::array compares bytewise in order, so the smaller address goes first whichever side is AA.
  // That makes 6+6+32+32 = 76 bytes.
  w.Bytes(std::min(aa, spa));
  w.Bytes(std::max(aa, spa));
  w.Bytes(std::min(anonce, snonce));
  w.Bytes(std::max(anonce, snonce));
  return data;
}

namespace authenticator {

Ptk DerivePtk(const Pmk& pmk, const Addr& aa, const Addr& spa, const Nonce& anonce,
              const Nonce& snonce) {
  static constexpr char kLabel[] = "Pairwise key expansion";
  // "Pairwise key expansion" is 22 characters, so with its zero byte the label takes 23 bytes.
  std::vector<uint8_t> input(kLabel, kLabel + sizeof(kLabel));  // the label and its zero byte
  auto data = PairwiseKeyData(aa, spa, anonce, snonce);
  input.insert(input.end(), data.begin(), data.end());
  input.push_back(0);  // counter
  Ptk ptk{};
  uint8_t digest[20];
  common::WipeOnExit wipeDigest(digest, sizeof(digest));
  // 20-byte SHA-1 blocks fill the 64-byte PTK in four rounds, at counters 0 to 3 and offsets 0,
  // 20, 40 and 60. The last round copies only 4 bytes. input.back() is the counter byte pushed
  // above.
  for (uint8_t counter = 0; counter * sizeof(digest) < ptk.size(); ++counter) {
    input.back() = counter;
    unsigned int n = 0;
    HMAC(EVP_sha1(), pmk.data(), static_cast<int>(pmk.size()), input.data(), input.size(), digest,
         &n);
    const size_t at = counter * sizeof(digest);
    std::copy_n(digest, std::min(sizeof(digest), ptk.size() - at), ptk.begin() + at);
  }
  return ptk;
}

KeyMic Mic(const Ptk& ptk, bool ccmp, std::span<const uint8_t> frame) {
  // The MIC is hashed over a copy with a zero MIC field, so the caller's frame is not changed, and
  // a frame that already carries a MIC gets the same result.
  std::vector<uint8_t> zeroed(frame.begin(), frame.end());
  PutMic(KeyMic{}, zeroed);
  uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  // The key is the PTK's first 16 bytes. MD5's digest is 16 bytes long, while SHA-1's 20 bytes are
  // cut to the first 16 below.
  HMAC(ccmp ? EVP_sha1() : EVP_md5(), ptk.data(), kKckSize, zeroed.data(), zeroed.size(), digest,
       &n);
  KeyMic mic;
  std::copy_n(digest, kMicSize, mic.bytes.begin());
  return mic;
}

void Sign(const Ptk& ptk, bool ccmp, std::vector<uint8_t>& frame) {
  PutMic(Mic(ptk, ccmp, frame), frame);
}

Nonce RandomNonce() {
  Nonce n{};
  RAND_bytes(n.data(), static_cast<int>(n.size()));
  return n;
}

}  // namespace authenticator
}  // namespace sim::eapol
