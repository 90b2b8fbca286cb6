// A small driver for the access-point scenarios: does what hubwell's controller will do with one
// board, step by step, in one process. Usage:
//
//   ap_profile_driver CARD STEP...
//
// CARD is the four-digit card number. Steps, run in order (the first failing one ends the run
// with status 1; each prints one line):
//   to-ap            switch to the access-point driver, write APMode, load and apply the profile
//   to-sta           begin stopping, switch back to the station driver, write APMode "FALSE"
//   ssid=TEXT  channel=N  auth=0|1  wep=on|off  key=SLOT:TEXT (slot 1 to 4)
//   acl=disabled|deny|allow  acl-add=MAC  acl-delete=MAC
//   stations         the associated stations, one a line
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "adapter/ndis.h"
#include "adapter/platform_code.h"
#include "ap/config/access_control.h"
#include "ap/config/ap_adapter.h"
#include "ap/config/boards.h"
#include "ap/config/driver_switch.h"
#include "ap/config/process_state.h"
#include "sim/client.h"

namespace {

bool Number(const std::string& text, int* out) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end) return false;
  *out = static_cast<int>(v);
  return true;
}

bool RunStep(ap::ApConfig& config, const std::string& step) {
  const size_t eq = step.find('=');
  const std::string name = step.substr(0, eq);
  const std::string value = eq == std::string::npos ? std::string() : step.substr(eq + 1);
  int n = 0;
  if (step == "to-ap") {
    return ap::SwitchToAccessPoint(config) && ap::SetAPMode(config.DriverKeyPath(), true) &&
           config.LoadConfiguration();
  }
  if (step == "to-sta") {
    ap::State().SetStopping(true);
    return ap::SwitchToStation(config) && ap::SetAPMode(config.DriverKeyPath(), false);
  }
  if (step == "stations") {
    std::vector<std::string> stations;
    if (!config.GetAssociatedStations(&stations)) return false;
    for (const auto& s : stations) std::printf("station %s\n", s.c_str());
    return true;
  }
  if (name == "ssid") return config.SetSSID(value);
  if (name == "channel") return Number(value, &n) && config.SetChannel(n);
  if (name == "auth") return Number(value, &n) && config.SetAuthenticationMode(n);
  if (name == "wep")
    return config.SetEncryption(value == "on" ? adapter::kEncWepEnabled : adapter::kEncDisabled);
  if (name == "key") {
    const size_t colon = value.find(':');
    return colon != std::string::npos && Number(value.substr(0, colon), &n) &&
           config.SetWepKey(n - 1, value.substr(colon + 1));
  }
  if (name == "acl") {
    const uint32_t policy = value == "deny"    ? ap::kPolicyDeny
                            : value == "allow" ? ap::kPolicyAllow
                                               : ap::kPolicyDisabled;
    return config.Acl().SetPolicy(policy);
  }
  if (name == "acl-add") return config.Acl().Add(value);
  if (name == "acl-delete") return config.Acl().Delete(value);
  std::fprintf(stderr, "unknown step %s\n", step.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: ap_profile_driver CARD STEP...\n", stderr);
    return 2;
  }
  sim::UseSimulatorDaemon();
  adapter::ResetPlatformCode();
  const std::string card = argv[1];
  const ap::AdapterRecord* board = nullptr;
  const std::vector<ap::AdapterRecord> boards = ap::FindBoards();
  for (const auto& b : boards) {
    if (b.cardNumber == card) board = &b;
  }
  if (!board) {
    std::printf("no board %s\n", card.c_str());
    return 1;
  }
  ap::State().SetBoard(ap::BoardRow(board->product)->hardwareId, board->product);
  ap::ApAdapter holder(board->product, card);
  if (!holder.Config().Located()) {
    std::printf("board %s not located\n", card.c_str());
    return 1;
  }
  for (int i = 2; i < argc; ++i) {
    const bool ok = RunStep(holder.Config(), argv[i]);
    std::printf("%s %s\n", argv[i], ok ? "ok" : "failed");
    if (!ok) return 1;
  }
  return 0;
}
