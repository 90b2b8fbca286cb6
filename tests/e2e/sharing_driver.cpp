// A small driver for the sharing scenarios: does what hubwell's controller will do with the
// bridge and connection sharing, step by step, in one process. Usage:
//
//   sharing_driver STEP...
//
// Steps, run in order (the first failing one ends the run with status 1; each prints a line):
//   install-bridge     install the bridge from its INF files
//   find-bridge        look up the bridge adapter
//   add NAME           add the connection to the bridge, waiting while the network
//   remove NAME        configuration lock is held elsewhere (as the controller does)
//   bound CARD         whether the card is bound to the bridge
//   public DEVICE      share the connection of that device name as the public side
//   private DEVICE     ... as the private side
//   reset              turn sharing off on both sides
//   ip-static ADDRESS MASK [GATEWAY] | ip-dhcp    set the bridge connection's address (netsh)
//   address ap|gw      the address settings the administration pages show
#include <cstdio>
#include <string>
#include <vector>

#include "adapter/platform_code.h"
#include "ap/sharing/bridge.h"
#include "ap/sharing/connections.h"
#include "ap/sharing/ip_config.h"
#include "platform/clock.h"
#include "sim/client.h"

namespace {

// The controller's wait while another program holds the network configuration lock.
constexpr uint32_t kBusyPollMs = 300;

void WaitWhileBusy() {
  std::printf("asking for the network configuration lock\n");
  std::fflush(stdout);
  std::string holder;
  while (ap::NetCfgBusy(&holder)) {
    std::printf("busy: held by %s\n", holder.c_str());
    std::fflush(stdout);
    platform::Sleep(kBusyPollMs);
  }
}

bool Print(bool ok, const std::string& what) {
  std::printf("%s %s\n", what.c_str(), ok ? "ok" : "failed");
  return ok;
}

// Runs the step at args[*i], taking its operands; false when it failed.
bool RunStep(const std::vector<std::string>& args, size_t* i) {
  const std::string& step = args[*i];
  auto operand = [&]() -> std::string { return *i + 1 < args.size() ? args[++*i] : ""; };
  if (step == "install-bridge") return Print(ap::InstallBridge().Ok(), step);
  if (step == "find-bridge") return Print(ap::FindBridgeAdapter(), step);
  if (step == "add" || step == "remove") {
    const std::string name = operand();
    WaitWhileBusy();
    return Print(step == "add" ? ap::AddToBridge(name) : ap::RemoveFromBridge(name),
                 step + " " + name);
  }
  if (step == "bound") {
    const std::string card = operand();
    std::printf("%s %s\n", card.c_str(), ap::BoundToBridge(card) ? "bound" : "not bound");
    return true;
  }
  if (step == "public" || step == "private") {
    const std::string device = operand();
    const auto type =
        step == "public" ? platform::SharingType::Public : platform::SharingType::Private;
    return Print(ap::EnableSharing(device, type, ap::MatchBy::DeviceName), step + " " + device);
  }
  if (step == "reset") {
    const bool ok = ap::ResetPublicSharing();
    return Print(ap::ResetPrivateSharing() && ok, step);
  }
  if (step == "ip-static" || step == "ip-dhcp") {
    ap::IpSettings s;
    s.dhcp = step == "ip-dhcp";
    if (!s.dhcp) {
      s.address = operand();
      s.mask = operand();
      if (*i + 1 < args.size() && args[*i + 1].find('.') != std::string::npos)
        s.gateway = operand();
    }
    const ap::IpSetResult r = ap::SetBridgeIpAddress(s);
    std::printf("netsh said: %s", r.output.c_str());
    return Print(r.Ok(), step);
  }
  if (step == "address") {
    auto a = ap::ReadAddressSettings(operand() == "gw");
    if (!a) return Print(false, step);
    std::printf("address %s mask %s gateway %s%s\n", a->address.c_str(), a->mask.c_str(),
                a->gateway.empty() ? "none" : a->gateway.c_str(), a->dhcp ? " dhcp" : "");
    return true;
  }
  std::fprintf(stderr, "unknown step %s\n", step.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: sharing_driver STEP...\n", stderr);
    return 2;
  }
  sim::UseSimulatorDaemon();
  adapter::ResetPlatformCode();
  ap::ReadOsTexts();  // the network-connections folder's name, for the bridge commands
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (size_t i = 0; i < args.size(); ++i) {
    if (!RunStep(args, &i)) return 1;
  }
  return 0;
}
