// The operating system's network bridge: finding the bridge adapter, whether a card is bound to
// the bridge, installing the bridge, adding and removing connections, and the network
// configuration's busy check.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "ap/sharing/sharing_state.h"

namespace ap {

// The bridge miniport's matching device id, as its INF installs it.
inline constexpr const char* kBridgeMatchingDeviceId = "ms_bridgemp";
// The client descriptions under which the network configuration's write lock is asked for.
inline constexpr const char* kNetCfgBusyClient = "Hubwell Netcfg Client";
inline constexpr const char* kNetCfgInstallClient = "HUBWELL";
inline constexpr uint32_t kNetCfgBusyWaitMs = 15000;
inline constexpr uint32_t kNetCfgInstallWaitMs = 5000;
// The bridge's two INF files in the Windows directory's "inf" folder.
inline constexpr const char* kBridgeProtocolInf = "netbrdgs.inf";
inline constexpr const char* kBridgeMiniportInf = "netbrdgm.inf";

// Walks the numbered network cards 0 to 150: the first valid one whose driver key has
// "MatchingDeviceId" "ms_bridgemp" (without regard to case) and that the driver library opens
// becomes the held bridge adapter (SharingState; a bridge held before is closed) and its
// "DriverDesc" the bridge description. True when found; nothing changes otherwise.
bool FindBridgeAdapter();
// Closes and forgets the held bridge adapter.
void ReleaseBridgeAdapter();

// The driver key (HKEY_LOCAL_MACHINE) of a numbered network card.
std::string CardDriverKeyPath(const std::string& cardNumber);
// True when the first string of the card's "Linkage" value "UpperBind" is "Bridge". The value is
// read whole, whatever its length; false when the key or value is missing.
bool BoundToBridge(const std::string& cardNumber);

// Asks for the network configuration's write lock as "Hubwell Netcfg Client", waiting at most
// 15000 ms: true (busy) when another client holds it, then *holder (optional) names it. When the
// lock is free it is released at once and the answer is false; a failure to ask also answers
// false, so a caller that waits while busy never waits on a broken interface.
bool NetCfgBusy(std::string* holder = nullptr);

// The result of installing the bridge: the HRESULT of each install (kHresultFail for one that
// was not tried) and the component ids read from the two INFs.
struct BridgeInstallResult {
  uint32_t protocolResult = 0;
  uint32_t miniportResult = 0;
  std::string protocolId;
  std::string miniportId;
  bool Ok() const;
};
// True for kHresultOk and kNetcfgReboot (the change takes effect after a restart).
bool InstallSucceeded(uint32_t hresult);
// Installs the bridge from <Windows directory>\inf: "netbrdgs.inf" as a protocol
// (GUID_DEVCLASS_NETTRANS), then, when that succeeded, "netbrdgm.inf" as a network adapter
// (GUID_DEVCLASS_NET). Each component's id is read from its own INF ([Manufacturer] -> models ->
// second field): the protocol "ms_bridge", the miniport "ms_bridgemp". Each install holds the
// write lock as "HUBWELL" (5000 ms wait; kNetcfgNoWriteLock when it stays held), copies the INF
// into the INF store, installs and applies the component, and releases the lock.
BridgeInstallResult InstallBridge();
// One install of the sequence above: the lock, the INF copied to the store, the component.
uint32_t InstallNetComponentFromInf(const std::filesystem::path& inf, const std::string& classGuid,
                                    const std::string& componentId);

// The network-connections folder's context-menu commands 19 (add to bridge) and 20 (remove from
// bridge) on the connection with that display name, in the folder named by the "ncpa.cpl" text
// (SharingState). False for an empty name, an unknown folder or connection, or a refusal.
bool AddToBridge(const std::string& connectionName);
bool RemoveFromBridge(const std::string& connectionName);

}  // namespace ap
