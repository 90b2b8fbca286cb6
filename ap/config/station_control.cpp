#include "ap/config/station_control.h"

#include <algorithm>
#include <array>

#include "adapter/station_oids.h"
#include "ap/config/access_control.h"
#include "ap/config/station_list.h"
#include "common/bytes.h"
#include "platform/iphelper.h"

namespace ap {
namespace {

// The MAC of a station address in any accepted form; nothing when it is none.
std::optional<common::Mac> MacOf(std::string_view text) {
  const auto digits = NormalizeStationAddress(text);
  const auto bytes = digits ? common::HexDecode(*digits) : std::nullopt;
  if (!bytes || bytes->size() != common::Mac{}.size()) return std::nullopt;
  common::Mac mac{};
  std::copy(bytes->begin(), bytes->end(), mac.begin());
  return mac;
}

std::string AddressIn(const std::vector<platform::IpNetEntry>& table, const common::Mac& mac) {
  for (const platform::IpNetEntry& e : table) {
    if (e.mac == mac) return e.address;
  }
  return "";
}

// Whether the driver lists `mac` among its associated stations; nothing when it does not answer.
std::optional<bool> IsAssociated(const ApConfig& config, const common::Mac& mac) {
  std::vector<std::string> stations;
  if (!config.GetAssociatedStations(&stations)) return std::nullopt;
  return std::any_of(stations.begin(), stations.end(),
                     [&mac](const std::string& s) { return MacOf(s) == mac; });
}

// The MAC a station can have: a group address (broadcast, multicast) or all zeros names none, and
// the driver refuses to drop one.
std::optional<common::Mac> StationMacOf(std::string_view text) {
  const std::optional<common::Mac> mac = MacOf(text);
  const bool station = mac && ((*mac)[0] & 0x01) == 0 && *mac != common::Mac{};
  return station ? mac : std::nullopt;
}

bool SendDrop(const ApConfig& config, const common::Mac& mac) {
  std::array<uint8_t, adapter::kDropStaSize> request{};
  common::FixedWriter w(request);
  w.Bytes(mac);
  w.Zeros(2);
  return w.Ok() && config.Channel().Set(adapter::QV_OID_802_11_DROP_STA, request);
}

// Drops `mac` when the driver lists it; `absent` when it does not.
StationAction DropIfAssociated(const ApConfig& config, const common::Mac& mac,
                               StationAction absent) {
  const std::optional<bool> associated = IsAssociated(config, mac);
  if (!associated) return StationAction::Failed;
  if (!*associated) return absent;
  return SendDrop(config, mac) ? StationAction::Done : StationAction::Failed;
}

}  // namespace

std::optional<std::vector<StationDetail>> DecodeStationDetails(std::span<const uint8_t> bytes) {
  common::ByteReader r(bytes);
  uint32_t count = 0;
  if (!r.U32(&count)) return std::nullopt;
  // The driver's count is believed only as far as the block's room and the bytes written.
  const size_t n = std::min<size_t>(
      {count, adapter::kStaDetailsMaxEntries, r.Remaining() / adapter::kStaDetailsEntrySize});
  std::vector<StationDetail> out;
  for (size_t i = 0; i < n; ++i) {
    common::Mac mac{};
    uint32_t rssi = 0, seconds = 0;
    // Each read fits: n whole entries remain.
    if (!r.Array(&mac) || !r.Skip(2) || !r.U32(&rssi) || !r.U32(&seconds)) break;
    StationDetail d;
    d.mac = common::FormatMac(mac);
    d.rssi = static_cast<int32_t>(rssi);
    d.connectedSeconds = seconds;
    out.push_back(std::move(d));
  }
  return out;
}

std::optional<std::vector<StationDetail>> ReadStationDetails(
    const ApConfig& config, const std::vector<std::string>* stations) {
  std::array<uint8_t, adapter::kStaDetailsSize> buffer{};
  uint32_t got = 0;
  std::optional<std::vector<StationDetail>> details;
  if (config.Channel().Query(adapter::QV_OID_802_11_QUERY_STA_DETAILS, buffer, &got)) {
    details = DecodeStationDetails(std::span(buffer).first(std::min<size_t>(got, buffer.size())));
  }
  if (details) return details;
  // A driver without the details request still lists its stations.
  std::vector<std::string> listed;
  if (stations) {
    listed = *stations;
  } else if (!config.GetAssociatedStations(&listed)) {
    return std::nullopt;
  }
  details.emplace();
  for (std::string& mac : listed) details->push_back({std::move(mac), {}, {}, {}});
  return details;
}

void AddStationAddresses(std::vector<StationDetail>* details) {
  const std::vector<platform::IpNetEntry> table = platform::GetIpNetTable();
  for (StationDetail& d : *details) {
    if (auto mac = MacOf(d.mac)) d.address = AddressIn(table, *mac);
  }
}

std::optional<std::vector<StationDetail>> QueryStationDetails(const ApConfig& config) {
  std::optional<std::vector<StationDetail>> details = ReadStationDetails(config);
  if (details) AddStationAddresses(&*details);
  return details;
}

std::string StationAddress(std::string_view mac) {
  const std::optional<common::Mac> m = MacOf(mac);
  return m ? AddressIn(platform::GetIpNetTable(), *m) : "";
}

StationAction DropStation(const ApConfig& config, std::string_view mac) {
  const std::optional<common::Mac> m = StationMacOf(mac);
  return m ? DropIfAssociated(config, *m, StationAction::NotThere) : StationAction::Malformed;
}

StationAction BlockStation(const ApConfig& config, std::string_view mac) {
  const std::optional<std::string> digits = NormalizeStationAddress(mac);
  const std::optional<common::Mac> m = StationMacOf(mac);
  if (!digits || !m) return StationAction::Malformed;
  AccessControl acl = config.Acl();
  uint32_t policy = kPolicyDisabled;
  std::vector<std::string> list;
  if (!acl.GetPolicy(&policy) || !acl.GetList(&list)) return StationAction::Failed;
  const bool listed = std::any_of(list.begin(), list.end(), [&digits](const std::string& e) {
    return NormalizeStationAddress(e) == digits;
  });
  // Only listed stations may join with the mode allow: leaving the list keeps it out, unless the
  // list would be empty then, which refuses nobody; the mode becomes deny then.
  if (policy == kPolicyAllow && list.size() > (listed ? 1u : 0u)) {
    if (listed && !acl.Delete(*digits)) return StationAction::Failed;
  } else {
    if (!listed) {
      if (list.size() >= kMaxAccessEntries) return StationAction::ListFull;
      if (!acl.Add(*digits)) return StationAction::Failed;
    }
    if (policy != kPolicyDeny && !acl.SetPolicy(kPolicyDeny)) return StationAction::Failed;
  }
  // The driver may have let it go with the new list already; otherwise it goes now.
  return DropIfAssociated(config, *m, StationAction::Done);
}

}  // namespace ap
