// The adapter object family: ZAdapter (abstract) -> ZNdisAdapter (generic NDIS behaviour) ->
// ZChipAdapter (the supported chips). Only ZChipAdapter is instantiated, for every product.
// A ZChipAdapter is open from construction to destruction; one request at a time per object.
// Threads that talk to the driver at the same time use separate objects (ZAdapterRef copies).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "adapter/driver_library.h"
#include "platform/osversion.h"

namespace adapter {

// The names of one adapter number, read through the driver library and the registry.
class ZAdapterRegistryInfo {
 public:
  static constexpr const char* kRuntimeClass = "ZAdapterRegistryInfo";

  // Reads adapter number `number` (its text is "%4.4d").
  explicit ZAdapterRegistryInfo(int number);

  bool Valid() const { return valid_ != 0; }
  bool Hidden() const { return hidden_ != 0; }
  const std::string& Description() const { return description_; }
  const std::string& AltDescription() const { return altDescription_; }
  const std::string& ServiceName() const { return serviceName_; }
  const std::string& NumberText() const { return numberText_; }
  // "\Device\" + service name on the NT family; the service name itself on the older one.
  const std::string& DeviceName() const { return deviceName_; }
  // The description when non-empty, else the alternative description.
  const std::string& DisplayDescription() const;
  const platform::OsVersionInfo& Version() const { return version_; }
  bool NtFamily() const { return version_.platformId == 2; }

 private:
  platform::OsVersionInfo version_;
  uint32_t valid_ = 0;
  uint32_t hidden_ = 0;
  std::string description_, altDescription_, serviceName_;
  std::string numberText_;
  std::string deviceName_;
};

// "%4.4d" of an adapter number.
std::string AdapterNumberText(int number);

class ZAdapter {
 public:
  virtual ~ZAdapter();
  ZAdapter(const ZAdapter&) = delete;
  ZAdapter& operator=(const ZAdapter&) = delete;

  bool IsOpen() const { return handle_ != 0 && handle_ != kInvalidDriverHandle; }
  uint32_t ProductIndex() const { return product_; }
  // Driver key path relative to HKEY_LOCAL_MACHINE (at most 255 characters).
  const std::string& DriverKeyPath() const { return driverKeyPath_; }
  const ZAdapterRegistryInfo* RegistryInfo() const { return info_.get(); }
  bool WpaCapable() const { return wpaCapable_ != 0; }

  // The request primitive. Query: true and *returned (optional) = bytes the driver wrote when the
  // status is 0. Set: true when the status is 0. A closed adapter fails every request.
  bool QueryOid(uint32_t oid, void* buffer, uint32_t length, uint32_t* returned = nullptr);
  bool SetOid(uint32_t oid, const void* buffer, uint32_t length);

 protected:
  ZAdapter(uint32_t product, const std::string& numberText);
  // Opening steps 1 to 4: registry record, driver handle, DOS device name, driver key path.
  void Open();

  uint64_t handle_ = 0;
  Overlapped overlapped_;
  RequestBlock block_;
  std::unique_ptr<ZAdapterRegistryInfo> info_;
  std::string driverKeyPath_;
  std::array<uint8_t, 6660> bssidList_{};
  uint32_t product_ = 0;
  uint32_t wpaCapable_ = 0;

 private:
  // One request through the library; the block and OVERLAPPED live in the object.
  uint32_t Carry(uint32_t direction, uint32_t oid, const void* buffer, uint32_t length,
                 uint32_t* returned);

  std::string numberText_;
  std::mutex requestMutex_;
};

class ZNdisAdapter : public ZAdapter {
 protected:
  using ZAdapter::ZAdapter;
};

class ZChipAdapter : public ZNdisAdapter {
 public:
  // Opens the adapter and, while the process-wide first-setup flag is set, gives the driver its
  // first-run country region.
  ZChipAdapter(uint32_t product, const std::string& numberText);

 private:
  void FirstRunRegion();
};

// The process-wide first-setup flag (starts set; cleared when an adapter already has "Setup" 1).
bool FirstSetupFlag();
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
