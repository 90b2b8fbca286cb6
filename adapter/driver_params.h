// Values in the adapter's driver key (HKEY_LOCAL_MACHINE\<driver key path>): REG_SZ decimal text
// that the driver reads again after a restart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace adapter {

// Opens the key for reading and reads `name` into buf (at most `size` bytes, NUL-terminated
// within them). False when the key cannot be opened or the value cannot be read (missing, or
// longer than the buffer).
bool ReadDriverValue(const std::string& keyPath, const char* name, char* buf, uint32_t size);
// ReadDriverValue, then atoi of the text.
std::optional<int> ReadDriverNumber(const std::string& keyPath, const char* name, uint32_t size);
// Writes `text` as REG_SZ with its terminating NUL; name nullptr writes the key's unnamed value.
// False when the key cannot be opened (it is not created).
bool WriteDriverValue(const std::string& keyPath, const char* name, const std::string& text,
                      uint32_t type = 1 /* REG_SZ */);

}  // namespace adapter
