// IP Helper: the operating system's view of the network adapters' IP configuration
// (GetAdaptersInfo, IpReleaseAddress, IpRenewAddress) and of the neighbours on their subnets
// (GetIpNetTable). Answered by a backend the program installs at start (the simulator); with
// none there are no adapters and no neighbours.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct IpAdapterInfo {
  uint32_t index = 0;  // interface index
  std::string name;    // the adapter's NetCfgInstanceId
  std::string description;
  std::array<uint8_t, 6> address{};      // hardware address
  std::vector<std::string> ipAddresses;  // dotted text; "0.0.0.0" when none
  std::string ipMask = "0.0.0.0";
  std::string gateway = "0.0.0.0";
  bool dhcpEnabled = false;
  std::string dhcpServer = "255.255.255.255";  // "255.255.255.255" while no lease is held
};

// One entry of the IP neighbour table: a host on an adapter's subnet and its hardware address.
struct IpNetEntry {
  uint32_t index = 0;            // interface index of the adapter it is reached through
  std::string address;           // dotted IPv4
  std::array<uint8_t, 6> mac{};  // hardware address
  bool operator==(const IpNetEntry&) const = default;
};

class IpHelperBackend {
 public:
  virtual ~IpHelperBackend() = default;
  virtual std::vector<IpAdapterInfo> Adapters() = 0;
  // False when no adapter has that index or the address cannot be released / renewed.
  virtual bool ReleaseAddress(uint32_t index) = 0;
  virtual bool RenewAddress(uint32_t index) = 0;
  // The neighbour table; a backend that knows no neighbours has none.
  virtual std::vector<IpNetEntry> NetTable() { return {}; }
};

void SetIpHelperBackend(IpHelperBackend* backend);  // not owned; nullptr removes it

std::vector<IpAdapterInfo> GetAdaptersInfo();
bool IpReleaseAddress(uint32_t index);
bool IpRenewAddress(uint32_t index);
// The IP neighbour table (GetIpNetTable): every entry the backend knows, in its order.
std::vector<IpNetEntry> GetIpNetTable();

}  // namespace platform
