/*
 * Carries out the role switch of a located board. Boards other than kOidSwitchedBoard get their
 * service file replaced between a disable and an enable of the device. That board gets the AP-mode
 * OID instead, plus a disable-enable restart when it returns to the station role. The result is
 * then checked through the station-list query. A confirmed access-point switch sets the config's
 * force flag and clears the process-wide not-yet-switched flag; SetAPMode is left to the caller.
 */
#include "ap/config/driver_switch.h"

#include <array>
#include <filesystem>

#include "adapter/ndis.h"
#include "adapter/oids.h"
#include "ap/config/ap_config.h"
#include "ap/config/boards.h"
#include "ap/config/process_state.h"
#include "ap/config/profile_registry.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/trace.h"

namespace ap {
namespace {

using platform::DeviceStateChange;

// Any successful reply counts; the contents of the buffer are ignored.
bool AnswersStationList(const DeviceChannel& channel) {
  std::array<uint8_t, adapter::StationListBlock::kSize> buf{};
  return channel.Query(adapter::QV_OID_802_11_QUERY_STA_LIST, buf);
}

bool ConfirmAccessPoint(const DeviceChannel& channel) {
  // With 5 attempts 500 ms apart, the driver gets about 2 seconds (four sleeps) to answer; no
  // sleep follows the last attempt.
  for (int attempt = 1; attempt <= kConfirmAttempts; ++attempt) {
    if (AnswersStationList(channel)) return true;
    if (attempt < kConfirmAttempts) platform::Sleep(kConfirmRetryMs);
  }
  platform::Trace("The access-point driver did not answer after the switch\n");
  return false;
}

bool ConfirmStation(const DeviceChannel& channel) {
  // A device file that does not open fails the check rather than counting as a refused query.
  if (!platform::OpenDeviceFile(channel.Path())) return false;
  // Here success is the query failing, since only the access-point driver answers it.
  if (!AnswersStationList(channel)) return true;
  platform::Trace("The access-point driver still answers after the switch\n");
  return false;
}

bool SetDeviceState(const ApConfig& config, DeviceStateChange change) {
  const ApBoard* board = BoardRow(config.Product());
  // The driver key name limits the change to this config's own device, so a second board of the
  // same family is left alone.
  if (ChangeDeviceState(board->hardwareId, change, config.Device().driverKeyName)) return true;
  platform::Trace(change == DeviceStateChange::Disable ? "Disabling the board failed\n"
                                                       : "Enabling the board failed\n");
  return false;
}

bool Restart(const ApConfig& config) {
  // Because of the short-circuit, no enable is tried when the disable fails.
  return SetDeviceState(config, DeviceStateChange::Disable) &&
         SetDeviceState(config, DeviceStateChange::Enable);
}

bool SourcePresent(const char* sourceFile) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(DriverFilePath(sourceFile), ec)) return true;
  platform::TraceF("The driver file %s is missing\n", sourceFile);
  return false;
}

// Normal attributes on the service file, then `sourceFile` copied over it.
bool CopyOverServiceFile(const ApBoard& board, const char* sourceFile) {
  const std::filesystem::path target = DriverFilePath(board.serviceFile);
  // The copy runs only when the attributes could first be reset to normal.
  const bool copied = platform::SetFileAttributesNormal(target) &&
                      platform::CopyFileOverwrite(DriverFilePath(sourceFile), target);
  if (!copied) platform::TraceF("Copying %s over %s failed\n", sourceFile, board.serviceFile);
  return copied;
}

// Disable, clear the service file's attributes, copy `sourceFile` over it, enable.
bool SwapDriverFile(const ApConfig& config, const char* sourceFile) {
  const ApBoard* board = BoardRow(config.Product());
  // This check comes before the disable, so a missing source file leaves the device untouched.
  if (!SourcePresent(sourceFile)) return false;
  if (!SetDeviceState(config, DeviceStateChange::Disable)) return false;
  const bool swapped = CopyOverServiceFile(*board, sourceFile);
  // The board comes back either way; with the old file when the copy failed.
  const bool enabled = SetDeviceState(config, DeviceStateChange::Enable);
  return swapped && enabled;
}

bool CanSwitch(const ApConfig& config) {
  return config.Located() && BoardRow(config.Product()) != nullptr;
}

}  // namespace

bool SwitchToAccessPoint(ApConfig& config) {
  if (!CanSwitch(config)) return false;
  if (config.Product() == kOidSwitchedBoard) {
    // The value 1 asks for the access-point role; SwitchToStation sends 0.
    if (!config.Channel().SetU32(adapter::QV_OID_802_11_SET_AP_MODE, 1)) return false;
  } else if (!SwapDriverFile(config, BoardRow(config.Product())->apDriverFile)) {
    return false;
  }
  if (!ConfirmAccessPoint(config.Channel())) return false;
  // These flags are set only after confirmation, so a failed switch leaves force unset and the
  // process still not yet switched.
  config.SetForce(true);
  State().SetNotYetSwitched(false);
  return true;
}

bool SwitchToStation(ApConfig& config) {
  if (!CanSwitch(config)) return false;
  if (config.Product() == kOidSwitchedBoard) {
    if (!config.Channel().SetU32(adapter::QV_OID_802_11_SET_AP_MODE, 0) || !Restart(config)) {
      return false;
    }
  } else if (!SwapDriverFile(config, BoardRow(config.Product())->stationDriverFile)) {
    return false;
  }
  return ConfirmStation(config.Channel());
}

bool RestoreStationDriverFile(int product) {
  const ApBoard* board = BoardRow(product);
  if (!board) return false;
  // The one-file board has nothing to copy, so the result is true without checking any file.
  if (product == kOidSwitchedBoard) return true;
  return SourcePresent(board->stationDriverFile) &&
         CopyOverServiceFile(*board, board->stationDriverFile);
}

bool SetAPMode(const std::string& driverKeyPath, bool on) {
  return WriteText(driverKeyPath, "APMode", on ? "TRUE" : "FALSE");
}

}  // namespace ap
