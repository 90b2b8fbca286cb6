// The stations on the soft access point in detail, and acting on one of them: the
// administration site's station page and hubwell's join and leave balloons use this. Signal and
// time connected come from the access-point driver's private details request, addresses from
// the IP neighbour table where the network side knows them (adapter/station_oids.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ap/config/ap_config.h"

namespace ap {

struct StationDetail {
  std::string mac;                           // "AA:BB:CC:DD:EE:FF"
  std::optional<int32_t> rssi;               // dBm, when the driver gave the details
  std::optional<uint32_t> connectedSeconds;  // since the station associated
  std::string address;                       // dotted IPv4; empty when unknown
  bool operator==(const StationDetail&) const = default;
};

// The driver's details answer (adapter/station_oids.h) as details without addresses: nothing
// when it lacks the count; the count is bounded by kStaDetailsMaxEntries and by the whole
// entries the bytes hold, and bytes past them are ignored.
std::optional<std::vector<StationDetail>> DecodeStationDetails(std::span<const uint8_t> bytes);

// The associated stations in the driver's order with what is known of each. nullopt when the
// driver answers neither the details request nor the station list.
std::optional<std::vector<StationDetail>> QueryStationDetails(const ApConfig& config);
// Its two halves, for a caller that holds a lock only over the driver's part: the driver's
// answer without addresses (`stations`, optional: the station list already read, taken when the
// driver has no details request instead of asking again), and the addresses added from the
// neighbour table.
std::optional<std::vector<StationDetail>> ReadStationDetails(
    const ApConfig& config, const std::vector<std::string>* stations = nullptr);
void AddStationAddresses(std::vector<StationDetail>* details);

// The dotted IPv4 address the IP neighbour table holds for `mac` (any accepted form); empty when
// none.
std::string StationAddress(std::string_view mac);

enum class StationAction {
  Done,
  Malformed,  // not a station's MAC address (group and all-zero ones name none)
  NotThere,   // the station is not associated (Drop only)
  ListFull,   // Block: the access-control list has no room left
  Failed,     // the driver or the store refused
};

// Drops the station now; it may associate again (after the driver's hold-off).
StationAction DropStation(const ApConfig& config, std::string_view mac);

// Keeps the station out for good through the access-control functions, then drops it: with the
// mode disabled or deny, the station joins the list and the mode becomes deny; with the mode
// allow, it leaves the list, unless that would empty it (an empty list refuses nobody): then it
// stays listed and the mode becomes deny. A station already kept out is only dropped.
StationAction BlockStation(const ApConfig& config, std::string_view mac);

}  // namespace ap
