// The access-point side's road to the driver: DeviceIoControl on the board's device path
// ("\\.\" + NetCfgInstanceId), opened anew for every request, with the code
// IOCTL_NDIS_QUERY_GLOBAL_STATS. A set carries the OID with bit 23 set and its data in the
// output buffer; the driver library is not used for these requests.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace ap {

// A set that fails is tried again after 500 ms, at most 5 attempts in all.
inline constexpr int kSetAttempts = 5;
inline constexpr uint32_t kSetRetryMs = 500;

class DeviceChannel {
 public:
  DeviceChannel() = default;
  explicit DeviceChannel(std::string path) : path_(std::move(path)) {}
  // The process-wide path of the board located last.
  static DeviceChannel Current();

  // Queries `oid` into `out`. *returned (optional) gets the bytes the driver wrote. False, with
  // no retry, when the device cannot be opened or the driver refuses.
  bool Query(uint32_t oid, std::span<uint8_t> out, uint32_t* returned = nullptr) const;
  // Sets `oid` with `data`. A device that cannot be opened fails at once; a refused set is
  // retried as above (the platform clock's Sleep between attempts).
  bool Set(uint32_t oid, std::span<const uint8_t> data) const;

  // 32-bit little-endian values. QueryU32 needs the driver to write 4 bytes.
  bool QueryU32(uint32_t oid, uint32_t* value) const;
  bool SetU32(uint32_t oid, uint32_t value) const;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace ap
