/*
 * Checks the inputs of an address change, builds the netsh command line, runs it through a
 * caller-supplied runner and turns the run's outcome into a status, and reads an adapter's current
 * address settings back through IP Helper. SetBridgeIpAddress looks up the bridge connection's
 * display name and hands it to SetIpAddressOf. SetIpAddressOf calls IpCommandLine, which calls the
 * validators, so the runner is reached only after every check passes. On the read side,
 * ReadAddressSettings picks an instance GUID by mode (the process state's adapter GUID or the
 * bridge connection's) and passes it to AddressSettingsOf.
 */
#include "ap/sharing/ip_config.h"

#include "ap/config/process_state.h"
#include "ap/sharing/connections.h"
#include "common/ipv4.h"
#include "common/text.h"
#include "platform/iphelper.h"
#include "platform/trace.h"

namespace ap {
namespace {

constexpr size_t kMaxConnectionName = 255;

// A default IpSetResult already has status Refused and exit code -1, so only the trace needs
// writing here.
IpSetResult Refused() {
  platform::Trace("IP configuration refused: connection name, address, mask or gateway\n");
  return {};
}

}  // namespace

bool ValidAddress(std::string_view text) {
  return common::ParseDottedQuad(text).has_value();
}

bool ValidMask(std::string_view text) {
  const std::optional<uint32_t> mask = common::ParseDottedQuad(text);
  return mask && common::IsContiguousMask(*mask);
}

bool ValidConnectionName(std::string_view name) {
  // The name is later wrapped in double quotes, and a final backslash would escape the closing
  // quote; the length cap keeps it within 255 bytes.
  if (name.empty() || name.size() > kMaxConnectionName || name.back() == '\\') return false;
  for (char c : name) {
    // The cast keeps bytes from 0x80 up from turning negative and being caught by the `< 0x20`
    // test, so non-ASCII names such as UTF-8 pass.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

std::optional<std::string> IpCommandLine(std::string_view connectionName, const IpSettings& s) {
  if (!ValidConnectionName(connectionName)) return std::nullopt;
  std::string line = "netsh interface ip set address \"";
  line += connectionName;
  // DHCP returns before the three texts are checked, so garbage in them (such as "...") is ignored
  // rather than refused.
  if (s.dhcp) return line + "\" dhcp";
  if (!ValidAddress(s.address) || !ValidMask(s.mask)) return std::nullopt;
  if (!s.gateway.empty() && !ValidAddress(s.gateway)) return std::nullopt;
  line += "\" static " + s.address + " " + s.mask + " " + s.gateway;
  if (!s.gateway.empty()) line += std::string(" ") + kGatewayMetric;
  return line;
}

IpSetResult SetIpAddressOf(std::string_view connectionName, const IpSettings& settings,
                           const CommandRunner& run) {
  // IpCommandLine checks every input; nothing runs when one is refused.
  const std::optional<std::string> line = IpCommandLine(connectionName, settings);
  if (!line) return Refused();
  const platform::CommandResult r = run(*line, kNetshWaitMs);
  IpSetResult out;
  out.output = r.output;
  out.exitCode = r.exitCode;
  // `started` is tested first because a run that never started also reports `finished` false and
  // would otherwise read as TimedOut.
  if (!r.started) {
    out.status = IpSetStatus::NotStarted;
  } else if (!r.finished) {
    out.status = IpSetStatus::TimedOut;
  } else {
    out.status = r.exitCode == 0 ? IpSetStatus::Done : IpSetStatus::Failed;
  }
  if (!out.Ok()) platform::TraceF("netsh failed (%d): %s\n", r.exitCode, r.output.c_str());
  return out;
}

IpSetResult SetBridgeIpAddress(const IpSettings& settings, const CommandRunner& run) {
  const std::optional<std::string> name = ConnectionNameOfBridge();
  if (!name) {
    IpSetResult out;
    out.status = IpSetStatus::NoBridgeConnection;
    platform::Trace("no bridge connection\n");
    return out;
  }
  return SetIpAddressOf(*name, settings, run);
}

std::optional<AddressSettings> AddressSettingsOf(std::string_view instanceId) {
  if (instanceId.empty()) return std::nullopt;
  for (const platform::IpAdapterInfo& a : platform::GetAdaptersInfo()) {
    if (!common::EqualNoCase(a.name, instanceId)) continue;
    AddressSettings s;
    s.address = a.ipAddresses.empty() ? "0.0.0.0" : a.ipAddresses.front();
    s.mask = a.ipMask;
    s.gateway = a.gateway == "0.0.0.0" ? "" : a.gateway;
    s.dhcp = a.dhcpEnabled;
    return s;
  }
  return std::nullopt;
}

std::optional<AddressSettings> ReadAddressSettings(bool gatewayMode) {
  // An empty adapter GUID (no board located) gets nullopt from the empty check in
  // AddressSettingsOf.
  if (gatewayMode) return AddressSettingsOf(State().AdapterGuid());
  const std::optional<std::string> guid = BridgeConnectionGuid();
  if (!guid) return std::nullopt;
  return AddressSettingsOf(*guid);
}

}  // namespace ap
