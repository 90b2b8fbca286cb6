// ApConfig: the access-point profile of one board, the registry values that hold it and the
// requests that apply it to the running access-point driver.
//
// The profile lives in the board's driver key under "Profile\AP\PROF1" as text values. Every
// setter checks its input (refused input changes nothing and gives false), stores the field and
// runs the activation sequence: write the profile back, make it the active one ("CurProfile",
// then every profile value copied into the driver key, where the driver reads it when it
// starts) and apply it to the driver (APC_SetOidFromReg, full form, with the setter's key mask).
// A setter gives true when the profile was stored and activated and the driver took every
// request. The password setter alone writes its value directly.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ap/config/access_control.h"
#include "ap/config/apply_profile.h"
#include "ap/config/channel_range.h"
#include "ap/config/device_channel.h"
#include "ap/config/device_control.h"
#include "ap/config/profile_registry.h"
#include "ap/config/wep_keys.h"
#include "common/secret.h"

namespace ap {

inline constexpr uint32_t kMaxRtsThreshold = 2347;
inline constexpr uint32_t kMinFragThreshold = 256;
inline constexpr uint32_t kMaxFragThreshold = 2346;
inline constexpr uint32_t kRateSet54g = 3;  // "SAP_RATESET" 3: the 54 Mbit/s set
inline constexpr int32_t kAutomaticRate = -1;
inline constexpr int32_t kLastFixedRate = 9;
// The password must read back through the store's 260-byte buffer.
inline constexpr size_t kMaxPasswordLength = 259;
inline constexpr const char* kDefaultPassword = "ruvok";
inline constexpr size_t kMaxSsidLength = 32;

// "SAP_RATE" texts of the fixed-rate indexes -1 (automatic) and 0 to 9.
const char* FixedRateText(int32_t index);

// One WEP key slot: the entry kind of the key set last ("AS", "AL", "HS", "HL" or empty) and one
// text per kind, so that changing a key's kind keeps the texts of the other kinds.
struct KeySlot {
  std::string kind;
  std::array<common::SecretString, kKeyKinds> texts;  // by KeyKind
};

// The in-memory fields that mirror the profile.
struct ProfileFields {
  std::string ssid;
  std::string channel = "1";  // decimal text
  uint32_t preamble = 0;      // 0 long, 1 short, 2 automatic
  uint32_t rtsThreshold = kMaxRtsThreshold;
  uint32_t fragThreshold = kMaxFragThreshold;
  uint32_t transmitPower = 0;
  uint32_t rateSet = 1;  // 1 to 3
  bool g54 = false;      // rate set 3
  int32_t fixedRate = kAutomaticRate;
  bool wepOn = false;
  uint32_t authMode = 0;   // 0 open, 1 shared (2 and 8 pass through when stored)
  int transmitKey = 0;     // 0 to 3; stored as "WEPKeyUse" = index + 1
  uint32_t keyLength = 0;  // 0 short, 1 long
  uint32_t keyType = 0;    // 1 ASCII, 0 hex
  uint32_t antennaTx = 0;
  uint32_t antennaRx = 0;
  std::array<KeySlot, kWepSlots> keys;
};

class ApConfig {
 public:
  // Locates the board of `cardNumber` among the devices of `product`'s family, sets the country
  // region and channel range, reads the driver facts and stops the operating system's wireless
  // service when it runs. After the switch to the access-point driver (and unless the
  // controller marked a temporary holder) it also loads the profile, without the access-control
  // and start-form steps.
  ApConfig(int product, std::string cardNumber);
  ApConfig(const ApConfig&) = delete;
  ApConfig& operator=(const ApConfig&) = delete;

  // ---- identity and driver facts ----
  int Product() const { return product_; }
  const std::string& CardNumber() const { return cardNumber_; }
  bool Located() const { return located_; }
  const LocatedDevice& Device() const { return device_; }
  // Every device of the family whose path opened.
  const std::vector<LocatedDevice>& MatchingDevices() const { return matches_; }
  const std::string& DriverKeyPath() const { return device_.driverKeyPath; }
  const std::string& ProfileKeyPath() const { return profilePath_; }
  const std::string& ProfileName() const { return profileName_; }
  const DeviceChannel& Channel() const { return channel_; }
  const RegionState& Region() const { return region_; }
  std::optional<uint16_t> DriverVersion() const { return driverVersion_; }
  bool WirelessServiceWasRunning() const { return serviceWasRunning_; }
  // The version of the file the board's driver service loads ("%d.%d.%d.%d").
  std::optional<std::string> ServiceDriverVersion() const;

  const ProfileFields& Fields() const { return f_; }
  // Sends the SSID at the next apply even when the driver holds it, and makes the next load
  // write back and activate (set by the driver switch).
  bool Force() const { return force_; }
  void SetForce(bool on) { force_ = on; }

  // ---- the profile ----
  // Getters read the profile key; false when the value is missing, too long for the stated
  // buffer, or the store fails.
  bool GetSSID(std::string* ssid) const;  // 33-byte buffer
  bool SetSSID(std::string_view ssid);    // 0 to 32 bytes, no NUL
  bool GetChannel(int* channel) const;    // 3-byte buffer
  bool SetChannel(int channel);           // inside the country region's range
  // NDIS WEP status: 0 WEP on, 1 off. The getter leaves *status alone for a text other than
  // "0" or "1". The setter sends all keys.
  bool GetEncryption(uint32_t* status) const;
  bool SetEncryption(uint32_t status);
  // 0 open, 1 shared; the setter stores 0 for any other number and sends all keys.
  bool GetAuthenticationMode(uint32_t* mode) const;
  bool SetAuthenticationMode(uint32_t mode);
  // "2" reads as 1 and sets the field to 2 (automatic). The setter takes 0 to 2.
  bool GetPreamble(uint32_t* preamble);
  bool SetPreamble(uint32_t preamble);
  bool GetRtsThreshold(uint32_t* bytes) const;  // 5-byte buffer
  bool SetRtsThreshold(uint32_t bytes);         // 0 to 2347
  bool GetFragThreshold(uint32_t* bytes) const;
  bool SetFragThreshold(uint32_t bytes);  // 256 to 2346
  // "SAP_RATESET" 1 to 3; the getter sets the 54G flag for 3. The setter writes "SAP_RATESET"
  // after the activation.
  bool GetRateSet(uint32_t* rateSet);
  bool SetRateSet(uint32_t rateSet);
  // "SAP_RATE" as an index: -1 automatic, 0 to 9; the setter writes "SAP_RATE" after the
  // activation.
  bool GetFixedRate(int32_t* index) const;
  bool SetFixedRate(int32_t index);
  // Slot 0 to 3: the text as entered (ASCII kinds are converted back from the stored hex); an
  // empty text for a slot without a kind. False when the key value is missing.
  bool GetWepKey(int slot, common::SecretString* text) const;
  // Read-only views for the administration pages, which must not change the fields: the stored
  // "PreambleType" (0 long, 1 short, 2 automatic; another text gives nothing), "SAP_RATESET"
  // (1 to 3) and "WEPKeyUse" as a slot (0 to 3). Nothing when the value cannot be read.
  std::optional<uint32_t> StoredPreamble() const;
  std::optional<uint32_t> StoredRateSet() const;
  std::optional<int> StoredTransmitKey() const;
  // Slot 0 to 3 and a text KindOfKeyText accepts; the slot becomes the transmit key.
  bool SetWepKey(int slot, std::string_view text);
  // "SAP_PASSWORD" (260-byte buffer).
  bool GetPassword(common::SecretString* password) const;
  // Writes the password (at most 259 bytes, no NUL) without an activation and, once stored,
  // hands it to the administration site.
  bool SetPassword(std::string_view password);

  // Deletes the profile's values (and their copies in the driver key) and the access-control
  // values, then loads the defaults.
  bool Reset();
  // Reads every stored value first (a store failure ends the load before anything is written),
  // takes defaults for missing ones, and applies the profile. True when every registry step
  // succeeded; driver refusals are not counted.
  bool LoadConfiguration();
  // Writes the fields into the profile key; the first failing write ends it with false.
  bool WriteBackProfileToRegistry();
  // Write back, make the profile active, apply the full form with `keyMask`. True when all of it
  // succeeded.
  bool Activate(uint8_t keyMask);
  bool APC_SetOidFromReg(uint8_t keyMask, ApplyForm form = ApplyForm::Full);

  // ---- access control and stations ----
  AccessControl Acl() const { return AccessControl(DriverKeyPath(), channel_); }
  bool GetAssociatedStations(std::vector<std::string>* stations) const;

 private:
  struct Outcome {
    bool stored = true;
    bool applied = true;
    bool Ok() const { return stored && applied; }
  };
  struct Stored;

  Outcome RunActivation(uint8_t keyMask);
  bool MakeProfileActive();
  bool ReadStored(Stored* s) const;
  // The load; `atConstruction` leaves out the setter calls of encryption and authentication,
  // the access-control step and the start-form apply.
  bool Load(bool atConstruction);
  ReadResult ReadProfile(const char* name, uint32_t size, std::string* text) const;
  // The stored number of `name` within lo..hi; nothing when it cannot be read or is outside.
  std::optional<long long> ReadNumber(const char* name, uint32_t size, long long lo,
                                      long long hi) const;
  ReadResult ReadKey(int slot, common::SecretString* text) const;
  bool WriteProfile(const char* name, std::string_view text);
  void TakeKey(int slot, const std::string& text);

  int product_;
  std::string cardNumber_;
  std::string profileName_ = kProfileName;
  std::string profilePath_;
  bool located_ = false;
  LocatedDevice device_;
  std::vector<LocatedDevice> matches_;
  DeviceChannel channel_;
  RegionState region_;
  std::optional<uint16_t> driverVersion_;
  bool serviceWasRunning_ = false;
  ProfileFields f_;
  bool force_ = false;
};

}  // namespace ap
