// Certificates from the stores: the trusted-authority file in its three modes (compared with
// what the openssl tool prints for the same certificates), the picker and the EAP dialog.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/certstore.h"
#include "platform/machine.h"
#include "platform/testing/temp_machine.h"
#include "sim/inproc.h"
#include "sim/pki.h"
#include "station/auth/cert_dialogs.h"
#include "station/auth/data_folder.h"
#include "station/auth/trusted_authority.h"

namespace station::auth {
namespace {

// Reads the file as raw bytes, so the trusted-authority file is compared byte for byte with the
// expected PEM text.
std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What `openssl x509` prints for a certificate file, PEM or DER.
std::string OpensslPem(const std::filesystem::path& file) {
  // Tries PEM input first, then DER, clearing the output before each try so a failed attempt
  // leaves nothing behind; stderr is discarded, so the result is the PEM text or empty.
  std::string out;
  for (const char* form : {"PEM", "DER"}) {
    out.clear();
    std::string cmd = "openssl x509 -inform " + std::string(form) + " -in '" + file.string() +
                      "' -outform PEM 2>/dev/null";
    platform::testing::RunCommand(cmd, &out);
    if (!out.empty()) break;
  }
  return out;
}

// SetUp generates the test PKI before each test, so the stores hold what the assertions count on,
// such as the single ROOT certificate.
class Certificates : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(sim::GenerateTestPki()); }
  platform::testing::TempMachine machine_;
  sim::InProcessSimulator simulator_;  // answers "the newer platform": data folder in appdata
};

TEST(FormatSerialText, MostSignificantFirstEachFollowedByASpace) {
  const uint8_t serial[] = {0x01, 0xA2, 0x0F};
  // Input is least significant first, so the last byte 0x0F prints first; no bytes give empty
  // text, not a lone space.
  EXPECT_EQ(FormatSerial(serial), "0F A2 01 ");
  EXPECT_EQ(FormatSerial({}), "");
}

TEST_F(Certificates, TheFileHoldsWhatTheModeAsksFor) {
  const auto pki = sim::TestPkiLayout();
  // Expected contents come from the openssl tool's rendering of the same files, so the bundle must
  // match it byte for byte.
  const std::string root = OpensslPem(pki.rootCert);
  const std::string intermediate = OpensslPem(pki.intermediateCert);
  ASSERT_FALSE(root.empty());
  ASSERT_FALSE(intermediate.empty());

  platform::CertStore roots;
  ASSERT_TRUE(platform::CertOpenSystemStore("ROOT", &roots));
  // With exactly one root, mode 1 writes just that root, and chosenRoot names it by display name
  // and serial.
  ASSERT_EQ(roots.Certificates().size(), 1u);
  const TrustedRoot chosenRoot{roots.Certificates()[0].displayName, roots.Certificates()[0].serial};

  struct Case {
    const char* what;
    uint32_t validate, allowInter;
    std::optional<std::vector<TrustedRoot>> chosen;
    int mode;
    std::string expected;
  };
  // An empty chosen list counts as no choice and gives mode 1; intermediates come only with
  // validation on, ahead of the roots; a root matching by name but with serial 0x99 matches
  // nothing, so mode 2 writes an empty file.
  const std::vector<Case> cases = {
      {"no validation", 0, 1, std::nullopt, 0, ""},
      {"every root", 1, 0, std::nullopt, 1, root},
      {"every root after the intermediates", 1, 1, std::vector<TrustedRoot>{}, 1,
       intermediate + root},
      {"the chosen root", 1, 0, std::vector<TrustedRoot>{chosenRoot}, 2, root},
      {"a chosen root with another serial is left out", 1, 0,
       std::vector<TrustedRoot>{{chosenRoot.displayName, {0x99}}}, 2, ""},
  };
  for (const Case& c : cases) {
    AuthProfile p;
    p.bValidateSrvCert = c.validate;
    p.bAllowInterCert = c.allowInter;
    p.TrustedRoots = c.chosen;
    EXPECT_EQ(TrustedAuthorityMode(p), c.mode) << c.what;
    std::string path;
    ASSERT_TRUE(WriteTrustedAuthorityFile(p, &path)) << c.what;
    EXPECT_EQ(path, (*DataFolder() / "DATA0001.DAT").string());
    EXPECT_EQ(ReadFile(path), c.expected) << c.what;
  }

  // A root removed from the store since it was chosen is silently left out.
  std::filesystem::remove(pki.rootCert);
  AuthProfile p;
  p.bValidateSrvCert = 1;
  p.bAllowInterCert = 1;
  p.TrustedRoots = std::vector<TrustedRoot>{chosenRoot};
  std::string path;
  // Mode 2 with its only root gone still writes the intermediates and succeeds.
  ASSERT_TRUE(WriteTrustedAuthorityFile(p, &path));
  EXPECT_EQ(ReadFile(path), intermediate);

  // Without the stores the file cannot be written.
  std::filesystem::remove_all(platform::CertStoreDirectory("CA"));
  // CA is opened first, so losing its directory alone makes the write fail although the data
  // folder remains.
  EXPECT_FALSE(WriteTrustedAuthorityFile(p, &path));
}

TEST_F(Certificates, PemLinesAreSixtyFourCharacters) {
  platform::CertStore mine;
  ASSERT_TRUE(platform::CertOpenSystemStore("MY", &mine));
  std::string pem = PemCertificate(mine.Certificates().at(0).der);
  std::istringstream lines(pem);
  std::string line;
  std::vector<size_t> lengths;
  while (std::getline(lines, line)) lengths.push_back(line.size());
  ASSERT_GE(lengths.size(), 4u);
  EXPECT_EQ(lengths.front(), std::string("-----BEGIN CERTIFICATE-----").size());
  // getline drops the final newline, so the last entry is the END line; every body line but the
  // last must be exactly 64 characters.
  for (size_t i = 1; i + 2 < lengths.size(); ++i) EXPECT_EQ(lengths[i], 64u) << i;
  EXPECT_LE(lengths[lengths.size() - 2], 64u);
  EXPECT_EQ(pem, OpensslPem(sim::TestPkiLayout().clientCert));
}

TEST_F(Certificates, ThePickerListsTheClientCertificateAndFillsTheProfile) {
  CertPickerModel picker = CertPickerModel::Load();
  ASSERT_TRUE(picker.storeOpened);
  EXPECT_EQ(picker.title, "Certificate");
  EXPECT_EQ(picker.columns[3], "SerialNo");
  ASSERT_EQ(picker.rows.size(), 1u);
  auto texts = picker.RowTexts(0);
  EXPECT_EQ(texts[0], "Tarsel Test Client");
  EXPECT_EQ(texts[1], "Tarsel Test Intermediate CA");
  EXPECT_EQ(texts[2].size(), 10u);  // YYYY-MM-DD
  // The serial is held as F0 A2 03 and shown most significant first.
  EXPECT_EQ(texts[3], "03 A2 F0 ");
  EXPECT_FALSE(picker.Choose(-1));
  // Only row 0 exists, so -1 and one past the end are refused.
  EXPECT_FALSE(picker.Choose(1));
  auto chosen = picker.Choose(0);
  ASSERT_TRUE(chosen);
  AuthProfile p;
  ApplyClientCertificate(*chosen, &p);
  EXPECT_EQ(p.pIssuedTo, "Tarsel Test Client");
  EXPECT_EQ(p.pIssuedBy, "Tarsel Test Intermediate CA");
  EXPECT_EQ(p.SnLen, 3);
  EXPECT_EQ(p.pSN, (std::vector<uint8_t>{0xF0, 0xA2, 0x03}));
  EXPECT_EQ(p.ExpireOn, chosen->expiry);

  std::filesystem::remove_all(platform::CertStoreDirectory("MY"));
  // With MY gone, Load reports the store unopened and lists no rows.
  CertPickerModel none = CertPickerModel::Load();
  EXPECT_FALSE(none.storeOpened);
  EXPECT_TRUE(none.rows.empty());
}

TEST_F(Certificates, TheEapDialogTicksChosenRootsAndAlwaysOpensWithIntermediatesAllowed) {
  AuthProfile p;
  p.bValidateSrvCert = 1;
  p.bAllowInterCert = 0;
  // The profile has intermediates off, yet the dialog opens with them allowed; method 2 shows the
  // inner-method choice at entry 0.
  EapPropertiesModel first = EapPropertiesModel::Open(p, 2);
  ASSERT_EQ(first.roots.size(), 1u);
  EXPECT_FALSE(first.roots[0].ticked);
  EXPECT_TRUE(first.allowIntermediate);
  EXPECT_TRUE(first.ListEnabled());
  EXPECT_TRUE(first.methodVisible);
  EXPECT_EQ(first.selectedMethod, 0);
  first.roots[0].ticked = true;
  // Ticking the root stores it by display name and writes allowIntermediate back as 1.
  first.ApplyTo(&p);
  EXPECT_EQ(p.bAllowInterCert, 1u);  // OK stores it on
  ASSERT_TRUE(p.TrustedRoots);
  ASSERT_EQ(p.TrustedRoots->size(), 1u);
  EXPECT_EQ((*p.TrustedRoots)[0].displayName, "Tarsel Test Root CA");

  EapPropertiesModel again = EapPropertiesModel::Open(p, 1);
  EXPECT_TRUE(again.roots[0].ticked);
  EXPECT_FALSE(again.methodVisible);  // TLS has no inner method
  again.validate = false;
  EXPECT_FALSE(again.ListEnabled());
  again.roots[0].ticked = false;
  // Unticking every root leaves an empty list, not none, and validation off is stored as 0.
  again.ApplyTo(&p);
  EXPECT_EQ(p.bValidateSrvCert, 0u);
  ASSERT_TRUE(p.TrustedRoots);
  EXPECT_TRUE(p.TrustedRoots->empty());

  std::filesystem::remove_all(platform::CertStoreDirectory("ROOT"));
  // Without ROOT the dialog still opens, with its title and nothing to tick.
  EapPropertiesModel bare = EapPropertiesModel::Open(p, 2);
  EXPECT_TRUE(bare.roots.empty());
  EXPECT_EQ(bare.title, "Properties of EAP type");
}

}  // namespace
}  // namespace station::auth
