#include "platform/testing/qr_reader.h"

#include "platform/command.h"

namespace platform::testing {

std::optional<std::string> ReadQrCode(const std::filesystem::path& picture) {
  if (!HaveQrReader()) return std::nullopt;
  // --nodbus: there is no message bus here, and zbarimg's complaint would join the output. The
  // command line is split as a process start splits it: the path in double quotes.
  const CommandResult r = platform::RunCommand(
      std::string(kZbarimg) + " --raw -q --nodbus \"" + picture.string() + "\"", 30000);
  if (!r.started || !r.finished || r.exitCode != 0) return std::nullopt;
  std::string text = r.output;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace platform::testing
