/*
 * Builds a four-certificate chain in memory and writes it under the machine root's certs folder.
 * Issue makes each EC P-256 key and its certificate, gives it role extensions through
 * AddRoleExtensions, and signs it with the issuer's key or, for the root, its own. GenerateTestPki
 * issues the root, the intermediate and both leaves in that order, then writes the keys with
 * WriteKey and the certificates with WriteCert. PkiLock serialises generators across processes,
 * and the existence check is repeated once the lock is held, so a set finished meanwhile is kept.
 */
#include "sim/pki.h"

#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string_view>
#include <system_error>

#include "common/secret.h"
#include "platform/files.h"
#include "platform/machine.h"

namespace sim {
namespace {

// Used as a negative offset to backdate notBefore by 24 hours.
constexpr long kOneDaySeconds = 24 * 60 * 60;
constexpr int kValidityDays = 3653;  // ten years, leap days included
constexpr long kX509Version3 = 2;    // the version field counts from 0

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;

std::filesystem::path CertsDir() {
  return platform::MachineRoot() / "certs";
}

// A certificate together with the key whose public half it carries; Issue fills one only on
// success.
struct Issued {
  X509Ptr cert;
  KeyPtr key;
};

// Always returns false, so callers can write return Fail(...). Only the oldest queued OpenSSL
// error is appended, and the queue is cleared even when error is null, so stale entries cannot
// reach a later message.
bool Fail(std::string* error, std::string_view what) {
  if (error) {
    *error = std::string(what);
    if (unsigned long e = ERR_get_error()) {
      char text[256];
      ERR_error_string_n(e, text, sizeof text);
      *error += std::string(": ") + text;
    }
  }
  ERR_clear_error();
  return false;
}

bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Issuer and subject must be set because "hash" reads the subject's public key and
  // "keyid:always" reads the issuer's key identifier; for the root both are the same certificate.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) return false;
  // X509_add_ext appends a copy at the end (-1), so the local extension is freed on both outcomes.
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

bool SetName(X509_NAME* name, const char* commonName) {
  auto add = [name](const char* field, const char* value) {
    return X509_NAME_add_entry_by_txt(name, field, MBSTRING_ASC,
                                      reinterpret_cast<const unsigned char*>(value), -1, -1,
                                      0) == 1;
  };
  return add("C", "DE") && add("O", "Tarsel Test PKI") && add("CN", commonName);
}

bool SetSerial(X509* cert, uint64_t serial) {
  BIGNUM* bn = BN_new();
  // The serial is written into the certificate's existing ASN1_INTEGER. BN_free accepts null, so a
  // failed BN_new needs no extra branch.
  bool ok = bn && BN_set_word(bn, serial) == 1 &&
            BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert)) != nullptr;
  BN_free(bn);
  return ok;
}

// The extensions that make a certificate a CA, a client or a server.
enum class Role { Root, Intermediate, Client, Server };

// Every certificate but the root also names its issuer's key, which links the leaves to the
// intermediate and the intermediate to the root. pathlen:0 lets the intermediate sign leaves but
// no further CA; the leaves differ in extended key usage, so a client certificate fails a
// server-purpose check.
bool AddRoleExtensions(X509* cert, X509* issuer, Role role) {
  auto add = [&](int nid, const char* value) { return AddExtension(cert, issuer, nid, value); };
  if (!add(NID_subject_key_identifier, "hash")) return false;
  if (role != Role::Root && !add(NID_authority_key_identifier, "keyid:always")) return false;
  switch (role) {
    case Role::Root:
      return add(NID_basic_constraints, "critical,CA:TRUE") &&
             add(NID_key_usage, "critical,keyCertSign,cRLSign");
    case Role::Intermediate:
      return add(NID_basic_constraints, "critical,CA:TRUE,pathlen:0") &&
             add(NID_key_usage, "critical,keyCertSign,cRLSign");
    case Role::Client:
      return add(NID_basic_constraints, "critical,CA:FALSE") &&
             add(NID_key_usage, "critical,digitalSignature") &&
             add(NID_ext_key_usage, "clientAuth");
    case Role::Server:
      return add(NID_basic_constraints, "critical,CA:FALSE") &&
             add(NID_key_usage, "critical,digitalSignature,keyAgreement") &&
             add(NID_ext_key_usage, "serverAuth") &&
             add(NID_subject_alt_name, "DNS:radius.tarsel.test");
  }
  return false;
}

// A new key and a certificate for it, signed by `issuer` (itself when null).
bool Issue(const char* commonName, uint64_t serial, Role role, const Issued* issuer, Issued* out) {
  KeyPtr key(EVP_EC_gen("P-256"));
  X509Ptr cert(X509_new());
  if (!key || !cert) return false;
  // With no issuer the certificate signs itself, and its issuer name is copied from the subject
  // that SetName has just set.
  X509* signerCert = issuer ? issuer->cert.get() : cert.get();
  EVP_PKEY* signerKey = issuer ? issuer->key.get() : key.get();
  // The steps stop at the first failure. The public key must be set before AddRoleExtensions
  // hashes it, and X509_sign comes last because the signature covers every field set before it.
  bool ok =
      X509_set_version(cert.get(), kX509Version3) == 1 && SetSerial(cert.get(), serial) &&
      X509_gmtime_adj(X509_getm_notBefore(cert.get()), -kOneDaySeconds) != nullptr &&
      X509_time_adj_ex(X509_getm_notAfter(cert.get()), kValidityDays, 0, nullptr) != nullptr &&
      SetName(X509_get_subject_name(cert.get()), commonName) &&
      X509_set_issuer_name(cert.get(), X509_get_subject_name(signerCert)) == 1 &&
      X509_set_pubkey(cert.get(), key.get()) == 1 &&
      AddRoleExtensions(cert.get(), signerCert, role) &&
      X509_sign(cert.get(), signerKey, EVP_sha256()) > 0;
  // On failure out is untouched and both new objects are freed.
  if (!ok) return false;
  out->cert = std::move(cert);
  out->key = std::move(key);
  return true;
}

// Takes ownership of the BIO and frees it; a zero or negative length gives an empty string.
std::string BioText(BIO* bio) {
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  std::string text(data ? data : "", n > 0 ? static_cast<size_t>(n) : 0);
  BIO_free(bio);
  return text;
}

// An empty result marks failure, and WriteCert rejects empty data.
std::string CertPem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  if (!bio) return {};
  if (PEM_write_bio_X509(bio, cert) != 1) {
    BIO_free(bio);
    return {};
  }
  return BioText(bio);
}

std::string CertDer(X509* cert) {
  // The first call with a null output only measures; the second writes into the sized string and
  // must produce exactly n bytes.
  int n = i2d_X509(cert, nullptr);
  if (n <= 0) return {};
  std::string der(static_cast<size_t>(n), '\0');
  auto* p = reinterpret_cast<unsigned char*>(der.data());
  return i2d_X509(cert, &p) == n ? der : std::string();
}

// A private key's text is wiped wherever it is dropped (OpenSSL clears the BIO's buffer).
common::SecretString KeyPem(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  if (!bio) return {};
  common::SecretString pem;
  // Null cipher and password arguments write the key unencrypted; on failure pem stays empty,
  // which WriteKey rejects.
  if (PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1) {
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    if (data && n > 0) pem = common::SecretString(std::string_view(data, static_cast<size_t>(n)));
  }
  BIO_free(bio);
  return pem;
}

// Written whole with mode 0600 from the start, so the key is never readable by others. The
// caller holds the PKI lock, which makes the temporary name unique.
bool WriteKey(const std::filesystem::path& file, const common::SecretString& pem) {
  if (pem.empty()) return false;
  // Writing to a .tmp name and renaming means the target holds either its old content or the whole
  // new key.
  std::filesystem::path temp = file;
  temp += ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::string_view rest = pem.view();
  // A short write continues where it stopped and EINTR retries; any other error or a zero-byte
  // write leaves rest non-empty.
  while (!rest.empty()) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    rest.remove_prefix(static_cast<size_t>(n));
  }
  // fsync before rename puts the data on disk first. Close always runs and its failure also fails
  // the write; on failure the temporary is removed.
  bool ok = rest.empty() && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(temp.c_str(), file.c_str()) == 0) return true;
  ::unlink(temp.c_str());
  return false;
}

bool WriteCert(const std::filesystem::path& file, const std::string& data) {
  return !data.empty() && platform::WriteFileWhole(file, data);
}

// A file system error counts as missing, which leads to a full regeneration.
bool AllExist(const TestPkiFiles& f) {
  std::error_code ec;
  for (const auto* p : {&f.rootCert, &f.rootKey, &f.intermediateCert, &f.intermediateKey,
                        &f.clientCert, &f.clientKey, &f.serverCert, &f.serverKey}) {
    if (!std::filesystem::is_regular_file(*p, ec)) return false;
  }
  return true;
}

// Holds certs/.pki.lock so two processes never mix halves of two generations.
class PkiLock {
 public:
  // Exclusive and blocking; EINTR retries, and any other error closes the descriptor so Held
  // reports false. The destructor's close releases the lock.
  PkiLock() {
    fd_ = ::open((CertsDir() / ".pki.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd_);
        fd_ = -1;
      }
    }
  }
  ~PkiLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  PkiLock(const PkiLock&) = delete;
  PkiLock& operator=(const PkiLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace

// Only computes paths. The server key sits beside its certificate in server/, the other keys in
// private/.
TestPkiFiles TestPkiLayout() {
  const auto certs = CertsDir();
  TestPkiFiles f;
  f.rootCert = certs / "ROOT" / "tarsel-test-root-ca.pem";
  f.rootKey = certs / "private" / "tarsel-test-root-ca.key";
  f.intermediateCert = certs / "CA" / "tarsel-test-intermediate-ca.cer";
  f.intermediateKey = certs / "private" / "tarsel-test-intermediate-ca.key";
  f.clientCert = certs / "MY" / "tarsel-test-client.pem";
  f.clientKey = certs / "private" / "tarsel-test-client.key";
  f.serverCert = certs / "server" / "tarsel-test-radius-server.pem";
  f.serverKey = certs / "server" / "tarsel-test-radius-server.key";
  return f;
}

bool GenerateTestPki(std::string* error) {
  const TestPkiFiles f = TestPkiLayout();
  if (AllExist(f)) return true;
  std::error_code ec;
  // Folders are made before locking because the lock file lives in certs/.
  for (const char* dir : {"ROOT", "CA", "MY", "private", "server"}) {
    std::filesystem::create_directories(CertsDir() / dir, ec);
    if (ec) return Fail(error, "cannot create " + (CertsDir() / dir).string());
  }
  PkiLock lock;
  if (!lock.Held()) return Fail(error, "cannot lock " + (CertsDir() / ".pki.lock").string());
  if (AllExist(f)) return true;  // another process made it meanwhile

  Issued root, intermediate, client, server;
  // Each Issue needs its issuer already made, hence root, intermediate, then both leaves.
  if (!Issue(kTestRootCaName, kTestRootSerial, Role::Root, nullptr, &root) ||
      !Issue(kTestIntermediateCaName, kTestIntermediateSerial, Role::Intermediate, &root,
             &intermediate) ||
      !Issue(kTestClientName, kTestClientSerial, Role::Client, &intermediate, &client) ||
      !Issue(kTestServerName, kTestServerSerial, Role::Server, &intermediate, &server)) {
    return Fail(error, "cannot make the test certificates");
  }
  // Keys first: a set is complete only once its certificates are there too.
  bool ok = WriteKey(f.rootKey, KeyPem(root.key.get())) &&
            WriteKey(f.intermediateKey, KeyPem(intermediate.key.get())) &&
            WriteKey(f.clientKey, KeyPem(client.key.get())) &&
            WriteKey(f.serverKey, KeyPem(server.key.get())) &&
            WriteCert(f.rootCert, CertPem(root.cert.get())) &&
            WriteCert(f.intermediateCert, CertDer(intermediate.cert.get())) &&
            WriteCert(f.clientCert, CertPem(client.cert.get())) &&
            WriteCert(f.serverCert, CertPem(server.cert.get()));
  if (!ok) return Fail(error, "cannot write the test PKI under " + CertsDir().string());
  return true;
}

}  // namespace sim
