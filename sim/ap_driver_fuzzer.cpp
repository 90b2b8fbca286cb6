// Requests to the access-point driver come from a program through the driver library or
// DeviceIoControl, with buffers of any length and content. The input is a run of requests, each
// a selector byte (which OID), a flags byte (bit 0: set), a u16 length and that many bytes (fewer
// when the input ends). Whatever comes, the driver answers within the buffer, leaves the bytes
// past its answer alone, keeps its channel inside its region's range, and associates at most 32
// stations, each one the verdict lets in, none of them held off after a drop.
// At most kMaxRequests requests are taken from an input: every request is followed by judging 40
// stations, and any state of the driver is a few requests away (one sets a whole access list,
// one settle fills the 32 places), so longer runs only cost time.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "adapter/ndis.h"
#include "adapter/oids.h"
#include "adapter/station_oids.h"
#include "common/bytes.h"
#include "sim/ap_driver.h"
#include "sim/driver_common.h"
#include "sim/ndis_status.h"

using namespace sim;

namespace {

constexpr uint32_t kOids[] = {
    adapter::OID_802_11_SSID,
    adapter::OID_802_11_ADD_WEP,
    adapter::OID_802_11_REMOVE_WEP,
    adapter::OID_802_11_WEP_STATUS,
    adapter::OID_802_11_AUTHENTICATION_MODE,
    adapter::OID_802_11_RTS_THRESHOLD,
    adapter::OID_802_11_FRAGMENTATION_THRESHOLD,
    adapter::OID_802_11_TX_ANTENNA_SELECTED,
    adapter::OID_802_11_RX_ANTENNA_SELECTED,
    adapter::OID_802_11_CONFIGURATION,
    adapter::OID_GEN_DRIVER_VERSION,
    adapter::OID_802_3_CURRENT_ADDRESS,
    adapter::QV_OID_802_11_QUERY_PREAMBLE,
    adapter::QV_OID_802_11_SET_PREAMBLE,
    adapter::QV_OID_802_11_SET_COUNTRY_REGION,
    adapter::QV_OID_802_11_SET_ACL,
    adapter::QV_OID_802_11_QUERY_STA_LIST,
    adapter::OID_GEN_CURRENT_PACKET_FILTER,
    adapter::OID_GEN_MEDIA_CONNECT_STATUS,
    adapter::OID_802_11_BSSID_LIST,
    adapter::QV_OID_802_11_QUERY_STA_DETAILS,
    adapter::QV_OID_802_11_DROP_STA,
};

constexpr uint32_t kStatuses[] = {NDIS_STATUS_SUCCESS,       NDIS_STATUS_FAILURE,
                                  NDIS_STATUS_NOT_SUPPORTED, NDIS_STATUS_INVALID_LENGTH,
                                  NDIS_STATUS_INVALID_DATA,  NDIS_STATUS_BUFFER_TOO_SHORT};

constexpr size_t kMaxRequest = 600;  // past the largest layout (516 bytes)
constexpr size_t kMaxRequests = 48;
constexpr uint8_t kSentinel = 0xA5;

std::vector<ClientStation> Stations() {
  std::vector<ClientStation> out;
  const char* ssids[] = {"A", "B", "AB"};
  const char* keys[] = {"", "abcde", "ABCDEFGHIJKLM", "0102030405"};
  for (uint8_t i = 0; i < 40; ++i) {
    ClientStation s;
    s.mac = Mac{0x02, 0x5A, 0, 0, 0, i};
    s.ssid = ssids[i % 3];
    s.key = keys[i % 4];
    s.keyIndex = 1 + i % 4;
    s.shared = i % 5 == 0 && !s.key.empty();
    s.inRange = i % 7 != 0;
    out.push_back(std::move(s));
  }
  return out;
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<ClientStation> stations = Stations();
  common::ByteReader r({data, size});
  uint8_t product = 0;
  if (!r.U8(&product)) return 0;
  AccessPointDriver ap(Mac{0x00, 0x0E, 0x2E, 0x5A, 0x00, 0x01}, product % 6);
  uint8_t selector = 0, flags = 0;
  uint16_t length = 0;
  std::vector<uint8_t> buffer;
  for (size_t n = 0; n < kMaxRequests && r.U8(&selector) && r.U8(&flags) && r.U16(&length); ++n) {
    const uint32_t oid = kOids[selector % std::size(kOids)];
    std::span<const uint8_t> bytes;
    const size_t want = std::min<size_t>({length, kMaxRequest, r.Remaining()});
    r.Take(want, &bytes);
    const bool set = flags & 1;
    buffer.assign(bytes.begin(), bytes.end());
    if (!set) std::fill(buffer.begin(), buffer.end(), kSentinel);
    const auto len = static_cast<uint32_t>(buffer.size());
    uint32_t done = 0;
    const uint32_t status =
        set ? ap.Set(oid, buffer.data(), len, &done) : ap.Query(oid, buffer.data(), len, &done);
    Check(std::find(std::begin(kStatuses), std::end(kStatuses), status) != std::end(kStatuses));
    Check(done <= len);
    Check(status == NDIS_STATUS_SUCCESS || done == 0);
    if (!set) {
      Check(std::all_of(buffer.begin() + done, buffer.end(),
                        [](uint8_t b) { return b == kSentinel; }));
    }
    ap.SettleStations(stations);

    const auto& associated = ap.Associated();
    Check(associated.size() <= adapter::kMaxAssociatedStations);
    Check(associated.empty() || ap.CellRunning());
    for (size_t i = 0; i < associated.size(); ++i) {
      Check(std::count(associated.begin(), associated.end(), associated[i]) == 1);
      auto s = std::find_if(stations.begin(), stations.end(),
                            [&](const ClientStation& c) { return c.mac == associated[i]; });
      Check(s != stations.end());
      Check(JudgeStation(*s, &*ap.Cell(), ap.AclPolicy(), ap.AclEntries()) == StationRefusal::None);
    }
    // Association ids are 1..32 and each one's own; no associated station is held off.
    const auto& details = ap.AssociatedStations();
    for (const AssociatedStation& a : details) {
      Check(a.aid >= 1 && a.aid <= static_cast<int>(adapter::kMaxAssociatedStations));
      Check(std::count_if(details.begin(), details.end(),
                          [&a](const AssociatedStation& o) { return o.aid == a.aid; }) == 1);
      Check(!ap.HeldOffUntil(a.mac));
    }
    const auto [first, last] = ap.ChannelRange();
    uint8_t config[adapter::Configuration::kSize];
    uint32_t got = 0;
    Check(ap.Query(adapter::OID_802_11_CONFIGURATION, config, sizeof(config), &got) == 0);
    const int channel = DsConfigChannel(common::LoadU32(config + 12));
    Check(first <= last && channel >= first && channel <= last);
    if (ap.Cell()) Check(ap.Cell()->ssid.length >= 1 && ap.Cell()->ssid.length <= 32);
    Check(ap.AclEntries().size() <= adapter::kMaxAclEntries);
  }
  (void)ap.Describe();
  return 0;
}
