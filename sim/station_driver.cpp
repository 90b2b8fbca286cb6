/*
 * Simulates a wireless station miniport answering NDIS OID queries and sets against a simulated
 * radio environment. Start resets the driver to defaults and reads driver parameters under
 * keyPath. Query and Set each call Settle first (Set also afterwards), which books traffic time,
 * drops a link that no longer holds and joins the strongest acceptable network once its
 * association delay has passed. The set handlers change the desired SSID and BSSID, mode,
 * encryption and keys; these feed SettingsStatus, which decides whether a network can be joined
 * and which 802.11 status a refused request carries. Describe renders the whole state as
 * name/value pairs.
 */
#include "sim/station_driver.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "adapter/oids.h"
#include "common/bytes.h"
#include "common/secret.h"
#include "sim/driver_common.h"
#include "sim/elements.h"
#include "sim/ndis_status.h"

namespace sim {
namespace {

// An IBSS of our own has nobody to measure; it reports a strong, steady signal.
constexpr int kOwnIbssRssi = -30;
// Traffic of a connected link in each direction that has any, for the OK counters (frames per
// second).
constexpr uint64_t kXmitPerSecond = 20, kRcvPerSecond = 25;
constexpr uint16_t kAssociationId = 0xC001;  // AID 1 with the two top bits 802.11 sets
// 802.11 status codes of an association response.
constexpr uint16_t kStatusSuccess = 0;
constexpr uint16_t kStatusUnspecified = 1;
constexpr uint16_t kStatusCapabilities = 10;  // cannot support the requested capabilities
constexpr uint16_t kStatusUnsupportedAlgorithm = 13;
constexpr uint16_t kStatusChallengeFailure = 15;
// Returned by SettingsStatus when an infrastructure WPA network's cipher differs from the driver's
// encryption status.
constexpr uint16_t kStatusInvalidPairwiseCipher = 42;

// Rates in 802.11 units of 500 kbit/s. ValidRate clears the top bit before looking a rate up, so
// 130 passes as 2.
constexpr uint8_t kValidRates[] = {2, 4, 11, 12, 18, 22, 24, 36, 48, 72, 96, 108};

bool ValidRate(uint8_t r) {
  return std::find(std::begin(kValidRates), std::end(kValidRates), r & 0x7F) !=
         std::end(kValidRates);
}

// Channel of a DSConfig (kHz), 0 when it is none. The station driver also takes channel 14 at
// the step of the other channels (2477000), where its own "Channel" parameter puts it.
int StationChannel(uint32_t ds) {
  // Every other DSConfig value goes through DsConfigChannel, so only channel 14's value is
  // special-cased here.
  return ds == adapter::ChannelToDsConfig(14) ? 14 : DsConfigChannel(ds);
}

// The settings carried as one u32.
bool IsU32Setting(uint32_t oid) {
  // Any other OID counts only if SharedSettings::Holds accepts it; Set routes both kinds through
  // SetU32, whose fallthrough hands the shared ones to settings_.Set.
  switch (oid) {
    case adapter::OID_802_11_INFRASTRUCTURE_MODE:
    case adapter::OID_802_11_AUTHENTICATION_MODE:
    case adapter::OID_802_11_WEP_STATUS:
    case adapter::OID_802_11_POWER_MODE:
    case adapter::QV_OID_802_11_SET_RADIO:
    case adapter::QV_OID_802_11_SET_PHY_MODE:
      return true;
    default:
      return SharedSettings::Holds(oid);
  }
}

}  // namespace

// Maps each enumerator to its text, and ParseWpaProbeMode matches against these same names. A
// value outside the enumerators falls to the trailing return and reads as capable.
const char* WpaProbeModeName(WpaProbeMode mode) {
  switch (mode) {
    case WpaProbeMode::Capable:
      return "capable";
    case WpaProbeMode::Incapable:
      return "incapable";
    case WpaProbeMode::Mismatch:
      return "mismatch";
  }
  return "capable";
}

// Only the three enabled statuses count as a probe's best cipher, not the key-absent or disabled
// ones. SetEncryption then allows TKIP when this is TKIP or AES, and allows AES only when it is
// AES.
bool ValidBestCipher(uint32_t bestCipher) {
  return bestCipher == adapter::kEncAesEnabled || bestCipher == adapter::kEncTkipEnabled ||
         bestCipher == adapter::kEncWepEnabled;
}

// The inverse of WpaProbeModeName: an exact, case-sensitive match against each name. On no match
// *mode is left untouched and false is returned.
bool ParseWpaProbeMode(std::string_view text, WpaProbeMode* mode) {
  for (auto m : {WpaProbeMode::Capable, WpaProbeMode::Incapable, WpaProbeMode::Mismatch}) {
    if (text == WpaProbeModeName(m)) {
      *mode = m;
      return true;
    }
  }
  return false;
}

StationDriver::~StationDriver() {
  WipeKeys();
}

// Zeroes the secrets the driver holds: the four WEP slots, the ADD_KEY material, the derived
// pre-shared key and the passphrase it came from. pskSsid_ is left as it is.
void StationDriver::WipeKeys() {
  for (WepSlot& slot : wepKeys_) common::Wipe(&slot.key);
  if (addKey_) common::Wipe(&addKey_->key);
  if (psk_) common::Wipe(&*psk_);
  common::Wipe(&pskPassphrase_);
}

// Resets to a freshly constructed driver for the same MAC, keeping the WPA probe and the
// generation counter so link generations keep rising across restarts. The keys are wiped first, so
// the old buffers are zeroed before the assignment replaces them.
void StationDriver::Start(const std::string& keyPath) {
  const Mac mac = mac_;
  const WpaProbe probe = probe_;
  const uint64_t generation = generation_;
  WipeKeys();
  *this = StationDriver(mac);
  probe_ = probe;
  generation_ = generation;

  // Defaults set before the parameters are read: desired rates from 108 (54 Mbit/s) down to 2 (1
  // Mbit/s).
  desiredRates_ = {108, 96, 72, 48, 22, 11, 4, 2};
  txRates_.count1 = 8;
  txRates_.rates1 = {130, 132, 139, 150, 18, 36, 72, 108};
  txRates_.count2 = 4;
  txRates_.rates2 = {140, 152, 176, 96};
  staConfig_.field = {0, 100, 1, 0, 0, 0, 0, 0};

  // Each parameter takes the default given to value_or whenever ReadDriverNumber yields nothing
  // for it.
  settings_.countryRegion =
      ReadDriverNumber(keyPath, "CountryRegion", 0, kMaxCountryRegion).value_or(0);
  settings_.preamble = ReadDriverNumber(keyPath, "PreambleType", 0, 2).value_or(0);
  powerMode_ = ReadDriverNumber(keyPath, "PSMode", adapter::kPowerCam, adapter::kPowerFastPsp)
                   .value_or(adapter::kPowerCam);
  // Any WirelessMode other than kPhyModeB selects 802.11b/g, including values that are neither
  // mode.
  phyMode_ = ReadDriverNumber(keyPath, "WirelessMode", 0, 0xFFFF).value_or(kPhyModeBg) == kPhyModeB
                 ? kPhyModeB
                 : kPhyModeBg;
  staConfig_.field[4] = ReadDriverNumber(keyPath, "AdhocOfdm", 0, 1).value_or(0);
  settings_.fragThreshold =
      ReadDriverNumber(keyPath, "FragThresh", kMinFragThreshold, kMaxFragThreshold)
          .value_or(kMaxFragThreshold);
  settings_.rtsThreshold =
      ReadDriverNumber(keyPath, "RTSThresh", 0, kMaxRtsThreshold).value_or(kMaxRtsThreshold);
  // Channel 6 unless a Channel in 1..14 is given; channel 14's DSConfig is the value
  // StationChannel maps back to 14.
  configuration_.dsConfig = adapter::ChannelToDsConfig(
      static_cast<int>(ReadDriverNumber(keyPath, "Channel", 1, 14).value_or(6)));
}

// Drop books the remaining link time into the counters before the link goes.
void StationDriver::Stop(uint64_t nowMs) {
  if (link_) Drop(nowMs);
}

// --- The link ---

bool StationDriver::Parked() const {
  // A desired SSID filled with one of two byte values, as IsFilledSsid judges, counts as parked:
  // Choose then returns nothing, so no join happens although the SSID stays set. Callers check
  // desiredSsid_ before calling this, because it is dereferenced here.
  return IsFilledSsid(*desiredSsid_, 0x1F) || IsFilledSsid(*desiredSsid_, 'A');
}

const std::vector<uint8_t>* StationDriver::TransmitWepKey() const {
  // A transmit index that points at an empty slot reads as no key, the same as no transmit index
  // at all.
  if (!transmitKey_ || wepKeys_[*transmitKey_].key.empty()) return nullptr;
  return &wepKeys_[*transmitKey_].key;
}

// Checks the ADD_KEY key against the network's pre-shared key. The derived key is cached in psk_
// together with the passphrase and SSID it came from, and is recomputed only when either of them
// changes; the old key and passphrase are wiped first. If derivation yields nothing, the result is
// false.
bool StationDriver::WpaNoneKeyFits(const Network& n) const {
  if (!addKey_) return false;
  if (!psk_ || !common::ConstantTimeEqual(pskPassphrase_, n.passphrase) || pskSsid_ != n.ssid) {
    if (psk_) common::Wipe(&*psk_);
    psk_ = PreSharedKey(n.passphrase, n.ssid);
    common::Wipe(&pskPassphrase_);
    pskPassphrase_ = n.passphrase;
    pskSsid_ = n.ssid;
  }
  if (!psk_) return false;
  // TKIP takes the whole key as the group key; AES its first half.
  const size_t size = n.cipher == Cipher::Ccmp ? 16 : 32;
  return common::ConstantTimeEqual(std::span<const uint8_t>(psk_->data(), size), addKey_->key);
}

// A network's configured refusal overrides everything; otherwise the status comes from the
// driver's settings. Settle holds an existing link through SettingsStatus directly, so
// refuseStatus blocks only new joins.
uint16_t StationDriver::AssociationStatus(const Network& n) const {
  return n.refuseStatus != kStatusSuccess ? n.refuseStatus : SettingsStatus(n);
}

// Authentication is checked first, so a wrong mode reports 13 even when the encryption would also
// mismatch. After that, open networks need encryption disabled, WEP needs WEP with a matching
// transmit key, WPA-None an ad hoc network with matching cipher and key, and the WPA kinds an
// infrastructure network with a matching cipher.
uint16_t StationDriver::SettingsStatus(const Network& n) const {
  if (!AuthenticationFits(n, authMode_)) return kStatusUnsupportedAlgorithm;
  switch (n.security) {
    case Security::Open:
      return encryption_ == adapter::kEncDisabled ? kStatusSuccess : kStatusCapabilities;
    case Security::Wep: {
      if (encryption_ != adapter::kEncWepEnabled) return kStatusCapabilities;
      // The network's key is decoded to bytes and wiped after the constant-time comparison,
      // whatever its result.
      auto want = WepKeyBytes(n.key);
      const auto* have = TransmitWepKey();
      const bool fits = want && have && common::ConstantTimeEqual(*want, *have);
      if (want) common::Wipe(&*want);
      // The network checks the key at authentication: the challenge comes back wrong.
      return fits ? kStatusSuccess : kStatusChallengeFailure;
    }
    case Security::WpaNone:
      // Unlike the other WPA kinds, WPA-None is ad hoc only, and its key must already be present
      // through ADD_KEY.
      return n.adhoc && encryption_ == EncryptionStatusFor(n.cipher) && WpaNoneKeyFits(n)
                 ? kStatusSuccess
                 : kStatusCapabilities;
    case Security::WpaPsk:
    case Security::Wpa2Psk:
    case Security::Wpa:
    case Security::Wpa2:
      // The keys come later, from the authentication exchange.
      if (n.adhoc) return kStatusCapabilities;
      return encryption_ == EncryptionStatusFor(n.cipher) ? kStatusSuccess
                                                          : kStatusInvalidPairwiseCipher;
  }
  // Reached only for a security value outside the enumerators.
  return kStatusUnspecified;
}

// The networks the desired SSID (and BSSID) and the mode name, in range.
bool StationDriver::Wanted(const Network& n) const {
  if (!n.inRange || n.ssid != desiredSsid_->Text() ||
      (desiredBssid_ && *desiredBssid_ != n.bssid)) {
    return false;
  }
  // Infrastructure mode takes only BSSs and ad hoc mode only IBSSs; kModeAutoUnknown takes both.
  return !((infrastructureMode_ == adapter::kModeAdhoc && !n.adhoc) ||
           (infrastructureMode_ == adapter::kModeInfrastructure && n.adhoc));
}

// Picks the strongest in-range wanted network that would accept the driver's settings. Only a
// strictly stronger network replaces the current best, so ties keep the earlier index. Returns
// nothing with the radio off, with no desired SSID, or with a parked one.
std::optional<StationDriver::Candidate> StationDriver::Choose(const RadioEnvironment& env) const {
  if (!radioOn_ || !desiredSsid_ || Parked()) return std::nullopt;
  std::optional<Candidate> best;
  for (size_t i = 0; i < env.networks.size(); ++i) {
    const Network& n = env.networks[i];
    if (!Wanted(n) || AssociationStatus(n) != kStatusSuccess) continue;
    if (!best || n.rssi > best->network->rssi) best = Candidate{&n, static_cast<int>(i)};
  }
  // In ad hoc mode a driver that finds nobody to join starts the IBSS itself.
  if (!best && infrastructureMode_ == adapter::kModeAdhoc) best = Candidate{};
  return best;
}

std::optional<StationDriver::Attempt> StationDriver::LastAttempt(const RadioEnvironment& env,
                                                                 uint64_t nowMs) const {
  // Describes an association request that has no link to show for it, for
  // OID_802_11_ASSOCIATION_INFORMATION. A chosen network still within its associationDelayMs after
  // attemptSinceMs_ is unanswered. Past that delay Settle would have joined it, so nothing is
  // reported; an own-IBSS choice has no network and reports nothing either.
  if (link_) return std::nullopt;
  if (auto want = Choose(env)) {
    // Chosen, not joined: asked and not answered yet.
    if (want->network && nowMs < attemptSinceMs_ + want->network->associationDelayMs) {
      return Attempt{want->network, kStatusSuccess, false};
    }
    return std::nullopt;
  }
  // Nothing joins: the strongest wanted network in range answered the request with a refusal.
  if (!radioOn_ || !desiredSsid_ || Parked() ||
      infrastructureMode_ != adapter::kModeInfrastructure) {
    return std::nullopt;
  }
  const Network* strongest = nullptr;
  for (const Network& n : env.networks) {
    if (Wanted(n) && (!strongest || n.rssi > strongest->rssi)) strongest = &n;
  }
  if (!strongest) return std::nullopt;
  // Unlike Choose, this search ignores the association status, so the status reported is the
  // refusal Choose skipped the network for.
  return Attempt{strongest, AssociationStatus(*strongest), true};
}

// Builds the link from the chosen network, or for an empty candidate as the driver's own IBSS on
// the configured channel with a BSSID taken from its MAC. Each join takes a new generation number,
// and countedToMs_ restarts at the join so no earlier time is booked as traffic.
void StationDriver::Join(const Candidate& c, uint64_t nowMs) {
  Link l;
  if (c.network) {
    const Network& n = *c.network;
    l.ssid = adapter::Ssid::FromText(n.ssid);
    l.bssid = n.bssid;
    l.channel = n.channel;
    l.rssi = n.rssi;
    l.adhoc = n.adhoc;
    l.networkIndex = c.index;
    l.network = n;
  } else {
    l.ssid = *desiredSsid_;
    l.bssid = mac_;
    l.bssid[0] = 0x02;  // locally administered, from our own address
    l.channel = StationChannel(configuration_.dsConfig);
    l.rssi = kOwnIbssRssi;
    l.adhoc = true;
  }
  l.sinceMs = nowMs;
  l.generation = ++generation_;
  link_ = std::move(l);
  countedToMs_ = nowMs;
}

// Books traffic up to now before clearing the link, then restarts the association delay, so the
// next network Settle chooses must wait its associationDelayMs again.
void StationDriver::Drop(uint64_t nowMs) {
  CountTraffic(nowMs);
  link_.reset();
  attemptSinceMs_ = nowMs;
}

// Link time since the last count, which the current link's traffic setting has governed.
uint64_t StationDriver::UncountedMs(uint64_t nowMs) const {
  // Zero without a link. The min keeps a nowMs earlier than countedToMs_ from wrapping the
  // unsigned difference: now 900 against counted 1000 gives 0.
  return link_ ? nowMs - std::min(nowMs, countedToMs_) : 0;
}

// Books the link time so far under the traffic setting that held during it, before the link or
// its network changes.
void StationDriver::CountTraffic(uint64_t nowMs) {
  // Only the directions the network's traffic setting names accumulate time. countedToMs_ only
  // moves forward, so a smaller nowMs books nothing and leaves the mark where it was.
  const uint64_t ms = UncountedMs(nowMs);
  if (link_ && Sends(link_->network.traffic)) sendingMs_ += ms;
  if (link_ && Receives(link_->network.traffic)) receivingMs_ += ms;
  countedToMs_ = std::max(countedToMs_, nowMs);
}

// Brings the link in line with the environment in three steps. Traffic is booked first, under the
// network as it was. The link is then kept or dropped. With no link left, the chosen network is
// joined once its association delay since attemptSinceMs_ has passed.
void StationDriver::Settle(const RadioEnvironment& env, uint64_t nowMs) {
  CountTraffic(nowMs);
  auto want = Choose(env);
  if (link_) {
    bool holds = false;
    if (link_->OwnIbss()) {
      // An own IBSS holds only while Choose still finds no network and the desired SSID is
      // unchanged. A matching IBSS appearing in range drops it, and that network is then joined
      // after its association delay.
      holds = want && !want->network && link_->ssid == *desiredSsid_;
    } else if (want) {
      // Any eligible BSS with our BSSID keeps the link: no roaming to a stronger one here.
      for (size_t i = 0; i < env.networks.size() && !holds; ++i) {
        const Network& n = env.networks[i];
        // SettingsStatus rather than AssociationStatus is used, so a network's refuseStatus does
        // not end a link already made. The RSSI, index and network copy are refreshed, so a
        // traffic change counts from the next booking.
        holds = n.bssid == link_->bssid && n.inRange && n.ssid == desiredSsid_->Text() &&
                n.adhoc == link_->adhoc && SettingsStatus(n) == kStatusSuccess &&
                (!desiredBssid_ || *desiredBssid_ == n.bssid);
        if (holds) {
          link_->rssi = n.rssi;
          link_->networkIndex = static_cast<int>(i);
          link_->network = n;
        }
      }
    }
    if (!holds) Drop(nowMs);
  }
  if (link_ || !want) return;
  // Asked, not answered yet.
  if (want->network && nowMs < attemptSinceMs_ + want->network->associationDelayMs) return;
  // A candidate without a network is joined at once, because an own IBSS has no delay to wait.
  Join(*want, nowMs);
}

bool StationDriver::AuthorizePort(bool yes) {
  // Fails without a link. The flag lives in the link, so it does not outlive a Drop.
  if (!link_) return false;
  link_->portAuthorized = yes;
  return true;
}

// Booked milliseconds plus the uncounted span when the current network sends, at 20 frames per
// second: 2500 ms of sending gives 2500*20/1000 = 50.
uint64_t StationDriver::XmitOk(uint64_t nowMs) const {
  const bool sends = link_ && Sends(link_->network.traffic);
  return (sendingMs_ + (sends ? UncountedMs(nowMs) : 0)) * kXmitPerSecond / 1000;
}

// Same as XmitOk at 25 frames per second: 2500 ms gives 62500/1000 = 62, the division truncating.
uint64_t StationDriver::RcvOk(uint64_t nowMs) const {
  const bool receives = link_ && Receives(link_->network.traffic);
  return (receivingMs_ + (receives ? UncountedMs(nowMs) : 0)) * kRcvPerSecond / 1000;
}

// The speed is in units of 100 bit/s, so 540000 is 54 Mbit/s. The fastest desired rate caps it:
// desired rates topped by 22 give 22*5000 = 110000, which is 11 Mbit/s even in b/g mode.
uint32_t StationDriver::LinkSpeed() const {
  if (!link_) return 0;
  uint32_t speed = phyMode_ == kPhyModeB ? 110000 : 540000;
  // Without OFDM rates an IBSS runs at the 802.11b rates.
  if (link_->adhoc && staConfig_.field[4] == 0) speed = std::min<uint32_t>(speed, 110000);
  uint32_t desired = 0;
  for (uint8_t r : desiredRates_) desired = std::max<uint32_t>(desired, (r & 0x7F) * 5000u);
  if (desired > 0) speed = std::min(speed, desired);
  return speed;
}

// The statuses that need a key read as their "key absent" twins until one is there: WEP needs
// the transmit key; TKIP and AES need a key given with OID_802_11_ADD_KEY or the pairwise keys
// the authentication exchange installs, which an authorised port stands for.
uint32_t StationDriver::EncryptionStatus() const {
  switch (encryption_) {
    case adapter::kEncWepEnabled:
      return TransmitWepKey() ? encryption_ : adapter::kEncWepKeyAbsent;
    case adapter::kEncTkipEnabled:
      return addKey_ || (link_ && link_->portAuthorized) ? encryption_ : adapter::kEncTkipKeyAbsent;
    case adapter::kEncAesEnabled:
      return addKey_ || (link_ && link_->portAuthorized) ? encryption_ : adapter::kEncAesKeyAbsent;
    default:
      return encryption_;
  }
}

// --- Queries ---

uint32_t StationDriver::QueryU32(uint32_t oid, uint32_t* value, const RadioEnvironment&) const {
  // Answers the OIDs whose value is one u32; Query's default branch stores that value into four
  // bytes. Any other OID returns not supported, which Query passes through.
  switch (oid) {
    case adapter::OID_GEN_HARDWARE_STATUS:
      *value = 0;  // ready
      return NDIS_STATUS_SUCCESS;
    case adapter::OID_GEN_LINK_SPEED:
      *value = LinkSpeed();
      return NDIS_STATUS_SUCCESS;
    case adapter::OID_GEN_MEDIA_CONNECT_STATUS:
      *value = link_ ? adapter::kMediaConnected : adapter::kMediaDisconnected;
      return NDIS_STATUS_SUCCESS;
    case adapter::OID_802_11_INFRASTRUCTURE_MODE:
      *value = infrastructureMode_;
      return NDIS_STATUS_SUCCESS;
    case adapter::OID_802_11_AUTHENTICATION_MODE:
      *value = authMode_;
      return NDIS_STATUS_SUCCESS;
    case adapter::OID_802_11_WEP_STATUS:
      *value = EncryptionStatus();
      return NDIS_STATUS_SUCCESS;
    case adapter::OID_802_11_RSSI:
      if (!link_) return NDIS_STATUS_ADAPTER_NOT_READY;
      *value = static_cast<uint32_t>(link_->rssi);
      return NDIS_STATUS_SUCCESS;
    case adapter::OID_802_11_FRAGMENTATION_THRESHOLD:
      *value = settings_.fragThreshold;
      return NDIS_STATUS_SUCCESS;
    case adapter::OID_802_11_RTS_THRESHOLD:
      *value = settings_.rtsThreshold;
      return NDIS_STATUS_SUCCESS;
    case adapter::OID_802_11_POWER_MODE:
      *value = powerMode_;
      return NDIS_STATUS_SUCCESS;
    case adapter::QV_OID_802_11_QUERY_RADIO:
      *value = radioOn_ ? 1 : 0;
      return NDIS_STATUS_SUCCESS;
    case adapter::OID_GEN_CURRENT_PACKET_FILTER:
      *value = settings_.packetFilter;
      return NDIS_STATUS_SUCCESS;
    default:
      return NDIS_STATUS_NOT_SUPPORTED;
  }
}

uint32_t StationDriver::QueryScan(uint8_t* buffer, uint32_t length, uint32_t* returned,
                                  const RadioEnvironment& env, uint64_t nowMs) const {
  // The four-byte count header must fit, or the query fails outright.
  if (length < 4) return NDIS_STATUS_BUFFER_TOO_SHORT;
  std::vector<const Network*> seen;
  for (const Network& n : env.networks) {
    // Networks are listed in environment order, up to kMaxBssids; with the radio off the list is
    // empty.
    if (radioOn_ && n.inRange && seen.size() < adapter::kMaxBssids) seen.push_back(&n);
  }
  const uint32_t type = phyMode_ == kPhyModeB ? kNetworkTypeDs : kNetworkTypeOfdm24;
  // Callers that can read information elements ask with the large buffer; the others get the
  // plain 104-byte entries.
  if (length >= adapter::kExtendedListSize) {
    std::vector<adapter::ExtendedBssidEntry> entries;
    // Timestamps are passed in microseconds derived from nowMs.
    for (const Network* n : seen) entries.push_back(ExtendedEntry(*n, type, nowMs * 1000));
    *returned = static_cast<uint32_t>(adapter::EncodeExtendedBssidList(entries, buffer, length));
    return NDIS_STATUS_SUCCESS;
  }
  // The plain list is cut to whole entries rather than failing: a 300-byte buffer holds
  // (300-4)/104 = 2 entries and returns 212 bytes.
  size_t fit = std::min<size_t>(seen.size(), (length - 4) / adapter::BssidEntry::kSize);
  common::StoreU32(buffer, static_cast<uint32_t>(fit));
  for (size_t i = 0; i < fit; ++i) {
    PlainEntry(*seen[i], type).Encode(buffer + 4 + i * adapter::BssidEntry::kSize);
  }
  *returned = static_cast<uint32_t>(4 + fit * adapter::BssidEntry::kSize);
  return NDIS_STATUS_SUCCESS;
}

uint32_t StationDriver::Query(uint32_t oid, uint8_t* buffer, uint32_t length, uint32_t* returned,
                              const RadioEnvironment& env, uint64_t nowMs) {
  // Settles first, so every answer reflects the environment at nowMs. out is zeroed and sized for
  // the largest fixed reply built here.
  Settle(env, nowMs);
  uint8_t out[adapter::StaConfig::kSize] = {};
  switch (oid) {
    case adapter::OID_GEN_XMIT_OK:
    case adapter::OID_GEN_RCV_OK: {
      uint64_t n = oid == adapter::OID_GEN_XMIT_OK ? XmitOk(nowMs) : RcvOk(nowMs);
      // Only the low 32 bits of the 64-bit count are stored.
      common::StoreU32(out, static_cast<uint32_t>(n));
      return Reply(buffer, length, {out, 4}, returned);
    }
    case adapter::OID_802_11_SSID: {
      // Without a link, the SSID query answers with an empty Ssid rather than failing.
      adapter::Ssid s = link_ ? link_->ssid : adapter::Ssid{};
      uint8_t bytes[adapter::Ssid::kSize];
      s.Encode(bytes);
      return Reply(buffer, length, bytes, returned);
    }
    case adapter::OID_802_11_BSSID:
      // The buffer length is checked before the link, so a short buffer reads as too short even
      // when disconnected.
      if (length < 6) return NDIS_STATUS_BUFFER_TOO_SHORT;
      if (!link_) return NDIS_STATUS_ADAPTER_NOT_READY;
      return Reply(buffer, length, link_->bssid, returned);
    case adapter::OID_802_11_SUPPORTED_RATES: {
      adapter::DesiredRates rates{};
      // The first 4 of kNetworkRates in b mode and 8 otherwise; the rest stay zero.
      std::copy_n(kNetworkRates.begin(), phyMode_ == kPhyModeB ? 4 : 8, rates.begin());
      return Reply(buffer, length, rates, returned);
    }
    case adapter::OID_802_11_DESIRED_RATES:
      return Reply(buffer, length, desiredRates_, returned);
    case adapter::OID_802_11_CONFIGURATION:
      configuration_.Encode(out);
      return Reply(buffer, length, {out, adapter::Configuration::kSize}, returned);
    case adapter::QV_OID_802_11_QUERY_STA_CONFIG:
      staConfig_.Encode(out);
      return Reply(buffer, length, {out, adapter::StaConfig::kSize}, returned);
    case adapter::OID_802_11_BSSID_LIST:
      return QueryScan(buffer, length, returned, env, nowMs);
    case adapter::OID_802_11_ASSOCIATION_INFORMATION:
      // Only an infrastructure join, or a request the network refused or has not answered yet,
      // has association frames to report.
      if (link_ && !link_->adhoc) {
        return Reply(buffer, length, AssociationInformation(link_->network, kAssociationId),
                     returned);
      }
      if (auto attempt = LastAttempt(env, nowMs)) {
        return Reply(buffer, length,
                     attempt->answered
                         ? RefusedAssociationInformation(*attempt->network, attempt->status)
                         : UnansweredAssociationInformation(*attempt->network),
                     returned);
      }
      return NDIS_STATUS_ADAPTER_NOT_READY;
    default: {
      uint32_t value = 0;
      uint32_t status = QueryU32(oid, &value, env);
      if (status != NDIS_STATUS_SUCCESS) return status;
      common::StoreU32(out, value);
      return Reply(buffer, length, {out, 4}, returned);
    }
  }
}

// --- Sets ---

uint32_t StationDriver::SetAuthentication(uint32_t mode) {
  // Values above kAuthWpa2 are invalid. Modes from kAuthWpa up depend on the probe: capable takes
  // them and incapable refuses them. Under mismatch the old mode stays, so a later query disagrees
  // with what was set.
  if (mode > adapter::kAuthWpa2) return NDIS_STATUS_INVALID_DATA;
  if (mode >= adapter::kAuthWpa) {
    switch (probe_.mode) {
      case WpaProbeMode::Capable:
        break;
      case WpaProbeMode::Incapable:
        return NDIS_STATUS_INVALID_DATA;
      case WpaProbeMode::Mismatch:
        return NDIS_STATUS_SUCCESS;  // taken, and ignored
    }
  }
  authMode_ = mode;
  return NDIS_STATUS_SUCCESS;
}

// WEP and disabled are always accepted; TKIP needs a probe best cipher of TKIP or AES, and AES
// needs AES. Any other value, the key-absent statuses included, is invalid.
uint32_t StationDriver::SetEncryption(uint32_t status) {
  bool supported = false;
  switch (status) {
    case adapter::kEncWepEnabled:
    case adapter::kEncDisabled:
      supported = true;
      break;
    case adapter::kEncTkipEnabled:
      supported = probe_.bestCipher == adapter::kEncTkipEnabled ||
                  probe_.bestCipher == adapter::kEncAesEnabled;
      break;
    case adapter::kEncAesEnabled:
      supported = probe_.bestCipher == adapter::kEncAesEnabled;
      break;
  }
  if (!supported) return NDIS_STATUS_INVALID_DATA;
  encryption_ = status;
  return NDIS_STATUS_SUCCESS;
}

// OIDs not handled here go to settings_.Set, which returns its own status.
uint32_t StationDriver::SetU32(uint32_t oid, uint32_t v, uint64_t nowMs) {
  switch (oid) {
    case adapter::OID_802_11_INFRASTRUCTURE_MODE:
      if (v > adapter::kModeAutoUnknown) return NDIS_STATUS_INVALID_DATA;
      // A new mode ends the link and forgets what to join, as NDIS asks of a miniport.
      if (link_) Drop(nowMs);
      infrastructureMode_ = v;
      desiredSsid_.reset();
      desiredBssid_.reset();
      return NDIS_STATUS_SUCCESS;
    case adapter::OID_802_11_AUTHENTICATION_MODE:
      return SetAuthentication(v);
    case adapter::OID_802_11_WEP_STATUS:
      return SetEncryption(v);
    case adapter::OID_802_11_POWER_MODE:
      if (v > adapter::kPowerFastPsp) return NDIS_STATUS_INVALID_DATA;
      powerMode_ = v;
      return NDIS_STATUS_SUCCESS;
    case adapter::QV_OID_802_11_SET_RADIO:
      // Any non-zero value turns the radio on. Off drops the link, and Choose then joins nothing
      // until the radio is on again.
      radioOn_ = v != 0;
      if (!radioOn_ && link_) Drop(nowMs);
      return NDIS_STATUS_SUCCESS;
    case adapter::QV_OID_802_11_SET_PHY_MODE:
      if (v != kPhyModeB && v != kPhyModeBg) return NDIS_STATUS_INVALID_DATA;
      phyMode_ = v;
      return NDIS_STATUS_SUCCESS;
  }
  return settings_.Set(oid, v);
}

uint32_t StationDriver::SetSsid(const uint8_t* buffer, uint32_t length, uint32_t* read,
                                uint64_t nowMs) {
  // Decoding fails on a short buffer, which reads as invalid length; a length of zero or above 32
  // is invalid data.
  auto ssid = adapter::Ssid::Decode({buffer, length});
  if (!ssid) return NDIS_STATUS_INVALID_LENGTH;
  if (ssid->length == 0 || ssid->length > 32) return NDIS_STATUS_INVALID_DATA;
  // Every SSID set starts a new association, even to the network already joined.
  if (link_) Drop(nowMs);
  desiredSsid_ = *ssid;
  // Restarted even without a link, so the network chosen next waits its association delay before
  // Settle joins it.
  attemptSinceMs_ = nowMs;
  *read = adapter::Ssid::kSize;
  return NDIS_STATUS_SUCCESS;
}

// A BSSID pins the association to that access point; the broadcast or zero address lets any BSS
// of the desired SSID do again.
uint32_t StationDriver::SetBssid(const uint8_t* buffer, uint32_t length, uint32_t* read,
                                 uint64_t nowMs) {
  if (length < 6) return NDIS_STATUS_INVALID_LENGTH;
  Mac mac;
  std::copy_n(buffer, 6, mac.begin());
  const bool any = mac == Mac{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF} || mac == Mac{};
  if (any) {
    desiredBssid_.reset();
  } else {
    desiredBssid_ = mac;
    // Pinning a different BSSID drops the current link; releasing the pin keeps it.
    if (link_ && link_->bssid != mac) Drop(nowMs);
  }
  *read = 6;
  return NDIS_STATUS_SUCCESS;
}

namespace {

// The Length and KeyLength words that lead both key layouts; false when the buffer is shorter
// than `minimum` bytes or than its Length.
bool KeyHeader(const uint8_t* buffer, uint32_t length, size_t minimum, uint32_t* total,
               uint32_t* keyLength) {
  common::ByteReader r({buffer, length});
  uint32_t keyIndex = 0;
  // The key index is read only to step past it. A 40-byte buffer whose Length says 44 fails.
  if (length < minimum || !r.U32(total) || !r.U32(&keyIndex) || !r.U32(keyLength)) return false;
  return *total <= length;
}

}  // namespace

// Only the Length bytes the header declares are decoded. WipeOnExit zeroes the decoded key on
// return, after its bytes have been copied into the slot.
uint32_t StationDriver::AddWep(const uint8_t* buffer, uint32_t length, uint32_t* read) {
  uint32_t total = 0, keyLength = 0;
  if (!KeyHeader(buffer, length, 12, &total, &keyLength)) return NDIS_STATUS_INVALID_LENGTH;
  auto key = adapter::WepKey::Decode({buffer, total});
  const common::WipeOnExit wipe(key ? key->key.data() : nullptr, key ? key->key.size() : 0);
  if (!key || (keyLength != 5 && keyLength != 13)) return NDIS_STATUS_INVALID_DATA;
  const uint32_t index = key->keyIndex & 0x7FFFFFFFu;
  if (index > 3) return NDIS_STATUS_INVALID_DATA;  // also refuses per-client keys (bit 30)
  common::Wipe(&wepKeys_[index].key);
  wepKeys_[index].key = key->key;
  // Bit 31 makes the slot the transmit key: 0x80000002 stores slot 2 and transmits with it.
  // Without the bit, the transmit key stays where it was.
  if (key->keyIndex & 0x80000000u) transmitKey_ = static_cast<int>(index);
  *read = total;
  return NDIS_STATUS_SUCCESS;
}

// Only one ADD_KEY key is kept, and a new one replaces the old whatever its index. Only the low
// byte of the index is range-checked, so 0x40000001 passes as index 1 and is stored whole.
uint32_t StationDriver::AddKey(const uint8_t* buffer, uint32_t length, uint32_t* read) {
  uint32_t total = 0, keyLength = 0;
  if (!KeyHeader(buffer, length, 28, &total, &keyLength)) return NDIS_STATUS_INVALID_LENGTH;
  auto key = adapter::AddKey::Decode({buffer, total});
  const common::WipeOnExit wipe(key ? key->key.data() : nullptr, key ? key->key.size() : 0);
  if (!key || (keyLength != 16 && keyLength != 32) || (key->keyIndex & 0xFF) > 3) {
    return NDIS_STATUS_INVALID_DATA;
  }
  if (addKey_) common::Wipe(&addKey_->key);
  addKey_ = KeyMaterial{key->keyIndex, key->key};
  *read = total;
  return NDIS_STATUS_SUCCESS;
}

// Removes the ADD_KEY key only when its low index byte matches; a non-matching or absent key still
// succeeds. The WEP slots are not touched.
uint32_t StationDriver::RemoveKey(const uint8_t* buffer, uint32_t length, uint32_t* read) {
  auto key = adapter::RemoveKey::Decode({buffer, length});
  if (!key) return NDIS_STATUS_INVALID_LENGTH;
  if ((key->keyIndex & 0xFF) > 3) return NDIS_STATUS_INVALID_DATA;
  if (addKey_ && (addKey_->keyIndex & 0xFF) == (key->keyIndex & 0xFF)) {
    common::Wipe(&addKey_->key);
    addKey_.reset();
  }
  *read = adapter::RemoveKey::kSize;
  return NDIS_STATUS_SUCCESS;
}

uint32_t StationDriver::SetBlock(uint32_t oid, const uint8_t* buffer, uint32_t length,
                                 uint32_t* read) {
  const adapter::Bytes in{buffer, length};
  switch (oid) {
    case adapter::OID_802_11_DESIRED_RATES: {
      if (length < 8) return NDIS_STATUS_INVALID_LENGTH;
      adapter::DesiredRates rates;
      std::copy_n(buffer, 8, rates.begin());
      // Rates first, zeros after them; at least one rate.
      auto firstZero = std::find(rates.begin(), rates.end(), 0);
      // {108, 22, 0, 0, 0, 0, 0, 0} passes; {0, ...} has no rate, and {108, 0, 22, ...} has a rate
      // after a zero, so both are refused.
      if (firstZero == rates.begin() || !std::all_of(rates.begin(), firstZero, ValidRate) ||
          !std::all_of(firstZero, rates.end(), [](uint8_t r) { return r == 0; })) {
        return NDIS_STATUS_INVALID_DATA;
      }
      desiredRates_ = rates;
      *read = 8;
      return NDIS_STATUS_SUCCESS;
    }
    case adapter::OID_802_11_CONFIGURATION: {
      auto c = adapter::Configuration::Decode(in);
      if (!c) return NDIS_STATUS_INVALID_LENGTH;
      // Only DSConfig values that map to a channel are accepted, and the stored length is forced
      // to kSize whatever the caller sent.
      if (StationChannel(c->dsConfig) == 0) return NDIS_STATUS_INVALID_DATA;
      configuration_ = *c;
      configuration_.length = adapter::Configuration::kSize;
      *read = adapter::Configuration::kSize;
      return NDIS_STATUS_SUCCESS;
    }
    case adapter::QV_OID_802_11_SET_STA_CONFIG: {
      auto c = adapter::StaConfig::Decode(in);
      if (!c) return NDIS_STATUS_INVALID_LENGTH;
      // Only field 4 is range-checked; it is the field Start fills from AdhocOfdm and LinkSpeed
      // reads.
      if (c->field[4] > 1) return NDIS_STATUS_INVALID_DATA;
      staConfig_ = *c;
      *read = adapter::StaConfig::kSize;
      return NDIS_STATUS_SUCCESS;
    }
    case adapter::QV_OID_802_11_SET_TX_RATES: {
      auto t = adapter::TxRateSets::Decode(in);
      if (!t) return NDIS_STATUS_INVALID_LENGTH;
      // Counts up to 12 are taken, and Describe clamps them to 12 the same way.
      if (t->count1 > 12 || t->count2 > 12) return NDIS_STATUS_INVALID_DATA;
      txRates_ = *t;
      *read = adapter::TxRateSets::kSize;
      return NDIS_STATUS_SUCCESS;
    }
    default:
      return NDIS_STATUS_NOT_SUPPORTED;
  }
}

uint32_t StationDriver::Set(uint32_t oid, const uint8_t* buffer, uint32_t length, uint32_t* read,
                            const RadioEnvironment& env, uint64_t nowMs) {
  // Settles before and after the change: before, so it applies to the current link state; after,
  // so a new SSID, mode or radio setting takes effect at once. For example, a new SSID in ad hoc
  // mode with no IBSS in range joins an own IBSS within this call.
  Settle(env, nowMs);
  uint32_t status;
  switch (oid) {
    case adapter::OID_802_11_SSID:
      status = SetSsid(buffer, length, read, nowMs);
      break;
    case adapter::OID_802_11_BSSID:
      status = SetBssid(buffer, length, read, nowMs);
      break;
    case adapter::OID_802_11_ADD_WEP:
      status = AddWep(buffer, length, read);
      break;
    case adapter::OID_802_11_ADD_KEY:
      status = AddKey(buffer, length, read);
      break;
    case adapter::OID_802_11_REMOVE_KEY:
      status = RemoveKey(buffer, length, read);
      break;
    case adapter::OID_802_11_DISASSOCIATE:
      if (link_) Drop(nowMs);
      // Forgetting the SSID leaves Choose nothing to rejoin.
      desiredSsid_.reset();
      status = NDIS_STATUS_SUCCESS;
      break;
    case adapter::OID_802_11_BSSID_LIST_SCAN:
      // The list is kept current from the environment; a scan has nothing more to do.
      status = NDIS_STATUS_SUCCESS;
      break;
    case adapter::OID_802_11_DESIRED_RATES:
    case adapter::OID_802_11_CONFIGURATION:
    case adapter::QV_OID_802_11_SET_STA_CONFIG:
    case adapter::QV_OID_802_11_SET_TX_RATES:
      status = SetBlock(oid, buffer, length, read);
      break;
    default:
      if (!IsU32Setting(oid)) {
        status = NDIS_STATUS_NOT_SUPPORTED;
      } else if (length < 4) {
        status = NDIS_STATUS_INVALID_LENGTH;
      } else {
        status = SetU32(oid, common::LoadU32(buffer), nowMs);
        if (status == NDIS_STATUS_SUCCESS) *read = 4;
      }
      break;
  }
  Settle(env, nowMs);
  return status;
}

// --- The state, readable ---

namespace {

// The modes the driver takes (it refuses WPA2-PSK).
constexpr ValueName kAuthNames[] = {
    {adapter::kAuthOpen, "open"},      {adapter::kAuthShared, "shared"},
    {adapter::kAuthAuto, "auto"},      {adapter::kAuthWpa, "WPA"},
    {adapter::kAuthWpaPsk, "WPA-PSK"}, {adapter::kAuthWpaNone, "WPA-None"},
    {adapter::kAuthWpa2, "WPA2"},
};

constexpr ValueName kEncryptionNames[] = {
    {adapter::kEncWepEnabled, "WEP"},
    {adapter::kEncDisabled, "disabled"},
    {adapter::kEncWepKeyAbsent, "WEP, key absent"},
    {adapter::kEncNotSupported, "not supported"},
    {adapter::kEncTkipEnabled, "TKIP"},
    {adapter::kEncTkipKeyAbsent, "TKIP, key absent"},
    {adapter::kEncAesEnabled, "AES"},
    {adapter::kEncAesKeyAbsent, "AES, key absent"},
};

constexpr ValueName kModeNames[] = {
    {adapter::kModeAdhoc, "ad hoc"},
    {adapter::kModeInfrastructure, "infrastructure"},
    {adapter::kModeAutoUnknown, "automatic"},
};

// Space-separated decimals, with "-" for none. Desired rates are passed whole, so their trailing
// zeros are shown.
std::string RateList(const uint8_t* rates, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += (i ? " " : "") + std::to_string(rates[i]);
  return out.empty() ? "-" : out;
}

}  // namespace

// Names each part of the state in a fixed order. Keys appear only by size, slot and index, never
// by their bytes. Encryption shows both the status as set and as queries read it.
std::vector<std::pair<std::string, std::string>> StationDriver::Describe(uint64_t nowMs) const {
  std::vector<std::pair<std::string, std::string>> out;
  auto add = [&out](std::string name, std::string value) {
    out.emplace_back(std::move(name), std::move(value));
  };
  add("radio", radioOn_ ? "on" : "off");
  add("infrastructure mode",
      Printf("%u (%s)", infrastructureMode_, NameOf(kModeNames, infrastructureMode_)));
  add("authentication mode", Printf("%u (%s)", authMode_, NameOf(kAuthNames, authMode_)));
  add("encryption status", Printf("set %u, reads %u (%s)", encryption_, EncryptionStatus(),
                                  NameOf(kEncryptionNames, EncryptionStatus())));
  add("desired SSID",
      desiredSsid_ ? SsidText(*desiredSsid_) + (Parked() ? " (parked)" : "") : "none");
  add("desired BSSID", desiredBssid_ ? FormatMac(*desiredBssid_) : "any");
  if (link_) {
    // LinkSpeed is in 100 bit/s, so 540000 prints as 54.0 and 55000 as 5.5.
    add("association",
        Printf("%s %s channel %d, RSSI %d dBm, %u.%u Mbit/s%s", SsidText(link_->ssid).c_str(),
               FormatMac(link_->bssid).c_str(), link_->channel, link_->rssi, LinkSpeed() / 10000,
               LinkSpeed() / 1000 % 10, link_->OwnIbss() ? ", own IBSS" : ""));
    add("port authorised", !NeedsPortAuthorization(link_->network.security) ? "not needed"
                           : link_->portAuthorized                          ? "yes"
                                                                            : "no");
    add("traffic", TrafficName(link_->network.traffic));
  } else {
    add("association", "none");
  }
  add("counters", Printf("xmit %llu, rcv %llu", static_cast<unsigned long long>(XmitOk(nowMs)),
                         static_cast<unsigned long long>(RcvOk(nowMs))));
  // Four slots, matching the indices 0..3 that AddWep accepts.
  for (int i = 0; i < 4; ++i) {
    const auto& k = wepKeys_[i].key;
    add(Printf("WEP key %d", i),
        k.empty() ? "empty"
                  : Printf("%zu bytes%s", k.size(), transmitKey_ == i ? " (transmit)" : ""));
  }
  add("ADD_KEY key",
      addKey_ ? Printf("%zu bytes, index 0x%08X", addKey_->key.size(), addKey_->keyIndex) : "none");
  add("configuration", Printf("DSConfig %u kHz (channel %d), beacon %u, ATIM %u",
                              configuration_.dsConfig, StationChannel(configuration_.dsConfig),
                              configuration_.beaconPeriod, configuration_.atimWindow));
  add("desired rates", RateList(desiredRates_.data(), desiredRates_.size()));
  add("tx rate sets", RateList(txRates_.rates1.data(), std::min<size_t>(txRates_.count1, 12)) +
                          " / " +
                          RateList(txRates_.rates2.data(), std::min<size_t>(txRates_.count2, 12)));
  std::string fields;
  for (uint32_t f : staConfig_.field) fields += (fields.empty() ? "" : " ") + std::to_string(f);
  add("station configuration", fields);
  add("preamble", std::to_string(settings_.preamble));
  add("country region", std::to_string(settings_.countryRegion));
  add("PHY mode", Printf("%u (%s)", phyMode_, phyMode_ == kPhyModeB ? "802.11b" : "802.11b/g"));
  add("power mode", std::to_string(powerMode_));
  add("fragmentation threshold", std::to_string(settings_.fragThreshold));
  add("RTS threshold", std::to_string(settings_.rtsThreshold));
  add("packet filter", Printf("0x%08X", settings_.packetFilter));
  add("WPA probe", Printf("%s, best cipher %u", WpaProbeModeName(probe_.mode), probe_.bestCipher));
  return out;
}

}  // namespace sim
