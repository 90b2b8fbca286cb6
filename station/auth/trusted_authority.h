// Certificates for the authentication service: the trusted-authority file DATA0001.DAT (a PEM
// bundle the service validates server certificates against), and the data of the certificate
// picker and the EAP properties dialog.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "station/auth/auth_profile.h"

namespace station::auth {

inline constexpr const char* kTrustedAuthorityFileName = "DATA0001.DAT";

// Serial bytes (least significant first) as upper-case hex pairs, most significant first, each
// followed by a space: {0x01, 0xA2, 0x0F} -> "0F A2 01 ".
std::string FormatSerial(std::span<const uint8_t> lsbFirst);

// One certificate as PEM: "-----BEGIN CERTIFICATE-----\n", Base64 in 64-character lines,
// "-----END CERTIFICATE-----\n" (OpenSSL's Base64 encoder). Empty when encoding fails.
std::string PemCertificate(std::span<const uint8_t> der);

// Which certificates the file holds: 0 none (no validation), 1 every root (after the
// intermediates when allowed), 2 the chosen roots (after the intermediates when allowed).
int TrustedAuthorityMode(const AuthProfile& profile);

// Writes DATA0001.DAT into the data folder for `profile` and stores its full path in *path.
// False, with a trace, when the data folder, a certificate store or the file fails.
bool WriteTrustedAuthorityFile(const AuthProfile& profile, std::string* path);

// A row of the certificate picker (the current user's "MY" store).
struct CertPickRow {
  std::string subject;          // simple display name
  std::string issuer;           // issuer common name
  uint64_t expiry = 0;          // not-after as FILETIME
  std::vector<uint8_t> serial;  // least significant byte first
};

// The rows of the "MY" store in store order; nullopt when it cannot be opened.
std::optional<std::vector<CertPickRow>> ClientCertificateRows();

}  // namespace station::auth
