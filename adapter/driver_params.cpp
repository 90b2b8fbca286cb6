/*
 * Reads and writes string values under HKEY_LOCAL_MACHINE keys through the platform registry
 * layer. ReadDriverValue opens the key, reads into the caller's buffer and then forces a NUL
 * inside it. ReadDriverNumber reads into a 64-byte stack buffer and converts with atoi.
 * WriteDriverValue appends a NUL to the text before storing it.
 */
#include "adapter/driver_params.h"

#include <cstdlib>
#include <cstring>

#include "platform/registry.h"

namespace adapter {

bool ReadDriverValue(const std::string& keyPath, const char* name, char* buf, uint32_t size) {
  if (!buf || size == 0) return false;
  platform::RegKey key;
  if (platform::RegOpenKey(platform::RegRoot::LocalMachine, keyPath, &key) !=
      platform::RegResult::Ok) {
    return false;
  }
  // In: room in buf; out: bytes the registry actually wrote.
  uint32_t got = size;
  if (platform::RegQueryValue(key, name ? name : "", nullptr, reinterpret_cast<uint8_t*>(buf),
                              &got) != platform::RegResult::Ok) {
    return false;
  }
  // Stored text may lack its NUL; never let a reader run past what was read.
  if (got < size) {
    buf[got] = '\0';
  } else if (std::memchr(buf, 0, size) == nullptr) {
    buf[size - 1] = '\0';
  }
  return true;
}

std::optional<int> ReadDriverNumber(const std::string& keyPath, const char* name, uint32_t size) {
  char buf[64] = {};
  // A caller's size above 64 is clamped so the read cannot overrun the stack buffer; text that is
  // not a number gives 0 from atoi.
  if (size > sizeof(buf)) size = sizeof(buf);
  if (!ReadDriverValue(keyPath, name, buf, size)) return std::nullopt;
  return std::atoi(buf);
}

bool WriteDriverValue(const std::string& keyPath, const char* name, const std::string& text,
                      uint32_t type) {
  platform::RegKey key;
  if (platform::RegOpenKey(platform::RegRoot::LocalMachine, keyPath, &key) !=
      platform::RegResult::Ok) {
    return false;
  }
  std::string data = text;
  // The stored count includes the NUL, so "12" is written as 3 bytes.
  data.push_back('\0');
  return platform::RegSetValue(key, name ? name : "", type,
                               reinterpret_cast<const uint8_t*>(data.data()),
                               static_cast<uint32_t>(data.size())) == platform::RegResult::Ok;
}

}  // namespace adapter
