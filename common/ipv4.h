// IPv4 addresses and masks as dotted text, the one check every address a user, a stored value or
// a command line gives must pass.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// A dotted quad: four decimal numbers 0..255 joined by dots, each one to three digits without a
// leading zero (some parsers read "010" as octal), and nothing else (no blanks, signs or "0x").
// The value has the first number in its highest byte; nullopt when the text is not one.
std::optional<uint32_t> ParseDottedQuad(std::string_view text);
// The dotted text of `value` (first number from the highest byte).
std::string FormatDottedQuad(uint32_t value);
// A subnet mask: ones followed by zeros, and not all zeros.
bool IsContiguousMask(uint32_t mask);

}  // namespace common
