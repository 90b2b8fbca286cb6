/*
 * Tests the certificate store against certificates built here with OpenSSL: MakeCert signs one
 * from a CertRecipe, and Der and Pem encode it for store files or for ParseCertificate. The
 * CertStoreTest cases write files under CertStoreDirectory, then open stores and check order,
 * skipping rules and each Certificate field. The remaining tests cover FILETIME conversion and
 * what ParseCertificate and ReadCertificateFile refuse. All certificates are signed with one
 * shared P-256 key.
 */
#include "platform/certstore.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/machine.h"
#include "platform/testing/temp_machine.h"

namespace platform {
namespace {

using Attributes = std::vector<std::pair<std::string, std::string>>;

// Describes one test certificate; each field has a default, so a test sets only the field it
// checks.
struct CertRecipe {
  Attributes subject = {{"CN", "Name"}};
  Attributes issuer;                     // empty: the subject
  std::vector<uint8_t> serial = {0x01};  // magnitude, most significant first
  int64_t notAfter = 2'000'000'000;      // Unix seconds
  std::string altEmail;                  // an rfc822 subject alternative name
};

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

// The key is generated on the first call and reused by every later call.
EVP_PKEY* TestKey() {
  static EVP_PKEY* key = EVP_EC_gen("P-256");  // one key for every test certificate
  return key;
}

// A length of -1 means the value is NUL-terminated, and location -1 appends, so the attributes
// keep the order given.
X509_NAME* MakeName(const Attributes& attrs) {
  X509_NAME* name = X509_NAME_new();
  for (const auto& [field, value] : attrs) {
    X509_NAME_add_entry_by_txt(name, field.c_str(), MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0);
  }
  return name;
}

// Version value 2 marks an X.509 v3 certificate, which is what can carry the subject alternative
// name extension.
X509Ptr MakeCert(const CertRecipe& recipe) {
  X509Ptr x(X509_new());
  X509_set_version(x.get(), 2);
  // BN_bin2bn reads the bytes most significant first, matching the recipe's serial field.
  BIGNUM* bn = BN_bin2bn(recipe.serial.data(), static_cast<int>(recipe.serial.size()), nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(x.get()));
  BN_free(bn);
  X509_NAME* subject = MakeName(recipe.subject);
  X509_NAME* issuer = MakeName(recipe.issuer.empty() ? recipe.subject : recipe.issuer);
  X509_set_subject_name(x.get(), subject);
  X509_set_issuer_name(x.get(), issuer);
  X509_NAME_free(subject);
  X509_NAME_free(issuer);
  X509_gmtime_adj(X509_getm_notBefore(x.get()), 0);
  // notBefore is the current time, and notAfter is the recipe's Unix time.
  ASN1_TIME_set(X509_getm_notAfter(x.get()), static_cast<time_t>(recipe.notAfter));
  X509_set_pubkey(x.get(), TestKey());
  if (!recipe.altEmail.empty()) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is both issuer and subject for the extension context; no configuration
    // database is used.
    X509V3_set_ctx(&ctx, x.get(), x.get(), nullptr, nullptr, 0);
    std::string value = "email:" + recipe.altEmail;
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, value.c_str());
    X509_add_ext(x.get(), ext, -1);
    X509_EXTENSION_free(ext);
  }
  // Signing must come after every field and extension is set, because the signature covers them.
  X509_sign(x.get(), TestKey(), EVP_sha256());
  return x;
}

std::vector<uint8_t> Der(X509* x) {
  int n = i2d_X509(x, nullptr);
  std::vector<uint8_t> der(static_cast<size_t>(n));
  unsigned char* p = der.data();
  i2d_X509(x, &p);
  return der;
}

std::string Pem(X509* x) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, x);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  std::string text(data, static_cast<size_t>(n));
  BIO_free(bio);
  return text;
}

// The private key in PEM, used to check that non-certificate blocks between certificates are
// passed over.
std::string KeyPem() {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, TestKey(), nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  std::string text(data, static_cast<size_t>(n));
  BIO_free(bio);
  return text;
}

void WriteFile(const std::filesystem::path& file, const std::string& data) {
  std::ofstream(file, std::ios::binary) << data;
}

void WriteFile(const std::filesystem::path& file, const std::vector<uint8_t>& data) {
  WriteFile(file, std::string(data.begin(), data.end()));
}

// Round-trips a recipe through DER and ParseCertificate, flagging a failed parse without stopping
// the test.
Certificate Parsed(const CertRecipe& recipe) {
  X509Ptr x = MakeCert(recipe);
  Certificate c;
  EXPECT_TRUE(ParseCertificate(Der(x.get()), &c));
  return c;
}

class CertStoreTest : public ::testing::Test {
 protected:
  testing::TempMachine machine_;
};

// The test expects MY and ROOT to open as empty stores. After the MY folder is removed the open
// fails and the name is emptied. "TRUST" fails for lack of a folder, while the other bad names
// fail the character check.
TEST_F(CertStoreTest, AMissingStoreCannotBeOpened) {
  CertStore store;
  ASSERT_TRUE(CertOpenSystemStore("MY", &store));
  EXPECT_EQ(store.Name(), "MY");
  EXPECT_TRUE(store.Certificates().empty());
  ASSERT_TRUE(CertOpenSystemStore("root", &store));  // names ignore case
  EXPECT_EQ(store.Name(), "ROOT");
  std::filesystem::remove_all(CertStoreDirectory("MY"));
  EXPECT_FALSE(CertOpenSystemStore("MY", &store));
  EXPECT_TRUE(store.Name().empty());
  for (const char* bad : {"", "TRUST", "../certs/ROOT", "CA/..", "C A"}) {
    EXPECT_FALSE(CertOpenSystemStore(bad, &store)) << bad;
  }
}

// Expected order is a.pem (A1, with the key skipped, then A2), then b.cer. c.txt has no PEM marker
// and fails as DER, d.pem's broken block yields nothing, e.cer is empty, and sub/ is a folder, so
// none of these add a certificate.
TEST_F(CertStoreTest, ReadsPemAndDerFilesInFileNameOrder) {
  X509Ptr a1 = MakeCert({.subject = {{"CN", "A1"}}});
  X509Ptr a2 = MakeCert({.subject = {{"CN", "A2"}}});
  X509Ptr b = MakeCert({.subject = {{"CN", "B"}}});
  X509Ptr hidden = MakeCert({.subject = {{"CN", "In a folder"}}});
  const auto root = CertStoreDirectory("ROOT");
  WriteFile(root / "b.cer", Der(b.get()));
  WriteFile(root / "a.pem", Pem(a1.get()) + KeyPem() + Pem(a2.get()));
  WriteFile(root / "c.txt", std::string("not a certificate"));
  WriteFile(root / "d.pem", std::string("-----BEGIN CERTIFICATE-----\nbroken\n"));
  WriteFile(root / "e.cer", std::string());
  std::filesystem::create_directories(root / "sub");
  WriteFile(root / "sub" / "0.pem", Pem(hidden.get()));

  CertStore store;
  ASSERT_TRUE(CertOpenSystemStore("ROOT", &store));
  const auto& certs = store.Certificates();
  ASSERT_EQ(certs.size(), 3u);
  EXPECT_EQ(certs[0].displayName, "A1");
  EXPECT_EQ(certs[1].displayName, "A2");
  EXPECT_EQ(certs[2].displayName, "B");
  EXPECT_EQ(certs[0].fileName, "a.pem");
  EXPECT_EQ(certs[1].fileName, "a.pem");
  EXPECT_EQ(certs[2].fileName, "b.cer");
  EXPECT_EQ(certs[0].der, Der(a1.get()));
  EXPECT_EQ(certs[1].der, Der(a2.get()));
  EXPECT_EQ(certs[2].der, Der(b.get()));
}

// Each case checks one step of the preference order, plus repeated CNs (the first wins) and a
// UTF-8 value passed through unchanged.
TEST_F(CertStoreTest, DisplayNameFollowsTheSimpleDisplayRules) {
  struct Case {
    Attributes subject;
    std::string altEmail;
    std::string display;
  };
  for (const Case& c : std::vector<Case>{
           {{{"C", "DE"}, {"O", "Org"}, {"OU", "Unit"}, {"CN", "Name"}}, "", "Name"},
           {{{"C", "DE"}, {"O", "Org"}, {"OU", "Unit"}}, "", "Unit"},
           {{{"C", "DE"}, {"O", "Org"}}, "", "Org"},
           {{{"C", "DE"}, {"emailAddress", "a@b.test"}}, "", "a@b.test"},
           {{{"C", "DE"}}, "alt@b.test", "alt@b.test"},
           {{{"C", "DE"}, {"L", "Town"}}, "", "DE"},
           {{{"CN", "First"}, {"CN", "Second"}}, "", "First"},
           {{{"CN", "Z\xC3\xBCrich"}}, "", "Z\xC3\xBCrich"},
       }) {
    Certificate cert = Parsed({.subject = c.subject, .altEmail = c.altEmail});
    EXPECT_EQ(cert.displayName, c.display);
  }
}

// The subject keeps encoding order, and the search ignores case across attribute boundaries
// ("o=TARSEL, cn"). "Issuer" is only in the issuer, and "Names" runs past the end of the subject,
// so both miss.
TEST_F(CertStoreTest, SubjectTextAndIssuerCommonName) {
  Certificate withCn = Parsed({.subject = {{"C", "DE"}, {"O", "Tarsel"}, {"CN", "Name"}},
                               .issuer = {{"O", "Tarsel"}, {"CN", "Issuer CA"}}});
  EXPECT_EQ(withCn.subject, "C=DE, O=Tarsel, CN=Name");
  EXPECT_EQ(withCn.issuerCommonName, "Issuer CA");
  Certificate noCn = Parsed({.subject = {{"CN", "Name"}}, .issuer = {{"O", "Only Org"}}});
  EXPECT_EQ(noCn.issuerCommonName, "");
  for (auto [text, contained] : std::vector<std::pair<std::string, bool>>{{"Name", true},
                                                                          {"tarsel", true},
                                                                          {"o=TARSEL, cn", true},
                                                                          {"", true},
                                                                          {"Issuer", false},
                                                                          {"Names", false}}) {
    EXPECT_EQ(SubjectContains(withCn, text), contained) << text;
  }
}

// The cases use serials whose top bit is set, which DER pads with a sign byte, for example 0x80
// and all twenty bytes 0x81..0x94, next to ones that need no padding.
TEST_F(CertStoreTest, SerialBytesComeLeastSignificantFirstWithoutTheSignByte) {
  std::vector<uint8_t> twenty;
  for (uint8_t i = 1; i <= 20; ++i) twenty.push_back(static_cast<uint8_t>(0x80 + i));
  std::vector<uint8_t> twentyReversed(twenty.rbegin(), twenty.rend());
  struct Case {
    std::vector<uint8_t> serial;  // most significant first
    std::vector<uint8_t> bytes;
  };
  for (const Case& c : std::vector<Case>{
           {{0x01}, {0x01}},
           {{0xA1, 0xB2}, {0xB2, 0xA1}},  // DER 00 A1 B2
           {{0x0F, 0xA2, 0x01}, {0x01, 0xA2, 0x0F}},
           {{0x80}, {0x80}},
           {{0x03, 0xA2, 0xF0}, {0xF0, 0xA2, 0x03}},
           {{0x00}, {0x00}},
           {twenty, twentyReversed},
       }) {
    EXPECT_EQ(Parsed({.serial = c.serial}).serial, c.bytes);
  }
  // The DER of 0xA1B2 does carry the sign byte that is stripped.
  X509Ptr x = MakeCert({.serial = {0xA1, 0xB2}});
  const ASN1_INTEGER* s = X509_get0_serialNumber(x.get());
  unsigned char* enc = nullptr;
  // 0xA1B2 encodes as tag 02, length 03, then 00 A1 B2, which is five bytes with the sign byte at
  // index 2.
  int n = i2d_ASN1_INTEGER(s, &enc);
  ASSERT_EQ(n, 5);
  EXPECT_EQ(enc[2], 0x00);
  OPENSSL_free(enc);
}

// tm_mon counts from 0, so 4 is May; the expected value applies the same epoch shift and tick
// factor as FileTimeFromUnix.
TEST_F(CertStoreTest, NotAfterIsAFileTime) {
  std::tm tm{};
  tm.tm_year = 2034 - 1900;
  tm.tm_mon = 4;
  tm.tm_mday = 6;
  tm.tm_hour = 7;
  tm.tm_min = 8;
  tm.tm_sec = 9;
  const int64_t t2034 = timegm(&tm);
  // Years after 2049 are stored as GeneralizedTime rather than UTCTime, so both encodings are
  // exercised.
  tm.tm_year = 2051 - 1900;  // encoded as GeneralizedTime
  const int64_t t2051 = timegm(&tm);
  for (int64_t t : {t2034, t2051}) {
    Certificate c = Parsed({.notAfter = t});
    EXPECT_EQ(c.notAfter, static_cast<uint64_t>(t + 11'644'473'600) * 10'000'000u);
  }
  EXPECT_EQ(FormatShortDate(Parsed({.notAfter = t2034}).notAfter), "2034-05-06");
  EXPECT_EQ(FormatShortDate(Parsed({.notAfter = t2051}).notAfter), "2051-05-06");
}

// FILETIME 0 is Unix -11,644,473,600, which is 1601-01-01. Unix 86,399 is the last second of the
// first day, and 951,782,400 is 11,016 days, which lands on the leap day in 2000.
TEST(FileTimeTest, ConvertsAndFormatsShortDates) {
  struct Case {
    uint64_t fileTime;
    std::string date;
  };
  for (const Case& c : std::vector<Case>{
           {0, "1601-01-01"},
           {116'444'736'000'000'000ull, "1970-01-01"},
           {FileTimeFromUnix(86'399), "1970-01-01"},
           {FileTimeFromUnix(86'400), "1970-01-02"},
           {FileTimeFromUnix(951'782'400), "2000-02-29"},
       }) {
    EXPECT_EQ(FormatShortDate(c.fileTime), c.date) << c.fileTime;
  }
  EXPECT_EQ(FileTimeFromUnix(0), 116'444'736'000'000'000ull);
  EXPECT_EQ(UnixFromFileTime(FileTimeFromUnix(1'234'567'890)), 1'234'567'890);
}

// A trailing zero byte, a missing last byte, empty input and a missing file are each refused.
TEST(ParseCertificateTest, RefusesWhatIsNotExactlyOneCertificate) {
  X509Ptr x = MakeCert({});
  std::vector<uint8_t> der = Der(x.get());
  Certificate c;
  EXPECT_TRUE(ParseCertificate(der, &c));
  std::vector<uint8_t> trailing = der;
  trailing.push_back(0);
  EXPECT_FALSE(ParseCertificate(trailing, &c));
  EXPECT_FALSE(ParseCertificate(std::vector<uint8_t>(der.begin(), der.end() - 1), &c));
  EXPECT_FALSE(ParseCertificate({}, &c));
  EXPECT_TRUE(ReadCertificateFile("/nonexistent/file.pem").empty());
}

}  // namespace
}  // namespace platform
