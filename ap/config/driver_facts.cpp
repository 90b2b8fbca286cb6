/*
 * Reads facts about the driver through a DeviceChannel, controls the operating system's wireless
 * service, and reads the version resource of the board's service driver file. The functions share
 * no state; each query or service call stands alone.
 */
#include "ap/config/driver_facts.h"

#include <array>

#include "adapter/oids.h"
#include "ap/config/boards.h"
#include "ap/config/device_control.h"
#include "common/bytes.h"
#include "platform/clock.h"
#include "platform/fileinfo.h"
#include "platform/services.h"

namespace ap {
namespace {

constexpr uint32_t kServiceRetryMs = 1000;

// A service that is still starting counts as active, so WirelessServiceRunning reports it too.
bool Active(platform::ServiceState s) {
  return s == platform::ServiceState::Running || s == platform::ServiceState::StartPending;
}

}  // namespace

std::optional<uint16_t> QueryDriverVersion(const DeviceChannel& channel) {
  std::array<uint8_t, 2> out{};
  uint32_t got = 0;
  // A reply shorter than two bytes counts as no version, so a partial reply is never read as one.
  if (!channel.Query(adapter::OID_GEN_DRIVER_VERSION, out, &got) || got < out.size()) {
    return std::nullopt;
  }
  return common::LoadU16(out.data());
}

bool QueryAntennas(const DeviceChannel& channel, uint32_t* tx, uint32_t* rx) {
  // Both queries run even when the first fails, so an rx value still lands when tx is missing.
  const bool gotTx = channel.QueryU32(adapter::OID_802_11_TX_ANTENNA_SELECTED, tx);
  const bool gotRx = channel.QueryU32(adapter::OID_802_11_RX_ANTENNA_SELECTED, rx);
  return gotTx && gotRx;
}

bool WirelessServiceRunning() {
  auto state = platform::QueryServiceState(platform::kWirelessServiceName);
  return state && Active(*state);
}

bool StopWirelessService() {
  const char* name = platform::kWirelessServiceName;
  auto state = platform::QueryServiceState(name);
  if (!state) return false;
  if (*state == platform::ServiceState::Stopped) return true;
  if (platform::StopService(name)) return true;
  // There is one retry only: the result of the second stop attempt is returned as it is.
  platform::Sleep(kServiceRetryMs);
  state = platform::QueryServiceState(name);
  if (!state) return false;
  if (*state == platform::ServiceState::Stopped) return true;
  return platform::StopService(name);
}

std::optional<std::string> ServiceDriverFileVersion(int product) {
  const ApBoard* board = BoardRow(product);
  if (!board) return std::nullopt;
  auto info = platform::GetFileVersionInfo(DriverFilePath(board->serviceFile));
  if (!info) return std::nullopt;
  return info->fileVersion.ToString();
}

}  // namespace ap
