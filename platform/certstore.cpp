/*
 * Turns certificate files into Certificate records and reads whole store folders of them, with
 * helpers for FILETIME conversion and subject search. Open checks and upper-cases the store name,
 * lists the regular files of its folder, sorts them by name and passes each to
 * ReadCertificateFile. That function picks PEM or DER from the bytes, and every decoded X509 goes
 * through Describe, which fills all fields except fileName. The OpenSSL objects are freed before
 * each function returns, and the error queue is cleared after decoding so failed parses leave
 * nothing behind for later OpenSSL calls.
 */
#include "platform/certstore.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>

#include "common/text.h"
#include "platform/machine.h"

namespace platform {
namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochDeltaSeconds = 11'644'473'600;
// FILETIME counts 100 ns ticks, so one second is 10,000,000 of them.
constexpr int64_t kTicksPerSecond = 10'000'000;

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

// Converts any ASN.1 string type to UTF-8 through OpenSSL's buffer, which is copied and then
// freed; a failed conversion gives an empty string rather than an error.
std::string Utf8(const ASN1_STRING* s) {
  unsigned char* out = nullptr;
  int n = ASN1_STRING_to_UTF8(&out, s);
  if (n < 0) return {};
  std::string text(reinterpret_cast<char*>(out), static_cast<size_t>(n));
  OPENSSL_free(out);
  return text;
}

// The first value of attribute `nid` in `name`; empty when absent.
std::string FirstValue(const X509_NAME* name, int nid) {
  int i = X509_NAME_get_index_by_NID(name, nid, -1);
  if (i < 0) return {};
  return Utf8(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, i)));
}

// Decodes the subject alternative name extension, if there is one, and returns its first e-mail
// entry.
std::string Rfc822AltName(X509* x) {
  auto* names =
      static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(x, NID_subject_alt_name, nullptr, nullptr));
  if (!names) return {};
  std::string found;
  // Stops at the first e-mail entry that converts to a non-empty string; other kinds of names,
  // such as DNS names, are passed over.
  for (int i = 0; i < sk_GENERAL_NAME_num(names) && found.empty(); ++i) {
    const GENERAL_NAME* g = sk_GENERAL_NAME_value(names, i);
    if (g->type == GEN_EMAIL) found = Utf8(g->d.rfc822Name);
  }
  GENERAL_NAMES_free(names);
  return found;
}

// Tries the attributes in preference order, so a CN beats an OU even when the OU comes first in
// the subject.
std::string SimpleDisplayName(X509* x) {
  const X509_NAME* subject = X509_get_subject_name(x);
  for (int nid :
       {NID_commonName, NID_organizationalUnitName, NID_organizationName, NID_pkcs9_emailAddress}) {
    std::string v = FirstValue(subject, nid);
    if (!v.empty()) return v;
  }
  if (std::string alt = Rfc822AltName(x); !alt.empty()) return alt;
  // Last resort: the value of whatever attribute is encoded first, for example "DE" for a subject
  // of only C=DE and L=Town.
  if (X509_NAME_entry_count(subject) > 0) {
    return Utf8(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, 0)));
  }
  return {};
}

// Joins every attribute in encoding order as "KEY=value", separated by ", ".
std::string OneLine(const X509_NAME* name) {
  std::string text;
  for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
    const X509_NAME_ENTRY* e = X509_NAME_get_entry(name, i);
    const ASN1_OBJECT* obj = X509_NAME_ENTRY_get_object(e);
    int nid = OBJ_obj2nid(obj);
    std::string key;
    // A known NID whose short name exists gives keys such as "CN" or "O"; anything else is written
    // as its dotted numeric OID, because the last argument 1 to OBJ_obj2txt forces numbers.
    if (nid != NID_undef && OBJ_nid2sn(nid)) {
      key = OBJ_nid2sn(nid);
    } else {
      char oid[80];
      OBJ_obj2txt(oid, sizeof oid, obj, 1);
      key = oid;
    }
    if (!text.empty()) text += ", ";
    text += key + "=" + Utf8(X509_NAME_ENTRY_get_data(e));
  }
  return text;
}

// Returns the serial's magnitude reversed into least-significant-first order; for example, stored
// bytes {00, A1, B2} skip the first byte and become {B2, A1}.
std::vector<uint8_t> SerialLeastFirst(const ASN1_INTEGER* serial) {
  const unsigned char* p = ASN1_STRING_get0_data(serial);
  int n = ASN1_STRING_length(serial);
  std::vector<uint8_t> bytes;
  // OpenSSL keeps the magnitude big-endian; leading zero bytes are sign padding.
  int first = 0;
  while (first < n && p[first] == 0) ++first;
  // The walk runs from the last byte down to the first non-zero one.
  for (int i = n - 1; i >= first; --i) bytes.push_back(p[i]);
  // A zero serial leaves nothing after the zero bytes are skipped, so it is given as the single
  // byte {0x00}.
  if (bytes.empty()) bytes.push_back(0);
  return bytes;
}

// Builds into a local record and only then moves it into *out, so *out is unchanged whenever this
// returns false.
bool Describe(X509* x, Certificate* out) {
  Certificate c;
  // The first i2d_X509 call with a null pointer only measures the encoding; the second writes the
  // bytes and advances p.
  int derLen = i2d_X509(x, nullptr);
  if (derLen <= 0) return false;
  c.der.resize(static_cast<size_t>(derLen));
  unsigned char* p = c.der.data();
  if (i2d_X509(x, &p) != derLen) return false;
  std::tm tm{};
  // notAfter may be UTCTime or GeneralizedTime; ASN1_TIME_to_tm handles both, and timegm reads the
  // broken-down time as UTC.
  if (!ASN1_TIME_to_tm(X509_get0_notAfter(x), &tm)) return false;
  c.notAfter = FileTimeFromUnix(static_cast<int64_t>(timegm(&tm)));
  c.displayName = SimpleDisplayName(x);
  c.subject = OneLine(X509_get_subject_name(x));
  c.issuerCommonName = FirstValue(X509_get_issuer_name(x), NID_commonName);
  c.serial = SerialLeastFirst(X509_get0_serialNumber(x));
  *out = std::move(c);
  return true;
}

std::vector<uint8_t> ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Any "-----BEGIN " anywhere in the bytes selects PEM; otherwise the whole file is tried as one
// DER certificate.
bool LooksLikePem(const std::vector<uint8_t>& data) {
  static constexpr std::string_view kBegin = "-----BEGIN ";
  return std::search(data.begin(), data.end(), kBegin.begin(), kBegin.end()) != data.end();
}

}  // namespace

// The size limit keeps the length within what d2i_X509 accepts as a long.
bool ParseCertificate(std::span<const uint8_t> der, Certificate* out) {
  if (der.empty() || der.size() > static_cast<size_t>(INT32_MAX)) return false;
  const unsigned char* p = der.data();
  X509Ptr x(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
  // Cleared on success and on failure alike, so a rejected input leaves no queued errors.
  ERR_clear_error();
  // d2i_X509 advances p past what it consumed, so a certificate followed by extra bytes is
  // refused, and so is a truncated one.
  if (!x || p != der.data() + der.size()) return false;
  return Describe(x.get(), out);
}

std::vector<Certificate> ReadCertificateFile(const std::filesystem::path& file) {
  std::vector<Certificate> certs;
  std::vector<uint8_t> data = ReadAll(file);
  // A missing, unreadable or empty file gives no certificates.
  if (data.empty()) return certs;
  const std::string fileName = file.filename().string();
  if (LooksLikePem(data)) {
    BIO* bio = BIO_new_mem_buf(data.data(), static_cast<int>(data.size()));
    if (!bio) return certs;
    // PEM_read_bio_X509 passes over blocks of other kinds (keys) to the next certificate.
    while (X509* raw = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
      // Each certificate is owned here and freed after Describe has copied its DER and fields; one
      // that Describe rejects is simply left out.
      X509Ptr x(raw);
      Certificate c;
      if (Describe(x.get(), &c)) {
        c.fileName = fileName;
        certs.push_back(std::move(c));
      }
    }
    // Reading stops at the first block that does not yield a certificate, so a broken CERTIFICATE
    // block ends the file.
    BIO_free(bio);
  } else {
    Certificate c;
    if (ParseCertificate(data, &c)) {
      c.fileName = fileName;
      certs.push_back(std::move(c));
    }
  }
  ERR_clear_error();  // the end of the PEM blocks leaves "no start line" behind
  return certs;
}

// *out is reset first, so every false return leaves an empty store with an empty name.
bool CertStore::Open(std::string_view name, CertStore* out) {
  *out = CertStore();
  if (name.empty()) return false;
  std::string upper;
  // Only ASCII letters, digits and '_' are allowed, so a name can never contain '/', '.' or a
  // space and cannot reach a folder outside the certificate directory.
  for (char c : name) {
    bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
    upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  const std::filesystem::path folder = CertStoreDirectory(upper);
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return false;
  std::vector<std::filesystem::path> files;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    // An entry whose type cannot be read is skipped rather than failing the whole open.
    std::error_code fec;
    if (it->is_regular_file(fec)) files.push_back(it->path());
  }
  // An error while listing the folder fails the open, so a partly read store is never returned.
  if (ec) return false;
  // directory_iterator gives no defined order, so files are sorted by the bytes of their names;
  // for example "a.pem" comes before "b.cer".
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    return a.filename().string() < b.filename().string();
  });
  CertStore store;
  store.name_ = upper;
  for (const auto& f : files) {
    for (auto& c : ReadCertificateFile(f)) store.certificates_.push_back(std::move(c));
  }
  *out = std::move(store);
  return true;
}

// Compares characters after common::LowerAscii on both sides, so the match ignores ASCII case
// only.
bool SubjectContains(const Certificate& cert, std::string_view text) {
  auto it =
      std::search(cert.subject.begin(), cert.subject.end(), text.begin(), text.end(),
                  [](char a, char b) { return common::LowerAscii(a) == common::LowerAscii(b); });
  // std::search returns begin for an empty pattern, and begin equals end when the subject is
  // empty, so the text.empty() check makes an empty text match even then.
  return it != cert.subject.end() || text.empty();
}

uint64_t FileTimeFromUnix(int64_t unixSeconds) {
  int64_t s = unixSeconds + kEpochDeltaSeconds;
  // Times before 1601 clamp to 0. Example: Unix 0 gives 11,644,473,600 s, times 10^7, which is
  // 116,444,736,000,000,000.
  return s <= 0 ? 0 : static_cast<uint64_t>(s) * kTicksPerSecond;
}

// Integer division drops any fraction of a second, so a round trip gives back whole seconds.
int64_t UnixFromFileTime(uint64_t fileTime) {
  return static_cast<int64_t>(fileTime / kTicksPerSecond) - kEpochDeltaSeconds;
}

std::string FormatShortDate(uint64_t fileTime) {
  time_t t = static_cast<time_t>(UnixFromFileTime(fileTime));
  std::tm tm{};
  if (!gmtime_r(&t, &tm)) return {};
  char text[32];
  // strftime returns 0 when the text does not fit, which yields an empty string.
  size_t n = std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
  return std::string(text, n);
}

}  // namespace platform
