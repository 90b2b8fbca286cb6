/*
 * Takes the operating system's wireless service from the station side and gives it back, sets a
 * card's packet filter through the driver library, enables supported boards left disabled, and
 * repairs a hand-over that was cut short. The repair runs in a fixed order. It checks the journal
 * first, then every board's "APMode", and only then changes anything. A board that reads "TRUE"
 * leaves the bridge, sharing, driver, service and journal exactly as they were. Otherwise the
 * bridge, the sharing choice, "APMode", the station driver and the service are given back in turn,
 * and the journal is cleared last.
 */
#include "ap/controller/hand_over.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "adapter/driver_library.h"
#include "adapter/ndis.h"
#include "adapter/oids.h"
#include "ap/config/ap_adapter.h"
#include "ap/config/device_control.h"
#include "ap/config/driver_facts.h"
#include "ap/config/driver_switch.h"
#include "ap/controller/main_frame.h"
#include "ap/sharing/bridge.h"
#include "ap/sharing/connections.h"
#include "ap/sharing/sharing_state.h"
#include "common/bytes.h"
#include "common/hand_over.h"
#include "common/ics_config.h"
#include "common/text.h"
#include "platform/clock.h"
#include "platform/devices.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/sync.h"
#include "platform/trace.h"

namespace ap::controller {
namespace {

using platform::ServiceStartType;
using platform::ServiceState;

constexpr const char* kWzc = platform::kWirelessServiceName;
// The pause before the service is stopped, and between the first and second attempt to start it.
constexpr uint32_t kServiceRetryMs = 1000;
constexpr const char* kDevicePrefix = "\\Device\\";

// The adapter's NetCfgInstanceId: its driver key's value, else the service name in its device
// name (on the NT family the service is named by that id).
std::string AdapterGuid(const AdapterRecord& record) {
  // A non-empty registry value wins. Otherwise the device name gives the id: "\Device\{X}" yields
  // "{X}", and a name without the prefix is returned unchanged.
  if (auto id = platform::RegGetString(platform::RegRoot::LocalMachine,
                                       CardDriverKeyPath(record.cardNumber), "NetCfgInstanceId");
      id && !id->empty()) {
    return *id;
  }
  const std::string_view name = record.deviceName;
  return std::string(
      name.starts_with(kDevicePrefix) ? name.substr(std::string_view(kDevicePrefix).size()) : name);
}

// One 32-bit set of OID_GEN_CURRENT_PACKET_FILTER through the driver library.
bool SendPacketFilter(uint64_t handle, uint32_t filter) {
  // The filter goes in as a 4-byte buffer written by common::StoreU32.
  std::array<uint8_t, 4> value{};
  common::StoreU32(value.data(), filter);
  adapter::RequestBlock block;
  block.SetDirection(adapter::kDirSet);
  block.SetOid(adapter::OID_GEN_CURRENT_PACKET_FILTER);
  block.SetBuffer(value.data(), static_cast<uint32_t>(value.size()));
  block.ClearCounters();
  platform::Event done(true, false);
  adapter::Overlapped overlapped;
  overlapped.event = &done;
  // Only kDriverStatusSuccess counts as set; any other status returned here counts as a failure.
  return adapter::D64A55().Request(handle, &block, &overlapped, 1) == adapter::kDriverStatusSuccess;
}

bool BoardSaysAccessPoint(const AdapterRecord& board) {
  // A missing value reads as "", so only the exact text "TRUE" means access-point mode; "true" or
  // "1" do not.
  return platform::RegGetString(platform::RegRoot::LocalMachine,
                                CardDriverKeyPath(board.cardNumber), "APMode")
             .value_or("") == "TRUE";
}

}  // namespace

void TakeWirelessService() {
  // The default equals the wanted type, so a failed query leaves the start type alone; it is
  // changed only when the query succeeds and reports something else.
  ServiceStartType type = ServiceStartType::Manual;
  if (platform::QueryServiceStartType(kWzc, &type) == platform::ServiceResult::Ok &&
      type != ServiceStartType::Manual) {
    platform::ChangeServiceStartType(kWzc, ServiceStartType::Manual);
  }
  platform::Sleep(kServiceRetryMs);
  // The service is stopped after the pause whether or not its start type changed.
  StopWirelessService();
}

void GiveWirelessServiceBack() {
  ServiceStartType type = ServiceStartType::Automatic;
  if (platform::QueryServiceStartType(kWzc, &type) == platform::ServiceResult::Ok &&
      type != ServiceStartType::Automatic) {
    platform::ChangeServiceStartType(kWzc, ServiceStartType::Automatic);
  }
  const std::optional<ServiceState> state = platform::QueryServiceState(kWzc);
  // A failed state query starts nothing, and a service that is running or already starting is left
  // alone.
  if (!state || *state == ServiceState::Running || *state == ServiceState::StartPending) return;
  if (platform::StartService(kWzc)) return;
  // One retry after the pause; the second attempt's result is not checked.
  platform::Sleep(kServiceRetryMs);
  platform::StartService(kWzc);
}

std::string ConnectionName(const AdapterRecord& record) {
  return ConnectionNameOf(AdapterGuid(record)).value_or("");
}

bool SetAdapterPacketFilter(const AdapterRecord& record, uint32_t filter, uint32_t fallback) {
  adapter::DriverLibrary& library = adapter::D64A55();
  const uint64_t handle = library.Open(record.deviceName);
  // Both 0 and kInvalidDriverHandle mean the card did not open, and nothing is sent.
  if (handle == 0 || handle == adapter::kInvalidDriverHandle) return false;
  // The fallback is sent only when the first set fails, and the handle is closed either way.
  const bool set = SendPacketFilter(handle, filter) || SendPacketFilter(handle, fallback);
  library.Close(handle);
  if (!set) platform::TraceF("No packet filter for %s\n", record.deviceName.c_str());
  return set;
}

int EnableBoardsLeftDisabled() {
  int enabled = 0;
  for (const platform::DeviceRecord& device :
       platform::SetupDiGetClassDevs(platform::kNetClassGuid, true)) {
    if (device.hardwareIds.empty()) continue;
    // Only the first hardware id is compared, as a case-insensitive prefix against each product's
    // prefix; devices with no ids are skipped.
    const std::string id = common::LowerAscii(device.hardwareIds.front());
    bool board = false;
    for (int product = 0; product < kBoardCount && !board; ++product) {
      board = id.starts_with(common::LowerAscii(HardwareIdPrefix(product)));
    }
    if (!board) continue;
    const std::optional<std::string> instance = platform::RegGetString(
        platform::RegRoot::LocalMachine, platform::DeviceDriverKeyPath(device), "NetCfgInstanceId");
    // A board that opens by its NetCfgInstanceId is running and is skipped. One without an id, or
    // one that fails to open, gets enabled.
    if (instance && !instance->empty() && platform::OpenDeviceFile("\\\\.\\" + *instance)) {
      continue;
    }
    // Only an enable that reports Done is counted.
    if (platform::ChangeDeviceState(device, platform::DeviceStateChange::Enable) ==
        platform::DeviceChangeResult::Done) {
      platform::TraceF("Enabled the board %s left disabled\n", device.driverKeyName.c_str());
      ++enabled;
    }
  }
  return enabled;
}

RepairOutcome RepairCutShortHandOver() {
  if (!common::HandOverMarked()) return RepairOutcome::NothingToRepair;
  // Only a controller switches drivers; a board disabled during linkwell's hand-over alone was
  // disabled by the person.
  if (common::ControllerHandOverMarked()) EnableBoardsLeftDisabled();
  // The boards are found after the enable above, so a board just enabled is among them.
  const std::vector<AdapterRecord> boards = FindBoards();
  for (const AdapterRecord& board : boards) {
    // One board reading "TRUE" ends the repair before anything is changed, and the journal stays
    // set.
    if (BoardSaysAccessPoint(board)) return RepairOutcome::AccessPointResumes;
  }
  // The connections folder's name (for the bridge's commands) and the bridge, as at a start.
  ReadOsTexts();
  FindBridgeAdapter();
  ResetPublicSharing();
  ResetPrivateSharing();
  // Only adapters bound to the bridge leave it. The unbridged filter goes first, and the removal
  // waits until NetCfg is no longer busy.
  auto leaveBridge = [](const AdapterRecord& record) {
    if (!BoundToBridge(record.cardNumber)) return;
    SetAdapterPacketFilter(record, kUnbridgedFilter, kUnbridgedFilterFallback);
    while (NetCfgBusy()) platform::Sleep(kNetCfgPollMs);
    RemoveFromBridge(ConnectionName(record));
  };
  for (const AdapterRecord& board : boards) leaveBridge(board);
  // The other adapters are matched by the bridge description that FindBridgeAdapter looked up just
  // before.
  for (const AdapterRecord& other : FindOtherAdapters(Sharing().BridgeDescription())) {
    leaveBridge(other);
  }
  ReleaseBridgeAdapter();
  // With no stored record, a zero record is used. It is written only when its gateway word is not
  // already the access-point mode.
  common::IcsConfig ics = common::ReadIcsConfig().value_or(common::IcsConfig{});
  if (ics.gateway != common::kIcsModeAccessPoint) {
    ics.gateway = common::kIcsModeAccessPoint;
    common::WriteIcsConfig(ics);
  }
  for (const AdapterRecord& board : boards) {
    SetAPMode(CardDriverKeyPath(board.cardNumber), false);
    // The station build goes back whatever the board runs now: the file may hold the
    // access-point build, or a copy was cut short before the board was enabled again.
    ApAdapter fresh(board.product, board.cardNumber);
    // If the switch to the station driver fails, the product's station driver file is put back
    // instead.
    if (!ap::SwitchToStation(fresh.Config())) RestoreStationDriverFile(board.product);
  }
  GiveWirelessServiceBack();
  // The journal is cleared last, so a repair that is itself cut short runs again at the next
  // start.
  common::ClearHandOver();
  return RepairOutcome::StationRestored;
}

const char* RepairOutcomeText(RepairOutcome outcome) {
  switch (outcome) {
    case RepairOutcome::NothingToRepair:
      return "nothing to repair";
    case RepairOutcome::AccessPointResumes:
      return "the access point was running; it is taken up again";
    case RepairOutcome::StationRestored:
      return "an interrupted hand-over was repaired: the board is back in station mode";
  }
  // Reached only for a value outside the enum's three cases.
  return "";
}

}  // namespace ap::controller
