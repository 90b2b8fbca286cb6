// netsh: the stand-in for the operating system's network shell, as far as the programs use it:
// the IP configuration of a connection. The arguments come as argv, never through a shell:
//
//   netsh interface ip set address NAME dhcp
//   netsh interface ip set address NAME static ADDRESS MASK [GATEWAY METRIC]
//
// Keywords are taken without case, as netsh takes them. The change goes to the simulated
// machine's address state through wlansimd (started when not running). Prints "Ok." and exits 0,
// or prints one error line and exits 1 having changed nothing. Messages go to standard output,
// where netsh writes them.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/text.h"
#include "platform/cli_text.h"
#include "platform/machine.h"
#include "platform/process.h"
#include "sim/client.h"
#include "sim/network_side.h"
#include "sim/protocol.h"

namespace {

using common::EqualNoCase;
using nlohmann::json;

constexpr const char* kUsage =
    "usage: netsh interface ip set address NAME dhcp\n"
    "       netsh interface ip set address NAME static ADDRESS MASK [GATEWAY METRIC]\n";

// One line: control bytes of a name echoed back become '?', the bytes of one that is not UTF-8
// \xHH; a huge one is cut.
int Error(std::string why) {
  for (char& c : why) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  std::printf("%s\n", platform::PrintableArgument(why, 400).c_str());
  return 1;
}

// Without $TARSEL_MACHINE, a netsh installed as <root>/system/netsh serves that machine root.
// A $TARSEL_MACHINE that names no folder is refused (false, *error) rather than made anew.
bool ChooseMachineRoot(std::string* error) {
  if (const char* e = std::getenv("TARSEL_MACHINE"); e && *e) {
    return platform::CheckEnvironmentMachineRoot(error);
  }
  std::error_code ec;
  const std::filesystem::path own = platform::OwnProgramDirectory();
  if (own.empty() || own.filename() != "system") return true;
  const auto root = own.parent_path();
  if (!std::filesystem::exists(root / "registry.db", ec)) return true;
  std::string ignored;
  platform::UseExistingMachineRoot(root, &ignored);
  return true;
}

// METRIC: 1 to 4 decimal digits, 1..kMaxGatewayMetric.
bool ParseMetric(const std::string& text, uint32_t* metric) {
  if (text.empty() || text.size() > 4 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  *metric = static_cast<uint32_t>(std::stoul(text));
  return *metric >= 1 && *metric <= sim::kMaxGatewayMetric;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "/?")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  static constexpr const char* kCommand[] = {"interface", "ip", "set", "address"};
  bool syntax = args.size() >= 6;
  for (size_t i = 0; syntax && i < std::size(kCommand); ++i) {
    syntax = EqualNoCase(args[i], kCommand[i]);
  }
  const size_t rest = syntax ? args.size() - 6 : 0;
  const bool dhcp = syntax && EqualNoCase(args[5], "dhcp") && rest == 0;
  const bool isStatic = syntax && EqualNoCase(args[5], "static") && (rest == 2 || rest == 4);
  if (!dhcp && !isStatic) {
    return Error(
        "The syntax is not valid: interface ip set address NAME dhcp | static ADDRESS MASK "
        "[GATEWAY METRIC]");
  }
  const std::string& name = args[4];

  json request = {{"op", "ipSet"}, {"connection", name}, {"source", dhcp ? "dhcp" : "static"}};
  if (isStatic) {
    sim::AddressSetting setting;
    setting.source = sim::AddressSource::Static;
    setting.address = args[6];
    setting.mask = args[7];
    if (rest == 4) {
      setting.gateway = args[8];
      if (!ParseMetric(args[9], &setting.metric)) {
        return Error("'" + args[9] + "' is not a valid gateway metric (1 to " +
                     std::to_string(sim::kMaxGatewayMetric) + ")");
      }
    }
    if (auto why = sim::CheckStaticSetting(setting)) return Error(*why);
    request["address"] = setting.address;
    request["mask"] = setting.mask;
    if (!setting.gateway.empty()) {
      request["gateway"] = setting.gateway;
      request["metric"] = setting.metric;
    }
  }
  if (!sim::wire::IsUtf8(name)) return Error("The connection name is not valid text.");

  std::string error;
  if (!ChooseMachineRoot(&error)) return Error(error);
  json reply;
  if (!sim::SimClient::Instance().Call(request, &reply, true, &error)) return Error(error);
  std::printf("Ok.\n");
  return 0;
}
