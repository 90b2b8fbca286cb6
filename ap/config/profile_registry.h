// Registry access of the access-point side: text values in the board's driver key and in the
// profile key below it (HKEY_LOCAL_MACHINE), read into buffers of stated sizes.
//
// A read tells a missing value from a failed store: only a missing key or value, or a value
// longer than the buffer, counts as missing (the caller may then write its default). Any other
// store error is a failure, and callers give up without writing anything, so that a busy store
// never turns a stored setting (the administration password above all) into its default.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace ap {

enum class ReadResult { Ok, Missing, Failed };

inline constexpr const char* kProfileName = "PROF1";
inline constexpr const char* kProfileSubPath = "\\Profile\\AP\\";

// "System\CurrentControlSet\Control\Class" + "\" + the SPDRP_DRIVER name; empty for an empty name.
std::string DriverKeyPathOf(const std::string& driverKeyName);
// The driver key + "\Profile\AP\PROF1"; empty for an empty driver key path.
std::string ProfileKeyPathOf(const std::string& driverKeyPath);

// Opens an existing key: Missing when it (or a key on its path) does not exist, Failed on any
// other error. An empty path is Missing (a board that was never located has no keys).
ReadResult OpenKey(const std::string& path, platform::RegKey* key);
// Creates the key when missing. False on any error or an empty path.
bool CreateKey(const std::string& path, platform::RegKey* key);

// Reads `name` as text into a buffer of `size` bytes: the text and its terminating NUL must fit.
// *text is the data up to its first NUL.
ReadResult ReadText(const platform::RegKey& key, std::string_view name, uint32_t size,
                    std::string* text);
ReadResult ReadText(const std::string& keyPath, std::string_view name, uint32_t size,
                    std::string* text);
// REG_SZ with its NUL.
bool WriteText(const platform::RegKey& key, std::string_view name, std::string_view text);
// Opens the existing key and writes; false when it cannot be opened.
bool WriteText(const std::string& keyPath, std::string_view name, std::string_view text);
// Deletes a value; a missing key or value counts as success.
bool DeleteValue(const std::string& keyPath, std::string_view name);

// Tests: reads of values whose name the predicate accepts report a store failure, as a busy or
// damaged store would (nullptr removes it). Process-wide.
using StoreFault = bool (*)(std::string_view valueName);
void SetStoreFaultForTesting(StoreFault fault);

// Decimal text of a number, and the number of a whole decimal text (an optional '-' and digits,
// nothing else); nothing for anything else or a number outside int32.
std::string Decimal(long long value);
bool ParseDecimal(std::string_view text, long long* value);

}  // namespace ap
