/*
 * Scripted boards behind both the platform device backend and the adapter driver library, so the
 * code under test reaches the same cards through either route. Each card sits in cards_ at the
 * index equal to its number, and Install writes its registry keys once when it is added.
 * DeviceIoControl is the main path: it resolves the path to a card, decodes query or set from the
 * OID, consumes scripted failures, reads or updates the card's value map and appends an IoRecord.
 * ChangeState toggles enable and recomputes the role. Entries touching card state take mutex_;
 * ByCard, ByPath and TakeFailure expect it already held.
 */
#include "ap/config/testing/fake_ap_device.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "adapter/ndis.h"
#include "adapter/oids.h"
#include "common/bytes.h"
#include "common/text.h"
#include "platform/machine.h"
#include "platform/registry.h"

namespace ap::testing {
namespace {

using platform::RegRoot;

constexpr const char* kNetworkCards =
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards";
// DevicePath builds and ByPath strips this form; kDeviceNamePrefix is the separate form that the
// library's Open expects.
constexpr const char* kDevicePrefix = "\\\\.\\";
constexpr const char* kDeviceNamePrefix = "\\Device\\";

// Four digits, zero-padded, so card 12 is "0012". The same text appears in registry key names and
// in the driverKeyName that ChangeState compares, which is what lets ChangeState find the card.
std::string NumberText(int n) {
  char text[16];
  std::snprintf(text, sizeof(text), "%04d", n);
  return text;
}

// The code a value is kept under: a private set code (0x0DF1....) keeps its query's code.
uint32_t ValueKey(uint32_t oid) {
  // Only codes whose upper half is 0x0DF1 lose kIoctlSetBit here; every other code is kept as
  // given. DeviceIoControl strips the bit from a standard set OID before this point.
  return (oid & 0xFFFF0000u) == 0x0DF10000u ? (oid & ~platform::kIoctlSetBit) : oid;
}

std::vector<uint8_t> U32Bytes(uint32_t v) {
  std::vector<uint8_t> b(4);
  common::StoreU32(b.data(), v);
  return b;
}

}  // namespace

// Registers this object for both interfaces. A second fake would replace this one, and the
// destructor sets both to null rather than restoring an earlier one.
FakeApDevice::FakeApDevice() {
  platform::SetDeviceBackend(this);
  adapter::InstallDriverLibrary(this);
}

FakeApDevice::~FakeApDevice() {
  adapter::InstallDriverLibrary(nullptr);
  platform::SetDeviceBackend(nullptr);
}

// Every card gets its NetworkCards entry and driver key. Only a board whose spec asks for
// channelParams also gets the Channel parameter, with enum entries named "1".."11" holding
// "01".."11"; e.g. channel 3 is stored as name "3", data "03".
void FakeApDevice::Install(const Card& c) {
  const std::string number = NumberText(c.number);
  const std::string card = std::string(kNetworkCards) + "\\" + number;
  platform::RegPutString(RegRoot::LocalMachine, card, "Description", c.spec.description);
  platform::RegPutString(RegRoot::LocalMachine, card, "ServiceName", c.instanceId);
  const std::string drv = DriverKeyPath(c.number);
  platform::RegPutString(RegRoot::LocalMachine, drv, "DriverDesc", c.spec.description);
  platform::RegPutString(RegRoot::LocalMachine, drv, "NetCfgInstanceId", c.instanceId);
  if (!c.board || !c.spec.channelParams) return;
  const std::string params = drv + "\\Ndi\\params\\Channel";
  platform::RegPutString(RegRoot::LocalMachine, params, "ParamDesc", "Channel");
  platform::RegPutString(RegRoot::LocalMachine, params, "default", "6");
  for (int ch = 1; ch <= 11; ++ch) {
    char data[8];
    std::snprintf(data, sizeof(data), "%02d", ch);
    platform::RegPutString(RegRoot::LocalMachine, params + "\\enum", std::to_string(ch), data);
  }
}

// The number is the current card count, which equals the card's index in cards_; ByCard relies on
// this, and no card is ever removed. The instance id embeds the number, so ids stay distinct.
int FakeApDevice::AddBoard(const FakeBoardSpec& spec) {
  std::lock_guard lock(mutex_);
  Card c;
  c.number = static_cast<int>(cards_.size());
  c.board = true;
  c.spec = spec;
  char id[64];
  std::snprintf(id, sizeof(id), "{6B1D3A52-0C4E-4F7A-9E1B-5D2C0000%04d}", c.number);
  c.instanceId = id;
  // Seeds a fresh board's answers. The station list is kSize zero bytes, so its leading count
  // reads 0 until a test scripts one.
  adapter::Ssid ssid;
  std::vector<uint8_t> ssidBytes(adapter::Ssid::kSize);
  ssid.Encode(ssidBytes.data());
  c.values[adapter::OID_802_11_SSID] = ssidBytes;
  c.values[adapter::OID_802_11_AUTHENTICATION_MODE] = U32Bytes(adapter::kAuthOpen);
  c.values[adapter::OID_802_11_WEP_STATUS] = U32Bytes(adapter::kEncDisabled);
  c.values[adapter::OID_802_11_RTS_THRESHOLD] = U32Bytes(2347);
  c.values[adapter::OID_802_11_FRAGMENTATION_THRESHOLD] = U32Bytes(2346);
  std::vector<uint8_t> config(adapter::Configuration::kSize);
  adapter::Configuration{}.Encode(config.data());
  c.values[adapter::OID_802_11_CONFIGURATION] = config;
  c.values[adapter::QV_OID_802_11_QUERY_PREAMBLE] = U32Bytes(0);
  c.values[adapter::OID_GEN_DRIVER_VERSION] = {0x76, 0x03};
  // The last address byte is 0xA0 plus the card number (card 2 ends in 0xA2). The uint8_t cast
  // wraps it to 0x00 at card 96.
  c.values[adapter::OID_802_3_CURRENT_ADDRESS] = {
      0x00, 0x0E, 0x2E, 0x5A, 0x01, static_cast<uint8_t>(0xA0 + c.number)};
  c.values[adapter::OID_802_11_TX_ANTENNA_SELECTED] = U32Bytes(1);
  c.values[adapter::OID_802_11_RX_ANTENNA_SELECTED] = U32Bytes(2);
  c.values[adapter::QV_OID_802_11_QUERY_STA_LIST] =
      std::vector<uint8_t>(adapter::StationListBlock::kSize, 0);
  Install(c);
  cards_.push_back(std::move(c));
  return cards_.back().number;
}

// board stays false, so DeviceIoControl refuses every request and Install writes no Channel
// parameter. These adapters share the card numbering with boards.
int FakeApDevice::AddOtherAdapter(const std::string& description, const std::string& hardwareId) {
  std::lock_guard lock(mutex_);
  Card c;
  c.number = static_cast<int>(cards_.size());
  c.spec.hardwareId = hardwareId;
  c.spec.description = description;
  char id[64];
  std::snprintf(id, sizeof(id), "{0E7C8F10-3B2A-4C55-8D60-7A1F0000%04d}", c.number);
  c.instanceId = id;
  Install(c);
  cards_.push_back(std::move(c));
  return cards_.back().number;
}

// A plain string build: it takes no lock and does not check that the card exists.
std::string FakeApDevice::DriverKeyPath(int card) const {
  return std::string(platform::kControlClassPath) + "\\" + platform::kNetClassGuid + "\\" +
         NumberText(card);
}

// Empty for an unknown card; DevicePath then yields just the prefix, and ByPath matches no card to
// that.
std::string FakeApDevice::InstanceId(int card) const {
  std::lock_guard lock(mutex_);
  const Card* c = ByCard(card);
  return c ? c->instanceId : std::string();
}

std::string FakeApDevice::DevicePath(int card) const {
  return kDevicePrefix + InstanceId(card);
}

FakeApDevice::Card* FakeApDevice::ByCard(int card) {
  return card >= 0 && card < static_cast<int>(cards_.size()) ? &cards_[card] : nullptr;
}
const FakeApDevice::Card* FakeApDevice::ByCard(int card) const {
  return card >= 0 && card < static_cast<int>(cards_.size()) ? &cards_[card] : nullptr;
}

// The prefix must match exactly, while the instance-id part is compared without regard to case.
FakeApDevice::Card* FakeApDevice::ByPath(const std::string& path) {
  const std::string prefix = kDevicePrefix;
  if (path.compare(0, prefix.size(), prefix) != 0) return nullptr;
  const std::string name = path.substr(prefix.size());
  for (Card& c : cards_) {
    if (common::EqualNoCase(name, c.instanceId)) return &c;
  }
  return nullptr;
}

// Keyed through ValueKey, so scripting a private set code replaces the value its query returns. An
// unknown card is ignored.
void FakeApDevice::SetValue(int card, uint32_t oid, std::vector<uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  if (Card* c = ByCard(card)) c->values[ValueKey(oid)] = std::move(bytes);
}

void FakeApDevice::SetU32(int card, uint32_t oid, uint32_t value) {
  SetValue(card, oid, U32Bytes(value));
}

// Returns a copy. An unknown card and an unset OID both give an empty vector, so the two cases
// cannot be told apart.
std::vector<uint8_t> FakeApDevice::Value(int card, uint32_t oid) const {
  std::lock_guard lock(mutex_);
  const Card* c = ByCard(card);
  if (!c) return {};
  auto it = c->values.find(ValueKey(oid));
  return it == c->values.end() ? std::vector<uint8_t>() : it->second;
}

// Replaces any pending count rather than adding to it. Keying by ValueKey means a private query
// and its set share one counter.
void FakeApDevice::FailNext(int card, uint32_t oid, int count) {
  std::lock_guard lock(mutex_);
  if (Card* c = ByCard(card)) c->failures[ValueKey(oid)] = count;
}

void FakeApDevice::FailNextStateChanges(int card, platform::DeviceStateChange change, int count) {
  std::lock_guard lock(mutex_);
  Card* c = ByCard(card);
  if (!c) return;
  (change == platform::DeviceStateChange::Enable ? c->enableFailures : c->disableFailures) = count;
}

// An absent card is refused by OpenDevicePath, DeviceIoControl, Open and ChangeState, yet
// ListDevices still lists it with present false.
void FakeApDevice::SetPresent(int card, bool present) {
  std::lock_guard lock(mutex_);
  if (Card* c = ByCard(card)) c->present = present;
}

bool FakeApDevice::ApRole(int card) const {
  std::lock_guard lock(mutex_);
  const Card* c = ByCard(card);
  return c && c->apRole;
}

bool FakeApDevice::Enabled(int card) const {
  std::lock_guard lock(mutex_);
  const Card* c = ByCard(card);
  return c && c->enabled;
}

std::vector<IoRecord> FakeApDevice::Log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

// Clears the state-change record too; opens_ keeps counting.
void FakeApDevice::ClearLog() {
  std::lock_guard lock(mutex_);
  log_.clear();
  stateChanges_.clear();
}

std::vector<StateChangeRecord> FakeApDevice::StateChanges() const {
  std::lock_guard lock(mutex_);
  return stateChanges_;
}

int FakeApDevice::LibraryOpens() const {
  std::lock_guard lock(mutex_);
  return opens_;
}

// Consumes one scripted failure; a count of zero or less means none. With FailNext(c, oid, 2), the
// next two requests fail and the third proceeds.
bool FakeApDevice::TakeFailure(Card& c, uint32_t oid) {
  auto it = c.failures.find(ValueKey(oid));
  if (it == c.failures.end() || it->second <= 0) return false;
  --it->second;
  return true;
}

// Lists every card, present or not. The hardware id appears first with "&REV_01" appended, then
// bare, and driverKeyName takes the form ChangeState matches.
std::vector<platform::DeviceRecord> FakeApDevice::ListDevices() {
  std::lock_guard lock(mutex_);
  std::vector<platform::DeviceRecord> out;
  for (const Card& c : cards_) {
    platform::DeviceRecord d;
    d.hardwareIds = {c.spec.hardwareId + "&REV_01", c.spec.hardwareId};
    d.driverKeyName = std::string(platform::kNetClassGuid) + "\\" + NumberText(c.number);
    d.classGuid = platform::kNetClassGuid;
    d.description = c.spec.description;
    d.present = c.present;
    out.push_back(std::move(d));
  }
  return out;
}

bool FakeApDevice::OpenDevicePath(const std::string& path) {
  std::lock_guard lock(mutex_);
  const Card* c = ByPath(path);
  return c && c->present && c->enabled;
}

// Only a present card matches. A disable just clears enabled. An enable always drops apRole first,
// so a product-5 board that had switched by OID returns to station.
platform::DeviceChangeResult FakeApDevice::ChangeState(const std::string& driverKeyName,
                                                       platform::DeviceStateChange change) {
  std::lock_guard lock(mutex_);
  for (Card& c : cards_) {
    const std::string name = std::string(platform::kNetClassGuid) + "\\" + NumberText(c.number);
    if (!common::EqualNoCase(name, driverKeyName) || !c.present) continue;
    // Recorded before any scripted failure is taken, so failed attempts show up in StateChanges
    // too.
    stateChanges_.push_back({c.number, change});
    int& failures =
        change == platform::DeviceStateChange::Enable ? c.enableFailures : c.disableFailures;
    if (failures > 0) {
      --failures;
      return platform::DeviceChangeResult::Failed;
    }
    c.enabled = change == platform::DeviceStateChange::Enable;
    if (!c.enabled) return platform::DeviceChangeResult::Done;
    // A start loads the driver anew: board 5 comes up as a station, the others in the role of
    // the file their service loads.
    c.apRole = false;
    // A missing or short service file leaves the stream failed, and the board then comes up as a
    // station.
    if (c.board && c.spec.product != 5) {
      std::ifstream file(platform::DriversDirectory() / c.spec.serviceFile, std::ios::binary);
      std::string head(7, '\0');
      file.read(head.data(), static_cast<std::streamsize>(head.size()));
      c.apRole = file && head == "role=ap";
    }
    return platform::DeviceChangeResult::Done;
  }
  return platform::DeviceChangeResult::NoSuchDevice;
}

// Only the global-stats code with exactly four input bytes holding the OID is served. A request
// that is refused here, or that names an unknown, absent, disabled or non-board card, returns
// false and is not logged.
bool FakeApDevice::DeviceIoControl(const std::string& path, uint32_t code,
                                   std::span<const uint8_t> in, std::span<uint8_t> out,
                                   uint32_t* returned) {
  std::lock_guard lock(mutex_);
  *returned = 0;
  Card* c = ByPath(path);
  auto oidOf = common::U32At(in, 0);
  if (!c || !c->present || !c->enabled || !c->board ||
      code != platform::kIoctlNdisQueryGlobalStats || in.size() != 4 || !oidOf) {
    return false;
  }
  // A set is flagged by kIoctlSetBit inside the OID itself; its data travels in `out`, not in
  // `in`.
  const bool set = (*oidOf & platform::kIoctlSetBit) != 0;
  // A private set code carries bit 23 already; a standard OID gets it only for the set.
  const uint32_t oid =
      set && (*oidOf & 0xFFFF0000u) != 0x0DF10000u ? (*oidOf & ~platform::kIoctlSetBit) : *oidOf;
  // A set logs the whole out buffer. A query logs only the value's bytes on success, and an empty
  // list on failure.
  IoRecord record{path, set, oid, {}};
  if (set) record.bytes.assign(out.begin(), out.end());
  // A scripted failure is consumed before any other check, so it is spent even on a set that would
  // have been refused.
  const bool failed = TakeFailure(*c, oid);
  bool ok = !failed;
  if (ok && set) {
    // Only product 5 accepts AP mode, and only with 0 or 1 in the first four out bytes; apRole
    // switches at once.
    if (oid == adapter::QV_OID_802_11_SET_AP_MODE) {
      auto mode = common::U32At(out, 0);
      ok = c->spec.product == 5 && mode && *mode <= 1;
      if (ok) c->apRole = *mode == 1;
    }
    if (ok) c->values[ValueKey(oid)] = record.bytes;
  } else if (ok) {
    // Looked up by the decoded OID directly. A value larger than the caller's buffer fails rather
    // than truncating; e.g. a 260-byte station list into a 20-byte buffer. A shorter value leaves
    // the rest of the buffer untouched and reports its length in *returned.
    auto it = c->values.find(oid);
    ok = it != c->values.end() && it->second.size() <= out.size() &&
         (oid != adapter::QV_OID_802_11_QUERY_STA_LIST || c->apRole);
    if (ok) {
      std::copy(it->second.begin(), it->second.end(), out.begin());
      *returned = static_cast<uint32_t>(it->second.size());
      record.bytes = it->second;
    }
  }
  // Logged whether or not the request succeeded, once the card and code have passed the first
  // checks.
  log_.push_back(std::move(record));
  return ok;
}

// Handles count up from 1 over the fake's lifetime and are never reused, since Close tracks
// nothing. Any present, enabled card opens, boards or not.
uint64_t FakeApDevice::Open(const std::string& deviceName) {
  std::lock_guard lock(mutex_);
  const std::string prefix = kDeviceNamePrefix;
  if (deviceName.compare(0, prefix.size(), prefix) != 0) return adapter::kInvalidDriverHandle;
  for (const Card& c : cards_) {
    if (common::EqualNoCase(deviceName.substr(prefix.size()), c.instanceId) && c.present &&
        c.enabled) {
      return static_cast<uint64_t>(++opens_);
    }
  }
  return adapter::kInvalidDriverHandle;
}

void FakeApDevice::Close(uint64_t) {}

uint32_t FakeApDevice::Request(uint64_t, adapter::RequestBlock*, adapter::Overlapped*, uint32_t) {
  return 1;  // the access-point side never goes through the library for requests
}

// Built once in a function-local static, so the returned pointer stays valid for the rest of the
// program.
const char* FakeApDevice::ClassKeyPath() {
  static const std::string path =
      std::string(platform::kControlClassPath) + "\\" + platform::kNetClassGuid;
  return path.c_str();
}

// Returns 1 for an unknown card. Field 0 gets the description, field 1 stays empty and field 2
// gets the instance id.
uint32_t FakeApDevice::AdapterNamesByNumber(adapter::NamesBlock* names, int number) {
  std::lock_guard lock(mutex_);
  const Card* c = ByCard(number);
  if (!c) return 1;
  names->SetField(0, c->spec.description);
  names->SetField(1, "");
  names->SetField(2, c->instanceId);
  return adapter::kDriverStatusSuccess;
}

// Accepts exactly four decimal digits: "0003" reaches card 3, while null, "3" or "00a3" return 1.
// The lock is taken in AdapterNamesByNumber.
uint32_t FakeApDevice::AdapterNamesByKey(adapter::NamesBlock* names, const char* key) {
  const std::string text = key ? key : "";
  if (text.size() != 4 || text.find_first_not_of("0123456789") != std::string::npos) return 1;
  return AdapterNamesByNumber(names, std::atoi(text.c_str()));
}

}  // namespace ap::testing
