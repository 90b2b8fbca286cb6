// A small test PKI in the current machine root's certificate stores, made with the OpenSSL API
// (never a downloaded file), so that certificate pickers, trusted-root lists and EAP-TLS have
// something real to work on:
//
//   certs/ROOT/tarsel-test-root-ca.pem            "Tarsel Test Root CA", self-signed (PEM)
//   certs/CA/tarsel-test-intermediate-ca.cer      "Tarsel Test Intermediate CA", by the root (DER)
//   certs/MY/tarsel-test-client.pem               "Tarsel Test Client", by the intermediate (PEM)
//   certs/server/tarsel-test-radius-server.pem    "Tarsel Test RADIUS Server", by the intermediate
//   certs/server/tarsel-test-radius-server.key    its key, for the simulated network to present
//   certs/private/tarsel-test-client.key          the client's key (the stores do not read
//   certs/private/tarsel-test-*-ca.key            private/ or server/), and the CAs' keys
//
// Keys are EC P-256 (fast to make), unencrypted PKCS#8 PEM, mode 0600. Certificates are X.509 v3
// signed with SHA-256, valid from one day before generation to ten years after, with fixed serial
// numbers chosen to give multi-byte serials, one of them with a DER sign byte.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace sim {

inline constexpr const char* kTestRootCaName = "Tarsel Test Root CA";
inline constexpr const char* kTestIntermediateCaName = "Tarsel Test Intermediate CA";
inline constexpr const char* kTestClientName = "Tarsel Test Client";
inline constexpr const char* kTestServerName = "Tarsel Test RADIUS Server";

inline constexpr uint64_t kTestRootSerial = 0x1001;
inline constexpr uint64_t kTestIntermediateSerial = 0x2002;
inline constexpr uint64_t kTestClientSerial = 0x03A2F0;
inline constexpr uint64_t kTestServerSerial = 0xB4C5D6;  // high bit set: DER adds a 0x00

// Where the test PKI's files are in the current machine root.
struct TestPkiFiles {
  std::filesystem::path rootCert, rootKey;
  std::filesystem::path intermediateCert, intermediateKey;
  std::filesystem::path clientCert, clientKey;
  std::filesystem::path serverCert, serverKey;
};
TestPkiFiles TestPkiLayout();

// Makes the test PKI unless all its files exist already (then nothing is touched). When any is
// missing, the whole set is made anew so the chain stays consistent. Safe against concurrent
// callers (a lock file under certs/). False, with *error (optional) saying why, when OpenSSL or
// the file system fails.
bool GenerateTestPki(std::string* error = nullptr);

}  // namespace sim
