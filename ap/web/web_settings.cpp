/*
 * Reads where the administration server listens from the [web] section of machine.ini under the
 * machine root, keeping each WebSettings default whose key is absent or invalid and tracing the
 * invalid ones. ParsePort holds the port rule that LoadWebSettings applies. WebRootFolder picks
 * the served folder from the install directory or the program's folder, and falls back to a
 * packaged data folder only when the first choice is not a directory.
 */
#include "ap/web/web_settings.h"

#include <optional>
#include <string>
#include <system_error>

#include "common/install_dir.h"
#include "common/ipv4.h"
#include "platform/ini.h"
#include "platform/machine.h"
#include "platform/process.h"
#include "platform/trace.h"

namespace ap::web {

std::optional<uint16_t> ParsePort(std::string_view text) {
  // At most five digits keeps value below 100000, so the uint32_t cannot overflow; "65536" passes
  // this check but fails the range check below, "080" gives 80 and "0" is rejected.
  if (text.empty() || text.size() > 5) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value == 0 || value > 65535) return std::nullopt;
  return static_cast<uint16_t>(value);
}

WebSettings LoadWebSettings() {
  WebSettings settings;
  const std::filesystem::path file = platform::MachineRoot() / "machine.ini";
  std::optional<platform::IniFile> ini = platform::IniFile::Load(file);
  // A file that cannot be loaded leaves both defaults in place.
  if (!ini) return settings;
  if (std::optional<std::string> address = ini->Get("web", "address")) {
    // The address is kept as the text given; ParseDottedQuad only checks it.
    if (common::ParseDottedQuad(*address)) {
      settings.address = *address;
    } else {
      // settings.address still holds the default here, so the trace names the address that will be
      // used.
      platform::TraceF("[web] address \"%s\" is no dotted address; using %s\n", address->c_str(),
                       settings.address.c_str());
    }
  }
  if (std::optional<std::string> port = ini->Get("web", "port")) {
    if (std::optional<uint16_t> value = ParsePort(*port)) {
      settings.port = *value;
    } else {
      platform::TraceF("[web] port \"%s\" is no port number; using %u\n", port->c_str(),
                       static_cast<unsigned>(settings.port));
    }
  }
  return settings;
}

std::filesystem::path WebRootFolder() {
  const std::filesystem::path folder = platform::OwnProgramDirectory();
  const std::optional<std::string> dir = common::InstallDir("Hubwell");
  // The install directory's value is joined to "html" as text, without a separator, so it must end
  // with one: "/opt/hubwell/" gives "/opt/hubwell/html".
  const std::filesystem::path root = dir ? std::filesystem::path(*dir + "html") : folder / "html";
  std::error_code ec;
  // An empty program folder leaves no packaged folder to look beside, so root is returned even
  // when it does not exist.
  if (std::filesystem::is_directory(root, ec) || folder.empty()) return root;
  // A packaged install: bin/ holds the programs only, the pages ship in share/tarsel-wlan/html.
  const std::filesystem::path shipped = common::PackagedDataFolder(folder) / "html";
  // When neither folder exists, root is returned; an error from is_directory counts as no
  // directory.
  return std::filesystem::is_directory(shipped, ec) ? shipped : root;
}

}  // namespace ap::web
