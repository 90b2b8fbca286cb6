// Test support for the authentication profile tests: ordinal 2 answered as the test chooses.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "adapter/driver_library.h"
#include "common/bytes.h"
#include "station/auth/auth_profile.h"

namespace station::auth::testing {

// Byte builders for stored records: a little-endian u32, text without its NUL, concatenation,
// and a length-prefixed block (the shape of DATA0003.DAT's records, names, keys and blobs).
using Bytes = std::vector<uint8_t>;

inline Bytes U32(uint32_t v) {
  Bytes out;
  common::ByteWriter(&out).U32(v);
  return out;
}

inline Bytes Str(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes Block(const Bytes& b) {
  return Cat({U32(static_cast<uint32_t>(b.size())), b});
}

// A driver library that only answers the platform test; every other call fails. Installed for
// the object's lifetime.
class PlatformTestLibrary final : public adapter::DriverLibrary {
 public:
  explicit PlatformTestLibrary(bool newer) : newer_(newer) { adapter::InstallDriverLibrary(this); }
  ~PlatformTestLibrary() override { adapter::InstallDriverLibrary(nullptr); }
  PlatformTestLibrary(const PlatformTestLibrary&) = delete;
  PlatformTestLibrary& operator=(const PlatformTestLibrary&) = delete;

  void SetNewer(bool newer) { newer_ = newer; }

  uint64_t Open(const std::string&) override { return adapter::kInvalidDriverHandle; }
  void Close(uint64_t) override {}
  uint32_t Request(uint64_t, adapter::RequestBlock*, adapter::Overlapped*, uint32_t) override {
    return 1;
  }
  bool PlatformTest() override { return newer_; }
  const char* ClassKeyPath() override { return ""; }
  uint32_t AdapterNamesByNumber(adapter::NamesBlock*, int) override { return 1; }
  uint32_t AdapterNamesByKey(adapter::NamesBlock*, const char*) override { return 1; }

 private:
  bool newer_;
};

}  // namespace station::auth::testing

namespace station::auth {

// Readable failure messages; the password shows only its length.
inline void PrintTo(const AuthProfile& p, std::ostream* os) {
  auto text = [](const std::optional<std::string>& t) { return t ? '"' + *t + '"' : "-"; };
  *os << "{" << p.Name() << " type " << int{p.nAuthenType} << " user " << text(p.pUserName)
      << " pw " << (p.pUserPW ? std::to_string(p.pUserPW->size()) + " chars" : "-") << " cert "
      << p.bUseClientCert << " to " << text(p.pIssuedTo) << " by " << text(p.pIssuedBy) << " sn "
      << (p.pSN ? std::to_string(p.pSN->size()) : "-") << "/" << int{p.SnLen} << " exp "
      << p.ExpireOn << " validate " << p.bValidateSrvCert << " inter " << p.bAllowInterCert
      << " roots " << (p.TrustedRoots ? std::to_string(p.TrustedRoots->size()) : "-") << "}";
}

}  // namespace station::auth
