/*
 * Wraps registry access under HKEY_LOCAL_MACHINE for driver and profile keys and maps platform
 * results onto Ok, Missing and Failed. The path helpers build the driver key from the
 * control-class path, and the profile key from the driver key. OpenKey and CreateKey refuse empty
 * paths, so an unlocated device reads as missing. Text goes through buffers that are wiped
 * afterwards, and a test hook can fail chosen reads. Decimal and ParseDecimal convert stored
 * numbers, keeping them to the 32-bit range.
 */
#include "ap/config/profile_registry.h"

#include <atomic>
#include <charconv>
#include <cstring>
#include <limits>
#include <vector>

#include "common/secret.h"
#include "platform/devices.h"

namespace ap {
namespace {

using platform::RegResult;
using platform::RegRoot;

// This test hook is checked before every key-based ReadText. It is atomic so it can be set while
// other threads read.
std::atomic<StoreFault> g_fault{nullptr};

ReadResult Classify(RegResult r) {
  switch (r) {
    case RegResult::Ok:
      return ReadResult::Ok;
    case RegResult::NotFound:
    // MoreData (a value larger than the buffer) counts as missing, just like an absent or deleted
    // value.
    case RegResult::MoreData:
    case RegResult::KeyDeleted:
      return ReadResult::Missing;
    case RegResult::NoMoreItems:
    case RegResult::InvalidArgument:
    case RegResult::HasSubkeys:
    case RegResult::StoreError:
      return ReadResult::Failed;
  }
  // Reached only for an enumerator value not listed above.
  return ReadResult::Failed;
}

}  // namespace

std::string DriverKeyPathOf(const std::string& driverKeyName) {
  if (driverKeyName.empty()) return {};
  return std::string(platform::kControlClassPath) + "\\" + driverKeyName;
}

std::string ProfileKeyPathOf(const std::string& driverKeyPath) {
  if (driverKeyPath.empty()) return {};
  return driverKeyPath + kProfileSubPath + kProfileName;
}

ReadResult OpenKey(const std::string& path, platform::RegKey* key) {
  if (path.empty()) return ReadResult::Missing;
  return Classify(platform::RegOpenKey(RegRoot::LocalMachine, path, key));
}

bool CreateKey(const std::string& path, platform::RegKey* key) {
  return !path.empty() && platform::RegCreateKey(RegRoot::LocalMachine, path, key) == RegResult::Ok;
}

ReadResult ReadText(const platform::RegKey& key, std::string_view name, uint32_t size,
                    std::string* text) {
  if (StoreFault fault = g_fault.load(); fault && fault(name)) return ReadResult::Failed;
  // size is the buffer's capacity in bytes, including room for a NUL; got comes back as the number
  // of bytes actually stored.
  std::vector<uint8_t> buf(size, 0);
  uint32_t got = size;
  // Keys and the password pass through the buffer: it is wiped on every way out.
  common::WipeOnExit wipe(buf.data(), buf.size());
  const ReadResult r = Classify(platform::RegQueryValue(key, name, nullptr, buf.data(), &got));
  if (r != ReadResult::Ok) return r;
  const void* nul = std::memchr(buf.data(), 0, got);
  // Text that fills the buffer with no NUL of its own would not be terminated: too long.
  if (nul == nullptr && got >= size) return ReadResult::Missing;
  const size_t length =
      nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - buf.data()) : got;
  text->assign(reinterpret_cast<const char*>(buf.data()), length);
  return ReadResult::Ok;
}

ReadResult ReadText(const std::string& keyPath, std::string_view name, uint32_t size,
                    std::string* text) {
  platform::RegKey key;
  const ReadResult r = OpenKey(keyPath, &key);
  if (r != ReadResult::Ok) return r;
  return ReadText(key, name, size, text);
}

bool WriteText(const platform::RegKey& key, std::string_view name, std::string_view text) {
  std::string data(text);
  // The NUL is stored as well, so "TRUE" is written as 5 bytes.
  data.push_back('\0');
  const bool ok = platform::RegSetValue(key, name, platform::REG_SZ,
                                        reinterpret_cast<const uint8_t*>(data.data()),
                                        static_cast<uint32_t>(data.size())) == RegResult::Ok;
  common::Wipe(&data);  // keys and the password are written through here
  return ok;
}

bool WriteText(const std::string& keyPath, std::string_view name, std::string_view text) {
  platform::RegKey key;
  return OpenKey(keyPath, &key) == ReadResult::Ok && WriteText(key, name, text);
}

bool DeleteValue(const std::string& keyPath, std::string_view name) {
  platform::RegKey key;
  const ReadResult opened = OpenKey(keyPath, &key);
  // A key that does not exist holds no value to delete, which counts as success, just like an
  // absent value.
  if (opened == ReadResult::Missing) return true;
  if (opened == ReadResult::Failed) return false;
  const RegResult r = platform::RegDeleteValue(key, name);
  return r == RegResult::Ok || r == RegResult::NotFound;
}

void SetStoreFaultForTesting(StoreFault fault) {
  g_fault.store(fault);
}

std::string Decimal(long long value) {
  return std::to_string(value);
}

bool ParseDecimal(std::string_view text, long long* value) {
  long long v = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, v);
  // from_chars takes no leading '+' or whitespace, and anything left after the digits fails the
  // ptr check; empty text fails too.
  if (ec != std::errc() || ptr != end || text.empty()) return false;
  // Values outside int32, such as 2147483648, are rejected and leave *value unchanged.
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
    return false;
  }
  *value = v;
  return true;
}

}  // namespace ap
