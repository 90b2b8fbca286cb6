// The main frame's construction, its start and stop sequences and the board presence check.
#include "ap/controller/main_frame.h"

#include <array>
#include <memory>

#include "adapter/driver_library.h"
#include "adapter/ndis.h"
#include "adapter/oids.h"
#include "ap/config/ap_adapter.h"
#include "ap/config/ap_config.h"
#include "ap/config/device_control.h"
#include "ap/config/driver_facts.h"
#include "ap/config/driver_switch.h"
#include "ap/config/process_state.h"
#include "ap/config/station_control.h"
#include "ap/config/station_list.h"
#include "ap/controller/hand_over.h"
#include "ap/sharing/bridge.h"
#include "ap/sharing/connections.h"
#include "ap/sharing/ip_sharing_dialog.h"
#include "ap/sharing/sharing_state.h"
#include "ap/web/hit_doc.h"
#include "common/bytes.h"
#include "common/hand_over.h"
#include "common/install_dir.h"
#include "common/language_file.h"
#include "common/text.h"
#include "platform/clock.h"
#include "platform/osversion.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/sync.h"
#include "platform/trace.h"

namespace ap::controller {
namespace {

// The stored sharing choice with its gateway word cleared (a zero record when none was stored).
void SaveAccessPointMode() {
  common::IcsConfig config = common::ReadIcsConfig().value_or(common::IcsConfig{});
  config.gateway = common::kIcsModeAccessPoint;
  common::WriteIcsConfig(config);
}

}  // namespace

CMainFrame::CMainFrame(platform::WindowSystem& window, SharingPrompt& prompt,
                       ap::web::CHitDoc* server, QrPrompt* qr)
    : window_(window), prompt_(prompt), server_(server), qr_(qr) {
  // From here until the stop sequence ends, the station side's state is the controller's.
  handOverWasPending_ = common::ControllerHandOverMarked();
  common::MarkHandOver(common::HandOverStage::Controller);
  TakeWirelessService();
  shellVersion_ = platform::ShellMajorVersion();
  common::Languages().OpenDefault();
  const platform::KernelResult made = platform::CreateMutex(false, kUtilityMutex, &utilityMutex_);
  if (made != platform::KernelResult::Ok && made != platform::KernelResult::AlreadyExists) {
    platform::TraceF("The mutex %s could not be created\n", kUtilityMutex);
  }
}

CMainFrame::~CMainFrame() {
  window_.KillTimer(kPresenceTimer);
  window_.KillTimer(kSharingConfirmTimer);
}

int CMainFrame::OnCreate() {
  if (started_ || stopped_) return -1;
  platform::Sleep(kStartWaitMs);
  common::Languages().ApplyStoredChoice(kSettingsKey);
  if (!common::Languages().Current().empty()) window_.SetLanguage(common::Languages().Current());
  ReadOsTexts();
  ResetSharing();

  icsConfig_ = common::ReadIcsConfig();
  if (icsConfig_ && icsConfig_->gateway != common::kIcsModeAccessPoint) {
    gateway_ = true;
    if (icsConfig_->dontAsk == 0) {
      IpSharingDialog dialog;
      if (prompt_.Run(dialog) && dialog.Chosen()) {
        publicName_ = dialog.Chosen()->guid;
        privateName_ = dialog.Chosen()->deviceName;
      }
    } else {
      publicName_ = icsConfig_->guid;
      privateName_ = icsConfig_->deviceName;
    }
  }
  SetMode(gateway_);

  // A switch cut short (this program killed between a board's disable and enable) leaves the
  // board disabled, where nobody finds it. (linkwell's journal of its own hand-over does not
  // count: it switches nothing, and a board disabled then was disabled by the person.)
  if (handOverWasPending_) EnableBoardsLeftDisabled();
  boards_ = FindBoards();
  if (boards_.empty()) {
    // Nothing was taken from the station side but the wireless service: give it back.
    platform::Trace("No supported board was found\n");
    GiveWirelessServiceBack();
    common::ClearHandOver();
    utilityMutex_.Close();
    stopped_ = true;
    return -1;
  }
  board_ = boards_.front();
  boardHardwareId_ = BoardRow(board_->product)->hardwareId;
  if (!HasCurrentHolder()) CreateHolder();

  if (gateway_) {
    EnableGatewaySharing();
  } else if (!FindBridgeAdapter()) {
    InstallBridge();
    FindBridgeAdapter();
  }
  others_ = FindOtherAdapters(Sharing().BridgeDescription());

  HideBalloons(kBalloonWaitMs);
  ShowBalloon(gateway_ ? common::Text("GW_START_STEP1", "Starting Software Gateway...")
                       : common::Text("AP_START_STEP1", "Starting Software AP..."));
  window_.SetWaitCursor(true);
  if (!gateway_) {
    AddAdaptersToBridge();
    FindBridgeAdapter();
  }
  if (std::unique_ptr<ApAdapter> copy = CopyCurrentHolder()) {
    // The profile goes to the access-point driver only: applied to the station driver it would
    // make the board join a network of that name.
    if (ap::SwitchToAccessPoint(copy->Config())) {
      SetAPMode(copy->Config().DriverKeyPath(), true);
      copy->Config().LoadConfiguration();
    }
  }
  HideBalloons(kBalloonWaitMs);
  ShowFinished();
  window_.SetWaitCursor(false);
  // A station that joins before the first presence tick is news too.
  stations_.CellStarted();
  window_.SetTimer(kPresenceTimer, kPresenceMs);
  started_ = true;
  return 0;
}

void CMainFrame::SetMode(bool gateway) {
  gateway_ = gateway;
  if (server_) server_->SetGatewayMode(gateway);
}

bool CMainFrame::CreateHolder() {
  if (!board_) return false;
  State().SetBoard(boardHardwareId_, board_->product);
  auto holder = std::make_unique<ApAdapter>(board_->product, board_->cardNumber);
  const ApConfig& config = holder->Config();
  if (config.Located()) {
    boardInstanceId_ = config.Device().instanceId;
    boardDevicePath_ = config.Device().devicePath;
    boardDriverKey_ = config.DriverKeyPath();
  }
  return SetCurrentHolder(std::move(holder));
}

// ---- Sharing and the bridge ----

void CMainFrame::ResetSharing() {
  window_.SetTimer(kSharingConfirmTimer, kSharingConfirmMs);
  ResetPublicSharing();
  ResetPrivateSharing();
  window_.KillTimer(kSharingConfirmTimer);
}

void CMainFrame::EnableGatewaySharing() {
  window_.SetTimer(kSharingConfirmTimer, kSharingConfirmMs);
  EnableSharing(publicName_, platform::SharingType::Public, MatchBy::Guid);
  // The board's connection is found by the board's description.
  if (board_) {
    EnableSharing(board_->description, platform::SharingType::Private, MatchBy::DeviceName);
  }
  window_.KillTimer(kSharingConfirmTimer);
}

void CMainFrame::WaitWhileNetCfgBusy() {
  while (NetCfgBusy()) platform::Sleep(kNetCfgPollMs);
}

bool CMainFrame::SetPacketFilter(const AdapterRecord& record, uint32_t filter, uint32_t fallback) {
  return SetAdapterPacketFilter(record, filter, fallback);
}

void CMainFrame::AddAdaptersToBridge() {
  auto add = [this](const AdapterRecord& record) {
    WaitWhileNetCfgBusy();
    AddToBridge(ConnectionName(record));
    SetPacketFilter(record, kBridgedFilter, kBridgedFilterFallback);
  };
  for (const AdapterRecord& b : boards_) add(b);
  for (const AdapterRecord& o : others_) add(o);
}

void CMainFrame::RemoveAdaptersFromBridge(bool stopping) {
  auto remove = [this](const AdapterRecord& record, bool wait) {
    if (!BoundToBridge(record.cardNumber)) return;
    SetPacketFilter(record, kUnbridgedFilter, kUnbridgedFilterFallback);
    if (wait) WaitWhileNetCfgBusy();
    RemoveFromBridge(ConnectionName(record));
  };
  for (const AdapterRecord& b : boards_) remove(b, stopping);
  if (stopping) others_ = FindOtherAdapters(Sharing().BridgeDescription());
  for (const AdapterRecord& o : others_) remove(o, false);
}

// ---- The board ----

bool CMainFrame::BoardPresent() const {
  if (!board_) return false;
  const std::string wanted = common::LowerAscii(boardHardwareId_);
  for (const LocatedDevice& device : MatchingDevices(board_->product)) {
    if (common::LowerAscii(device.hardwareId).find(wanted) == std::string::npos) continue;
    // Two boards of one kind share the hardware id: the one located for the holder counts.
    if (!boardInstanceId_.empty() && !common::EqualNoCase(device.instanceId, boardInstanceId_)) {
      continue;
    }
    return true;
  }
  return false;
}

bool CMainFrame::BoardRunsAccessPoint() const {
  if (boardDevicePath_.empty()) return false;
  std::vector<std::string> stations;
  return GetAssociatedStations(DeviceChannel(boardDevicePath_), &stations);
}

void CMainFrame::ShowFinished() {
  if (BoardRunsAccessPoint()) {
    ShowBalloon(
        gateway_
            ? common::Text("GW_START_STEP5", "Finished, clicked here to start Gateway controller.")
            : common::Text("AP_START_STEP5", "Finished, clicked here to start AP controller."));
    return;
  }
  const std::string title = BalloonTitle();
  SetTrayIcon(platform::TrayIcon::AccessPointOff, title,
              gateway_ ? common::Text("GW_START_FAILED",
                                      "The gateway could not be started on the wireless board.")
                       : common::Text("AP_START_FAILED",
                                      "The access point could not be started on the wireless "
                                      "board."),
              title);
}

void CMainFrame::PresenceCheck() {
  if (!started_ || stopped_ || !board_) return;
  const bool present = BoardPresent();
  const bool held = HasCurrentHolder();
  if (!present && held) {
    ClearCurrentHolder();
    stations_.Reset();
    SetTrayIcon(platform::TrayIcon::None, "", "", "");
  } else if (present && !held) {
    // The board came back: its stations are taken afresh, not announced. Its driver starts
    // without a cell, so the profile goes to it again.
    stations_.Reset();
    cellPending_ = CreateHolder();
  }
  if (!present) cellPending_ = false;
  // Retried on every tick: any request of the switch or the profile may fail.
  if (cellPending_ && StartCellAgain()) {
    cellPending_ = false;
    ShowFinished();
  }
}

bool CMainFrame::StartCellAgain() {
  std::unique_ptr<ApAdapter> copy = CopyCurrentHolder();
  if (!copy) return false;
  ApConfig& config = copy->Config();
  // The service file still names the access-point driver (boards 0 to 4); board 5 and a board
  // whose file was put back start as stations and are switched as at the start.
  if (!BoardRunsAccessPoint()) {
    if (!ap::SwitchToAccessPoint(config)) return false;
    SetAPMode(config.DriverKeyPath(), true);
  }
  config.SetForce(true);  // the SSID is sent even when the stored profile is complete
  config.LoadConfiguration();
  std::string wanted;
  std::array<uint8_t, adapter::Ssid::kSize> bytes{};
  uint32_t got = 0;
  if (!config.GetSSID(&wanted) ||
      !DeviceChannel(boardDevicePath_).Query(adapter::OID_802_11_SSID, bytes, &got)) {
    return false;
  }
  const std::optional<adapter::Ssid> running =
      adapter::Ssid::Decode({bytes.data(), std::min<size_t>(got, bytes.size())});
  return running && running->Text() == wanted;
}

void CMainFrame::WatchStations() {
  if (!started_ || stopped_) return;
  std::optional<std::vector<WatchedStation>> now;
  // The holder itself, read-only: a copy's ApConfig would set the region and rewrite values
  // every tick.
  std::optional<std::vector<StationDetail>> details;
  const bool read = WithCurrentHolder(
      [&details](const ApAdapter& holder) { details = ReadStationDetails(holder.Config()); });
  // No holder (the board is gone: the presence check forgot the list) or its mutex busy this
  // tick: the last list stands.
  if (!read) return;
  // The addresses come from the network side, which needs no holder.
  if (details) {
    AddStationAddresses(&*details);
    now.emplace();
    for (const StationDetail& d : *details) now->push_back({d.mac, d.address});
  }
  const std::string balloon = stations_.Tick(now, common::Text);
  if (!balloon.empty()) ShowBalloon(balloon);
}

void CMainFrame::GiveBoardBack() {
  if (!board_) return;
  if (BoardPresent()) {
    ApAdapter fresh(board_->product, board_->cardNumber);
    if (ap::SwitchToStation(fresh.Config())) return;
  }
  RestoreStationDriverFile(board_->product);
}

// ---- Switching modes ----

void CMainFrame::SwitchToGateway() {
  IpSharingDialog dialog;
  if (!prompt_.Run(dialog) || !dialog.Chosen()) return;
  const bool wasGateway = gateway_;
  SetMode(true);
  ResetSharing();
  publicName_ = dialog.Chosen()->guid;
  privateName_ = dialog.Chosen()->deviceName;
  if (!wasGateway) RemoveAdaptersFromBridge(false);
  WaitWhileNetCfgBusy();
  // As at the start, the cell and the profile belong to the access-point driver only.
  std::unique_ptr<ApAdapter> copy = BoardRunsAccessPoint() ? CopyCurrentHolder() : nullptr;
  if (copy) {
    // The parking SSID (32 bytes of 0x1F) ends the current cell before the sharing changes.
    std::array<uint8_t, adapter::Ssid::kSize> parking{};
    adapter::Ssid::Filled(kParkingSsidByte).Encode(parking.data());
    copy->Config().Channel().Set(adapter::OID_802_11_SSID, parking);
    platform::Sleep(kParkWaitMs);
  }
  EnableGatewaySharing();
  if (copy) copy->Config().LoadConfiguration();
  HideBalloons(kBalloonWaitMs);
  ShowFinished();
}

void CMainFrame::SwitchToAccessPoint() {
  if (!gateway_) return;  // already bridged
  if (!FindBridgeAdapter()) {
    InstallBridge();
    FindBridgeAdapter();
  }
  ResetSharing();
  AddAdaptersToBridge();
  SaveAccessPointMode();
  SetMode(false);
  FindBridgeAdapter();
  // The profile goes to the access-point driver only.
  std::unique_ptr<ApAdapter> copy = BoardRunsAccessPoint() ? CopyCurrentHolder() : nullptr;
  if (copy) copy->Config().LoadConfiguration();
  HideBalloons(kBalloonWaitMs);
  ShowFinished();
}

// ---- Stopping ----

void CMainFrame::StopSequence() {
  if (stopped_) return;
  stopped_ = true;
  State().SetStopping(true);
  window_.KillTimer(kPresenceTimer);
  window_.SetWaitCursor(true);
  if (gateway_) ResetSharing();
  ReleaseBridgeAdapter();
  // Written from the remembered board even when the holder is gone (board unplugged, holder
  // mutex timed out): linkwell hands the board straight back while it reads "TRUE".
  if (!boardDriverKey_.empty()) {
    SetAPMode(boardDriverKey_, false);
  } else if (board_) {
    SetAPMode(CardDriverKeyPath(board_->cardNumber), false);
  }
  if (!gateway_) RemoveAdaptersFromBridge(true);
  SetTrayIcon(platform::TrayIcon::None, "", "", "");
  SaveAccessPointMode();
  gateway_ = false;
  bool givenBack = false;
  if (std::unique_ptr<ApAdapter> copy = CopyCurrentHolder()) {
    givenBack = ap::SwitchToStation(copy->Config());
    copy.reset();
    ClearCurrentHolder();
  }
  // No holder, or its board went before the presence check saw it.
  if (!givenBack) GiveBoardBack();
  boards_.clear();
  others_.clear();
  GiveWirelessServiceBack();
  common::ClearHandOver();  // everything taken is given back
  if (toStation_) {
    if (std::optional<std::string> dir = common::InstallDir("Linkwell")) {
      if (!platform::StartProcess(*dir + "Linkwell.exe", platform::ShowWindow::Shown).started) {
        platform::TraceF("linkwell did not start from %s\n", dir->c_str());
      }
    }
  }
  utilityMutex_.Close();
  window_.SetWaitCursor(false);
}

}  // namespace ap::controller
