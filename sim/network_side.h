// The simulated machine's network side, the part that is no driver: what the operating system's
// connections folder, connection sharing, the network configuration objects and netsh answer.
// World keeps the state (world_network.cpp); this header holds the names, texts and files it is
// made of, and the checks an address setting must pass.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sharing.h"

namespace sim {

// The network-connections folder's display name (the text of ncpa.cpl's resource 126).
inline constexpr const char* kConnectionsFolderName = "Network Connections";
// The title of the sharing confirmation dialog (the text of hnetcfg.dll's resource 22500).
inline constexpr const char* kSharingConfirmTitle = "Local Network";

// Connection display names, numbered " 2", " 3" ... from the second adapter of a kind.
inline constexpr const char* kWiredConnectionName = "Local Area Connection";
inline constexpr const char* kWirelessConnectionName = "Wireless Network Connection";
inline constexpr const char* kBridgeConnectionName = "Network Bridge";
// The connection that only takes incoming calls; it has no adapter.
inline constexpr const char* kIncomingConnectionName = "Incoming Connections";
inline constexpr const char* kIncomingConnectionGuid = "{8F3B2A61-44C0-4D1E-9A7B-3C5D0E1F2A40}";

// NETCON_PROPERTIES characteristics the simulated connections carry (platform/sharing.h names
// NCCF_INCOMING_ONLY).
inline constexpr uint32_t kNccfAllUsers = 0x0001;
inline constexpr uint32_t kNccfAllowRename = 0x0008;
inline constexpr uint32_t kNccfShared = 0x0100;   // the public side of connection sharing
inline constexpr uint32_t kNccfBridged = 0x0200;  // a member of the network bridge

// The bridge: its protocol (class NetTrans, netbrdgs.inf) and its miniport (class Net,
// netbrdgm.inf), as the seeded INF files declare them.
inline constexpr const char* kBridgeProtocolId = "ms_bridge";
inline constexpr const char* kBridgeMiniportId = "ms_bridgemp";
inline constexpr const char* kBridgeMiniportDescription = "MAC Bridge Miniport";
inline constexpr const char* kBridgeProtocolInf = "netbrdgs.inf";
inline constexpr const char* kBridgeMiniportInf = "netbrdgm.inf";
// A member's driver key "Linkage" value "UpperBind" names the bridge instead of TCP/IP.
inline constexpr const char* kBridgeBind = "Bridge";
inline constexpr const char* kTcpipBind = "Tcpip";

// A sharing side's text in wlansimd's requests: "public", "private".
const char* SharingTypeName(platform::SharingType type);
std::optional<platform::SharingType> ParseSharingType(std::string_view text);

// The private side of connection sharing gets this address.
inline constexpr const char* kSharingPrivateAddress = "192.168.0.1";
inline constexpr const char* kSharingPrivateMask = "255.255.255.0";

// Where an adapter's IP configuration comes from: its own way (DHCP for a board, the host
// network's fixed address for the wired card, the members' address for the bridge), DHCP as
// netsh set it, or a static address netsh set.
enum class AddressSource { Default, Dhcp, Static };
struct AddressSetting {
  AddressSource source = AddressSource::Default;
  std::string address, mask, gateway;  // Static; the gateway may be empty
  uint32_t metric = 0;                 // with a gateway
};
inline constexpr uint32_t kMaxGatewayMetric = 9999;

// A source's text in wlansimd's requests and saved state: "default", "dhcp", "static".
const char* AddressSourceName(AddressSource source);
std::optional<AddressSource> ParseAddressSource(std::string_view text);

// Why a static setting cannot be applied (address, mask and gateway dotted quads as
// common/ipv4.h reads them, the mask contiguous; a gateway comes with a metric
// 1..kMaxGatewayMetric), or nullopt when it can.
std::optional<std::string> CheckStaticSetting(const AddressSetting& setting);

// What an INF file declares: the class of its [Version] section and the hardware ids of the
// models sections its [Manufacturer] section names (each line's section, and its decorated
// ones "Models.NTx86"), in order.
struct InfDeclaration {
  std::string classGuid;
  std::vector<std::string> ids;
};
// INF text as platform::InfFile reads it; nullopt without a [Version] ClassGUID.
std::optional<InfDeclaration> ParseInf(std::string_view text);
// The INF file at `path` (platform::InfFile::Load: a regular file of at most
// platform::kMaxInfFileSize), read and parsed.
std::optional<InfDeclaration> ReadInf(const std::filesystem::path& path);

// The bytes of the two resources the programs read, as stored under
// <system directory>/<module>.rsrc/<name> (UTF-16LE).
std::vector<uint8_t> SharingTitleResource();
std::vector<uint8_t> ConnectionsFolderResource();

// The bridge's INF files in <Windows directory>/inf and the resources above, written when
// missing (a new machine gets them like its driver files).
void InstallNetworkFiles();

}  // namespace sim
