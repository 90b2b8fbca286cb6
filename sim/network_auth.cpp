// The network's side of the authentication service's exchanges: the authenticator of the 4-way
// handshake for WPA-PSK networks, and the authentication server of 802.1X networks.
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

#include "common/bytes.h"
#include "common/secret.h"
#include "sim/eapol.h"
#include "sim/pki.h"
#include "sim/security.h"
#include "sim/world.h"

namespace sim {
namespace {

bool IsPskNetwork(const Network& n) {
  return n.security == Security::WpaPsk || n.security == Security::Wpa2Psk;
}

// CCMP networks sign with HMAC-SHA1 and all others with HMAC-MD5. The handshake derives its `ccmp`
// flag for Sign and Mic from the same cipher test, so this version bit and the MIC algorithm
// agree.
uint16_t KeyVersion(const Network& n) {
  return n.cipher == Cipher::Ccmp ? eapol::kKeyVersionHmacSha1 : eapol::kKeyVersionHmacMd5;
}

// EAP method types (IANA numbers) and the names the environment gives them.
constexpr uint8_t kEapMd5 = 4, kEapTls = 13, kEapLeap = 17, kEapTtls = 21, kEapPeap = 25;
struct EapMethod {
  uint8_t type;
  const char* name;
};
constexpr EapMethod kEapMethods[] = {
    {kEapMd5, "md5"}, {kEapTls, "tls"}, {kEapLeap, "leap"}, {kEapTtls, "ttls"}, {kEapPeap, "peap"},
};

// Unknown types give an empty name, and EapAuthenticate then reports the type number instead.
const char* EapMethodName(uint8_t eapType) {
  for (const EapMethod& m : kEapMethods) {
    if (m.type == eapType) return m.name;
  }
  return "";
}

// The chain the network's authentication server presents: its certificate, then the
// intermediate CA that signed it, both as PEM. Empty when the test PKI is missing.
std::string TestServerChainPem() {
  // The server certificate is read first, then the intermediate that signed it.
  const TestPkiFiles files = TestPkiLayout();
  std::string pem;
  for (const auto& path : {files.serverCert, files.intermediateCert}) {
    std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_file(path.c_str(), "rb"), BIO_free);
    // A missing or unreadable file gives an empty chain rather than a partial one.
    if (!in) return {};
    X509* cert = PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr);
    if (!cert) {
      // A file that is not PEM is rewound and read again as DER, so either form is accepted. The
      // output is always PEM.
      BIO_reset(in.get());
      cert = d2i_X509_bio(in.get(), nullptr);
    }
    if (!cert) return {};
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_X509(out.get(), cert);
    X509_free(cert);
    char* data = nullptr;
    // The memory BIO's data is not NUL-terminated, so it is appended by the length returned.
    long n = BIO_get_mem_data(out.get(), &data);
    pem.append(data, static_cast<size_t>(n));
  }
  return pem;
}

// Whether the frame's MIC is the one the PTK gives (KeyMic compares in constant time).
bool MicFits(const eapol::Ptk& ptk, bool ccmp, std::span<const uint8_t> frame) {
  return eapol::authenticator::Mic(ptk, ccmp, frame) == eapol::MicOf(frame);
}

std::string SerialHexMsbFirst(const std::vector<uint8_t>& lsbFirst) {
  // The serial is stored least significant byte first. Reversing it makes {0x01, 0x02} read as
  // "0201".
  const std::vector<uint8_t> msbFirst(lsbFirst.rbegin(), lsbFirst.rend());
  return common::HexEncode(msbFirst, true);
}

}  // namespace

// Callers hold mutex_. Settle brings the board up to date before its current link is read, and a
// missing board sets *error.
Board* World::SettledBoard(int number, std::string* error) {
  Board* b = FindBoard(number);
  if (!b) {
    *error = "no board " + std::to_string(number);
    return nullptr;
  }
  b->Settle(env_);
  return b;
}

bool World::HandshakeBegin(int number, std::vector<uint8_t>* message1, eapol::Addr* aa,
                           eapol::Addr* spa, std::string* error) {
  std::lock_guard lock(mutex_);
  Board* b = SettledBoard(number, error);
  if (!b) return false;
  const auto& link = b->Station().CurrentLink();
  if (!link || !IsPskNetwork(link->network)) {
    *error = "board " + std::to_string(number) + " is not associated with a WPA-PSK network";
    return false;
  }
  // operator[] creates or reuses the board's entry, and resetting it drops any earlier PTK and
  // confirmation, so each message 1 starts afresh.
  PendingHandshake& h = handshakes_[number];
  h = PendingHandshake{};
  h.anonce = eapol::authenticator::RandomNonce();
  // The link generation is recorded so that messages 2 and 4 are refused if the association
  // changed in between.
  h.linkGeneration = link->generation;
  eapol::Frame f;
  f.rsn = link->network.security == Security::Wpa2Psk;
  // Message 1 carries pairwise and ACK but no MIC, with replay counter 1; message 3 uses 2.
  f.keyInfo = KeyVersion(link->network) | eapol::kInfoPairwise | eapol::kInfoAck;
  f.replay = 1;
  f.nonce = h.anonce;
  *message1 = eapol::Encode(f);
  *aa = link->bssid;
  *spa = b->Identity().mac;
  return true;
}

bool World::HandshakeMessage2(int number, std::span<const uint8_t> message2,
                              std::vector<uint8_t>* message3, std::string* error) {
  std::lock_guard lock(mutex_);
  Board* b = FindBoard(number);
  auto pending = handshakes_.find(number);
  if (!b || pending == handshakes_.end()) {
    *error = "no handshake under way on board " + std::to_string(number);
    return false;
  }
  b->Settle(env_);
  const auto& link = b->Station().CurrentLink();
  auto frame = eapol::Decode(message2);
  // A message 2 that does not decode is refused with the same error as a changed link.
  if (!link || link->generation != pending->second.linkGeneration || !frame) {
    *error = "the link or the message changed";
    return false;
  }
  // The network's own key, derived with OpenSSL from its pass phrase.
  auto pmk = PreSharedKey(link->network.passphrase, link->network.ssid);
  if (!pmk) {
    *error = "the network has no usable pass phrase";
    return false;
  }
  const bool ccmp = link->network.cipher == Cipher::Ccmp;
  PendingHandshake& h = pending->second;
  // The AA is the network's BSSID and the SPA the board's own MAC; the SNonce comes from message
  // 2.
  h.ptk =
      eapol::authenticator::DerivePtk(*pmk, link->bssid, b->Identity().mac, h.anonce, frame->nonce);
  // The PMK is wiped as soon as the PTK exists.
  common::Wipe(&*pmk);
  // A wrong MIC still returns true, with an empty message 3. The entry stays unconfirmed, so
  // HandshakeMessage4 then refuses.
  if (!MicFits(h.ptk, ccmp, message2)) {
    common::Wipe(&h.ptk);
    message3->clear();
    return true;  // a wrong key: the exchange ends here
  }
  h.confirmed = true;
  eapol::Frame f3;
  f3.rsn = link->network.security == Security::Wpa2Psk;
  // Message 3 adds install and MIC, and adds Secure only for RSN.
  f3.keyInfo = KeyVersion(link->network) | eapol::kInfoPairwise | eapol::kInfoInstall |
               eapol::kInfoAck | eapol::kInfoMic | (f3.rsn ? eapol::kInfoSecure : 0);
  f3.replay = 2;
  f3.nonce = h.anonce;
  *message3 = eapol::Encode(f3);
  // Signing comes after encoding because the MIC covers the encoded bytes.
  eapol::authenticator::Sign(h.ptk, ccmp, *message3);
  return true;
}

bool World::HandshakeMessage4(int number, std::span<const uint8_t> message4, std::string* error) {
  std::lock_guard lock(mutex_);
  Board* b = FindBoard(number);
  auto pending = handshakes_.find(number);
  if (!b || pending == handshakes_.end() || !pending->second.confirmed) {
    *error = "no confirmed handshake on board " + std::to_string(number);
    return false;
  }
  b->Settle(env_);
  const auto& link = b->Station().CurrentLink();
  if (!link || link->generation != pending->second.linkGeneration) {
    *error = "the link changed";
    return false;
  }
  const bool ccmp = link->network.cipher == Cipher::Ccmp;
  const bool good = MicFits(pending->second.ptk, ccmp, message4);
  // The entry is erased before the result is checked, so any message 4 ends the handshake, right
  // or wrong. Another try needs a new message 1.
  handshakes_.erase(pending);
  if (!good) {
    *error = "message 4 does not carry the right MIC";
    return false;
  }
  // Only a correct message 4 authorizes the port, and AuthorizePort's result becomes the call's.
  return b->AuthorizePort(true);
}

bool World::EapAuthenticate(int number, const EapCredentialsOffered& offered, bool* accepted,
                            std::string* serverChain, std::string* reason, std::string* error) {
  std::lock_guard lock(mutex_);
  Board* b = SettledBoard(number, error);
  if (!b) return false;
  const auto& link = b->Station().CurrentLink();
  if (!link ||
      (link->network.security != Security::Wpa && link->network.security != Security::Wpa2)) {
    *error = "board " + std::to_string(number) + " is not associated with an 802.1X network";
    return false;
  }
  const EapCredentials& want = link->network.eap;
  const std::string method = EapMethodName(offered.eapType);
  // The server's words on a rejection, as a RADIUS Reply-Message carries them.
  reason->clear();
  // The method is checked first, so a wrong method is rejected before identity or credentials are
  // looked at.
  if (method != want.method) {
    *accepted = false;
    *reason = "EAP method " +
              (method.empty() ? "type " + std::to_string(offered.eapType) : method) +
              " not allowed";
  } else if (method == "tls") {
    // TLS requires the exact subject. The serial is checked only when the network names one,
    // compared as most-significant-first hex.
    const bool subject = offered.certSubject == want.certSubject;
    *accepted = subject && (want.certSerial.empty() ||
                            SerialHexMsbFirst(offered.certSerialLsb) == want.certSerial);
    if (!*accepted) *reason = "client certificate not accepted";
  } else if (offered.identity != want.identity) {
    *accepted = false;
    *reason = "unknown user";
  } else {
    *accepted = common::ConstantTimeEqual(offered.password, want.password);
    if (!*accepted) *reason = "wrong password";
  }
  *serverChain = TestServerChainPem();
  // True means the exchange ran; whether the credentials were accepted is in *accepted.
  return true;
}

}  // namespace sim
