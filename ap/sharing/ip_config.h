// The IP configuration of the bridge connection (the administration site's address form) and the
// read side the site's pages show.
//
// Writing runs "netsh interface ip set address ..." hidden through platform::RunCommand (10000 ms
// wait; a program still running then is killed). Every input is checked before a command line is
// built, and nothing runs when one is refused. The command line is split into argv by the
// Windows quoting rules, never by a shell, so the connection name travels as one argument.
//
// Reading: the address, mask, gateway and DHCP flag of an operating-system adapter
// (platform::GetAdaptersInfo) matched by its NetCfgInstanceId. In access-point mode that is the
// bridge connection's adapter, the one whose address the form sets; in gateway mode it is the
// board (ProcessState's adapter GUID), the private side of connection sharing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/command.h"

namespace ap {

inline constexpr uint32_t kNetshWaitMs = 10000;
// The metric given with a static gateway.
inline constexpr const char* kGatewayMetric = "20";

struct IpSettings {
  std::string address;  // dotted
  std::string mask;     // dotted
  std::string gateway;  // dotted, or empty for none
  bool dhcp = false;    // true: obtain the address by DHCP (the three texts are not used)
};

// A dotted IPv4 address (common::ParseDottedQuad): four decimal numbers 0 to 255, each one to
// three digits without a leading zero, and nothing else.
bool ValidAddress(std::string_view text);
// A valid address whose bits are ones followed by zeros, and not 0.0.0.0
// (common::IsContiguousMask).
bool ValidMask(std::string_view text);
// A connection name that can travel as one quoted argument: not empty, at most 255 bytes, no
// double quote, no control character, and no trailing backslash (which would escape the quote).
bool ValidConnectionName(std::string_view name);

// The command line for `connectionName`, or nullopt when an input is refused:
//   DHCP:   netsh interface ip set address "NAME" dhcp
//   static: netsh interface ip set address "NAME" static ADDRESS MASK GATEWAY[ 20]
// (without a gateway the line ends in the mask and one blank; with one, its metric follows).
// A static setting needs a valid address and mask and an empty or valid gateway.
std::optional<std::string> IpCommandLine(std::string_view connectionName, const IpSettings& s);

enum class IpSetStatus {
  Done,                // the command ended with exit status 0
  Refused,             // an input was refused; nothing ran
  NoBridgeConnection,  // no connection's device name holds the bridge description; nothing ran
  NotStarted,          // the program could not be started
  TimedOut,            // still running after the wait: killed
  Failed,              // ended with a non-zero exit status
};
struct IpSetResult {
  IpSetStatus status = IpSetStatus::Refused;
  int exitCode = -1;   // when it ended
  std::string output;  // what it printed
  bool Ok() const { return status == IpSetStatus::Done; }
};

using CommandRunner = std::function<platform::CommandResult(std::string_view, uint32_t)>;

// Sets the address of the connection with that display name.
IpSetResult SetIpAddressOf(std::string_view connectionName, const IpSettings& settings,
                           const CommandRunner& run = platform::RunCommand);
// Sets the address of the bridge connection (ConnectionNameOfBridge).
IpSetResult SetBridgeIpAddress(const IpSettings& settings,
                               const CommandRunner& run = platform::RunCommand);

struct AddressSettings {
  std::string address;  // the adapter's first address; "0.0.0.0" when it has none
  std::string mask;
  std::string gateway;  // "" when it has none (reported as "0.0.0.0")
  bool dhcp = false;

  bool operator==(const AddressSettings&) const = default;
};
// The settings of the adapter whose NetCfgInstanceId is `instanceId` (compared without case);
// nullopt when no adapter has it.
std::optional<AddressSettings> AddressSettingsOf(std::string_view instanceId);
// Access-point mode: the bridge connection's adapter; gateway mode: the board's. nullopt when
// there is no such adapter (no bridge yet, no board located).
std::optional<AddressSettings> ReadAddressSettings(bool gatewayMode);

}  // namespace ap
