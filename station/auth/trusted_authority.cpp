/*
 * Produces the certificate data the authentication service and dialogs use. PemCertificate encodes
 * DER through OpenSSL's Base64 encoder. WriteTrustedAuthorityFile uses TrustedAuthorityMode to
 * pick certificates from the CA and ROOT stores and writes them as one PEM bundle in the data
 * folder; a missing folder or store returns false before the file is written.
 * ClientCertificateRows lists the MY store for the picker.
 */
#include "station/auth/trusted_authority.h"

#include <openssl/evp.h>

#include <memory>

#include "common/bytes.h"
#include "platform/certstore.h"
#include "platform/files.h"
#include "platform/trace.h"
#include "station/auth/data_folder.h"

namespace station::auth {

std::string FormatSerial(std::span<const uint8_t> lsbFirst) {
  std::string text;
  text.reserve(lsbFirst.size() * 3);
  // Walking backwards prints {0x01, 0xA2, 0x0F} as 0F A2 01, three characters per byte as
  // reserved.
  for (auto it = lsbFirst.rbegin(); it != lsbFirst.rend(); ++it) {
    text += common::HexEncode(std::span(&*it, 1), true);
    text += ' ';
  }
  return text;
}

std::string PemCertificate(std::span<const uint8_t> der) {
  // The upper bound keeps the size within int for the encoder call.
  if (der.empty() || der.size() > (1u << 24)) return {};
  std::unique_ptr<EVP_ENCODE_CTX, decltype(&EVP_ENCODE_CTX_free)> ctx(EVP_ENCODE_CTX_new(),
                                                                      EVP_ENCODE_CTX_free);
  if (!ctx) return {};
  // The encoder writes 64-character lines with "\n", 65 bytes per 48 input bytes.
  std::string body(der.size() / 48 * 65 + 80, '\0');
  int written = 0, tail = 0;
  EVP_EncodeInit(ctx.get());
  if (EVP_EncodeUpdate(ctx.get(), reinterpret_cast<unsigned char*>(body.data()), &written,
                       der.data(), static_cast<int>(der.size())) != 1) {
    return {};
  }
  // Final writes the held-back partial line after the written bytes; the body is then cut to what
  // was produced.
  EVP_EncodeFinal(ctx.get(), reinterpret_cast<unsigned char*>(body.data()) + written, &tail);
  body.resize(static_cast<size_t>(written + tail));
  return "-----BEGIN CERTIFICATE-----\n" + body + "-----END CERTIFICATE-----\n";
}

int TrustedAuthorityMode(const AuthProfile& profile) {
  if (!profile.bValidateSrvCert) return 0;
  // An empty chosen list counts as no choice and gives mode 1.
  return profile.TrustedRoots && !profile.TrustedRoots->empty() ? 2 : 1;
}

bool WriteTrustedAuthorityFile(const AuthProfile& profile, std::string* path) {
  std::optional<std::filesystem::path> folder = DataFolder();
  if (!folder) {
    platform::Trace("ERROR: can not create directory.");
    return false;
  }
  const std::filesystem::path file = *folder / kTrustedAuthorityFileName;
  *path = file.string();
  const int mode = TrustedAuthorityMode(profile);

  platform::CertStore intermediate, roots;
  if (!platform::CertOpenSystemStore("CA", &intermediate)) {
    platform::Trace("ERROR: can not open intermediate store.");
    return false;
  }
  if (!platform::CertOpenSystemStore("ROOT", &roots)) {
    platform::Trace("ERROR: can not open ROOT store.");
    return false;
  }

  std::string pem;
  // Intermediates go first, only when validating and allowed.
  if (mode != 0 && profile.bAllowInterCert) {
    for (const auto& cert : intermediate.Certificates()) pem += PemCertificate(cert.der);
  }
  if (mode == 1) {
    for (const auto& cert : roots.Certificates()) pem += PemCertificate(cert.der);
  } else if (mode == 2) {
    // Each chosen entry adds the first root whose subject contains its name and whose serial
    // matches exactly; unmatched entries add nothing, and a repeated entry writes its root twice.
    for (const TrustedRoot& chosen : *profile.TrustedRoots) {
      // Names that would not fit the certificate interface's search buffer are skipped.
      if (chosen.displayName.size() > 129) continue;
      for (const auto& cert : roots.Certificates()) {
        if (platform::SubjectContains(cert, chosen.displayName) && cert.serial == chosen.serial) {
          pem += PemCertificate(cert.der);
          break;
        }
      }
    }
  }
  // Mode 0 still writes a file, with empty contents.
  return platform::WriteFileWhole(file, pem);
}

// A store that fails to open gives nullopt, unlike an empty store.
std::optional<std::vector<CertPickRow>> ClientCertificateRows() {
  platform::CertStore store;
  if (!platform::CertOpenSystemStore("MY", &store)) return std::nullopt;
  std::vector<CertPickRow> rows;
  for (const auto& cert : store.Certificates()) {
    rows.push_back({cert.displayName, cert.issuerCommonName, cert.notAfter, cert.serial});
  }
  return rows;
}

}  // namespace station::auth
