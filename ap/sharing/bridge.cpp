/*
 * Finds and holds the operating system's bridge adapter, tells whether a card's upper binding is
 * the bridge, probes and takes the network configuration's write lock, installs the bridge's two
 * components from their INFs and runs the connections folder's bridge commands. State shared with
 * other code lives in Sharing(). FindBridgeAdapter stores the opened bridge and its description
 * there. The add and remove commands need the folder name that ReadOsTexts stores there, so they
 * answer false until it has run. InstallBridge runs InstallNetComponentFromInf twice, protocol
 * before miniport, and each run takes and gives back the lock on its own.
 */
#include "ap/sharing/bridge.h"

#include "adapter/driver_library.h"
#include "adapter/zadapter.h"
#include "ap/config/boards.h"
#include "common/bytes.h"
#include "common/text.h"
#include "platform/devices.h"
#include "platform/inf_file.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "platform/sharing.h"
#include "platform/trace.h"

namespace ap {
namespace {

using platform::RegRoot;

// Both empty checks answer false before the platform is asked, so nothing is sent for a missing
// connection name or a folder name not yet read.
bool InvokeOnConnection(const std::string& connectionName, int command) {
  if (connectionName.empty()) return false;
  const std::string folder = Sharing().ConnectionsFolderName();
  if (folder.empty()) return false;
  return platform::InvokeConnectionCommand(folder, connectionName, command);
}

}  // namespace

// Joins the control class path, the network class GUID and the card number with backslashes, so
// for card "0003" the key ends in \0003.
std::string CardDriverKeyPath(const std::string& cardNumber) {
  return std::string(platform::kControlClassPath) + "\\" + platform::kNetClassGuid + "\\" +
         cardNumber;
}

bool FindBridgeAdapter() {
  // The bound is inclusive, so card kLastCardNumber is checked too; the first card that passes
  // every test below wins, and later cards are never looked at.
  for (int n = 0; n <= kLastCardNumber; ++n) {
    adapter::ZAdapterRegistryInfo info(n);
    if (!info.Valid()) continue;
    const std::string key = CardDriverKeyPath(info.NumberText());
    const auto id = platform::RegGetString(RegRoot::LocalMachine, key, "MatchingDeviceId");
    // A missing MatchingDeviceId skips the card, as does any other id; the comparison ignores
    // case, so "MS_BRIDGEMP" is taken.
    if (!id || !common::EqualNoCase(*id, kBridgeMatchingDeviceId)) continue;
    // A matching card that the driver library cannot open does not end the walk, so a later card
    // can still become the bridge.
    const uint64_t handle = adapter::D64A55().Open(info.DeviceName());
    if (handle == 0 || handle == adapter::kInvalidDriverHandle) continue;

    BridgeAdapterInfo bridge;
    bridge.cardNumber = info.NumberText();
    bridge.deviceName = info.DeviceName();
    bridge.instanceId =
        platform::RegGetString(RegRoot::LocalMachine, key, "NetCfgInstanceId").value_or("");
    const auto description = platform::RegGetString(RegRoot::LocalMachine, key, "DriverDesc");
    // Without a DriverDesc, the description already held in Sharing() is kept and used, so a
    // missing value never blanks it.
    bridge.description = description.value_or(Sharing().BridgeDescription());
    if (description) Sharing().SetBridgeDescription(*description);
    // Sharing() changes only here; a walk that finds nothing returns false and leaves the held
    // bridge and description as they were.
    Sharing().HoldBridge(bridge, handle);
    return true;
  }
  return false;
}

void ReleaseBridgeAdapter() {
  Sharing().ReleaseBridge();
}

bool BoundToBridge(const std::string& cardNumber) {
  // Reads the raw value bytes; a missing Linkage key or UpperBind value gives nullopt and so
  // false.
  const auto value = platform::RegGetValue(
      RegRoot::LocalMachine, CardDriverKeyPath(cardNumber) + "\\Linkage", "UpperBind");
  // REG_MULTI_SZ: the first string ends at the first NUL (or with the data).
  return value && common::CText(value->data) == "Bridge";
}

bool NetCfgBusy(std::string* holder) {
  std::string who;
  const bool locked = platform::AcquireNetCfgWriteLock(kNetCfgBusyClient, kNetCfgBusyWaitMs, &who);
  // A free lock is given back at once, so the probe never keeps it.
  if (locked) platform::ReleaseNetCfgWriteLock(kNetCfgBusyClient);
  if (holder) *holder = who;
  // There are three outcomes. A lock that was taken gives false. A lock not taken with a holder
  // named, say "Network Setup Wizard", gives true. A lock not taken with no holder, as when there
  // is no network configuration to ask, gives false.
  return !locked && !who.empty();
}

bool InstallSucceeded(uint32_t hresult) {
  return hresult == platform::kHresultOk || hresult == platform::kNetcfgReboot;
}

// A miniport step that was never tried keeps kHresultFail, so a protocol-only install is not Ok.
bool BridgeInstallResult::Ok() const {
  return InstallSucceeded(protocolResult) && InstallSucceeded(miniportResult);
}

uint32_t InstallNetComponentFromInf(const std::filesystem::path& inf, const std::string& classGuid,
                                    const std::string& componentId) {
  std::string holder;
  // When the lock stays held, the INF is not copied, so nothing reaches the store.
  if (!platform::AcquireNetCfgWriteLock(kNetCfgInstallClient, kNetCfgInstallWaitMs, &holder)) {
    platform::TraceF("network configuration locked by %s\n", holder.c_str());
    return platform::kNetcfgNoWriteLock;
  }
  // Stays kHresultFail when the INF cannot be copied.
  uint32_t result = platform::kHresultFail;
  // The component is installed from the store's copy, not from the path given.
  if (const auto stored = platform::SetupCopyOEMInf(inf)) {
    result = platform::InstallNetComponent(kNetCfgInstallClient, classGuid, componentId, *stored);
  } else {
    platform::TraceF("SetupCopyOEMInf failed for %s\n", inf.string().c_str());
  }
  // Reached on both branches, so the lock taken above is always given back.
  platform::ReleaseNetCfgWriteLock(kNetCfgInstallClient);
  return result;
}

BridgeInstallResult InstallBridge() {
  const std::filesystem::path folder = platform::WindowsDirectory() / "inf";
  const std::filesystem::path protocolInf = folder / kBridgeProtocolInf;
  const std::filesystem::path miniportInf = folder / kBridgeMiniportInf;
  BridgeInstallResult r;
  // Both results start as kHresultFail, so a step that is not tried reads as failed.
  r.protocolResult = platform::kHresultFail;
  r.miniportResult = platform::kHresultFail;
  r.protocolId = platform::ReadInfComponentId(protocolInf);
  r.miniportId = platform::ReadInfComponentId(miniportInf);
  // An INF that names no component installs nothing.
  if (r.protocolId.empty()) return r;
  r.protocolResult =
      InstallNetComponentFromInf(protocolInf, platform::kNetTransClassGuid, r.protocolId);
  // The miniport is tried only after the protocol succeeded (a restart answer counts) and when its
  // INF named a component.
  if (!InstallSucceeded(r.protocolResult) || r.miniportId.empty()) return r;
  r.miniportResult = InstallNetComponentFromInf(miniportInf, platform::kNetClassGuid, r.miniportId);
  return r;
}

bool AddToBridge(const std::string& connectionName) {
  return InvokeOnConnection(connectionName, platform::kBridgeAddCommand);
}

bool RemoveFromBridge(const std::string& connectionName) {
  return InvokeOnConnection(connectionName, platform::kBridgeRemoveCommand);
}

}  // namespace ap
