// Where the administration server listens and what it serves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ap::web {

struct WebSettings {
  std::string address = "127.0.0.1";  // the machine itself: the site administers this machine
  uint16_t port = 8080;
};

// [web] of <machine root>/machine.ini: "address" (dotted IPv4) and "port" (1..65535). A missing
// file, section or key, or a value that is not valid, gives the default (with a trace).
WebSettings LoadWebSettings();

// 1..65535 in plain decimal digits (no sign, no blanks, at most five digits): the port rule of
// [web] port and of hubwell's --port.
std::optional<uint16_t> ParsePort(std::string_view text);

// The web root: the "InstallDir" of "Software\Brevant\Hubwell" with "html" appended; without
// that value the folder of the running program with "html" appended. When that folder does not
// exist but a packaged install's share/tarsel-wlan/html beside the program's folder does
// (common::PackagedDataFolder), that one.
std::filesystem::path WebRootFolder();

}  // namespace ap::web
