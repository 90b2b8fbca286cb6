/*
 * Simulates the access-point side of a wireless adapter driver: OID queries and sets read or
 * change its settings, and a cell snapshot decides which simulated client stations may associate.
 * Query encodes state into the caller's buffer. Set routes structured OIDs to SetSsid, AddWep,
 * RemoveWep, SetConfiguration, SetAcl and DropStation, and other OIDs as 4-byte values through
 * SetU32 and the shared settings. Setting an SSID starts or stops the cell (ApCell), which copies
 * SSID, channel, authentication and keys at that moment; later security changes reach it through
 * SecurityChanged, while ACL changes act at the next SettleStations. SettleStations maintains the
 * associated list, dropped-station hold-offs and refusal reasons that StatusOf and Describe read,
 * and key bytes are wiped when a slot is replaced or removed and when the driver or a cell is
 * destroyed.
 */
#include "sim/ap_driver.h"

#include <algorithm>

#include "adapter/oids.h"
#include "adapter/region.h"
#include "adapter/station_oids.h"
#include "adapter/supported_products.h"
#include "common/bytes.h"
#include "common/secret.h"
#include "platform/clock.h"
#include "sim/driver_common.h"
#include "sim/ndis_status.h"
#include "sim/security.h"

namespace sim {
namespace {

// The driver passes authentication mode 8 on to the chip as it is; no station type fits it.
constexpr uint32_t kAuthPassedThrough = 8;
// The boards have two antennas; all ones selects both.
constexpr uint32_t kAntennaCount = 2, kAntennaAll = 0xFFFFFFFF;
// OID_GEN_DRIVER_VERSION: the NDIS version the driver was written for (5.1).
constexpr uint16_t kNdisVersion = 0x0501;
// A 32-byte SSID of this byte ends the cell.
constexpr uint8_t kEndCellFill = 0x1F;
// KeyIndex bits of a WEP key: the slot below, the transmit flag on top.
constexpr uint32_t kKeySlotMask = 0x7FFFFFFF;

struct RegionRange {
  int first, last;  // the first channel is also the region's default
};
// Indexed by region number for products 0-4; for example, region 2 allows channels 1 to 13 and
// region 5 only channel 14.
constexpr RegionRange kRegionRanges[] = {{1, 11},  {1, 11},  {1, 13}, {10, 11},
                                         {10, 13}, {14, 14}, {1, 14}, {3, 9}};
// Used for any region number past the eight table entries.
constexpr RegionRange kOtherRegionRange = {1, 11};

// The range of a region number of products 0-4.
RegionRange RangeOfRegion(uint32_t region) {
  // For example, region 9 falls outside the table and gets channels 1 to 11.
  return region < std::size(kRegionRanges) ? kRegionRanges[region] : kOtherRegionRange;
}

// Product 5's driver numbers the regions otherwise: its number goes to the page code and back
// to the number of products 0-4. A number with no page code is taken as it is.
uint32_t OlderRegionNumber(int product, uint32_t region) {
  if (product != adapter::kNewerChipProduct) return region;
  auto page = adapter::RegionPageCode(adapter::kNewerChipProduct, region);
  // The translation goes through product 0's numbering, which the region table follows.
  return page ? adapter::RegionDriverNumber(0, *page) : region;
}

// Only these four modes are accepted; SetU32 refuses any other with NDIS_STATUS_INVALID_DATA.
bool ValidAuthMode(uint32_t mode) {
  return mode == adapter::kAuthOpen || mode == adapter::kAuthShared || mode == adapter::kAuthAuto ||
         mode == kAuthPassedThrough;
}

bool ValidAntenna(uint32_t antenna) {
  // For example, 0 and 1 pick one antenna, 0xFFFFFFFF picks both, and 2 is refused.
  return antenna < kAntennaCount || antenna == kAntennaAll;
}

bool SsidMatches(const adapter::Ssid& cell, const std::string& wanted) {
  // Lengths are compared first, so "ab" does not match a cell named "abc"; bytes compare as
  // unsigned values, so non-ASCII SSIDs compare exactly.
  return cell.length == wanted.size() &&
         std::equal(wanted.begin(), wanted.end(), cell.bytes.begin(),
                    [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

bool IsU32Setting(uint32_t oid) {
  // SetU32 handles these four 802.11 OIDs itself and the rest are shared settings; Set uses this
  // to choose between reading a 4-byte value and returning NOT_SUPPORTED.
  switch (oid) {
    case adapter::OID_802_11_AUTHENTICATION_MODE:
    case adapter::OID_802_11_WEP_STATUS:
    case adapter::OID_802_11_TX_ANTENNA_SELECTED:
    case adapter::OID_802_11_RX_ANTENNA_SELECTED:
      return true;
    default:
      return SharedSettings::Holds(oid);
  }
}

// Name tables for Describe's "number (name)" texts, looked up with NameOf.
constexpr ValueName kAuthNames[] = {{adapter::kAuthOpen, "open"},
                                    {adapter::kAuthShared, "shared"},
                                    {adapter::kAuthAuto, "automatic"},
                                    {kAuthPassedThrough, "passed through"}};
constexpr ValueName kAclNames[] = {{adapter::kAclDisabled, "disabled"},
                                   {adapter::kAclAllowListed, "listed stations only"},
                                   {adapter::kAclDenyListed, "listed stations refused"}};
constexpr ValueName kPreambleNames[] = {{0, "long"}, {1, "short"}, {2, "automatic"}};

// Whether a MAC names a single station: not a group address (broadcast, multicast), not all zeros.
bool IsStationMac(const Mac& mac) {
  return (mac[0] & 0x01) == 0 && std::any_of(mac.begin(), mac.end(), [](uint8_t b) { return b; });
}

std::string MacList(std::span<const Mac> macs) {
  std::string out;
  for (const Mac& m : macs) out += (out.empty() ? "" : ", ") + FormatMac(m);
  return out;
}

std::string KeyLine(const std::vector<uint8_t>& key, bool transmit) {
  // Only the length is shown, never key bytes; for example, a 13-byte transmit key reads "13 bytes
  // (transmit)".
  return key.empty() ? "empty" : Printf("%zu bytes%s", key.size(), transmit ? " (transmit)" : "");
}

std::string AntennaText(uint32_t antenna) {
  return antenna == kAntennaAll ? "all" : std::to_string(antenna);
}

}  // namespace

// Short texts for each refusal cause; None reads "associated".
const char* StationRefusalName(StationRefusal r) {
  switch (r) {
    case StationRefusal::None:
      return "associated";
    case StationRefusal::OutOfRange:
      return "out of range";
    case StationRefusal::NoSuchNetwork:
      return "no such network";
    case StationRefusal::Authentication:
      return "authentication";
    case StationRefusal::Key:
      return "key";
    case StationRefusal::AccessControl:
      return "access control";
    case StationRefusal::Full:
      return "full";
    case StationRefusal::Dropped:
      return "dropped";
  }
  // Reached only for a value outside the listed enumerators.
  return "?";
}

ApCell::~ApCell() {
  // The cell's copies of the keys are cleared before their memory is released.
  for (auto& k : keys) common::Wipe(&k);
}

StationRefusal JudgeStation(const ClientStation& s, const ApCell* cell, uint32_t aclPolicy,
                            std::span<const Mac> aclEntries) {
  // Checks run in a fixed order and the first failure is the cause: range, network,
  // authentication, key, then access control. With no cell, an in-range station is refused as
  // NoSuchNetwork.
  if (!s.inRange) return StationRefusal::OutOfRange;
  if (!cell || !SsidMatches(cell->ssid, s.ssid)) return StationRefusal::NoSuchNetwork;
  // Shared-key stations need a shared or automatic cell with WEP on, and open stations need an
  // open or automatic cell. Mode 8 fits neither, so a cell in that mode refuses every station
  // here.
  const bool authFits =
      s.shared ? (cell->authMode == adapter::kAuthShared || cell->authMode == adapter::kAuthAuto) &&
                     cell->wepOn
               : cell->authMode == adapter::kAuthOpen || cell->authMode == adapter::kAuthAuto;
  if (!authFits) return StationRefusal::Authentication;
  // With WEP on the station holds the cell's key of its slot; with WEP off it uses none.
  auto have = s.key.empty() ? std::nullopt : WepKeyBytes(s.key);
  // With WEP off, a station fits only when it brings no key.
  bool keyFits = !have;
  if (cell->wepOn) {
    // Station slots 1-4 map to cell keys 0-3, so keyIndex 2 checks keys[1]. A bad slot reads key 0
    // only to stay in bounds and still fails through slotValid, and an empty cell key never
    // matches.
    const bool slotValid = s.keyIndex >= 1 && s.keyIndex <= 4;
    const auto& want = cell->keys[slotValid ? s.keyIndex - 1 : 0];
    keyFits = slotValid && have && !want.empty() && common::ConstantTimeEqual(*have, want);
  }
  // The parsed key is wiped before the verdict returns.
  if (have) common::Wipe(&*have);
  if (!keyFits) return StationRefusal::Key;
  // A disabled policy ignores the list; allow-listed refuses stations not on it, deny-listed
  // refuses those on it.
  const bool listed = std::find(aclEntries.begin(), aclEntries.end(), s.mac) != aclEntries.end();
  if ((aclPolicy == adapter::kAclAllowListed && !listed) ||
      (aclPolicy == adapter::kAclDenyListed && listed)) {
    return StationRefusal::AccessControl;
  }
  return StationRefusal::None;
}

AccessPointDriver::~AccessPointDriver() {
  WipeKeys();
}

void AccessPointDriver::WipeKeys() {
  for (auto& k : wepKeys_) common::Wipe(&k);
}

void AccessPointDriver::Start(const std::string& keyPath) {
  // Old key bytes are wiped before the fresh driver replaces them; only mac_ and product_ survive
  // the reset.
  WipeKeys();
  *this = AccessPointDriver(mac_, product_);
  // When ReadDriverNumber gives no value, the region is 0; the region has to be set before
  // ChannelRange reads it below.
  settings_.countryRegion =
      ReadDriverNumber(keyPath, "CountryRegion", 0, kMaxCountryRegion).value_or(0);
  // The channel starts at the first channel of the region's range.
  configuration_.dsConfig = ChannelDsConfig(ChannelRange().first);
}

void AccessPointDriver::Stop() {
  // Ends the cell and forgets stations, refusals and hold-offs; SSID, keys and settings stay as
  // they were.
  cell_.reset();
  associated_.clear();
  refusals_.clear();
  heldOff_.clear();
}

std::pair<int, int> AccessPointDriver::ChannelRange() const {
  const RegionRange r = RangeOfRegion(OlderRegionNumber(product_, settings_.countryRegion));
  return {r.first, r.last};
}

void AccessPointDriver::StartCell() {
  // A snapshot: later changes to SSID or channel reach the cell only when it starts again.
  ApCell cell;
  cell.ssid = ssid_;
  cell.channel = DsConfigChannel(configuration_.dsConfig);
  cell.authMode = authMode_;
  cell.wepOn = wepStatus_ == adapter::kEncWepEnabled;
  // With WEP off, the cell holds no keys and no transmit key.
  if (cell.wepOn) {
    cell.keys = wepKeys_;
    cell.transmitKey = transmitKey_;
  }
  cell_ = std::move(cell);
}

// --- Queries ---

uint32_t AccessPointDriver::Query(uint32_t oid, uint8_t* buffer, uint32_t length,
                                  uint32_t* returned) const {
  // Each known OID is encoded and handed to Reply or ReplyU32; unknown OIDs return NOT_SUPPORTED.
  switch (oid) {
    case adapter::OID_802_11_SSID: {
      uint8_t bytes[adapter::Ssid::kSize];
      ssid_.Encode(bytes);
      return Reply(buffer, length, bytes, returned);
    }
    case adapter::OID_802_11_CONFIGURATION: {
      uint8_t bytes[adapter::Configuration::kSize];
      configuration_.Encode(bytes);
      return Reply(buffer, length, bytes, returned);
    }
    case adapter::QV_OID_802_11_QUERY_STA_LIST: {
      uint8_t bytes[adapter::StationListBlock::kSize];
      adapter::StationListBlock{Associated()}.Encode(bytes);
      return Reply(buffer, length, bytes, returned);
    }
    case adapter::QV_OID_802_11_QUERY_STA_DETAILS:
      return QueryDetails(buffer, length, returned);
    case adapter::OID_GEN_DRIVER_VERSION: {
      uint8_t bytes[2];
      common::StoreU16(bytes, kNdisVersion);
      return Reply(buffer, length, bytes, returned);
    }
    case adapter::OID_802_3_CURRENT_ADDRESS:
      return Reply(buffer, length, mac_, returned);
    // Connected exactly while a cell exists.
    case adapter::OID_GEN_MEDIA_CONNECT_STATUS:
      return ReplyU32(buffer, length,
                      cell_ ? adapter::kMediaConnected : adapter::kMediaDisconnected, returned);
    case adapter::OID_802_11_AUTHENTICATION_MODE:
      return ReplyU32(buffer, length, authMode_, returned);
    case adapter::OID_802_11_WEP_STATUS:
      return ReplyU32(buffer, length, wepStatus_, returned);
    case adapter::OID_802_11_RTS_THRESHOLD:
      return ReplyU32(buffer, length, settings_.rtsThreshold, returned);
    case adapter::OID_802_11_FRAGMENTATION_THRESHOLD:
      return ReplyU32(buffer, length, settings_.fragThreshold, returned);
    case adapter::OID_802_11_TX_ANTENNA_SELECTED:
      return ReplyU32(buffer, length, txAntenna_, returned);
    case adapter::OID_802_11_RX_ANTENNA_SELECTED:
      return ReplyU32(buffer, length, rxAntenna_, returned);
    case adapter::QV_OID_802_11_QUERY_PREAMBLE:
      return ReplyU32(buffer, length, settings_.preamble, returned);
    case adapter::OID_GEN_CURRENT_PACKET_FILTER:
      return ReplyU32(buffer, length, settings_.packetFilter, returned);
    default:
      return NDIS_STATUS_NOT_SUPPORTED;
  }
}

// --- Sets ---

uint32_t AccessPointDriver::SetU32(uint32_t oid, uint32_t v) {
  // Handles the OIDs that need driver-side checks or side effects; everything else goes to
  // settings_.
  switch (oid) {
    case adapter::OID_802_11_AUTHENTICATION_MODE:
      if (!ValidAuthMode(v)) return NDIS_STATUS_INVALID_DATA;
      authMode_ = v;
      return NDIS_STATUS_SUCCESS;
    case adapter::OID_802_11_WEP_STATUS:
      // Only enabled and disabled are accepted.
      if (v != adapter::kEncWepEnabled && v != adapter::kEncDisabled) {
        return NDIS_STATUS_INVALID_DATA;
      }
      wepStatus_ = v;
      return NDIS_STATUS_SUCCESS;
    // One case serves both antenna OIDs; after the check, the OID picks which member is written.
    case adapter::OID_802_11_TX_ANTENNA_SELECTED:
    case adapter::OID_802_11_RX_ANTENNA_SELECTED:
      if (!ValidAntenna(v)) return NDIS_STATUS_INVALID_DATA;
      (oid == adapter::OID_802_11_TX_ANTENNA_SELECTED ? txAntenna_ : rxAntenna_) = v;
      return NDIS_STATUS_SUCCESS;
    case adapter::QV_OID_802_11_SET_COUNTRY_REGION: {
      // settings_ validates and stores the region first, so a refused region leaves the channel
      // untouched.
      if (const uint32_t status = settings_.Set(oid, v); status != NDIS_STATUS_SUCCESS) {
        return status;
      }
      // A channel the new region does not have gives way to its default; a running cell keeps
      // its channel until it starts again.
      const auto [first, last] = ChannelRange();
      const int channel = DsConfigChannel(configuration_.dsConfig);
      // For example, for products 0-4, moving to region 5 (channel 14 only) while on channel 6
      // moves the stored channel to 14.
      if (channel < first || channel > last) configuration_.dsConfig = ChannelDsConfig(first);
      return NDIS_STATUS_SUCCESS;
    }
  }
  // Other settings are validated and stored by settings_, whose status is returned as is.
  return settings_.Set(oid, v);
}

uint32_t AccessPointDriver::SetSsid(const uint8_t* buffer, uint32_t length, uint32_t* read) {
  // A buffer that does not decode is a length error; an SSID of 0 or more than 32 bytes is bad
  // data.
  auto ssid = adapter::Ssid::Decode({buffer, length});
  if (!ssid) return NDIS_STATUS_INVALID_LENGTH;
  if (ssid->length == 0 || ssid->length > 32) return NDIS_STATUS_INVALID_DATA;
  // The SSID is stored before the decision, so an end-cell SSID is also kept as ssid_.
  ssid_ = *ssid;
  // A 32-byte SSID of the fill byte stops the cell; any other SSID starts or restarts it with the
  // current channel, authentication and keys.
  if (IsFilledSsid(ssid_, kEndCellFill)) {
    Stop();
  } else {
    StartCell();
  }
  *read = adapter::Ssid::kSize;
  return NDIS_STATUS_SUCCESS;
}

// The access-point form has Length = key length + 15; any Length that holds the header and the
// key, within the buffer, is taken.
uint32_t AccessPointDriver::AddWep(const uint8_t* buffer, uint32_t length, uint32_t* read) {
  // Length is the first u32, and the buffer must hold the header and at least Length bytes.
  const auto total = common::U32At({buffer, length}, 0);
  if (length < adapter::WepKey::kHeaderSize || !total || *total > length) {
    return NDIS_STATUS_INVALID_LENGTH;
  }
  auto key = adapter::WepKey::Decode({buffer, length});
  // The decoded key bytes are wiped on every return, success included, after being copied into the
  // slot.
  const common::WipeOnExit wipe(key ? key->key.data() : nullptr, key ? key->key.size() : 0);
  // Only 5- and 13-byte keys are taken.
  if (!key || (key->key.size() != 5 && key->key.size() != 13)) return NDIS_STATUS_INVALID_DATA;
  // The low 31 bits give the slot 0-3; for example, a KeyIndex with the transmit flag and slot 2
  // stores into slot 2 and makes it the transmit key.
  const uint32_t slot = key->keyIndex & kKeySlotMask;
  if (slot > 3) return NDIS_STATUS_INVALID_DATA;
  common::Wipe(&wepKeys_[slot]);
  wepKeys_[slot] = key->key;
  // Without the flag, the previous transmit key stays; Length bytes are then reported read, which
  // may be fewer than the buffer holds.
  if (key->keyIndex & adapter::kTransmitKey) transmitKey_ = static_cast<int>(slot);
  *read = *total;
  return NDIS_STATUS_SUCCESS;
}

// A 4-byte KeyIndex; the transmit flag may come with it and is ignored.
uint32_t AccessPointDriver::RemoveWep(const uint8_t* buffer, uint32_t length, uint32_t* read) {
  const auto index = common::U32At({buffer, length}, 0);
  if (!index) return NDIS_STATUS_INVALID_LENGTH;
  // The top bit is masked away, so index 0x80000001 clears slot 1.
  const uint32_t slot = *index & kKeySlotMask;
  if (slot > 3) return NDIS_STATUS_INVALID_DATA;
  common::Wipe(&wepKeys_[slot]);
  // Removing an empty slot still succeeds; the transmit key is forgotten only if it was this slot.
  wepKeys_[slot].clear();
  if (transmitKey_ == static_cast<int>(slot)) transmitKey_.reset();
  *read = 4;
  return NDIS_STATUS_SUCCESS;
}

uint32_t AccessPointDriver::SetConfiguration(const uint8_t* buffer, uint32_t length,
                                             uint32_t* read) {
  auto c = adapter::Configuration::Decode({buffer, length});
  if (!c) return NDIS_STATUS_INVALID_LENGTH;
  // The channel comes from the DSConfig frequency and must lie in the region's range.
  const int channel = DsConfigChannel(c->dsConfig);
  const auto [first, last] = ChannelRange();
  if (channel < first || channel > last) return NDIS_STATUS_INVALID_DATA;  // 0: no channel
  configuration_ = *c;
  // The stored Length is always the structure size, whatever the caller sent.
  configuration_.length = adapter::Configuration::kSize;
  *read = adapter::Configuration::kSize;
  return NDIS_STATUS_SUCCESS;
}

uint32_t AccessPointDriver::SetAcl(const uint8_t* buffer, uint32_t length, uint32_t* read) {
  const adapter::Bytes in{buffer, length};
  auto block = adapter::AccessControlBlock::Decode(in);
  // A block that does not decode is a length error; after that, a policy past deny-listed or a raw
  // Num at offset 4 above kMaxAclEntries is bad data.
  if (!block) return NDIS_STATUS_INVALID_LENGTH;
  // Decoding caps Num; the driver refuses a block that claims more entries than it holds.
  if (block->policy > adapter::kAclDenyListed || *common::U32At(in, 4) > adapter::kMaxAclEntries) {
    return NDIS_STATUS_INVALID_DATA;
  }
  // The new policy and list replace the old ones whole; stations feel them at the next settle,
  // when JudgeStation reads them.
  aclPolicy_ = block->policy;
  aclEntries_ = std::move(block->entries);
  *read = adapter::AccessControlBlock::kSize;
  return NDIS_STATUS_SUCCESS;
}

uint32_t AccessPointDriver::Set(uint32_t oid, const uint8_t* buffer, uint32_t length,
                                uint32_t* read) {
  // Structured OIDs come first; key changes pass through SecurityChanged so a running cell follows
  // them.
  switch (oid) {
    case adapter::OID_802_11_SSID:
      return SetSsid(buffer, length, read);
    case adapter::OID_802_11_ADD_WEP:
      return SecurityChanged(AddWep(buffer, length, read));
    case adapter::OID_802_11_REMOVE_WEP:
      return SecurityChanged(RemoveWep(buffer, length, read));
    case adapter::OID_802_11_CONFIGURATION:
      return SetConfiguration(buffer, length, read);
    case adapter::QV_OID_802_11_SET_ACL:
      return SetAcl(buffer, length, read);
    case adapter::QV_OID_802_11_DROP_STA:
      return DropStation(buffer, length, read);
    default:
      break;
  }
  // Remaining OIDs take a 4-byte value, and *read is set only on success.
  if (!IsU32Setting(oid)) return NDIS_STATUS_NOT_SUPPORTED;
  const auto value = common::U32At({buffer, length}, 0);
  if (!value) return NDIS_STATUS_INVALID_LENGTH;
  const uint32_t status = SetU32(oid, *value);
  if (status == NDIS_STATUS_SUCCESS) *read = 4;
  // Authentication and WEP status changes are pushed into the running cell as well.
  const bool security =
      oid == adapter::OID_802_11_AUTHENTICATION_MODE || oid == adapter::OID_802_11_WEP_STATUS;
  return security ? SecurityChanged(status) : status;
}

// Authentication, WEP status and keys take effect in the running cell at once: a station whose
// key no longer fits is dropped at the next settle, as a real access point stops hearing it.
uint32_t AccessPointDriver::SecurityChanged(uint32_t status) {
  // A failed set, or no cell, changes nothing and the status passes through.
  if (status != NDIS_STATUS_SUCCESS || !cell_) return status;
  cell_->authMode = authMode_;
  cell_->wepOn = wepStatus_ == adapter::kEncWepEnabled;
  // The cell's old keys are wiped and dropped before copying, so turning WEP off leaves the cell
  // with no keys.
  for (auto& key : cell_->keys) common::Wipe(&key);
  cell_->keys = {};
  cell_->transmitKey.reset();
  if (cell_->wepOn) {
    cell_->keys = wepKeys_;
    cell_->transmitKey = transmitKey_;
  }
  return status;
}

// --- Stations ---

// u32 count, then per station its MAC, two zero bytes, the RSSI (i32 dBm) and the seconds since
// it associated; the whole answer or nothing.
uint32_t AccessPointDriver::QueryDetails(uint8_t* buffer, uint32_t length,
                                         uint32_t* returned) const {
  const uint64_t now = platform::NowMs();
  std::vector<uint8_t> bytes;
  common::ByteWriter w(&bytes);
  w.U32(static_cast<uint32_t>(associated_.size()));
  for (const AssociatedStation& s : associated_) {
    // A clock behind sinceMs gives 0; for example, 2500 ms gives 2 seconds, capped at UINT32_MAX.
    const uint64_t seconds = now > s.sinceMs ? (now - s.sinceMs) / 1000 : 0;
    w.Bytes(s.mac);
    w.Zeros(2);
    // A negative RSSI is stored as its 32-bit two's complement; for example, -60 becomes
    // 0xFFFFFFC4.
    w.U32(static_cast<uint32_t>(s.rssi));
    w.U32(static_cast<uint32_t>(std::min<uint64_t>(seconds, UINT32_MAX)));
  }
  return Reply(buffer, length, bytes, returned);
}

// The MAC and two zero bytes. A MAC of no single station, or padding that is not zero, is
// refused as malformed; a station that is not associated as a failure.
uint32_t AccessPointDriver::DropStation(const uint8_t* buffer, uint32_t length, uint32_t* read) {
  common::ByteReader r({buffer, length});
  Mac mac{};
  uint16_t padding = 0;
  // The length must reach kDropStaSize even when the MAC and padding themselves can be read.
  if (length < adapter::kDropStaSize || !r.Array(&mac) || !r.U16(&padding)) {
    return NDIS_STATUS_INVALID_LENGTH;
  }
  if (padding != 0 || !IsStationMac(mac)) return NDIS_STATUS_INVALID_DATA;
  const auto gone =
      std::erase_if(associated_, [&mac](const AssociatedStation& s) { return s.mac == mac; });
  // A station that was not associated is a failure and gets no hold-off.
  if (gone == 0) return NDIS_STATUS_FAILURE;
  const uint64_t until = platform::NowMs() + adapter::kDroppedStationHoldOffMs;
  // Any earlier hold-off or refusal for this MAC is replaced, so each MAC appears at most once in
  // each list.
  std::erase_if(heldOff_, [&mac](const auto& h) { return h.first == mac; });
  heldOff_.emplace_back(mac, until);
  std::erase_if(refusals_, [&mac](const auto& h) { return h.first == mac; });
  // Recorded now so StatusOf reports Dropped before the next settle.
  refusals_.emplace_back(mac, StationRefusal::Dropped);
  *read = adapter::kDropStaSize;
  return NDIS_STATUS_SUCCESS;
}

int AccessPointDriver::FreeAid() const {
  // Returns the lowest unused AID from 1; for example, with AIDs 1 and 3 in use it returns 2. At
  // most size()+1 values are tried.
  for (int aid = 1;; ++aid) {
    if (std::none_of(associated_.begin(), associated_.end(),
                     [aid](const AssociatedStation& s) { return s.aid == aid; })) {
      return aid;
    }
  }
}

std::vector<Mac> AccessPointDriver::Associated() const {
  std::vector<Mac> out;
  for (const AssociatedStation& s : associated_) out.push_back(s.mac);
  return out;
}

const AssociatedStation* AccessPointDriver::FindAssociated(const Mac& mac) const {
  for (const AssociatedStation& s : associated_) {
    if (s.mac == mac) return &s;
  }
  return nullptr;
}

std::optional<uint64_t> AccessPointDriver::HeldOffUntil(const Mac& mac) const {
  for (const auto& [held, until] : heldOff_) {
    if (held == mac) return until;
  }
  return std::nullopt;
}

void AccessPointDriver::SettleStations(std::span<const ClientStation> stations) {
  const uint64_t now = platform::NowMs();
  // Expired hold-offs go first, so a station whose time has run out can associate in this same
  // settle.
  std::erase_if(heldOff_, [now](const auto& h) { return now >= h.second; });
  const ApCell* cell = cell_ ? &*cell_ : nullptr;
  auto find = [&stations](const Mac& mac) -> const ClientStation* {
    for (const ClientStation& s : stations) {
      if (s.mac == mac) return &s;
    }
    return nullptr;
  };
  // Associated stations missing from the input, or now refused, are removed; removals here add no
  // hold-off.
  std::erase_if(associated_, [&](const AssociatedStation& a) {
    const ClientStation* s = find(a.mac);
    return !s || JudgeStation(*s, cell, aclPolicy_, aclEntries_) != StationRefusal::None;
  });
  // find cannot return null here because stations missing from the input were just erased; the
  // rest get their current RSSI.
  for (AssociatedStation& a : associated_) a.rssi = find(a.mac)->rssi;
  // Refusals are rebuilt from scratch; a Dropped entry from DropStation lasts only until this
  // settle, after which the hold-off yields Dropped again while it runs.
  refusals_.clear();
  for (const ClientStation& s : stations) {
    // Stations still associated were already judged above and keep their place.
    if (FindAssociated(s.mac)) continue;
    // The verdict first: a dropped station the cell would refuse anyway shows that cause.
    StationRefusal r = JudgeStation(s, cell, aclPolicy_, aclEntries_);
    if (r == StationRefusal::None && HeldOffUntil(s.mac)) r = StationRefusal::Dropped;
    // Capacity is checked in input order and counts stations admitted earlier in this pass, so
    // when one place is left the first eligible station gets it.
    if (r == StationRefusal::None && associated_.size() >= adapter::kMaxAssociatedStations) {
      r = StationRefusal::Full;
    }
    if (r == StationRefusal::None) {
      // The station starts its time now and takes the lowest free AID.
      associated_.push_back({s.mac, now, s.rssi, FreeAid()});
    } else {
      refusals_.emplace_back(s.mac, r);
    }
  }
}

StationRefusal AccessPointDriver::StatusOf(const ClientStation& station) const {
  // Order: associated first, then the reason recorded by the last settle or drop, then a verdict
  // as if no cell existed, which is OutOfRange or NoSuchNetwork.
  if (FindAssociated(station.mac)) return StationRefusal::None;
  for (const auto& [mac, reason] : refusals_) {
    if (mac == station.mac) return reason;
  }
  return JudgeStation(station, nullptr, aclPolicy_, aclEntries_);
}

// --- The state, readable ---

std::vector<std::pair<std::string, std::string>> AccessPointDriver::Describe() const {
  std::vector<std::pair<std::string, std::string>> out;
  auto add = [&out](std::string name, std::string value) {
    out.emplace_back(std::move(name), std::move(value));
  };
  // The cell part shows the snapshot, which may differ from the driver settings listed below it.
  if (cell_) {
    add("cell", Printf("%s channel %d", SsidText(cell_->ssid).c_str(), cell_->channel));
    add("cell authentication",
        Printf("%u (%s)", cell_->authMode, NameOf(kAuthNames, cell_->authMode)));
    add("cell WEP", cell_->wepOn ? "on" : "off");
    if (cell_->wepOn) {
      add("cell transmit key",
          cell_->transmitKey ? std::to_string(*cell_->transmitKey) : std::string("none"));
      for (int i = 0; i < 4; ++i) {
        add(Printf("cell WEP key %d", i), KeyLine(cell_->keys[i], cell_->transmitKey == i));
      }
    }
  } else {
    add("cell", "none");
  }
  add("access control", Printf("%u (%s)", aclPolicy_, NameOf(kAclNames, aclPolicy_)));
  add("access-control list", aclEntries_.empty() ? "empty" : MacList(aclEntries_));
  add("associated stations",
      associated_.empty() ? "none" : Printf("%zu: ", associated_.size()) + MacList(Associated()));
  std::string held;
  const uint64_t now = platform::NowMs();
  // Remaining time is computed now, so an expired hold-off not yet settled shows 0 ms left.
  for (const auto& [mac, until] : heldOff_) {
    const auto left = static_cast<unsigned long long>(until > now ? until - now : 0);
    held += (held.empty() ? "" : ", ") + FormatMac(mac) + Printf(" (%llu ms left)", left);
  }
  add("dropped stations", held.empty() ? "none" : held);
  add("SSID", ssid_.length ? SsidText(ssid_) : "none");
  add("channel", Printf("%d (DSConfig %u kHz)", DsConfigChannel(configuration_.dsConfig),
                        configuration_.dsConfig));
  add("authentication mode", Printf("%u (%s)", authMode_, NameOf(kAuthNames, authMode_)));
  add("WEP status", wepStatus_ == adapter::kEncWepEnabled ? "0 (enabled)" : "1 (disabled)");
  for (int i = 0; i < 4; ++i) add(Printf("WEP key %d", i), KeyLine(wepKeys_[i], transmitKey_ == i));
  const auto [first, last] = ChannelRange();
  // The range follows the translated region number when the product is product 5.
  add("country region", Printf("%u (channels %d to %d)", settings_.countryRegion, first, last));
  add("preamble",
      Printf("%u (%s)", settings_.preamble, NameOf(kPreambleNames, settings_.preamble)));
  add("RTS threshold", std::to_string(settings_.rtsThreshold));
  add("fragmentation threshold", std::to_string(settings_.fragThreshold));
  add("antennas", "TX " + AntennaText(txAntenna_) + ", RX " + AntennaText(rxAntenna_));
  add("packet filter", Printf("0x%08X", settings_.packetFilter));
  return out;
}

}  // namespace sim
