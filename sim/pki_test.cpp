/*
 * Checks the generated PKI from outside: through the certificate store API, by decoding with
 * OpenSSL, with the openssl command line tool, and with forked concurrent generators. Each test
 * runs with a PkiTest fixture holding a TempMachine and calls GenerateTestPki first. It then reads
 * certificates back with OnlyCertificate or ReadCertificateFile and checks them with
 * VerifiesToTheRoot and KeyMatches.
 */
#include "sim/pki.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/certstore.h"
#include "platform/machine.h"
#include "platform/testing/temp_machine.h"

namespace sim {
namespace {

using platform::Certificate;
using platform::CertStore;

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The single certificate of a store.
Certificate OnlyCertificate(const char* storeName) {
  CertStore store;
  // EXPECT rather than ASSERT lets the caller go on; an empty store yields a default Certificate,
  // which Decode turns into a null pointer.
  EXPECT_TRUE(platform::CertOpenSystemStore(storeName, &store)) << storeName;
  EXPECT_EQ(store.Certificates().size(), 1u) << storeName;
  return store.Certificates().empty() ? Certificate{} : store.Certificates()[0];
}

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

X509Ptr Decode(const Certificate& c) {
  const unsigned char* p = c.der.data();
  // d2i_X509 returns null on malformed DER.
  return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(c.der.size())));
}

// Verifies `leaf` against the ROOT store's certificate with the CA store's as intermediate.
bool VerifiesToTheRoot(const Certificate& leaf, int purpose) {
  X509Ptr root = Decode(OnlyCertificate("ROOT"));
  X509Ptr intermediate = Decode(OnlyCertificate("CA"));
  X509Ptr cert = Decode(leaf);
  // The root is the only trust anchor; the intermediate is passed as an untrusted chain element,
  // so verification must build leaf, intermediate, root itself. The purpose check reads the
  // extended key usage.
  X509_STORE* trusted = X509_STORE_new();
  X509_STORE_add_cert(trusted, root.get());
  STACK_OF(X509)* chain = sk_X509_new_null();
  sk_X509_push(chain, intermediate.get());
  X509_STORE_CTX* ctx = X509_STORE_CTX_new();
  X509_STORE_CTX_init(ctx, trusted, cert.get(), chain);
  X509_STORE_CTX_set_purpose(ctx, purpose);
  bool ok = X509_verify_cert(ctx) == 1;
  // The context is freed before the stack and store it refers to. sk_X509_free frees only the
  // stack; the X509Ptr objects still own the certificates.
  X509_STORE_CTX_free(ctx);
  sk_X509_free(chain);
  X509_STORE_free(trusted);
  return ok;
}

bool KeyMatches(const std::filesystem::path& certFile, const std::filesystem::path& keyFile) {
  std::vector<Certificate> certs = platform::ReadCertificateFile(certFile);
  if (certs.size() != 1) return false;
  X509Ptr cert = Decode(certs[0]);
  FILE* f = std::fopen(keyFile.c_str(), "r");
  if (!f) return false;
  // No password callback, so this reads only unencrypted keys.
  EVP_PKEY* key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  // X509_check_private_key tests that the key is the private half of the certificate's public key.
  bool ok = key && X509_check_private_key(cert.get(), key) == 1;
  EVP_PKEY_free(key);
  return ok;
}

class PkiTest : public ::testing::Test {
 protected:
  platform::testing::TempMachine machine_;
};

TEST_F(PkiTest, PutsTheChainIntoTheStores) {
  std::string error;
  ASSERT_TRUE(GenerateTestPki(&error)) << error;
  struct Expected {
    const char* store;
    const char* display;
    const char* issuer;
    std::vector<uint8_t> serial;
  };
  // The expected serial bytes run lowest first: 0x1001 gives 0x01, 0x10 and 0x03A2F0 gives 0xF0,
  // 0xA2, 0x03.
  for (const Expected& e : std::vector<Expected>{
           {"ROOT", kTestRootCaName, kTestRootCaName, {0x01, 0x10}},
           {"CA", kTestIntermediateCaName, kTestRootCaName, {0x02, 0x20}},
           {"MY", kTestClientName, kTestIntermediateCaName, {0xF0, 0xA2, 0x03}},
       }) {
    SCOPED_TRACE(e.store);
    Certificate c = OnlyCertificate(e.store);
    EXPECT_EQ(c.displayName, e.display);
    EXPECT_EQ(c.issuerCommonName, e.issuer);
    EXPECT_EQ(c.serial, e.serial);
    EXPECT_TRUE(platform::SubjectContains(c, std::string("CN=") + e.display));
  }
  // The server certificate sits in no store, so it is read from its file.
  std::vector<Certificate> server = platform::ReadCertificateFile(TestPkiLayout().serverCert);
  ASSERT_EQ(server.size(), 1u);
  EXPECT_EQ(server[0].displayName, kTestServerName);
  EXPECT_EQ(server[0].issuerCommonName, kTestIntermediateCaName);
  EXPECT_EQ(server[0].serial, (std::vector<uint8_t>{0xD6, 0xC5, 0xB4}));  // sign byte stripped
  // Keys and the server's files are beside the stores, not in them.
  CertStore store;
  EXPECT_FALSE(platform::CertOpenSystemStore("private", &store));
  EXPECT_FALSE(platform::CertOpenSystemStore("server", &store));
}

TEST_F(PkiTest, CertificatesAreValidForTenYearsFromYesterday) {
  ASSERT_TRUE(GenerateTestPki());
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  // 3653 days of 86400 seconds, checked against notAfter with one day of slack.
  const int64_t tenYears = 3653LL * 86400;
  for (const char* storeName : {"ROOT", "CA", "MY"}) {
    Certificate c = OnlyCertificate(storeName);
    const int64_t notAfter = platform::UnixFromFileTime(c.notAfter);
    EXPECT_NEAR(static_cast<double>(notAfter - now), static_cast<double>(tenYears), 86400.0)
        << storeName;
    X509Ptr x = Decode(c);
    int days = 0, seconds = 0;
    // A null first time means the current time. notBefore lies 86400 seconds plus the elapsed time
    // in the past, which gives days -1 and a small negative seconds value.
    ASSERT_TRUE(ASN1_TIME_diff(&days, &seconds, nullptr, X509_get0_notBefore(x.get())));
    EXPECT_EQ(days, -1) << storeName;  // a day back, for clocks that lag
  }
}

TEST_F(PkiTest, ChainVerifiesAndKeysMatchTheirCertificates) {
  ASSERT_TRUE(GenerateTestPki());
  const TestPkiFiles f = TestPkiLayout();
  EXPECT_TRUE(VerifiesToTheRoot(OnlyCertificate("MY"), X509_PURPOSE_SSL_CLIENT));
  std::vector<Certificate> server = platform::ReadCertificateFile(f.serverCert);
  ASSERT_EQ(server.size(), 1u);
  EXPECT_TRUE(VerifiesToTheRoot(server[0], X509_PURPOSE_SSL_SERVER));
  // The client certificate has only clientAuth, so a server-purpose check must fail.
  EXPECT_FALSE(VerifiesToTheRoot(OnlyCertificate("MY"), X509_PURPOSE_SSL_SERVER));
  EXPECT_TRUE(KeyMatches(f.clientCert, f.clientKey));
  EXPECT_TRUE(KeyMatches(f.serverCert, f.serverKey));
  EXPECT_TRUE(KeyMatches(f.rootCert, f.rootKey));
  EXPECT_TRUE(KeyMatches(f.intermediateCert, f.intermediateKey));
  for (const auto& key : {f.clientKey, f.serverKey, f.rootKey, f.intermediateKey}) {
    struct stat st {};
    ASSERT_EQ(::stat(key.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << key;
  }
}

TEST_F(PkiTest, StoreDerBytesEqualWhatTheOpensslToolDecodes) {
  ASSERT_TRUE(GenerateTestPki());
  const TestPkiFiles f = TestPkiLayout();
  const auto out = platform::TempDirectory() / "cert.der";
  struct Case {
    const char* store;
    std::filesystem::path file;
    const char* inform;
  };
  for (const Case& c : std::vector<Case>{{"ROOT", f.rootCert, "PEM"},
                                         {"CA", f.intermediateCert, "DER"},
                                         {"MY", f.clientCert, "PEM"}}) {
    SCOPED_TRACE(c.store);
    // The tool converts each file to DER; the store's bytes must equal its output, whether the
    // file is PEM or DER.
    std::string cmd = std::string("openssl x509 -inform ") + c.inform + " -in '" + c.file.string() +
                      "' -outform DER -out '" + out.string() + "' 2>&1";
    std::string output;
    ASSERT_EQ(platform::testing::RunCommand(cmd, &output), 0) << output;
    const std::string der = ReadFile(out);
    Certificate cert = OnlyCertificate(c.store);
    EXPECT_EQ(std::string(cert.der.begin(), cert.der.end()), der);
  }
}

TEST_F(PkiTest, MakesNothingAgainAndRemakesAWholeSetWhenAFileIsMissing) {
  ASSERT_TRUE(GenerateTestPki());
  const TestPkiFiles f = TestPkiLayout();
  const std::vector<std::filesystem::path> all = {
      f.rootCert,   f.rootKey,   f.intermediateCert, f.intermediateKey,
      f.clientCert, f.clientKey, f.serverCert,       f.serverKey};
  std::map<std::filesystem::path, std::string> before;
  for (const auto& p : all) before[p] = ReadFile(p);
  ASSERT_TRUE(GenerateTestPki());
  // A second call with every file present must leave all bytes unchanged.
  for (const auto& p : all) EXPECT_EQ(ReadFile(p), before[p]) << p;

  std::filesystem::remove(f.clientKey);
  ASSERT_TRUE(GenerateTestPki());
  // Removing one key remakes the whole set, so even the root key is new.
  EXPECT_NE(ReadFile(f.rootKey), before[f.rootKey]);
  EXPECT_TRUE(KeyMatches(f.clientCert, f.clientKey));
  EXPECT_TRUE(VerifiesToTheRoot(OnlyCertificate("MY"), X509_PURPOSE_SSL_CLIENT));
}

TEST_F(PkiTest, ConcurrentGeneratorsLeaveOneConsistentSet) {
  std::vector<pid_t> children;
  for (int i = 0; i < 3; ++i) {
    pid_t pid = ::fork();
    // _exit ends the child without running the parent's exit handlers, and its status reports the
    // result.
    if (pid == 0) ::_exit(GenerateTestPki() ? 0 : 1);
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const TestPkiFiles f = TestPkiLayout();
  // Whichever child generated last, the files must form one chain whose keys match.
  EXPECT_TRUE(VerifiesToTheRoot(OnlyCertificate("MY"), X509_PURPOSE_SSL_CLIENT));
  EXPECT_TRUE(KeyMatches(f.clientCert, f.clientKey));
  EXPECT_TRUE(KeyMatches(f.rootCert, f.rootKey));
}

}  // namespace
}  // namespace sim
