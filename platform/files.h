// Whole-file writes and copies: readers see the old file or the new one, never a half-written
// one. A file without its owner's write permission stands for a Windows read-only file. Bounded
// reads of files whose size and kind nobody vouches for.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The whole content of `file` when it is a regular file of at most `maxBytes` bytes; nullopt when
// it is missing, unreadable, larger, or not a regular file (a folder, a FIFO, a device). The kind
// is checked on the opened descriptor, and the open does not block, so neither a FIFO nor a file
// swapped in after an earlier check can hang the reader.
std::optional<std::string> ReadFileBounded(const std::filesystem::path& file, size_t maxBytes);

// Writes `data` to a temporary file beside `file`, syncs it and renames it over `file`.
// False (and no temporary left behind) on any failure.
bool WriteFileWhole(const std::filesystem::path& file, std::string_view data);

// CopyFileA(source, target, FALSE): copies `source` over `target` (temporary file, then rename).
// False when the source cannot be read (ReadFileBounded: a regular file of at most
// kMaxCopiedFileSize bytes; the files copied are drivers, which are small) or the target is
// read-only (Windows refuses to replace a read-only file; clear its attributes first); the target
// is then left as it was.
inline constexpr size_t kMaxCopiedFileSize = 16 * 1024 * 1024;
bool CopyFileOverwrite(const std::filesystem::path& source, const std::filesystem::path& target);
// SetFileAttributesA(file, FILE_ATTRIBUTE_NORMAL): clears the read-only attribute. False when the
// file is missing.
bool SetFileAttributesNormal(const std::filesystem::path& file);
// Sets the read-only attribute (the installer does this for driver files). False when missing.
bool SetFileReadOnly(const std::filesystem::path& file);
// True when the file exists and is read-only.
bool IsFileReadOnly(const std::filesystem::path& file);

}  // namespace platform
