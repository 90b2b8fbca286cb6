// The station driver of the simulated chips: the settings an NDIS 802.11 miniport holds, the
// OIDs that read and change them, and the link it keeps with the radio environment.
//
// The link is judged lazily: before and after every request (and for every view of the state)
// Settle() compares what the current settings would join with what is joined, at the platform
// clock's time. So a network that leaves range drops the link at the next look, and one that
// comes back is joined again while its SSID stays desired, as a real driver keeps trying.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "adapter/ndis.h"
#include "sim/driver_common.h"
#include "sim/radio_env.h"
#include "sim/security.h"

namespace sim {

// QV_OID_802_11_SET_PHY_MODE values.
inline constexpr uint32_t kPhyModeBg = 0;
inline constexpr uint32_t kPhyModeB = 1;  // 802.11b only

// How the driver answers the program's WPA probe (a property of the chip and driver version).
enum class WpaProbeMode { Capable, Incapable, Mismatch };
struct WpaProbe {
  WpaProbeMode mode = WpaProbeMode::Capable;
  // The best encryption status the driver takes: kEncAesEnabled (AES and TKIP), kEncTkipEnabled
  // or kEncWepEnabled (WEP only).
  uint32_t bestCipher = adapter::kEncAesEnabled;
};
bool ValidBestCipher(uint32_t bestCipher);
const char* WpaProbeModeName(WpaProbeMode mode);
bool ParseWpaProbeMode(std::string_view text, WpaProbeMode* mode);

// The joined network, or an IBSS the board started itself (networkIndex -1).
struct Link {
  adapter::Ssid ssid;
  Mac bssid{};
  int channel = 0;
  int rssi = 0;
  bool adhoc = false;
  int networkIndex = -1;  // in the environment
  Network network;        // what was joined (empty for an IBSS of our own)
  uint64_t sinceMs = 0;
  uint64_t generation = 0;  // counts associations, so a new one is told from an old one
  bool portAuthorized = false;

  bool OwnIbss() const { return networkIndex < 0; }
  // Usable for traffic: joined, and past the authentication exchange where the network needs one.
  bool Usable() const { return !NeedsPortAuthorization(network.security) || portAuthorized; }
};

class StationDriver {
 public:
  explicit StationDriver(const Mac& mac) : mac_(mac) {}
  StationDriver(const StationDriver&) = default;
  StationDriver& operator=(const StationDriver&) = default;
  // Keys and the pass phrase's key are wiped when the driver goes.
  ~StationDriver();

  // Driver start: every setting back to its power-on value, then the parameters of the driver
  // key (HKEY_LOCAL_MACHINE\<driverKeyPath>) read as the real driver reads them.
  void Start(const std::string& driverKeyPath);
  // Driver stop (device disabled or removed): the link goes.
  void Stop(uint64_t nowMs);

  uint32_t Query(uint32_t oid, uint8_t* buffer, uint32_t length, uint32_t* returned,
                 const RadioEnvironment& env, uint64_t nowMs);
  uint32_t Set(uint32_t oid, const uint8_t* buffer, uint32_t length, uint32_t* read,
               const RadioEnvironment& env, uint64_t nowMs);
  void Settle(const RadioEnvironment& env, uint64_t nowMs);

  // The authentication service's verdict on the current link. False when nothing is joined.
  bool AuthorizePort(bool yes);

  const std::optional<Link>& CurrentLink() const { return link_; }
  WpaProbe Probe() const { return probe_; }
  void SetProbe(WpaProbe probe) { probe_ = probe; }
  uint32_t CountryRegion() const { return settings_.countryRegion; }
  uint32_t EncryptionStatus() const;  // as a query reads it
  // Frames sent and received: they grow while a link is up, each only while the joined
  // network's traffic setting has frames flow that way.
  uint64_t XmitOk(uint64_t nowMs) const;
  uint64_t RcvOk(uint64_t nowMs) const;
  uint32_t LinkSpeed() const;  // 100 bit/s units; 0 without a link

  // Readable lines (name, value) for `wlansim state`; secrets appear as lengths only.
  std::vector<std::pair<std::string, std::string>> Describe(uint64_t nowMs) const;

 private:
  struct Candidate {
    const Network* network = nullptr;  // nullptr: start an IBSS of our own
    int index = -1;
  };
  struct WepSlot {
    std::vector<uint8_t> key;  // empty: no key
  };
  struct KeyMaterial {
    uint32_t keyIndex = 0;
    std::vector<uint8_t> key;
  };

  // An association request the network refused (answered) or has not answered yet.
  struct Attempt {
    const Network* network = nullptr;
    uint16_t status = 0;  // 802.11 status code of the answer
    bool answered = false;
  };

  std::optional<Candidate> Choose(const RadioEnvironment& env) const;
  bool Wanted(const Network& n) const;
  // The 802.11 status the network answers an association request with: its own refusal, else
  // what it makes of the current settings (SettingsStatus, which also decides whether a BSS
  // already joined still fits them).
  uint16_t AssociationStatus(const Network& n) const;
  uint16_t SettingsStatus(const Network& n) const;
  // Without a link, what became of the request the current settings make; read from the
  // environment when asked, since every request settles first.
  std::optional<Attempt> LastAttempt(const RadioEnvironment& env, uint64_t nowMs) const;
  bool WpaNoneKeyFits(const Network& n) const;
  bool Parked() const;
  void Join(const Candidate& c, uint64_t nowMs);
  void Drop(uint64_t nowMs);
  void CountTraffic(uint64_t nowMs);
  uint64_t UncountedMs(uint64_t nowMs) const;
  void WipeKeys();
  const std::vector<uint8_t>* TransmitWepKey() const;

  uint32_t QueryU32(uint32_t oid, uint32_t* value, const RadioEnvironment& env) const;
  uint32_t SetU32(uint32_t oid, uint32_t value, uint64_t nowMs);
  uint32_t SetAuthentication(uint32_t mode);
  uint32_t SetEncryption(uint32_t status);
  uint32_t QueryScan(uint8_t* buffer, uint32_t length, uint32_t* returned,
                     const RadioEnvironment& env, uint64_t nowMs) const;
  uint32_t SetSsid(const uint8_t* buffer, uint32_t length, uint32_t* read, uint64_t nowMs);
  uint32_t SetBssid(const uint8_t* buffer, uint32_t length, uint32_t* read, uint64_t nowMs);
  uint32_t AddWep(const uint8_t* buffer, uint32_t length, uint32_t* read);
  uint32_t AddKey(const uint8_t* buffer, uint32_t length, uint32_t* read);
  uint32_t RemoveKey(const uint8_t* buffer, uint32_t length, uint32_t* read);
  uint32_t SetBlock(uint32_t oid, const uint8_t* buffer, uint32_t length, uint32_t* read);

  Mac mac_;
  WpaProbe probe_;

  bool radioOn_ = true;
  uint32_t infrastructureMode_ = adapter::kModeInfrastructure;
  uint32_t authMode_ = adapter::kAuthOpen;
  uint32_t encryption_ = adapter::kEncDisabled;  // as set; queries report the key-absent variants
  std::array<WepSlot, 4> wepKeys_;
  std::optional<int> transmitKey_;
  std::optional<KeyMaterial> addKey_;
  std::optional<adapter::Ssid> desiredSsid_;
  std::optional<Mac> desiredBssid_;
  adapter::Configuration configuration_;
  adapter::DesiredRates desiredRates_{};
  adapter::TxRateSets txRates_;
  adapter::StaConfig staConfig_;
  uint32_t phyMode_ = kPhyModeBg;
  uint32_t powerMode_ = adapter::kPowerCam;
  SharedSettings settings_;

  std::optional<Link> link_;
  uint64_t attemptSinceMs_ = 0;  // the association delay counts from here
  uint64_t generation_ = 0;
  // Link time counted so far, by direction of traffic, up to countedToMs_.
  uint64_t sendingMs_ = 0, receivingMs_ = 0;
  uint64_t countedToMs_ = 0;

  // PBKDF2 is slow; the last pass phrase's key is kept since the link is judged on every request.
  mutable std::string pskPassphrase_, pskSsid_;
  mutable std::optional<Psk> psk_;
};

}  // namespace sim
