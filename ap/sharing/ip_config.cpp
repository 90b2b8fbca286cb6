#include "ap/sharing/ip_config.h"

#include "ap/config/process_state.h"
#include "ap/sharing/connections.h"
#include "common/text.h"
#include "platform/iphelper.h"
#include "platform/trace.h"

namespace ap {
namespace {

constexpr size_t kMaxConnectionName = 255;

// The four numbers of a dotted address; nullopt when it is not one.
std::optional<uint32_t> ParseAddress(std::string_view text) {
  uint32_t value = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (text.empty() || text.front() != '.') return std::nullopt;
      text.remove_prefix(1);
    }
    size_t digits = 0;
    uint32_t octet = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
      if (digits == 3) return std::nullopt;
      octet = octet * 10 + static_cast<uint32_t>(text[digits] - '0');
      ++digits;
    }
    if (digits == 0 || octet > 255 || (digits > 1 && text.front() == '0')) return std::nullopt;
    text.remove_prefix(digits);
    value = value << 8 | octet;
  }
  if (!text.empty()) return std::nullopt;
  return value;
}

IpSetResult Refused() {
  platform::Trace("IP configuration refused: connection name, address, mask or gateway\n");
  return {};
}

}  // namespace

bool ValidAddress(std::string_view text) {
  return ParseAddress(text).has_value();
}

bool ValidMask(std::string_view text) {
  const std::optional<uint32_t> mask = ParseAddress(text);
  if (!mask || *mask == 0) return false;
  // Ones then zeros: the inverted mask plus one is a power of two.
  const uint32_t hostBits = ~*mask;
  return (hostBits & (hostBits + 1)) == 0;
}

bool ValidConnectionName(std::string_view name) {
  if (name.empty() || name.size() > kMaxConnectionName || name.back() == '\\') return false;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

std::optional<std::string> IpCommandLine(std::string_view connectionName, const IpSettings& s) {
  if (!ValidConnectionName(connectionName)) return std::nullopt;
  std::string line = "netsh interface ip set address \"";
  line += connectionName;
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
  if (gatewayMode) return AddressSettingsOf(State().AdapterGuid());
  const std::optional<std::string> guid = BridgeConnectionGuid();
  if (!guid) return std::nullopt;
  return AddressSettingsOf(*guid);
}

}  // namespace ap
