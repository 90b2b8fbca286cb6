// Whole-file writes: readers see the old file or the new one, never a half-written one.
#pragma once

#include <filesystem>
#include <string_view>

namespace platform {

// Writes `data` to a temporary file beside `file`, syncs it and renames it over `file`.
// False (and no temporary left behind) on any failure.
bool WriteFileWhole(const std::filesystem::path& file, std::string_view data);

}  // namespace platform
