/*
 * Reads and writes one board's access-point profile in the registry and pushes it to the driver.
 * The constructor locates the device, derives the profile path and device channel, applies the
 * country region, stops a running wireless service and, unless the process has not yet switched or
 * is a temporary holder, loads the profile. Getters read profile text directly; setters check
 * their input, change the in-memory fields f_, and RunActivation writes every field to the
 * profile, copies the profile into the driver key in one write group and only then sends the
 * driver requests. Load reads every stored value first, fills defaults for missing ones and
 * replays the setters' activations.
 */
#include "ap/config/ap_config.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "adapter/ndis.h"
#include "ap/config/admin_password.h"
#include "ap/config/driver_facts.h"
#include "ap/config/process_state.h"
#include "ap/config/profile_registry.h"
#include "ap/config/station_list.h"
#include "common/language_file.h"
#include "common/text.h"

namespace ap {
namespace {

// Buffer sizes of the getters: each value's longest text and its NUL.
constexpr uint32_t kSsidSize = 33;
constexpr uint32_t kChannelSize = 3;
constexpr uint32_t kEncryptionSize = 4;
constexpr uint32_t kAuthSize = 10;
constexpr uint32_t kPreambleSize = 10;
constexpr uint32_t kThresholdSize = 5;
constexpr uint32_t kRateSetSize = 2;
constexpr uint32_t kFixedRateSize = 4;
constexpr uint32_t kKeySize = 27;
constexpr uint32_t kKeyUseSize = 2;
constexpr uint32_t kPasswordSize = 260;

// Table position p stands for rate index p - 1, so "-1" is index -1, "5.5" index 2 and "54" index
// 9; FixedRateOfText and FixedRateText convert in the two directions.
constexpr const char* kFixedRates[] = {"-1", "1",  "2",  "5.5", "11", "12",
                                       "18", "24", "36", "48",  "54"};

// The values Reset deletes from the profile (and from their copies in the driver key).
constexpr const char* kResetValues[] = {
    "SSID",
    "Channel",
    "Encryption",
    "AuthenType",
    "PreambleType",
    "RtsThresh",
    "FragThresh",
    "SAP_RATESET",
    "SAP_RATE",
    "SAP_54GMODE",
    "WEPKey1",
    "WEPKey2",
    "WEPKey3",
    "WEPKey4",
    "WEPKeyUse",
    "SAP_MAC_MODE",
    "SAP_MAC_ADDR_COUNT",
    "SAP_PASSWORD",
};

std::string KeyName(int slot) {
  // Slots count from 0, the value names from 1: slot 0 is "WEPKey1" and its kind "WEPKey1_TYPE".
  return "WEPKey" + std::to_string(slot + 1);
}
std::string KindName(int slot) {
  return KeyName(slot) + "_TYPE";
}
size_t KindIndex(KeyKind kind) {
  return static_cast<size_t>(kind);
}

// The number of a stored decimal text when it lies within lo..hi; nothing for a missing value,
// other text or a number outside.
std::optional<long long> NumberIn(const std::optional<std::string>& text, long long lo,
                                  long long hi) {
  long long v = 0;
  // Both bounds are inclusive; with lo 1 and hi 13, the text "14" gives nothing, as does "x".
  if (!text || !ParseDecimal(*text, &v) || v < lo || v > hi) return std::nullopt;
  return v;
}

bool ValidSlot(int slot) {
  return slot >= 0 && slot < kWepSlots;
}

std::optional<int32_t> FixedRateOfText(std::string_view text) {
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(kFixedRates)); ++i) {
    // Compared without case; a stored "5.5" is position 3 and so index 2.
    if (common::EqualNoCase(text, kFixedRates[i])) return i - 1;
  }
  return std::nullopt;
}

// The key's registry form: hex digits, whatever the kind it was entered as.
std::string RegistryForm(const KeySlot& slot) {
  auto kind = KindFromCode(slot.kind);
  // A kind code that names no kind gives an empty form, which the write-back treats as nothing to
  // write.
  if (!kind) return {};
  const std::string& text = slot.texts[KindIndex(*kind)].str();
  // An ASCII key is stored as the hex of its characters.
  return IsAscii(*kind) ? AsciiToHex(text) : text;
}

}  // namespace

const char* FixedRateText(int32_t index) {
  // Out of range gives nullptr, which SetFixedRate treats as a refusal.
  if (index < kAutomaticRate || index > kLastFixedRate) return nullptr;
  return kFixedRates[index + 1];
}

// Every profile value a load uses, read before anything is written.
struct ApConfig::Stored {
  // Reading everything first lets Load return on a failing read before any value has been written.
  std::optional<std::string> ssid, channel, encryption, auth, preamble, rts, frag, keyUse, rateSet,
      fixedRate;
  std::optional<common::SecretString> password;
  std::array<std::optional<common::SecretString>, kWepSlots> keys;
};

ApConfig::ApConfig(int product, std::string cardNumber)
    : product_(product), cardNumber_(std::move(cardNumber)) {
  // The profile path, channel, region and driver version are set only for a located device; all
  // later reads and writes go through them.
  located_ = LocateDevice(product_, cardNumber_, &device_, &matches_);
  if (located_) {
    profilePath_ = ProfileKeyPathOf(device_.driverKeyPath);
    channel_ = DeviceChannel(device_.devicePath);
    ApplyCountryRegion(device_.driverKeyPath, product_, channel_, &region_);
    driverVersion_ = QueryDriverVersion(channel_);
  }
  // The service is stopped whether or not the device was located, and serviceWasRunning_ records
  // that it ran.
  if (WirelessServiceRunning()) {
    serviceWasRunning_ = true;
    StopWirelessService();
  }
  // These antenna values are kept across Reset and written back on every activation.
  if (located_) QueryAntennas(channel_, &f_.antennaTx, &f_.antennaRx);
  // Before the switch the station driver still runs: nothing is loaded or applied then.
  if (!State().NotYetSwitched() && !State().TemporaryHolder()) Load(true);
}

std::optional<std::string> ApConfig::ServiceDriverVersion() const {
  return ServiceDriverFileVersion(product_);
}

// ---- registry helpers ----

ReadResult ApConfig::ReadProfile(const char* name, uint32_t size, std::string* text) const {
  return ReadText(profilePath_, name, size, text);
}

bool ApConfig::WriteProfile(const char* name, std::string_view text) {
  platform::RegKey key;
  return CreateKey(profilePath_, &key) && WriteText(key, name, text);
}

std::optional<long long> ApConfig::ReadNumber(const char* name, uint32_t size, long long lo,
                                              long long hi) const {
  std::string text;
  // A missing value, a failing read and a number outside lo..hi all give nothing.
  if (ReadProfile(name, size, &text) != ReadResult::Ok) return std::nullopt;
  return NumberIn(text, lo, hi);
}

ReadResult ApConfig::ReadKey(int slot, common::SecretString* text) const {
  std::string kind;
  // Only a failing read of the kind stops here; a missing kind continues, and with no 'A' or 'H'
  // first letter the key reads as empty text.
  const ReadResult kindRead = ReadProfile(KindName(slot).c_str(), kKeySize, &kind);
  if (kindRead == ReadResult::Failed) return kindRead;
  std::string stored;
  const ReadResult keyRead = ReadProfile(KeyName(slot).c_str(), kKeySize, &stored);
  if (keyRead != ReadResult::Ok) return keyRead;
  common::SecretString hex(stored);
  // Plain copies of key text are wiped once the secret copy exists.
  common::Wipe(&stored);
  // For an 'A' kind the stored hex is turned back into characters; hex that does not convert
  // counts as a missing key.
  if (kind.rfind('A', 0) == 0) {
    auto ascii = HexToAscii(hex.view());
    if (!ascii) return ReadResult::Missing;
    *text = common::SecretString(*ascii);
    common::Wipe(&*ascii);
  } else if (kind.rfind('H', 0) == 0) {
    *text = hex;
  } else {
    *text = common::SecretString();
  }
  return ReadResult::Ok;
}

// ---- getters ----

bool ApConfig::GetSSID(std::string* ssid) const {
  return ReadProfile("SSID", kSsidSize, ssid) == ReadResult::Ok;
}

bool ApConfig::GetChannel(int* channel) const {
  const auto v = ReadNumber("Channel", kChannelSize, INT32_MIN, INT32_MAX);
  if (v) *channel = static_cast<int>(*v);
  return v.has_value();
}

bool ApConfig::GetEncryption(uint32_t* status) const {
  std::string text;
  if (ReadProfile("Encryption", kEncryptionSize, &text) != ReadResult::Ok) return false;
  // Text other than "1" or "0" leaves *status as it was, yet the call still succeeds.
  if (text == "1") *status = adapter::kEncWepEnabled;
  if (text == "0") *status = adapter::kEncDisabled;
  return true;
}

bool ApConfig::GetAuthenticationMode(uint32_t* mode) const {
  std::string text;
  if (ReadProfile("AuthenType", kAuthSize, &text) != ReadResult::Ok) return false;
  if (text == "0") *mode = adapter::kAuthOpen;
  if (text == "1") *mode = adapter::kAuthShared;
  return true;
}

bool ApConfig::GetPreamble(uint32_t* preamble) {
  std::string text;
  if (ReadProfile("PreambleType", kPreambleSize, &text) != ReadResult::Ok) return false;
  if (text == "0") *preamble = 0;
  if (text == "1") *preamble = 1;
  // A stored 2 is reported as 1 but kept as 2 in the fields, so the next activation writes 2 back.
  if (text == "2") {
    *preamble = 1;
    f_.preamble = 2;
  }
  return true;
}

// Unlike GetPreamble, gives the stored 0, 1 or 2 unchanged and leaves the fields alone.
std::optional<uint32_t> ApConfig::StoredPreamble() const {
  std::string text;
  if (ReadProfile("PreambleType", kPreambleSize, &text) != ReadResult::Ok) return std::nullopt;
  if (text == "0") return 0;
  if (text == "1") return 1;
  if (text == "2") return 2;
  return std::nullopt;
}

std::optional<uint32_t> ApConfig::StoredRateSet() const {
  const auto v = ReadNumber("SAP_RATESET", kRateSetSize, 1, kRateSet54g);
  if (!v) return std::nullopt;
  return static_cast<uint32_t>(*v);
}

std::optional<int> ApConfig::StoredTransmitKey() const {
  const auto v = ReadNumber("WEPKeyUse", kKeyUseSize, 1, kWepSlots);
  if (!v) return std::nullopt;
  // The stored number counts from 1: "1" gives slot 0.
  return static_cast<int>(*v) - 1;
}

bool ApConfig::GetRtsThreshold(uint32_t* bytes) const {
  const auto v = ReadNumber("RtsThresh", kThresholdSize, 0, INT32_MAX);
  if (v) *bytes = static_cast<uint32_t>(*v);
  return v.has_value();
}

bool ApConfig::GetFragThreshold(uint32_t* bytes) const {
  const auto v = ReadNumber("FragThresh", kThresholdSize, 0, INT32_MAX);
  if (v) *bytes = static_cast<uint32_t>(*v);
  return v.has_value();
}

bool ApConfig::GetRateSet(uint32_t* rateSet) {
  const std::optional<uint32_t> v = StoredRateSet();
  if (!v) return false;
  *rateSet = *v;
  // Reading the 54g rate set also marks the fields, so the next activation writes TransRate "1".
  if (*v == kRateSet54g) f_.g54 = true;
  return true;
}

bool ApConfig::GetFixedRate(int32_t* index) const {
  std::string text;
  if (ReadProfile("SAP_RATE", kFixedRateSize, &text) != ReadResult::Ok) return false;
  auto rate = FixedRateOfText(text);
  if (!rate) return false;
  *index = *rate;
  return true;
}

bool ApConfig::GetWepKey(int slot, common::SecretString* text) const {
  return ValidSlot(slot) && ReadKey(slot, text) == ReadResult::Ok;
}

bool ApConfig::GetPassword(common::SecretString* password) const {
  std::string text;
  const bool ok = ReadProfile("SAP_PASSWORD", kPasswordSize, &text) == ReadResult::Ok;
  if (ok) *password = common::SecretString(text);
  common::Wipe(&text);
  return ok;
}

// ---- setters ----

bool ApConfig::SetSSID(std::string_view ssid) {
  if (ssid.size() > kMaxSsidLength || ssid.find('\0') != std::string_view::npos) return false;
  // Setters change only f_; the activation then writes every field, not just this one, so any
  // field changed earlier goes out too.
  f_.ssid = std::string(ssid);
  return RunActivation(0).Ok();
}

bool ApConfig::SetChannel(int channel) {
  // The channel must lie within the region's range read at construction.
  if (!region_.range.Contains(channel)) return false;
  f_.channel = Decimal(channel);
  return RunActivation(0).Ok();
}

bool ApConfig::SetEncryption(uint32_t status) {
  if (status != adapter::kEncWepEnabled && status != adapter::kEncDisabled) return false;
  f_.wepOn = status == adapter::kEncWepEnabled;
  // Setters touching encryption, authentication or keys pass kAllKeys as the key mask; the others
  // pass 0.
  return RunActivation(kAllKeys).Ok();
}

bool ApConfig::SetAuthenticationMode(uint32_t mode) {
  // Any mode other than shared becomes open, so unknown values are accepted rather than refused.
  f_.authMode = mode == adapter::kAuthShared ? adapter::kAuthShared : adapter::kAuthOpen;
  return RunActivation(kAllKeys).Ok();
}

bool ApConfig::SetPreamble(uint32_t preamble) {
  if (preamble > 2) return false;
  f_.preamble = preamble;
  return RunActivation(0).Ok();
}

bool ApConfig::SetRtsThreshold(uint32_t bytes) {
  if (bytes > kMaxRtsThreshold) return false;
  f_.rtsThreshold = bytes;
  return RunActivation(0).Ok();
}

bool ApConfig::SetFragThreshold(uint32_t bytes) {
  if (bytes < kMinFragThreshold || bytes > kMaxFragThreshold) return false;
  f_.fragThreshold = bytes;
  return RunActivation(0).Ok();
}

bool ApConfig::SetRateSet(uint32_t rateSet) {
  if (rateSet < 1 || rateSet > kRateSet54g) return false;
  f_.rateSet = rateSet;
  f_.g54 = rateSet == kRateSet54g;
  Outcome o = RunActivation(0);
  // SAP_RATESET is not among the written-back fields, so it is written on its own, only after the
  // activation stored, and its failure makes the call fail.
  if (o.stored) o.stored = WriteProfile("SAP_RATESET", Decimal(rateSet));
  return o.Ok();
}

bool ApConfig::SetFixedRate(int32_t index) {
  const char* text = FixedRateText(index);
  if (!text) return false;
  f_.fixedRate = index;
  Outcome o = RunActivation(0);
  // SAP_RATE likewise is written only after a stored activation.
  if (o.stored) o.stored = WriteProfile("SAP_RATE", text);
  return o.Ok();
}

bool ApConfig::SetWepKey(int slot, std::string_view text) {
  // An invalid slot gives no kind, so the call is refused before any field changes.
  auto kind = ValidSlot(slot) ? KindOfKeyText(text) : std::nullopt;
  if (!kind) return false;
  KeySlot& s = f_.keys[static_cast<size_t>(slot)];
  s.texts[KindIndex(*kind)] = common::SecretString(text);
  s.kind = KindCode(*kind);
  // The key just set becomes the transmit key, and key length and entry kind follow its kind.
  f_.transmitKey = slot;
  f_.keyLength = IsLong(*kind) ? 1 : 0;
  f_.keyType = IsAscii(*kind) ? 1 : 0;
  return RunActivation(kAllKeys).Ok();
}

bool ApConfig::SetPassword(std::string_view password) {
  if (password.size() > kMaxPasswordLength || password.find('\0') != std::string_view::npos) {
    return false;
  }
  // The password skips activation: it goes only to the profile and the sink here, and reaches the
  // driver key at the next activation's copy.
  if (!WriteProfile("SAP_PASSWORD", password)) return false;
  ReplaceAdminPassword(password);
  return true;
}

// ---- activation ----

bool ApConfig::WriteBackProfileToRegistry() {
  platform::RegKey key;
  if (!CreateKey(profilePath_, &key)) return false;
  const std::pair<const char*, std::string> values[] = {
      {"SSID", f_.ssid},
      {"APMode", State().Stopping() ? "FALSE" : "TRUE"},
      {"AntennaTx", Decimal(f_.antennaTx)},
      {"AntennaRx", Decimal(f_.antennaRx)},
      {"Channel", f_.channel},
      {"PreambleType", Decimal(f_.preamble)},
      {"RtsThresh", Decimal(f_.rtsThreshold)},
      {"FragThresh", Decimal(f_.fragThreshold)},
      {"TransPower", Decimal(f_.transmitPower)},
      {"TransRate", f_.g54 ? "1" : "0"},
      {"Encryption", f_.wepOn ? "1" : "0"},
      {"AuthenType", Decimal(f_.authMode)},
      // The stored number is index + 1; the field keeps the index.
      {"WEPKeyUse", Decimal(f_.transmitKey + 1)},
      {"WEPKeyLen", Decimal(f_.keyLength)},
      {"WEPKeyType", Decimal(f_.keyType)},
  };
  for (const auto& [name, text] : values) {
    if (!WriteText(key, name, text)) return false;
  }
  // Keys are written only while WEP is on; the kind codes below are written whatever the
  // encryption.
  if (f_.wepOn) {
    for (int slot = 0; slot < kWepSlots; ++slot) {
      std::string form = RegistryForm(f_.keys[static_cast<size_t>(slot)]);
      // An empty form is skipped, not a failure.
      const bool ok = form.empty() || WriteText(key, KeyName(slot), form);
      common::Wipe(&form);
      if (!ok) return false;
    }
  }
  for (int slot = 0; slot < kWepSlots; ++slot) {
    const std::string& kind = f_.keys[static_cast<size_t>(slot)].kind;
    if (!kind.empty() && !WriteText(key, KindName(slot), kind)) return false;
  }
  return true;
}

bool ApConfig::MakeProfileActive() {
  platform::RegKey driver;
  // The driver key is opened, not created: a missing key fails the activation.
  if (OpenKey(DriverKeyPath(), &driver) != ReadResult::Ok) return false;
  if (!WriteText(driver, "CurProfile", profileName_)) return false;
  platform::RegKey profile;
  if (OpenKey(profilePath_, &profile) != ReadResult::Ok) return false;
  // Values are enumerated by index until NoMoreItems, each copied with its own type and bytes; any
  // other enumeration result fails.
  for (uint32_t i = 0;; ++i) {
    std::string name;
    uint32_t type = 0;
    std::vector<uint8_t> data;
    const platform::RegResult r = platform::RegEnumValue(profile, i, &name, &type, &data);
    if (r == platform::RegResult::NoMoreItems) return true;
    if (r != platform::RegResult::Ok) return false;
    const bool copied =
        platform::RegSetValue(driver, name, type, data.data(),
                              static_cast<uint32_t>(data.size())) == platform::RegResult::Ok;
    common::Wipe(&data);  // the password and the keys pass through here
    if (!copied) return false;
  }
}

ApConfig::Outcome ApConfig::RunActivation(uint8_t keyMask) {
  Outcome o;
  {
    // The profile and its copy in the driver key go in as one group, so an activation cut
    // short leaves the old settings whole; the driver requests come after it.
    platform::RegWriteGroup group;
    // Evaluation stops at the first failure and the group is not committed; stored and applied are
    // then both false and no driver request is sent.
    if (!group.Open() || !WriteBackProfileToRegistry() || !MakeProfileActive() || !group.Commit()) {
      o.stored = o.applied = false;
      return o;
    }
  }
  // The driver requests come only after the commit, so they read the new values.
  o.applied = APC_SetOidFromReg(keyMask, ApplyForm::Full);
  return o;
}

bool ApConfig::Activate(uint8_t keyMask) {
  return RunActivation(keyMask).Ok();
}

bool ApConfig::APC_SetOidFromReg(uint8_t keyMask, ApplyForm form) {
  return ap::APC_SetOidFromReg(DriverKeyPath(), channel_, keyMask, form, &force_);
}

bool ApConfig::GetAssociatedStations(std::vector<std::string>* stations) const {
  return ap::GetAssociatedStations(channel_, stations);
}

// ---- load and reset ----

bool ApConfig::ReadStored(Stored* s) const {
  bool failed = false;
  // A missing value leaves its optional empty; a failing read marks the whole read failed but the
  // others are still tried.
  auto read = [&](const char* name, uint32_t size, std::optional<std::string>* out) {
    std::string text;
    switch (ReadProfile(name, size, &text)) {
      case ReadResult::Ok:
        *out = std::move(text);
        break;
      case ReadResult::Missing:
        break;
      case ReadResult::Failed:
        failed = true;
        break;
    }
  };
  read("SSID", kSsidSize, &s->ssid);
  read("Channel", kChannelSize, &s->channel);
  read("Encryption", kEncryptionSize, &s->encryption);
  read("AuthenType", kAuthSize, &s->auth);
  read("PreambleType", kPreambleSize, &s->preamble);
  read("RtsThresh", kThresholdSize, &s->rts);
  read("FragThresh", kThresholdSize, &s->frag);
  // The transmit key number and the keys are read only when the stored encryption is exactly "1".
  if (s->encryption && *s->encryption == "1") {
    read("WEPKeyUse", kKeyUseSize, &s->keyUse);
    for (int slot = 0; slot < kWepSlots; ++slot) {
      common::SecretString key;
      const ReadResult r = ReadKey(slot, &key);
      if (r == ReadResult::Failed) failed = true;
      if (r == ReadResult::Ok) s->keys[static_cast<size_t>(slot)] = std::move(key);
    }
  }
  read("SAP_RATESET", kRateSetSize, &s->rateSet);
  read("SAP_RATE", kFixedRateSize, &s->fixedRate);
  std::string password;
  const ReadResult r = ReadProfile("SAP_PASSWORD", kPasswordSize, &password);
  if (r == ReadResult::Failed) failed = true;
  if (r == ReadResult::Ok) s->password = common::SecretString(password);
  common::Wipe(&password);
  return !failed;
}

void ApConfig::TakeKey(int slot, const std::string& text) {
  auto kind = KindOfKeyText(text);
  if (!kind) return;
  KeySlot& s = f_.keys[static_cast<size_t>(slot)];
  if (IsAscii(*kind)) {
    s.texts[KindIndex(*kind)] = common::SecretString(text);
    std::string hex = AsciiToHex(text);
    // An ASCII key also fills the hex text of the same length, and a hex key fills the ASCII text
    // when its digits convert, so both entry forms are at hand.
    s.texts[KindIndex(IsLong(*kind) ? KeyKind::HexLong : KeyKind::HexShort)] =
        common::SecretString(hex);
    common::Wipe(&hex);
  } else {
    s.texts[KindIndex(*kind)] = common::SecretString(text);
    if (auto ascii = HexToAscii(text)) {
      s.texts[KindIndex(IsLong(*kind) ? KeyKind::AsciiLong : KeyKind::AsciiShort)] =
          common::SecretString(*ascii);
      common::Wipe(&*ascii);
    }
  }
}

bool ApConfig::Load(bool atConstruction) {
  Stored s;
  if (!ReadStored(&s)) return false;  // a failing store: nothing is written
  bool changed = false;

  if (s.ssid) {
    f_.ssid = *s.ssid;
  } else {
    f_.ssid = common::Text("AP_DEFAULT_SSID", "TARSEL");
    // Cut at the first NUL and at kMaxSsidLength; with no NUL, find gives npos and the length
    // limit applies.
    f_.ssid = f_.ssid.substr(0, std::min(f_.ssid.find('\0'), kMaxSsidLength));
    changed = true;
  }

  // A stored channel outside the region falls back to the language default if that lies in range,
  // else to the region's default; with a range of 1 to 11, a stored "14" and default text "1", the
  // channel becomes "1".
  if (auto c = NumberIn(s.channel, region_.range.first, region_.range.last)) {
    f_.channel = Decimal(*c);
  } else {
    const std::string text = common::Text("AP_DEFAULT_CHANNEL", "1");
    const int fallback = std::atoi(text.c_str());
    f_.channel =
        Decimal(region_.range.Contains(fallback) ? fallback : region_.range.defaultChannel);
    changed = true;
  }

  // WEP is on only for exactly "1"; a missing value counts as a change, other text does not.
  f_.wepOn = s.encryption && *s.encryption == "1";
  if (!s.encryption) changed = true;

  if (s.auth) {
    // Text other than "0" or "1" leaves the mode as it was and is not counted as a change.
    if (*s.auth == "0") f_.authMode = adapter::kAuthOpen;
    if (*s.auth == "1") f_.authMode = adapter::kAuthShared;
  } else {
    f_.authMode = adapter::kAuthOpen;
    changed = true;
  }

  // The stored preamble is kept; only a missing one becomes automatic.
  f_.preamble = static_cast<uint32_t>(NumberIn(s.preamble, 0, 2).value_or(2));
  if (!s.preamble) changed = true;

  const auto rts = NumberIn(s.rts, 0, kMaxRtsThreshold);
  f_.rtsThreshold = static_cast<uint32_t>(rts.value_or(kMaxRtsThreshold));
  if (!rts) changed = true;
  const auto frag = NumberIn(s.frag, kMinFragThreshold, kMaxFragThreshold);
  f_.fragThreshold = static_cast<uint32_t>(frag.value_or(kMaxFragThreshold));
  if (!frag) changed = true;

  if (f_.wepOn) {
    // A missing or bad key number gives 0 - 1 = -1, which matches no slot, so the transmit key
    // stays as it was.
    const int transmit = static_cast<int>(NumberIn(s.keyUse, 1, kWepSlots).value_or(0)) - 1;
    std::optional<KeyKind> lastKind, transmitKind;
    for (int slot = 0; slot < kWepSlots; ++slot) {
      const auto& key = s.keys[static_cast<size_t>(slot)];
      auto kind = key ? KindOfKeyText(key->view()) : std::nullopt;
      if (!kind) continue;
      TakeKey(slot, key->str());
      lastKind = kind;
      if (slot == transmit) transmitKind = kind;
    }
    if (transmitKind) f_.transmitKey = transmit;
    // Key length and entry kind follow the transmit key (else the last key loaded).
    if (auto kind = transmitKind ? transmitKind : lastKind) {
      f_.keyLength = IsLong(*kind) ? 1 : 0;
      f_.keyType = IsAscii(*kind) ? 1 : 0;
    }
  }

  const auto rateSet = NumberIn(s.rateSet, 1, kRateSet54g);
  // A missing or out-of-range rate set becomes 1.
  f_.rateSet = static_cast<uint32_t>(rateSet.value_or(1));
  if (!rateSet) changed = true;
  f_.g54 = f_.rateSet == kRateSet54g;

  const std::optional<int32_t> rate = s.fixedRate ? FixedRateOfText(*s.fixedRate) : std::nullopt;
  f_.fixedRate = rate.value_or(kAutomaticRate);
  if (!rate) changed = true;

  // A missing password becomes kDefaultPassword, which SetPassword below stores and hands to the
  // sink.
  const common::SecretString password =
      s.password ? *s.password : common::SecretString(kDefaultPassword);
  if (!s.password) changed = true;

  // Everything is read: now write and apply.
  bool stored = true;
  // At construction these two activations are skipped.
  if (!atConstruction) {
    stored = RunActivation(kAllKeys).stored && stored;  // the encryption setter's
    stored = RunActivation(kAllKeys).stored && stored;  // the authentication setter's
  }
  // The automatic rate is written when the stored rate is missing or not in the table.
  if (!rate) stored = WriteProfile("SAP_RATE", FixedRateText(kAutomaticRate)) && stored;
  stored = SetPassword(password.view()) && stored;
  // Any default filled in, or force_ set by an earlier driver apply, triggers three more
  // activations.
  if (changed || force_) {
    Outcome o = RunActivation(0);  // the rate-set setter's
    if (o.stored) o.stored = WriteProfile("SAP_RATESET", Decimal(f_.rateSet));
    stored = o.stored && stored;
    stored = RunActivation(0).stored && stored;
    stored = RunActivation(0).stored && stored;  // the SSID setter's
  }
  if (!atConstruction) {
    uint32_t policy = 0;
    AccessControl acl = Acl();
    // The stored policy is sent again through SetPolicy, whose result is not checked; an
    // unreadable policy counts as a storing failure.
    if (acl.GetPolicy(&policy)) {
      acl.SetPolicy(policy);
    } else {
      stored = false;
    }
    // A last apply in Start form follows every load that is not at construction.
    APC_SetOidFromReg(kAllKeys, ApplyForm::Start);
  }
  return stored;
}

bool ApConfig::LoadConfiguration() {
  return Load(false);
}

bool ApConfig::Reset() {
  bool ok = true;
  // DeleteValue runs before the && ok, so every value is deleted even after one fails.
  for (const char* name : kResetValues) ok = DeleteValue(profilePath_, name) && ok;
  // The driver reads the copies in its key when it starts: old keys and the old password go too.
  for (const char* name : kResetValues) ok = DeleteValue(DriverKeyPath(), name) && ok;
  ok = DeleteValue(DriverKeyPath(), "AccessControlPolicy") && ok;
  ok = DeleteValue(DriverKeyPath(), "AccessControlList") && ok;
  // Start again from a new object's fields, so the old transmit key, key length and kind are not
  // written back beside the defaults; the antennas are the driver's.
  ProfileFields fresh;
  fresh.antennaTx = f_.antennaTx;
  fresh.antennaRx = f_.antennaRx;
  f_ = std::move(fresh);
  // Every value is now missing, so the load fills and writes all the defaults.
  return LoadConfiguration() && ok;
}

}  // namespace ap
