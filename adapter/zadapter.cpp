#include "adapter/zadapter.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "adapter/driver_params.h"
#include "adapter/oids.h"
#include "adapter/supported_products.h"
#include "platform/devices.h"
#include "platform/registry.h"
#include "platform/sync.h"
#include "platform/trace.h"

namespace adapter {
namespace {

constexpr const char* kNetworkCards =
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards";
constexpr size_t kDriverKeyPathMax = 255;
std::atomic<bool> g_firstSetup{true};

}  // namespace

std::string AdapterNumberText(int number) {
  char text[16];
  std::snprintf(text, sizeof(text), "%4.4d", number);
  return text;
}

ZAdapterRegistryInfo::ZAdapterRegistryInfo(int number) : numberText_(AdapterNumberText(number)) {
  if (!platform::GetVersionEx(&version_, true)) platform::GetVersionEx(&version_, false);
  NamesBlock names;
  bool named = D64A55().AdapterNamesByNumber(&names, number) == kDriverStatusSuccess;
  if (named) {
    description_ = names.Description();
    altDescription_ = names.AltDescription();
    serviceName_ = names.ServiceName();
  }
  if (!NtFamily()) {
    valid_ = named;
    deviceName_ = serviceName_;
    return;
  }
  if (!named) return;
  deviceName_ = "\\Device\\" + serviceName_;
  platform::RegKey card;
  if (platform::RegOpenKey(platform::RegRoot::LocalMachine,
                           std::string(kNetworkCards) + "\\" + numberText_,
                           &card) != platform::RegResult::Ok) {
    return;
  }
  uint8_t hidden[4] = {};
  uint32_t size = sizeof(hidden);
  if (platform::RegQueryValue(card, "Hidden", nullptr, hidden, &size) == platform::RegResult::Ok &&
      size == 4) {
    hidden_ = (hidden[0] | hidden[1] | hidden[2] | hidden[3]) != 0;
  }
  valid_ = 1;
}

const std::string& ZAdapterRegistryInfo::DisplayDescription() const {
  return description_.empty() ? altDescription_ : description_;
}

ZAdapter::ZAdapter(uint32_t product, const std::string& numberText)
    : product_(product), numberText_(numberText) {}

ZAdapter::~ZAdapter() {
  if (handle_ != 0) D64A55().Close(handle_);
  handle_ = 0;
}

void ZAdapter::Open() {
  info_ = std::make_unique<ZAdapterRegistryInfo>(std::atoi(numberText_.c_str()));
  if (!info_->Valid()) {
    info_.reset();
    return;
  }
  DriverLibrary& lib = D64A55();
  handle_ = lib.Open(info_->DeviceName());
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
  driverKeyPath_ = (classKey + "\\" + sub).substr(0, kDriverKeyPathMax);
  wpaCapable_ = 0;
}

uint32_t ZAdapter::Carry(uint32_t direction, uint32_t oid, const void* buffer, uint32_t length,
                         uint32_t* returned) {
  std::lock_guard lock(requestMutex_);
  platform::Event done(true, false);
  block_.SetDirection(direction);
  block_.SetOid(oid);
  block_.SetBuffer(buffer, length);
  block_.ClearCounters();
  overlapped_.event = &done;
  uint32_t status = D64A55().Request(handle_, &block_, &overlapped_, 1);
  overlapped_.event = nullptr;
  if (status == kDriverStatusSuccess && returned) *returned = block_.BytesReturned();
  return status;
}

bool ZAdapter::QueryOid(uint32_t oid, void* buffer, uint32_t length, uint32_t* returned) {
  return IsOpen() && Carry(kDirQuery, oid, buffer, length, returned) == kDriverStatusSuccess;
}

bool ZAdapter::SetOid(uint32_t oid, const void* buffer, uint32_t length) {
  return IsOpen() && Carry(kDirSet, oid, buffer, length, nullptr) == kDriverStatusSuccess;
}

ZChipAdapter::ZChipAdapter(uint32_t product, const std::string& numberText)
    : ZNdisAdapter(product, numberText) {
  Open();
  FirstRunRegion();
}

void ZChipAdapter::FirstRunRegion() {
  if (!info_) return;
  auto setup = ReadDriverNumber(driverKeyPath_, "Setup", 3);
  if (setup.value_or(0) != 1) {
    WriteDriverValue(driverKeyPath_, "Setup", "1", platform::REG_EXPAND_SZ);
  } else {
    g_firstSetup.store(false);
  }
  if (!g_firstSetup.load()) return;
  uint32_t region = product_ == kNewerChipProduct ? 1 : 2;
  uint8_t buf[4] = {static_cast<uint8_t>(region), 0, 0, 0};
  if (!SetOid(QV_OID_802_11_SET_COUNTRY_REGION, buf, sizeof(buf))) {
    platform::Trace("QV_OID_802_11_SET_COUNTRY_REGION failed!\n");
    return;
  }
  WriteDriverValue(driverKeyPath_, "CountryRegion", std::to_string(region));
}

bool FirstSetupFlag() {
  return g_firstSetup.load();
}
void ResetFirstSetupFlag() {
  g_firstSetup.store(true);
}

ZAdapterRef::ZAdapterRef(uint32_t product, std::string numberText)
    : product_(product),
      numberText_(std::move(numberText)),
      adapter_(std::make_unique<ZChipAdapter>(product_, numberText_)) {}

ZAdapterRef::ZAdapterRef(const ZAdapterRef& other)
    : ZAdapterRef(other.product_, other.numberText_) {}

ZAdapterRef& ZAdapterRef::operator=(const ZAdapterRef& other) {
  if (this != &other) {
    adapter_.reset();
    product_ = other.product_;
    numberText_ = other.numberText_;
    adapter_ = std::make_unique<ZChipAdapter>(product_, numberText_);
  }
  return *this;
}

ZAdapterRef::~ZAdapterRef() = default;

}  // namespace adapter
