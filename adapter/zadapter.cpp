/*
 * Implements the base adapter. ZAdapterRegistryInfo reads an adapter's names, device path and
 * Hidden flag through the driver library and registry. ZAdapter opens the device and carries every
 * query and set through Carry, which serializes requests on one request block under requestMutex_.
 * The typed helpers build on QueryOid and SetOid and trace failures by OID name, while many other
 * operations here just answer false or fixed intervals. Open must run first, since requests fail
 * as closed until a handle is held. A process-wide scan-record builder and first-setup flag live
 * alongside, and each ZAdapterRef owns its own ZChipAdapter.
 */
#include "adapter/zadapter.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "adapter/adapter_list.h"
#include "adapter/driver_params.h"
#include "adapter/oids.h"
#include "adapter/supported_products.h"
#include "common/bytes.h"
#include "common/secret.h"
#include "platform/devices.h"
#include "platform/fileinfo.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "platform/sync.h"
#include "platform/trace.h"

namespace adapter {
namespace {

constexpr const char* kNetworkCards =
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards";
// This is the longest driver key path kept; Open cuts the joined class key and subkey to this many
// characters.
constexpr size_t kDriverKeyPathMax = 255;
// Starts true in each process, and only ClearFirstSetupFlag and ResetFirstSetupFlag change it.
std::atomic<bool> g_firstSetup{true};

}  // namespace

std::string AdapterNumberText(int number) {
  char text[16];
  // %4.4d pads to at least four digits, so 3 gives "0003" while 12345 stays "12345".
  std::snprintf(text, sizeof(text), "%4.4d", number);
  return text;
}

ZAdapterRegistryInfo::ZAdapterRegistryInfo(int number) : numberText_(AdapterNumberText(number)) {
  // Tries the extended version record first and the basic form when that fails. NtFamily decides
  // the rest of the constructor from this record.
  if (!platform::GetVersionEx(&version_, true)) platform::GetVersionEx(&version_, false);
  NamesBlock names;
  bool named = D64A55().AdapterNamesByNumber(&names, number) == kDriverStatusSuccess;
  if (named) {
    description_ = names.Description();
    altDescription_ = names.AltDescription();
    serviceName_ = names.ServiceName();
  }
  // On the older family, validity is simply whether the driver named the adapter, and the service
  // name doubles as the device name; no registry check follows.
  if (!NtFamily()) {
    valid_ = named;
    deviceName_ = serviceName_;
    return;
  }
  if (!named) return;
  deviceName_ = "\\Device\\" + serviceName_;
  platform::RegKey card;
  // The adapter's NetworkCards subkey must open for the info to be valid. A missing key leaves
  // valid_ false even though the names were read.
  if (platform::RegOpenKey(platform::RegRoot::LocalMachine,
                           std::string(kNetworkCards) + "\\" + numberText_,
                           &card) != platform::RegResult::Ok) {
    return;
  }
  uint8_t hidden[4] = {};
  uint32_t size = sizeof(hidden);
  // Hidden counts only when it is stored as exactly four bytes. Any other size or a missing value
  // leaves hidden_ untouched and the adapter still valid.
  if (platform::RegQueryValue(card, "Hidden", nullptr, hidden, &size) == platform::RegResult::Ok &&
      size == sizeof(hidden)) {
    hidden_ = common::LoadU32(hidden) != 0;
  }
  valid_ = true;
}

const std::string& ZAdapterRegistryInfo::DisplayDescription() const {
  // Falls back to the alternate description when the driver gave an empty main one.
  return description_.empty() ? altDescription_ : description_;
}

ZAdapter::ZAdapter(uint32_t product, const std::string& numberText)
    : product_(product), numberText_(numberText) {}

ZAdapter::~ZAdapter() {
  // Only a handle the library gave out is closed (once per successful open).
  if (IsOpen()) D64A55().Close(handle_);
  handle_ = 0;
}

void ZAdapter::Open() {
  info_ = std::make_unique<ZAdapterRegistryInfo>(std::atoi(numberText_.c_str()));
  // An invalid registry info is dropped, and Open returns without asking the library for a handle.
  if (!info_->Valid()) {
    info_.reset();
    return;
  }
  DriverLibrary& lib = D64A55();
  handle_ = lib.Open(info_->DeviceName());
  // The DOS device name is defined only for an open handle and only when the library's
  // PlatformTest passes.
  if (IsOpen() && lib.PlatformTest()) {
    platform::DefineDosDevice(info_->ServiceName(), info_->DeviceName());
  }
  std::string classKey = lib.ClassKeyPath();
  std::string sub;
  if (info_->NtFamily()) {
    // The class key's subkey at the index equal to the adapter number; when the class key
    // cannot be read, the adapter number text names the subkey.
    platform::RegKey key;
    int index = std::atoi(numberText_.c_str());
    if (platform::RegOpenKey(platform::RegRoot::LocalMachine, classKey, &key) !=
            platform::RegResult::Ok ||
        platform::RegEnumKey(key, static_cast<uint32_t>(index), &sub) != platform::RegResult::Ok) {
      sub = numberText_;
    }
  } else {
    sub = info_->ServiceName();
  }
  // For example, class key "System\Fuzz\Class" and subkey "0000" give "System\Fuzz\Class\0000".
  // Anything past 255 characters is cut.
  driverKeyPath_ = (classKey + "\\" + sub).substr(0, kDriverKeyPathMax);
  // Each Open forgets an earlier WPA probe result; only ProbeWpa sets it true.
  wpaCapable_ = false;
}

uint32_t ZAdapter::Carry(uint32_t direction, uint32_t oid, const void* buffer, uint32_t length,
                         uint32_t* returned) {
  // One request block and one overlapped record serve every call. The mutex keeps concurrent
  // requests from overwriting each other's OID, buffer and counters.
  std::lock_guard lock(requestMutex_);
  platform::Event done(true, false);
  block_.SetDirection(direction);
  block_.SetOid(oid);
  block_.SetBuffer(buffer, length);
  block_.ClearCounters();
  // The event lives only for this call, so the pointer is cleared again before the lock is
  // released.
  overlapped_.event = &done;
  uint32_t status = D64A55().Request(handle_, &block_, &overlapped_, 1);
  overlapped_.event = nullptr;
  // lastStatus_ holds the outcome of the latest request, whether it succeeded or failed.
  lastStatus_.store(status);
  // A driver claiming more than the buffer held is not believed.
  if (status == kDriverStatusSuccess && returned) {
    *returned = std::min(block_.BytesReturned(), length);
  }
  return status;
}

bool ZAdapter::QueryOid(uint32_t oid, void* buffer, uint32_t length, uint32_t* returned) {
  // Without a handle no request is made, and kDriverStatusClosed is recorded as the latest status.
  if (!IsOpen()) {
    lastStatus_.store(kDriverStatusClosed);
    return false;
  }
  return Carry(kDirQuery, oid, buffer, length, returned) == kDriverStatusSuccess;
}

bool ZAdapter::SetOid(uint32_t oid, const void* buffer, uint32_t length) {
  if (!IsOpen()) {
    lastStatus_.store(kDriverStatusClosed);
    return false;
  }
  return Carry(kDirSet, oid, buffer, length, nullptr) == kDriverStatusSuccess;
}

// ---- Base behaviour of the operations ----

namespace {
std::mutex g_builderMutex;
ScanRecordBuilder g_builder;

void TraceFailure(uint32_t oid) {
  // Names the OID in the trace when OidName knows it, and uses plain "OID" otherwise.
  const char* name = OidName(oid);
  platform::TraceF("%s failed!\n", name ? name : "OID");
}
}  // namespace

void SetScanRecordBuilder(ScanRecordBuilder builder) {
  std::lock_guard lock(g_builderMutex);
  g_builder = std::move(builder);
}

// The builder is copied under the lock and run outside it. This lets a builder call
// SetScanRecordBuilder without deadlocking on the mutex, and a concurrent replacement cannot swap
// the function mid-call. With no builder set, nothing happens.
void BuildScanRecords(std::span<const uint8_t> list, const SurveyElements& elements) {
  ScanRecordBuilder builder;
  {
    std::lock_guard lock(g_builderMutex);
    builder = g_builder;
  }
  if (builder) builder(list, elements);
}

bool ZAdapter::QueryU32(uint32_t oid, uint32_t* value) {
  uint8_t buf[4] = {};
  uint32_t got = 0;
  const bool answered = QueryOid(oid, buf, sizeof(buf), &got);
  // Only the bytes the driver reported count. A failed request or a reply under four bytes leaves
  // U32At too few bytes, so the query fails and is traced.
  const std::optional<uint32_t> v = common::U32At(std::span(buf, answered ? got : 0), 0);
  if (!v) {
    TraceFailure(oid);
    return false;
  }
  *value = *v;
  return true;
}

bool ZAdapter::SetU32(uint32_t oid, uint32_t value) {
  uint8_t buf[4];
  common::StoreU32(buf, value);
  if (!SetOid(oid, buf, sizeof(buf))) {
    TraceFailure(oid);
    return false;
  }
  return true;
}

bool ZAdapter::AddKey(std::span<const uint8_t> keyBuffer) {
  // The length sent is the buffer's own Length field, never more than the caller gave.
  const std::optional<uint32_t> length = common::U32At(keyBuffer, 0);
  // For example, a 40-byte buffer whose Length is 32 sends its first 32 bytes. A Length of 50 is
  // refused before any request, and nothing is traced.
  if (!length || *length > keyBuffer.size()) return false;
  if (!SetOid(OID_802_11_ADD_KEY, keyBuffer.data(), *length)) {
    TraceFailure(OID_802_11_ADD_KEY);
    return false;
  }
  return true;
}

// This is the base version: it runs no survey and reports false.
bool ZAdapter::SiteSurvey(bool, uint32_t) {
  return false;
}

bool ZAdapter::QueryInfrastructureMode(uint32_t* mode) {
  return QueryU32(OID_802_11_INFRASTRUCTURE_MODE, mode);
}

bool ZAdapter::SetInfrastructureMode(uint32_t mode) {
  return SetU32(OID_802_11_INFRASTRUCTURE_MODE, mode);
}

bool ZAdapter::SetBssid(const Mac& bssid) {
  if (!SetOid(OID_802_11_BSSID, bssid.data(), bssid.size())) {
    TraceFailure(OID_802_11_BSSID);
    return false;
  }
  return true;
}

bool ZAdapter::QueryBssid(Mac* bssid) {
  Mac buf{};
  uint32_t got = 0;
  // A reply shorter than six bytes counts as failure, so *bssid is written only with a full
  // address.
  if (!QueryOid(OID_802_11_BSSID, buf.data(), buf.size(), &got) || got < buf.size()) {
    TraceFailure(OID_802_11_BSSID);
    return false;
  }
  *bssid = buf;
  return true;
}

bool ZAdapter::SetSsid(const Ssid&) {
  return false;
}

void ZAdapter::DefaultRateSets(DesiredRates* desired, TxRateSets* tx) {
  *desired = kAllDesiredRates;
  *tx = TxRateSets{};
  // The count fields say how many leading entries of each list are used: eight of rates1 and four
  // of rates2, with the rest left zero.
  tx->count1 = 8;
  tx->rates1 = {130, 132, 139, 150, 18, 36, 72, 108, 0, 0, 0, 0};
  tx->count2 = 4;
  tx->rates2 = {140, 152, 176, 96, 0, 0, 0, 0, 0, 0, 0, 0};
}

// Desired rates are sent first, then the transmit rate sets, and a failure stops the sequence. The
// final result is that of SetTransmitRate, which this base version answers with false.
bool ZAdapter::SetRateSets(const DesiredRates& desired, const TxRateSets& tx) {
  if (!SetOid(OID_802_11_DESIRED_RATES, desired.data(), desired.size())) {
    TraceFailure(OID_802_11_DESIRED_RATES);
    return false;
  }
  uint8_t buf[TxRateSets::kSize];
  tx.Encode(buf);
  if (!SetOid(QV_OID_802_11_SET_TX_RATES, buf, sizeof(buf))) {
    TraceFailure(QV_OID_802_11_SET_TX_RATES);
    return false;
  }
  return SetTransmitRate(kRate54M);
}

bool ZAdapter::PrepareInfrastructureAssociation() {
  return false;
}

bool ZAdapter::QuerySsid(Ssid* ssid) {
  const std::optional<Ssid> s = QueryLayout<Ssid>(OID_802_11_SSID);
  if (!s) {
    TraceFailure(OID_802_11_SSID);
    return false;
  }
  *ssid = *s;
  return true;
}

bool ZAdapter::AddWepKey(WepKey key) {
  // kTransmitKey is ORed into the index, so every key added here is sent with that bit set.
  key.keyIndex |= kTransmitKey;
  std::vector<uint8_t> buf = key.Encode();
  const bool sent = SetOid(OID_802_11_ADD_WEP, buf.data(), static_cast<uint32_t>(buf.size()));
  // Both copies of the key end here.
  common::Wipe(&buf);
  common::Wipe(&key.key);
  if (!sent) {
    TraceFailure(OID_802_11_ADD_WEP);
    return false;
  }
  return true;
}

bool ZAdapter::SetEncryptionStatus(uint32_t status) {
  return SetU32(OID_802_11_WEP_STATUS, status);
}

bool ZAdapter::QueryEncryptionStatus(uint32_t* status) {
  return QueryU32(OID_802_11_WEP_STATUS, status);
}

bool ZAdapter::SetAuthenticationMode(uint32_t mode) {
  return SetU32(OID_802_11_AUTHENTICATION_MODE, mode);
}

bool ZAdapter::QueryAuthenticationMode(uint32_t* mode) {
  return QueryU32(OID_802_11_AUTHENTICATION_MODE, mode);
}

bool ZAdapter::Disconnect() {
  return false;
}

bool ZAdapter::QueryRssi(int32_t* rssi) {
  uint32_t v = 0;
  if (!QueryU32(OID_802_11_RSSI, &v)) return false;
  *rssi = static_cast<int32_t>(v);
  return true;
}

bool ZAdapter::QueryConfiguration(Configuration* config) {
  const std::optional<Configuration> c = QueryLayout<Configuration>(OID_802_11_CONFIGURATION);
  if (!c) {
    TraceFailure(OID_802_11_CONFIGURATION);
    return false;
  }
  *config = *c;
  return true;
}

bool ZAdapter::SetChannel(uint32_t) {
  return false;
}
bool ZAdapter::QueryRadio(uint32_t*) {
  return false;
}
bool ZAdapter::SetRadio(uint32_t) {
  return false;
}
bool ZAdapter::SetTransmitRate(uint32_t) {
  return false;
}

bool ZAdapter::QueryLinkSpeed(uint32_t* speed) {
  return QueryU32(OID_GEN_LINK_SPEED, speed);
}

bool ZAdapter::DriverFileVersion(std::string* version) {
  const SupportedProduct* p = SupportedProducts(static_cast<int>(product_));
  if (!p) return false;
  // Without registry info the NT path is used. Products outside 0..5 fail before any path is
  // built.
  const bool nt = !info_ || info_->NtFamily();
  // On the NT family the driver file is looked up under the system directory's drivers folder;
  // otherwise the older driver file is looked up directly in the system directory.
  auto path = nt ? platform::SystemDirectory() / "drivers" / p->driverFile
                 : platform::SystemDirectory() / p->olderDriverFile;
  auto info = platform::GetFileVersionInfo(path);
  if (!info) return false;
  *version = info->fileVersion.ToString();
  return true;
}

bool ZAdapter::QueryFragmentationThreshold(uint32_t*) {
  return false;
}
bool ZAdapter::SetFragmentationThreshold(uint32_t) {
  return false;
}
bool ZAdapter::QueryRtsThreshold(uint32_t*) {
  return false;
}
bool ZAdapter::SetRtsThreshold(uint32_t) {
  return false;
}
bool ZAdapter::QueryPreamble(uint32_t*) {
  return false;
}
bool ZAdapter::SetPreamble(uint32_t) {
  return false;
}
bool ZAdapter::QueryCountryRegion(uint32_t*) {
  return false;
}
bool ZAdapter::SetCountryRegion(uint32_t) {
  return false;
}
bool ZAdapter::QueryPowerMode(uint32_t*) {
  return false;
}
bool ZAdapter::SetPowerMode(uint32_t) {
  return false;
}
bool ZAdapter::RemoveKey() {
  return false;
}

bool ZAdapter::ProbeWpaCapability(bool* supported, uint32_t* bestCipher) {
  return ProbeWpa(supported, bestCipher);
}

bool ZAdapter::QueryHardwareStatus(uint32_t* status) {
  return QueryU32(OID_GEN_HARDWARE_STATUS, status);
}

bool ZAdapter::QueryPermanentAddress(Mac* address) {
  Mac buf{};
  uint32_t got = 0;
  if (!QueryOid(OID_802_3_PERMANENT_ADDRESS, buf.data(), buf.size(), &got) || got < buf.size()) {
    TraceFailure(OID_802_3_PERMANENT_ADDRESS);
    return false;
  }
  *address = buf;
  return true;
}

// Matches the IP adapter list by permanent address, and the first entry with that address wins. A
// failed address query means no match.
bool ZAdapter::FindIpAdapter(platform::IpAdapterInfo* found) {
  Mac mac;
  if (!QueryPermanentAddress(&mac)) return false;
  for (const platform::IpAdapterInfo& a : platform::GetAdaptersInfo()) {
    if (a.address == mac) {
      *found = a;
      return true;
    }
  }
  return false;
}

bool ZAdapter::IpAddress(std::string* address) {
  // While the list refresh flag is set, no address is reported.
  if (ListRefreshFlag()) return false;
  platform::IpAdapterInfo a;
  if (!FindIpAdapter(&a) || a.ipAddresses.empty()) return false;
  *address = a.ipAddresses.front();
  return true;
}

bool ZAdapter::QueryMediaConnectStatus(uint32_t* status) {
  return QueryU32(OID_GEN_MEDIA_CONNECT_STATUS, status);
}

bool ZAdapter::DhcpEnabled() {
  if (ListRefreshFlag()) return false;
  platform::IpAdapterInfo a;
  return FindIpAdapter(&a) && a.dhcpEnabled;
}

bool ZAdapter::ReleaseRenewIpAddress() {
  platform::IpAdapterInfo a;
  if (!FindIpAdapter(&a)) return false;
  // Renew is attempted even when release failed, and true needs both to succeed.
  bool released = platform::IpReleaseAddress(a.index);
  return platform::IpRenewAddress(a.index) && released;
}

bool ZAdapter::QueryTransmitOk(uint32_t* count) {
  return QueryU32(OID_GEN_XMIT_OK, count);
}
bool ZAdapter::QueryReceiveOk(uint32_t* count) {
  return QueryU32(OID_GEN_RCV_OK, count);
}

void ZAdapter::QueryAvailableRates(AvailableRates* rates) {
  // Only the DSSS rate indices and the automatic rate are marked available.
  rates->fill(false);
  for (int i : kDsssRates) (*rates)[static_cast<size_t>(i)] = true;
  (*rates)[kRateAuto] = true;
}

bool ZAdapter::SupportsAdvancedSettings() {
  return false;
}
bool ZAdapter::CountryRegionChoices(std::vector<uint32_t>*) {
  return false;
}
// These are fixed base intervals: 1 s device polling, 3 s connect retry and survey wait, and 8 s
// reconnect timer.
uint32_t ZAdapter::DevicePollingIntervalMs() {
  return 1000;
}
uint32_t ZAdapter::ConnectRetryIntervalMs() {
  return 3000;
}
uint32_t ZAdapter::SurveyWaitIntervalMs() {
  return 3000;
}
uint32_t ZAdapter::ReconnectTimerIntervalMs() {
  return 8000;
}

bool ZAdapter::ReleaseIpAddress() {
  platform::IpAdapterInfo a;
  if (!FindIpAdapter(&a) || a.dhcpServer == "255.255.255.255") return false;
  return platform::IpReleaseAddress(a.index);
}

bool ZAdapter::RenewIpAddress() {
  platform::IpAdapterInfo a;
  if (!FindIpAdapter(&a) || a.dhcpServer == "255.255.255.255") return false;
  return platform::IpRenewAddress(a.index);
}

bool ZAdapter::PhyModeSupported() {
  return false;
}
bool ZAdapter::PhyModeChoices(std::vector<uint32_t>*) {
  return false;
}
bool ZAdapter::QueryPhyMode(uint32_t*) {
  return false;
}
bool ZAdapter::SetPhyMode(uint32_t) {
  return false;
}

bool ZAdapter::QueryAssociationInformation(uint8_t* buffer, uint32_t* length) {
  uint32_t got = 0;
  // *length is the buffer size on entry and the byte count on return. Carry caps the count at the
  // buffer size, so a driver claiming 200 bytes into a 64-byte buffer yields 64.
  if (!QueryOid(OID_802_11_ASSOCIATION_INFORMATION, buffer, *length, &got)) {
    TraceFailure(OID_802_11_ASSOCIATION_INFORMATION);
    return false;
  }
  *length = got;
  return true;
}

// Probes by changing the driver's settings and then putting them back. The current authentication
// mode is saved, WPA is set and read back, and the encryption status is saved. AES, TKIP and WEP
// are then tried in that order, and both saved values are restored. wpaCapable_ and *supported end
// true only when WPA read back and one cipher was accepted.
bool ZAdapter::ProbeWpa(bool* supported, uint32_t* bestCipher) {
  wpaCapable_ = false;
  *supported = false;
  *bestCipher = 0;
  uint8_t buf[4] = {};
  uint32_t got = 0;
  const bool answered = QueryOid(OID_802_11_AUTHENTICATION_MODE, buf, sizeof(buf), &got);
  const std::optional<uint32_t> saved = common::U32At(std::span(buf, answered ? got : 0), 0);
  if (!saved) {
    platform::Trace("Qurey OID_802_11_AUTHENTICATION_MODE failed!\n");
    return false;
  }
  const uint32_t savedMode = *saved;
  if (!SetAuthenticationMode(kAuthWpa)) {
    platform::Trace("Do not support WPA mode");
    return false;
  }
  uint32_t readMode = 0;
  if (!QueryAuthenticationMode(&readMode) || readMode != kAuthWpa) {
    platform::Trace("Do not support WPA mode");
    // The mode is restored before failing, so a driver that took WPA but reads back something else
    // keeps its earlier mode.
    SetAuthenticationMode(savedMode);
    return false;
  }
  wpaCapable_ = true;
  *supported = true;
  uint32_t savedStatus = 0;
  if (!QueryEncryptionStatus(&savedStatus)) {
    wpaCapable_ = false;
    *supported = false;
    SetAuthenticationMode(savedMode);
    return false;
  }
  bool accepted = false;
  for (uint32_t tried : {kEncAesEnabled, kEncTkipEnabled, kEncWepEnabled}) {
    // If the set fails, read stays kEncNotSupported and matches no branch, so the next cipher is
    // tried.
    uint32_t read = kEncNotSupported;
    if (!SetEncryptionStatus(tried)) {
      platform::Trace("Set Encrytion status fail\n");
    } else {
      QueryEncryptionStatus(&read);
    }
    // AES counts whether it reads back as enabled or key-absent, and is always reported as
    // kEncAesEnabled. TKIP and WEP report the value actually read, so TKIP read back as
    // kEncTkipKeyAbsent gives that value as *bestCipher.
    if (tried == kEncAesEnabled && (read == kEncAesEnabled || read == kEncAesKeyAbsent)) {
      *bestCipher = kEncAesEnabled;
    } else if (tried == kEncTkipEnabled && (read == kEncTkipEnabled || read == kEncTkipKeyAbsent)) {
      *bestCipher = read;
    } else if (tried == kEncWepEnabled && (read == kEncWepEnabled || read == kEncWepKeyAbsent)) {
      *bestCipher = read;
    } else {
      continue;
    }
    accepted = true;
    break;
  }
  // The encryption status is restored before the authentication mode, the reverse of the order in
  // which they were changed.
  SetEncryptionStatus(savedStatus);
  SetAuthenticationMode(savedMode);
  if (!accepted) {
    *bestCipher = kEncNotSupported;
    wpaCapable_ = false;
    *supported = false;
  }
  return *supported;
}

bool ZAdapter::AccessPointMode() {
  // Answers true only when the adapter has access-point mode and its driver key's APMode value is
  // exactly "TRUE". This base version has no such mode, so it answers false.
  if (!HasAccessPointMode()) return false;
  char value[10] = {};
  return ReadDriverValue(driverKeyPath_, "APMode", value, sizeof(value)) &&
         std::strcmp(value, "TRUE") == 0;
}

bool ZAdapter::HasAccessPointMode() {
  return false;
}
uint32_t ZAdapter::ConnectDelayMs() {
  return 0;
}
bool ZAdapter::AdhocOfdmSupported() {
  return false;
}
bool ZAdapter::SetAdhocOfdm(uint32_t) {
  return false;
}
bool ZAdapter::QueryAdhocOfdm(uint32_t*) {
  return false;
}

bool FirstSetupFlag() {
  return g_firstSetup.load();
}
void ClearFirstSetupFlag() {
  g_firstSetup.store(false);
}
void ResetFirstSetupFlag() {
  g_firstSetup.store(true);
}

ZAdapterRef::ZAdapterRef(uint32_t product, std::string numberText)
    : product_(product),
      numberText_(std::move(numberText)),
      adapter_(std::make_unique<ZChipAdapter>(product_, numberText_)) {}

// A copy builds its own ZChipAdapter from the same product and number instead of sharing the
// original's.
ZAdapterRef::ZAdapterRef(const ZAdapterRef& other)
    : ZAdapterRef(other.product_, other.numberText_) {}

ZAdapterRef& ZAdapterRef::operator=(const ZAdapterRef& other) {
  if (this != &other) {
    // The old adapter is destroyed first, so its open handle is closed before the new adapter is
    // built.
    adapter_.reset();
    product_ = other.product_;
    numberText_ = other.numberText_;
    adapter_ = std::make_unique<ZChipAdapter>(product_, numberText_);
  }
  return *this;
}

ZAdapterRef::~ZAdapterRef() = default;

}  // namespace adapter
