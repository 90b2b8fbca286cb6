// The adapter object family: ZAdapter (abstract) -> ZNdisAdapter (generic NDIS behaviour) ->
// ZChipAdapter (the supported chips). Only ZChipAdapter is instantiated, for every product.
// A ZChipAdapter is open from construction to destruction; one request at a time per object.
// Threads that talk to the driver at the same time use separate objects (ZAdapterRef copies).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "adapter/driver_library.h"
#include "adapter/ndis.h"
#include "adapter/platform_code.h"
#include "platform/iphelper.h"
#include "platform/osversion.h"

namespace adapter {

// The names of one adapter number, read through the driver library and the registry.
class ZAdapterRegistryInfo {
 public:
  static constexpr const char* kRuntimeClass = "ZAdapterRegistryInfo";

  // Reads adapter number `number` (its text is "%4.4d").
  explicit ZAdapterRegistryInfo(int number);

  bool Valid() const { return valid_; }
  bool Hidden() const { return hidden_; }
  const std::string& Description() const { return description_; }
  const std::string& AltDescription() const { return altDescription_; }
  const std::string& ServiceName() const { return serviceName_; }
  const std::string& NumberText() const { return numberText_; }
  // "\Device\" + service name on the NT family; the service name itself on the older one.
  const std::string& DeviceName() const { return deviceName_; }
  // The description when non-empty, else the alternative description.
  const std::string& DisplayDescription() const;
  const platform::OsVersionInfo& Version() const { return version_; }
  bool NtFamily() const { return version_.platformId == kNtPlatformFamily; }

 private:
  platform::OsVersionInfo version_;
  bool valid_ = false;
  bool hidden_ = false;
  std::string description_, altDescription_, serviceName_;
  std::string numberText_;
  std::string deviceName_;
};

// "%4.4d" of an adapter number.
std::string AdapterNumberText(int number);

// Rate indexes of the transmit-rate and available-rate operations: 1, 2, 5.5, 6, 9, 11, 12, 18,
// 24, 36, 48, 54 Mbit/s, then 12 = automatic.
inline constexpr int kRateCount = 13;
inline constexpr int kRate1M = 0;
inline constexpr int kRate2M = 1;
inline constexpr int kRate5_5M = 2;
inline constexpr int kRate11M = 5;
inline constexpr int kRate54M = 11;
inline constexpr int kRateAuto = 12;
using AvailableRates = std::array<bool, kRateCount>;
// The rate of each index below kRateAuto in 500 kbit/s units.
inline constexpr std::array<uint8_t, kRateAuto> kRateUnits = {2,  4,  11, 12, 18, 22,
                                                              24, 36, 48, 72, 96, 108};
// Every rate, fastest first: the automatic setting and the default desired rates.
inline constexpr DesiredRates kAllDesiredRates = {108, 96, 72, 48, 22, 11, 4, 2};
// The 802.11b rates, the ones every adapter offers.
inline constexpr std::array<int, 4> kDsssRates = {kRate1M, kRate2M, kRate5_5M, kRate11M};

// Preamble values of the preamble operations (the pages' "Long" is -1).
inline constexpr uint32_t kPreambleAuto = 0;
inline constexpr uint32_t kPreambleLong = 0xFFFFFFFFu;
// PHY modes of the PHY-mode operations.
inline constexpr uint32_t kPhyModeBOnly = 0;
inline constexpr uint32_t kPhyModeMixed = 1;  // 802.11b and g

// What a chip survey leaves for the scan-record table: whether the extended list was read and,
// per entry of the 6660-byte list, its first information-element bytes (at most 500).
struct SurveyElements {
  bool extended = false;
  std::vector<std::vector<uint8_t>> ies;
};
// Builds the process-wide scan records after every chip survey (installed by the station's
// connection manager; none by default).
using ScanRecordBuilder =
    std::function<void(std::span<const uint8_t> list, const SurveyElements& elements)>;
void SetScanRecordBuilder(ScanRecordBuilder builder);

// Converts an extended BSSID list (the bytes the driver wrote) into the 6660-byte plain list and
// the entries' first 500 information-element bytes. Bounded by `extended` at every step.
void ConvertExtendedList(std::span<const uint8_t> extended, std::span<uint8_t, kBssidListSize> list,
                         SurveyElements* elements);

class ZAdapter {
 public:
  ZAdapter(const ZAdapter&) = delete;
  ZAdapter& operator=(const ZAdapter&) = delete;

  bool IsOpen() const { return handle_ != 0 && handle_ != kInvalidDriverHandle; }
  uint32_t ProductIndex() const { return product_; }
  // Driver key path relative to HKEY_LOCAL_MACHINE (at most 255 characters).
  const std::string& DriverKeyPath() const { return driverKeyPath_; }
  const ZAdapterRegistryInfo* RegistryInfo() const { return info_.get(); }
  bool WpaCapable() const { return wpaCapable_; }
  // The 6660-byte BSSID list of the last survey.
  std::span<const uint8_t> BssidList() const { return bssidList_; }
  const SurveyElements& LastSurveyElements() const { return surveyElements_; }

  // The request primitive. Query: true and *returned (optional) = bytes the driver wrote when the
  // status is 0. Set: true when the status is 0. A closed adapter fails every request.
  bool QueryOid(uint32_t oid, void* buffer, uint32_t length, uint32_t* returned = nullptr);
  bool SetOid(uint32_t oid, const void* buffer, uint32_t length);
  // The status of this object's last request: kDriverStatusSuccess, the driver's status, or
  // kDriverStatusClosed when the adapter was not open.
  uint32_t LastStatus() const { return lastStatus_.load(); }

  // ---- The operations, in slot order (slot 1 is the destructor). ----
  virtual ~ZAdapter();                                                          // 1
  virtual bool AddKey(std::span<const uint8_t> keyBuffer);                      // 2
  virtual bool SiteSurvey(bool doScan, uint32_t waitMs);                        // 3
  virtual bool QueryInfrastructureMode(uint32_t* mode);                         // 4
  virtual bool SetInfrastructureMode(uint32_t mode);                            // 5
  virtual bool SetBssid(const Mac& bssid);                                      // 6
  virtual bool QueryBssid(Mac* bssid);                                          // 7
  virtual bool SetSsid(const Ssid& ssid);                                       // 8
  virtual void DefaultRateSets(DesiredRates* desired, TxRateSets* tx);          // 9
  virtual bool SetRateSets(const DesiredRates& desired, const TxRateSets& tx);  // 10
  virtual bool PrepareInfrastructureAssociation();                              // 11
  virtual bool QuerySsid(Ssid* ssid);                                           // 12
  virtual bool AddWepKey(WepKey key);                                           // 13
  virtual bool SetEncryptionStatus(uint32_t status);                            // 14
  virtual bool QueryEncryptionStatus(uint32_t* status);                         // 15
  virtual bool SetAuthenticationMode(uint32_t mode);                            // 16
  virtual bool QueryAuthenticationMode(uint32_t* mode);                         // 17
  virtual bool Disconnect();                                                    // 18
  virtual bool QueryRssi(int32_t* rssi);                                        // 19
  virtual bool QueryConfiguration(Configuration* config);                       // 20
  virtual bool SetChannel(uint32_t index);                                      // 21
  virtual bool QueryRadio(uint32_t* on);                                        // 22
  virtual bool SetRadio(uint32_t on);                                           // 23
  virtual bool SetTransmitRate(uint32_t index);                                 // 24
  virtual bool QueryLinkSpeed(uint32_t* speed);                                 // 25
  virtual bool DriverFileVersion(std::string* version);                         // 26
  virtual bool QueryFragmentationThreshold(uint32_t* value);                    // 27
  virtual bool SetFragmentationThreshold(uint32_t value);                       // 28
  virtual bool QueryRtsThreshold(uint32_t* value);                              // 29
  virtual bool SetRtsThreshold(uint32_t value);                                 // 30
  virtual bool QueryPreamble(uint32_t* value);                                  // 31
  virtual bool SetPreamble(uint32_t value);                                     // 32
  virtual bool QueryCountryRegion(uint32_t* pageCode);                          // 33
  virtual bool SetCountryRegion(uint32_t pageCode);                             // 34
  virtual bool QueryPowerMode(uint32_t* mode);                                  // 35
  virtual bool SetPowerMode(uint32_t mode);                                     // 36
  virtual bool RemoveKey();                                                     // 37
  virtual bool ProbeWpaCapability(bool* supported, uint32_t* bestCipher);       // 38
  virtual bool QueryHardwareStatus(uint32_t* status);                           // 39
  virtual bool QueryPermanentAddress(Mac* address);                             // 40
  virtual bool IpAddress(std::string* address);                                 // 41
  virtual bool QueryMediaConnectStatus(uint32_t* status);                       // 42
  virtual bool DhcpEnabled();                                                   // 43
  virtual bool ReleaseRenewIpAddress();                                         // 44
  virtual bool QueryTransmitOk(uint32_t* count);                                // 45
  virtual bool QueryReceiveOk(uint32_t* count);                                 // 46
  virtual void QueryAvailableRates(AvailableRates* rates);                      // 47
  virtual bool SupportsAdvancedSettings();                                      // 48
  virtual bool CountryRegionChoices(std::vector<uint32_t>* codes);              // 49
  virtual uint32_t DevicePollingIntervalMs();                                   // 50
  virtual uint32_t ConnectRetryIntervalMs();                                    // 51
  virtual uint32_t SurveyWaitIntervalMs();                                      // 52
  virtual uint32_t ReconnectTimerIntervalMs();                                  // 53
  virtual bool ReleaseIpAddress();                                              // 54
  virtual bool RenewIpAddress();                                                // 55
  virtual bool PhyModeSupported();                                              // 56
  virtual bool PhyModeChoices(std::vector<uint32_t>* modes);                    // 57
  virtual bool QueryPhyMode(uint32_t* mode);                                    // 58
  virtual bool SetPhyMode(uint32_t mode);                                       // 59
  virtual bool QueryAssociationInformation(uint8_t* buffer, uint32_t* length);  // 60
  virtual bool ProbeWpa(bool* supported, uint32_t* bestCipher);                 // 61
  virtual bool AccessPointMode();                                               // 62
  virtual bool HasAccessPointMode();                                            // 63
  virtual uint32_t ConnectDelayMs();                                            // 64
  virtual bool AdhocOfdmSupported();                                            // 65
  virtual bool SetAdhocOfdm(uint32_t on);                                       // 66
  virtual bool QueryAdhocOfdm(uint32_t* on);                                    // 67

 protected:
  ZAdapter(uint32_t product, const std::string& numberText);
  // Opening steps 1 to 4: registry record, driver handle, DOS device name, driver key path.
  void Open();
  // A fixed layout (Ssid, Configuration, StaConfig, ...) as the driver answers it: nothing when
  // the request fails or its answer does not cover the layout. Traces nothing.
  template <typename T>
  std::optional<T> QueryLayout(uint32_t oid) {
    uint8_t buf[T::kSize] = {};
    uint32_t got = 0;
    if (!QueryOid(oid, buf, sizeof(buf), &got)) return std::nullopt;
    return T::Decode(std::span<const uint8_t>(buf, got));
  }
  // A query or set of one u32, tracing "<OID name> failed!\n" when it fails.
  bool QueryU32(uint32_t oid, uint32_t* value);
  bool SetU32(uint32_t oid, uint32_t value);
  // The operating-system adapter whose hardware address is this adapter's permanent address.
  bool FindIpAdapter(platform::IpAdapterInfo* info);

  uint64_t handle_ = 0;
  Overlapped overlapped_;
  RequestBlock block_;
  std::unique_ptr<ZAdapterRegistryInfo> info_;
  std::string driverKeyPath_;
  std::array<uint8_t, kBssidListSize> bssidList_{};
  uint32_t product_ = 0;
  bool wpaCapable_ = false;
  SurveyElements surveyElements_;

 private:
  // One request through the library; the block and OVERLAPPED live in the object.
  uint32_t Carry(uint32_t direction, uint32_t oid, const void* buffer, uint32_t length,
                 uint32_t* returned);

  std::string numberText_;
  std::mutex requestMutex_;
  std::atomic<uint32_t> lastStatus_{kDriverStatusSuccess};
};

// The generic NDIS behaviour.
class ZNdisAdapter : public ZAdapter {
 public:
  bool SiteSurvey(bool doScan, uint32_t waitMs) override;
  bool SetSsid(const Ssid& ssid) override;
  bool Disconnect() override;
  bool SetChannel(uint32_t index) override;
  bool QueryFragmentationThreshold(uint32_t* value) override;
  bool SetFragmentationThreshold(uint32_t value) override;
  bool QueryRtsThreshold(uint32_t* value) override;
  bool SetRtsThreshold(uint32_t value) override;
  bool QueryPowerMode(uint32_t* mode) override;
  bool SetPowerMode(uint32_t mode) override;
  void QueryAvailableRates(AvailableRates* rates) override;

 protected:
  using ZAdapter::ZAdapter;
  // Sets the DSConfig of `index` (0-based channel); the chip stores "Channel" in between.
  bool SetChannelConfiguration(uint32_t index);
};

// The supported chips.
class ZChipAdapter : public ZNdisAdapter {
 public:
  // Opens the adapter and, while the process-wide first-setup flag is set, gives the driver its
  // first-run country region.
  ZChipAdapter(uint32_t product, const std::string& numberText);

  bool SiteSurvey(bool doScan, uint32_t waitMs) override;
  bool SetSsid(const Ssid& ssid) override;
  bool PrepareInfrastructureAssociation() override;
  bool Disconnect() override;
  bool SetChannel(uint32_t index) override;
  bool QueryRadio(uint32_t* on) override;
  bool SetRadio(uint32_t on) override;
  bool SetTransmitRate(uint32_t index) override;
  bool QueryFragmentationThreshold(uint32_t* value) override;
  bool SetFragmentationThreshold(uint32_t value) override;
  bool QueryRtsThreshold(uint32_t* value) override;
  bool SetRtsThreshold(uint32_t value) override;
  bool QueryPreamble(uint32_t* value) override;
  bool SetPreamble(uint32_t value) override;
  bool QueryCountryRegion(uint32_t* pageCode) override;
  bool SetCountryRegion(uint32_t pageCode) override;
  bool QueryPowerMode(uint32_t* mode) override;
  bool SetPowerMode(uint32_t mode) override;
  bool RemoveKey() override;
  void QueryAvailableRates(AvailableRates* rates) override;
  bool SupportsAdvancedSettings() override;
  bool CountryRegionChoices(std::vector<uint32_t>* codes) override;
  bool PhyModeSupported() override;
  bool PhyModeChoices(std::vector<uint32_t>* modes) override;
  bool QueryPhyMode(uint32_t* mode) override;
  bool SetPhyMode(uint32_t mode) override;
  bool HasAccessPointMode() override;
  uint32_t ConnectDelayMs() override;
  bool AdhocOfdmSupported() override;
  bool SetAdhocOfdm(uint32_t on) override;
  bool QueryAdhocOfdm(uint32_t* on) override;

 private:
  void FirstRunRegion();
  // Queries the extended list and converts it into the 104-byte form of the list buffer.
  bool ReadExtendedList();
  // Sends `oid` with `sent` and, when the driver took it, stores `stored` as driver value `name`.
  bool SendThenStore(uint32_t oid, uint32_t sent, const char* name, uint32_t stored);
  // The private station configuration, read and written whole.
  bool QueryStaConfig(StaConfig* config);
  bool SetStaConfig(const StaConfig& config);
  // A setting answered from the driver key: value `name` read into `size` bytes, as a number.
  bool ReadStored(const char* name, uint32_t size, uint32_t* value);
};

// The process-wide first-setup flag (starts set; cleared when an adapter already has "Setup" 1).
bool FirstSetupFlag();
void ClearFirstSetupFlag();
void ResetFirstSetupFlag();  // tests: back to the state at process start

// The open adapter of one product and adapter number. Copying opens the adapter again.
class ZAdapterRef {
 public:
  ZAdapterRef(uint32_t product, std::string numberText);
  ZAdapterRef(const ZAdapterRef& other);
  ZAdapterRef& operator=(const ZAdapterRef& other);
  ~ZAdapterRef();

  uint32_t ProductIndex() const { return product_; }
  const std::string& NumberText() const { return numberText_; }
  ZChipAdapter* operator->() const { return adapter_.get(); }
  ZChipAdapter& Adapter() const { return *adapter_; }

 private:
  uint32_t product_;
  std::string numberText_;
  std::unique_ptr<ZChipAdapter> adapter_;
};

}  // namespace adapter
