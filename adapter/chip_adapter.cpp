// ZChipAdapter: the supported chips. Advanced settings are answered from the driver key and
// stored there after the driver took them, so the driver finds them again after a restart.
#include <cstring>
#include <string>

#include "adapter/adapter_list.h"
#include "adapter/capability.h"
#include "adapter/device_search.h"
#include "adapter/driver_params.h"
#include "adapter/oids.h"
#include "adapter/region.h"
#include "adapter/supported_products.h"
#include "adapter/zadapter.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/trace.h"

namespace adapter {

// Defined with the base operations: runs the station's scan-record builder.
void BuildScanRecords(std::span<const uint8_t> list, const SurveyElements& elements);

namespace {

// Used when SiteSurvey is given a wait of 0.
constexpr uint32_t kDefaultScanWaitMs = 2000;
// Information-element bytes kept per entry of a survey.
constexpr size_t kKeptElementBytes = 500;
// The driver's "PreambleType" for the pages' kPreambleLong.
constexpr uint32_t kDriverPreambleLong = 1;
// The driver's "WirelessMode" for 802.11b only; any other value is the b/g mix.
constexpr int kDriverModeBOnly = 1;
// Also the value assumed when "WirelessMode" is missing from the driver key.
constexpr int kDriverModeMixed = 0;
// "TransRate" for the automatic rate; index i is stored as i + 1.
constexpr uint32_t kStoredRateAuto = 0;
// Disconnecting: an ad hoc cell is left by joining an SSID of 32 'A's for a moment, then the
// adapter is parked on an SSID of 32 bytes 0x1F.
constexpr uint8_t kLeaveCellSsidByte = 'A';
// How long the adapter stays on the 'A' SSID before being moved to the parking SSID.
constexpr uint32_t kLeaveCellMs = 100;
constexpr uint8_t kParkingSsidByte = 0x1F;

}  // namespace

// Rewrites an extended list as a plain list and collects each entry's information elements. Entry
// i of the plain list matches elements->ies[i].
void ConvertExtendedList(std::span<const uint8_t> extended, std::span<uint8_t, kBssidListSize> list,
                         SurveyElements* elements) {
  std::vector<BssidEntry> entries;
  *elements = SurveyElements{};
  elements->extended = true;
  for (ExtendedBssidEntry& e : DecodeExtendedBssidList(extended)) {
    // The plain list's entries are all 104 bytes, so the extended length is overwritten before
    // encoding.
    e.base.length = BssidEntry::kSize;
    entries.push_back(e.base);
    // Element bytes beyond 500 are cut; shorter runs are kept as they are.
    e.ies.resize(std::min(e.ies.size(), kKeptElementBytes));
    elements->ies.push_back(std::move(e.ies));
  }
  EncodeBssidList(entries, list.data());
}

ZChipAdapter::ZChipAdapter(uint32_t product, const std::string& numberText)
    : ZNdisAdapter(product, numberText) {
  // The adapter is opened first because FirstRunRegion sends a request to the driver.
  Open();
  FirstRunRegion();
}

// Marks the driver key with "Setup" = "1" on first use. Only while the process-wide first-setup
// flag holds is the worldwide region sent, and it is stored only if the driver accepted it.
void ZChipAdapter::FirstRunRegion() {
  if (!info_) return;
  auto setup = ReadDriverNumber(driverKeyPath_, "Setup", 3);
  // A missing or unreadable "Setup" counts as not set up. Finding one adapter already marked
  // clears the flag for every later adapter in the process.
  if (setup.value_or(0) != 1) {
    WriteDriverValue(driverKeyPath_, "Setup", "1", platform::REG_EXPAND_SZ);
  } else {
    ClearFirstSetupFlag();
  }
  if (!FirstSetupFlag()) return;
  const uint32_t region = RegionDriverNumber(product_, kRegionWorldwide);
  if (!SetU32(QV_OID_802_11_SET_COUNTRY_REGION, region)) return;
  WriteDriverValue(driverKeyPath_, "CountryRegion", std::to_string(region));
}

// *value is left untouched when the value cannot be read.
bool ZChipAdapter::ReadStored(const char* name, uint32_t size, uint32_t* value) {
  auto v = ReadDriverNumber(driverKeyPath_, name, size);
  if (v) *value = static_cast<uint32_t>(*v);
  return v.has_value();
}

bool ZChipAdapter::SendThenStore(uint32_t oid, uint32_t sent, const char* name, uint32_t stored) {
  // Short-circuits, so the driver key is written only after the driver took the value.
  return SetU32(oid, sent) && WriteDriverValue(driverKeyPath_, name, std::to_string(stored));
}

bool ZChipAdapter::SiteSurvey(bool doScan, uint32_t waitMs) {
  // Refused while the list-refresh flag is set.
  if (ListRefreshFlag()) return false;
  if (doScan) {
    if (!SetOid(OID_802_11_BSSID_LIST_SCAN, nullptr, 0)) {
      platform::Trace("OID_802_11_BSSID_LIST_SCAN fail\n");
      return false;
    }
    // Gives the driver time to finish the scan before the list is read.
    platform::Sleep(waitMs ? waitMs : kDefaultScanWaitMs);
  }
  surveyElements_ = SurveyElements{};
  bool ok;
  // Adapters marked WPA-capable answer with the extended list, which is converted into bssidList_.
  if (GetCapabilityRecord().wpaSupported) {
    ok = ReadExtendedList();
  } else {
    bssidList_.fill(0);
    ok = QueryOid(OID_802_11_BSSID_LIST, bssidList_.data(), kBssidListSize);
  }
  if (!ok) {
    platform::Trace("OID_802_11_BSSID_LIST failed!\n");
    // The list is zeroed on failure, so no earlier results are left behind.
    bssidList_.fill(0);
    return false;
  }
  BuildScanRecords(bssidList_, surveyElements_);
  return true;
}

bool ZChipAdapter::ReadExtendedList() {
  std::vector<uint8_t> buf(kExtendedListSize, 0);
  uint32_t got = 0;
  if (!QueryOid(OID_802_11_BSSID_LIST, buf.data(), static_cast<uint32_t>(buf.size()), &got)) {
    return false;
  }
  // Only the `got` bytes the driver filled are converted.
  ConvertExtendedList(std::span(buf.data(), got), bssidList_, &surveyElements_);
  return true;
}

bool ZChipAdapter::QueryStaConfig(StaConfig* config) {
  const std::optional<StaConfig> c = QueryLayout<StaConfig>(QV_OID_802_11_QUERY_STA_CONFIG);
  if (!c) {
    platform::Trace("QV_OID_802_11_QUERY_STA_CONFIG failed!\n");
    return false;
  }
  *config = *c;
  return true;
}

bool ZChipAdapter::SetStaConfig(const StaConfig& config) {
  uint8_t buf[StaConfig::kSize];
  config.Encode(buf);
  if (!SetOid(QV_OID_802_11_SET_STA_CONFIG, buf, sizeof(buf))) {
    platform::Trace("QV_OID_802_11_SET_STA_CONFIG failed!\n");
    return false;
  }
  return true;
}

bool ZChipAdapter::SetSsid(const Ssid& ssid) {
  // The station configuration carries the ad hoc OFDM setting into every association.
  char ofdm[2] = {};
  // The 2-byte buffer holds one digit and its terminator. A failure at any step leaves the SSID
  // unsent.
  if (!ReadDriverValue(driverKeyPath_, "AdhocOfdm", ofdm, sizeof(ofdm))) return false;
  StaConfig config;
  if (!QueryStaConfig(&config)) return false;
  // atoi makes an empty or non-numeric text 0.
  config.field[StaConfig::kAdhocOfdmField] = static_cast<uint32_t>(std::atoi(ofdm));
  if (!SetStaConfig(config)) return false;
  return ZNdisAdapter::SetSsid(ssid);
}

bool ZChipAdapter::PrepareInfrastructureAssociation() {
  StaConfig config;
  if (!QueryStaConfig(&config)) return false;
  config.field[StaConfig::kInfrastructureSetField] = 1;
  config.field[StaConfig::kInfrastructureClearField] = 0;
  if (!SetStaConfig(config)) return false;
  return true;
}

// The result comes only from the final parking SetSsid. Both SSIDs go through this class's
// SetSsid, so each carries the stored ad hoc OFDM setting.
bool ZChipAdapter::Disconnect() {
  // The chip has no working disassociate: it is parked on SSIDs no network uses.
  uint32_t mode = kModeInfrastructure;
  if (QueryInfrastructureMode(&mode) && mode == kModeAdhoc) {
    SetSsid(Ssid::Filled(kLeaveCellSsidByte));
    platform::Sleep(kLeaveCellMs);
  }
  SetInfrastructureMode(kModeInfrastructure);
  return SetSsid(Ssid::Filled(kParkingSsidByte));
}

bool ZChipAdapter::SetChannel(uint32_t index) {
  if (!SetChannelConfiguration(index)) return false;
  // The driver key stores the channel index plus one: index 5 is stored as "6". The write's result
  // is ignored.
  WriteDriverValue(driverKeyPath_, "Channel", std::to_string(index + 1));
  // Disconnecting afterwards lets the new channel take effect on the next association.
  return Disconnect();
}

bool ZChipAdapter::QueryRadio(uint32_t* on) {
  return QueryU32(QV_OID_802_11_QUERY_RADIO, on);
}

bool ZChipAdapter::SetRadio(uint32_t on) {
  return SetU32(QV_OID_802_11_SET_RADIO, on);
}

bool ZChipAdapter::SetTransmitRate(uint32_t index) {
  DesiredRates rates{};
  uint32_t stored;
  // A fixed rate sends one rate and stores index + 1, so index 0 is stored as "1". Auto sends
  // every rate and stores 0. Any index above auto is refused.
  if (index < kRateAuto) {
    rates[0] = kRateUnits[index];
    stored = index + 1;
  } else if (index == kRateAuto) {
    rates = kAllDesiredRates;
    stored = kStoredRateAuto;
  } else {
    return false;
  }
  if (!SetOid(OID_802_11_DESIRED_RATES, rates.data(), rates.size())) {
    platform::Trace("OID_802_11_DESIRED_RATES failed!\n");
    return false;
  }
  return WriteDriverValue(driverKeyPath_, "TransRate", std::to_string(stored));
}

bool ZChipAdapter::QueryFragmentationThreshold(uint32_t* value) {
  return ReadStored("FragThresh", 5, value);
}

bool ZChipAdapter::SetFragmentationThreshold(uint32_t value) {
  return SendThenStore(OID_802_11_FRAGMENTATION_THRESHOLD, value, "FragThresh", value);
}

bool ZChipAdapter::QueryRtsThreshold(uint32_t* value) {
  return ReadStored("RTSThresh", 5, value);
}

bool ZChipAdapter::SetRtsThreshold(uint32_t value) {
  return SendThenStore(OID_802_11_RTS_THRESHOLD, value, "RTSThresh", value);
}

bool ZChipAdapter::QueryPreamble(uint32_t* value) {
  auto v = ReadDriverNumber(driverKeyPath_, "PreambleType", 2);
  if (!v) return false;
  *value = *v == kDriverPreambleLong ? kPreambleLong : static_cast<uint32_t>(*v);
  return true;
}

bool ZChipAdapter::SetPreamble(uint32_t value) {
  const uint32_t driver = value == kPreambleLong ? kDriverPreambleLong : value;
  return SendThenStore(QV_OID_802_11_SET_PREAMBLE, driver, "PreambleType", driver);
}

bool ZChipAdapter::QueryCountryRegion(uint32_t* pageCode) {
  auto v = ReadDriverNumber(driverKeyPath_, "CountryRegion", 3);
  if (!v) return false;
  // Returns true even when the stored number has no page code, leaving *pageCode as it was.
  if (auto code = RegionPageCode(product_, static_cast<uint32_t>(*v))) *pageCode = *code;
  return true;
}

bool ZChipAdapter::SetCountryRegion(uint32_t pageCode) {
  uint32_t driver = RegionDriverNumber(product_, pageCode);
  if (!SendThenStore(QV_OID_802_11_SET_COUNTRY_REGION, driver, "CountryRegion", driver)) {
    return false;
  }
  // The same number also becomes the unnamed value of the parameter definition's CountryRegion
  // key. That write's result does not affect the return.
  WriteDriverValue(driverKeyPath_ + "\\Ndi\\params\\CountryRegion", nullptr,
                   std::to_string(driver));
  return true;
}

bool ZChipAdapter::QueryPowerMode(uint32_t* mode) {
  return ReadStored("PSMode", 2, mode);
}

bool ZChipAdapter::SetPowerMode(uint32_t mode) {
  return SendThenStore(OID_802_11_POWER_MODE, mode, "PSMode", mode);
}

bool ZChipAdapter::RemoveKey() {
  uint8_t buf[RemoveKey::kSize];
  // A default-constructed RemoveKey is what the driver is sent.
  adapter::RemoveKey{}.Encode(buf);
  if (!SetOid(OID_802_11_REMOVE_KEY, buf, sizeof(buf))) {
    platform::Trace("OID_802_11_REMOVE_KEY failed!\n");
    return false;
  }
  return true;
}

void ZChipAdapter::QueryAvailableRates(AvailableRates* rates) {
  uint32_t phy = 0;
  // In b/g mixed mode every rate is offered; otherwise the base class decides.
  if (QueryPhyMode(&phy) && phy == kPhyModeMixed) {
    rates->fill(true);
  } else {
    ZAdapter::QueryAvailableRates(rates);
  }
}

bool ZChipAdapter::SupportsAdvancedSettings() {
  return true;
}

bool ZChipAdapter::CountryRegionChoices(std::vector<uint32_t>* codes) {
  *codes = RegionChoices(product_);
  return true;
}

bool ZChipAdapter::PhyModeSupported() {
  return product_ < kProductCount;
}

bool ZChipAdapter::PhyModeChoices(std::vector<uint32_t>* modes) {
  *modes = {kPhyModeBOnly, kPhyModeMixed};
  return true;
}

bool ZChipAdapter::QueryPhyMode(uint32_t* mode) {
  // Always succeeds; a missing value reads as the b/g mix.
  const int driver = ReadDriverNumber(driverKeyPath_, "WirelessMode", 2).value_or(kDriverModeMixed);
  *mode = driver == kDriverModeBOnly ? kPhyModeBOnly : kPhyModeMixed;
  return true;
}

bool ZChipAdapter::SetPhyMode(uint32_t mode) {
  // Only the two modes that PhyModeChoices offers are accepted.
  if (mode != kPhyModeBOnly && mode != kPhyModeMixed) return false;
  const uint32_t driver = mode == kPhyModeBOnly ? kDriverModeBOnly : kDriverModeMixed;
  return SendThenStore(QV_OID_802_11_SET_PHY_MODE, driver, "WirelessMode", driver);
}

bool ZChipAdapter::HasAccessPointMode() {
  return true;
}

uint32_t ZChipAdapter::ConnectDelayMs() {
  return 500;
}

bool ZChipAdapter::AdhocOfdmSupported() {
  return product_ < kProductCount;
}

bool ZChipAdapter::SetAdhocOfdm(uint32_t on) {
  // The installation's parameter definition would show a second, stale control in the
  // device's own property page: remove it.
  DeviceLocation device;
  // Without a matching device this cleanup is skipped and the setting is still applied.
  if (LocateDeviceByHardwareId(kStationHardwareIdPrefix, &device)) {
    platform::RegKey key;
    const std::string params = device.driverKeyPath + "\\NDI\\params";
    // The second open reuses `key`, so the deletes run on the params key itself.
    if (platform::RegOpenKey(platform::RegRoot::LocalMachine, params + "\\AdhocOfdm", &key) ==
            platform::RegResult::Ok &&
        platform::RegOpenKey(platform::RegRoot::LocalMachine, params, &key) ==
            platform::RegResult::Ok) {
      // The "enum" subkey is deleted before its parent key.
      platform::RegDeleteKey(key, "AdhocOfdm\\enum");
      platform::RegDeleteKey(key, "AdhocOfdm");
    }
  }
  StaConfig config;
  if (!QueryStaConfig(&config)) return false;
  // The station configuration is resent only when the value differs, but the driver key is written
  // either way.
  if (config.field[StaConfig::kAdhocOfdmField] != on) {
    config.field[StaConfig::kAdhocOfdmField] = on;
    if (!SetStaConfig(config)) return false;
  }
  return WriteDriverValue(driverKeyPath_, "AdhocOfdm", std::to_string(on));
}

bool ZChipAdapter::QueryAdhocOfdm(uint32_t* on) {
  return ReadStored("AdhocOfdm", 2, on);
}

}  // namespace adapter
