// The current user's certificate stores ("MY", "ROOT", "CA"): folders
// <machine root>/certs/<STORE>/ of certificate files, read with OpenSSL.
//
// A store file may be DER (one certificate) or PEM (any number of CERTIFICATE blocks; other
// blocks such as keys are skipped), with any file name. The store order is the byte order of the
// file names, then the order inside a file. Files that hold no certificate are skipped; folders
// inside a store are not read. A store is read whole when it is opened; later changes to the
// folder are seen by the next open. Nothing here throws.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One certificate as the Windows certificate interface presents it.
struct Certificate {
  std::string fileName;  // the file of the store it came from (no folder)
  // CertGetNameString(CERT_NAME_SIMPLE_DISPLAY_TYPE), UTF-8: the subject's first common name,
  // else its first organisational unit, organisation or e-mail attribute (in that order of
  // preference), else an rfc822 subject alternative name, else the first attribute's value.
  std::string displayName;
  // The subject in one line, attributes in encoding order: "C=DE, O=Tarsel Test, CN=Name".
  std::string subject;
  std::string issuerCommonName;  // the issuer's first common name; empty when it has none
  uint64_t notAfter = 0;         // FILETIME: 100 ns units since 1601-01-01 00:00 UTC
  // The serial number's magnitude, least significant byte first, without the DER sign byte
  // (serial 0x00A1B2 is {0xB2, 0xA1}); a zero serial is {0x00}.
  std::vector<uint8_t> serial;
  std::vector<uint8_t> der;  // the certificate's DER encoding
};

// An opened store (a snapshot of its certificates). Copyable.
class CertStore {
 public:
  // CertOpenSystemStore(0, name) for the current user: name is matched without regard to case
  // ("my" opens MY). False, with *out left empty, when the name has characters other than
  // letters, digits and '_', or its folder is missing or cannot be read.
  static bool Open(std::string_view name, CertStore* out);

  const std::string& Name() const { return name_; }  // upper case
  const std::vector<Certificate>& Certificates() const { return certificates_; }

 private:
  std::string name_;
  std::vector<Certificate> certificates_;
};

inline bool CertOpenSystemStore(std::string_view name, CertStore* out) {
  return CertStore::Open(name, out);
}

// Every certificate of one file (PEM or DER); empty when it cannot be read or holds none.
// fileName of each is the file's name.
std::vector<Certificate> ReadCertificateFile(const std::filesystem::path& file);

// Decodes one DER certificate; false when the bytes are not exactly one certificate.
bool ParseCertificate(std::span<const uint8_t> der, Certificate* out);

// CertFindCertificateInStore(CERT_FIND_SUBJECT_STR): whether the one-line subject contains
// `text`, ignoring ASCII case. An empty text is contained in every subject.
bool SubjectContains(const Certificate& cert, std::string_view text);

// FILETIME (100 ns units since 1601-01-01 UTC) from and to Unix time (seconds since 1970).
uint64_t FileTimeFromUnix(int64_t unixSeconds);
int64_t UnixFromFileTime(uint64_t fileTime);

// The short date of a FILETIME as the programs show it: "YYYY-MM-DD" of the UTC date,
// independent of the locale ("2034-05-06").
std::string FormatShortDate(uint64_t fileTime);

}  // namespace platform
