// The access-point driver of the simulated chips: the settings a soft access point holds, the
// OIDs that read and change them, its cell and the stations of the radio environment that join
// it.
//
// The cell starts (beacons) when the SSID is set and takes the channel, authentication mode, WEP
// status and keys then in effect; setting the SSID again restarts it with the settings of that
// moment, and a 32-byte SSID of 0x1F bytes ends it. The channel sent while it runs waits for the
// next start; authentication, WEP status, keys and the access-control list apply to the running
// cell at once, so stations that no longer fit drop. Stations are judged lazily, like the station
// driver's link: SettleStations() runs before and after every request and every change of the
// environment.
//
// Beyond the requests the profiles use, the driver answers its private station requests
// (adapter/station_oids.h): the associated stations in detail, and dropping one, which keeps it
// out for kDroppedStationHoldOffMs of the platform clock.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "adapter/ndis.h"
#include "sim/driver_common.h"
#include "sim/radio_env.h"

namespace sim {

// Why a station is not associated (None: it is).
enum class StationRefusal {
  None,
  OutOfRange,
  NoSuchNetwork,
  Authentication,
  Key,
  AccessControl,
  Full,
  Dropped  // dropped by request, held off until its hold-off ends
};
// "associated", "out of range", "no such network", "authentication", "key", "access control",
// "full", "dropped"
const char* StationRefusalName(StationRefusal r);

// A station associated with the cell.
struct AssociatedStation {
  Mac mac{};
  uint64_t sinceMs = 0;  // platform clock when it associated
  int rssi = 0;          // dBm: the station's signal at the last settle
  // 1..kMaxAssociatedStations: the lowest id free when it associated, kept while it stays.
  int aid = 0;
};

// The running cell: what it took at its start.
struct ApCell {
  adapter::Ssid ssid;
  int channel = 1;
  uint32_t authMode = adapter::kAuthOpen;
  bool wepOn = false;
  std::array<std::vector<uint8_t>, 4> keys;  // empty: no key in the slot
  std::optional<int> transmitKey;

  ApCell() = default;
  ApCell(const ApCell&) = default;
  ApCell& operator=(const ApCell&) = default;
  ~ApCell();
};

// The verdict on one station against a cell (nullptr: none runs) and the driver's access
// control, before the capacity check.
StationRefusal JudgeStation(const ClientStation& station, const ApCell* cell, uint32_t aclPolicy,
                            std::span<const Mac> aclEntries);

class AccessPointDriver {
 public:
  // `product` (0..5) chooses the table the country region is read with.
  AccessPointDriver(const Mac& mac, int product) : mac_(mac), product_(product) {}
  AccessPointDriver(const AccessPointDriver&) = default;
  AccessPointDriver& operator=(const AccessPointDriver&) = default;
  // Keys are wiped when the driver goes.
  ~AccessPointDriver();

  // Driver start: every setting back to its power-on value, then "CountryRegion" of the driver
  // key (HKEY_LOCAL_MACHINE\<driverKeyPath>); the channel is the region's default.
  void Start(const std::string& driverKeyPath);
  // Driver stop: the cell ends and its stations go.
  void Stop();

  uint32_t Query(uint32_t oid, uint8_t* buffer, uint32_t length, uint32_t* returned) const;
  uint32_t Set(uint32_t oid, const uint8_t* buffer, uint32_t length, uint32_t* read);

  // Judges the environment's stations against the cell: associated stations that no longer fit
  // (or are gone) drop, waiting ones that fit associate in the environment's order, up to
  // adapter::kMaxAssociatedStations. An empty list (another board serves the stations) drops
  // every station.
  void SettleStations(std::span<const ClientStation> stations);

  bool CellRunning() const { return cell_.has_value(); }
  const std::optional<ApCell>& Cell() const { return cell_; }
  // The associated stations in the order they associated.
  std::vector<Mac> Associated() const;
  const std::vector<AssociatedStation>& AssociatedStations() const { return associated_; }
  // The associated station with that MAC, or nullptr.
  const AssociatedStation* FindAssociated(const Mac& mac) const;
  // Until when (platform clock) a dropped station is held off; nothing when it is not.
  std::optional<uint64_t> HeldOffUntil(const Mac& mac) const;
  // A station's state after the last settle: None when associated; for one this driver has not
  // judged, what it would be told with no cell.
  StationRefusal StatusOf(const ClientStation& station) const;
  uint32_t CountryRegion() const { return settings_.countryRegion; }
  // The channel range (first, last) of the current country region.
  std::pair<int, int> ChannelRange() const;
  uint32_t AclPolicy() const { return aclPolicy_; }
  const std::vector<Mac>& AclEntries() const { return aclEntries_; }

  // Readable lines (name, value) for `wlansim state`; keys appear as lengths only.
  std::vector<std::pair<std::string, std::string>> Describe() const;

 private:
  void WipeKeys();
  void StartCell();
  // Carries a successful security change into the running cell; returns `status`.
  uint32_t SecurityChanged(uint32_t status);
  uint32_t SetU32(uint32_t oid, uint32_t value);
  uint32_t SetSsid(const uint8_t* buffer, uint32_t length, uint32_t* read);
  uint32_t AddWep(const uint8_t* buffer, uint32_t length, uint32_t* read);
  uint32_t RemoveWep(const uint8_t* buffer, uint32_t length, uint32_t* read);
  uint32_t SetConfiguration(const uint8_t* buffer, uint32_t length, uint32_t* read);
  uint32_t SetAcl(const uint8_t* buffer, uint32_t length, uint32_t* read);
  uint32_t QueryDetails(uint8_t* buffer, uint32_t length, uint32_t* returned) const;
  uint32_t DropStation(const uint8_t* buffer, uint32_t length, uint32_t* read);
  // The lowest association id no associated station holds.
  int FreeAid() const;

  Mac mac_;
  int product_ = 0;

  adapter::Ssid ssid_;  // as last set; length 0 before the first
  uint32_t authMode_ = adapter::kAuthOpen;
  uint32_t wepStatus_ = adapter::kEncDisabled;
  std::array<std::vector<uint8_t>, 4> wepKeys_;
  std::optional<int> transmitKey_;
  adapter::Configuration configuration_;
  uint32_t txAntenna_ = 0, rxAntenna_ = 0;
  SharedSettings settings_;
  uint32_t aclPolicy_ = adapter::kAclDisabled;
  std::vector<Mac> aclEntries_;

  std::optional<ApCell> cell_;
  std::vector<AssociatedStation> associated_;
  std::vector<std::pair<Mac, StationRefusal>> refusals_;  // of the last settle
  std::vector<std::pair<Mac, uint64_t>> heldOff_;         // dropped stations, until when
};

}  // namespace sim
