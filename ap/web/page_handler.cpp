/*
 * Copies a page request's target file into the hand-off's output in 16 KB chunks; it returns false
 * when the file cannot be opened, read or written.
 */
#include "ap/web/page_handler.h"

#include <array>
#include <optional>

namespace ap::web {

bool FilePageHandler::HandlePage(const CRequest& request, platform::ScratchFile& output) {
  std::optional<platform::ReadOnlyFile> file = platform::ReadOnlyFile::Open(request.localPath);
  if (!file) return false;
  std::array<uint8_t, 16384> chunk;
  for (;;) {
    std::optional<size_t> got = file->Read(chunk);
    if (!got) return false;
    if (*got == 0) return true;
    if (!output.Write(std::span<const uint8_t>(chunk.data(), *got))) return false;
  }
}

}  // namespace ap::web
