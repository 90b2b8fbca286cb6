// Test support: reading a QR symbol back from a picture with Debian's zbarimg (zbar-tools, which
// the set-up installs), so tests check what a phone's camera would read.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform::testing {

inline constexpr const char* kZbarimg = "/usr/bin/zbarimg";

inline bool HaveQrReader() {
  return std::filesystem::exists(kZbarimg);
}

// The text zbarimg reads in the picture file, without the line end it adds; nullopt when
// zbarimg is missing, fails or finds no symbol.
std::optional<std::string> ReadQrCode(const std::filesystem::path& picture);

}  // namespace platform::testing
