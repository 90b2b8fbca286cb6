// The driver I/O library (D64A55): the only road to the wireless driver.
//
// The library is closed and outside the system; this header states what the callers pass and
// rely on. An implementation is installed once at start by the program's main() (the
// simulator's client) or by a test (an in-process simulated board); with none installed every
// call fails.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "common/bytes.h"

namespace platform {
class Event;
}

namespace adapter {

// Request block of ordinal 10: 48 bytes, little-endian.
//   0-19 reserved for the library; 20-23 direction (0 query, 1 set); 24-27 OID;
//   28-35 buffer address; 36-39 buffer length; 40-43 bytes returned or read (written by the
//   library, zeroed by the caller); 44-47 zeroed by the caller.
inline constexpr size_t kRequestBlockSize = 48;
inline constexpr uint32_t kDirQuery = 0;
inline constexpr uint32_t kDirSet = 1;

class RequestBlock {
 public:
  uint8_t* Bytes() { return bytes_.data(); }
  const uint8_t* Bytes() const { return bytes_.data(); }

  uint32_t Direction() const { return U32<20>(); }
  uint32_t Oid() const { return U32<24>(); }
  uint64_t BufferAddress() const { return U32<28>() | (uint64_t{U32<32>()} << 32); }
  uint32_t BufferLength() const { return U32<36>(); }
  uint32_t BytesReturned() const { return U32<40>(); }

  void SetDirection(uint32_t v) { SetU32<20>(v); }
  void SetOid(uint32_t v) { SetU32<24>(v); }
  void SetBuffer(const void* address, uint32_t length) {
    uint64_t a = reinterpret_cast<uintptr_t>(address);
    SetU32<28>(static_cast<uint32_t>(a));
    SetU32<32>(static_cast<uint32_t>(a >> 32));
    SetU32<36>(length);
  }
  void SetBytesReturned(uint32_t v) { SetU32<40>(v); }
  void ClearCounters() {
    SetU32<40>(0);
    SetU32<44>(0);
  }

 private:
  // Fields at fixed offsets, checked against the block's size when compiled.
  template <size_t At>
  uint32_t U32() const {
    static_assert(At + 4 <= kRequestBlockSize);
    return common::LoadU32(bytes_.data() + At);
  }
  template <size_t At>
  void SetU32(uint32_t v) {
    static_assert(At + 4 <= kRequestBlockSize);
    common::StoreU32(bytes_.data() + At, v);
  }
  std::array<uint8_t, kRequestBlockSize> bytes_{};
};
static_assert(sizeof(RequestBlock) == kRequestBlockSize);

// The OVERLAPPED of a request: the library signals the event when the request completes.
struct Overlapped {
  platform::Event* event = nullptr;
};

// Names block of ordinals 28 and 29: three NUL-terminated strings of 260 bytes each.
inline constexpr size_t kNameFieldSize = 260;
inline constexpr size_t kNamesBlockSize = 3 * kNameFieldSize;

class NamesBlock {
 public:
  uint8_t* Bytes() { return bytes_.data(); }
  // Each field read up to its first NUL, never past its 260 bytes.
  std::string Description() const { return common::CText(Field(0)); }
  std::string AltDescription() const { return common::CText(Field(1)); }
  std::string ServiceName() const { return common::CText(Field(2)); }
  // Stores text cut to 259 bytes plus NUL (the library side).
  void SetField(int index, const std::string& text) {
    if (index < 0 || index > 2) return;
    const std::span<uint8_t> f = Field(index);
    std::fill(f.begin(), f.end(), uint8_t{0});
    std::copy_n(text.begin(), std::min(text.size(), kNameFieldSize - 1), f.begin());
  }

 private:
  std::span<uint8_t, kNameFieldSize> Field(int index) {
    return std::span(bytes_)
        .subspan(static_cast<size_t>(index) * kNameFieldSize)
        .first<kNameFieldSize>();
  }
  std::span<const uint8_t, kNameFieldSize> Field(int index) const {
    return std::span(bytes_)
        .subspan(static_cast<size_t>(index) * kNameFieldSize)
        .first<kNameFieldSize>();
  }
  std::array<uint8_t, kNamesBlockSize> bytes_{};
};
static_assert(sizeof(NamesBlock) == kNamesBlockSize);

inline constexpr uint64_t kInvalidDriverHandle = ~uint64_t{0};
inline constexpr uint32_t kDriverStatusSuccess = 0;
// NDIS_STATUS_ADAPTER_REMOVED: the device went (unplugged or disabled).
inline constexpr uint32_t kDriverStatusAdapterRemoved = 0xC0010018;
// NDIS_STATUS_ADAPTER_NOT_READY: the driver has nothing to report yet.
inline constexpr uint32_t kDriverStatusNotReady = 0xC0010011;
// NDIS_STATUS_NOT_SUPPORTED and NDIS_STATUS_INVALID_OID: a request the driver does not know.
inline constexpr uint32_t kDriverStatusNotSupported = 0xC00000BB;
inline constexpr uint32_t kDriverStatusInvalidOid = 0xC0010017;
// Not a driver status: the request was not made because the adapter is not open.
inline constexpr uint32_t kDriverStatusClosed = 0xFFFFFFFF;

class DriverLibrary {
 public:
  virtual ~DriverLibrary() = default;
  // Ordinal 17: opens "\Device\" + service name. kInvalidDriverHandle on failure. Several
  // handles to one adapter may be open at once.
  virtual uint64_t Open(const std::string& deviceName) = 0;
  // Ordinal 19: once per successful open.
  virtual void Close(uint64_t handle) = 0;
  // Ordinal 10: carries the request described by `block` (buffer address and length inside it)
  // and returns when it is complete, with ov->event set. 0 = success; then the block's
  // bytes-returned field is valid. `one` is the constant 1.
  virtual uint32_t Request(uint64_t handle, RequestBlock* block, Overlapped* ov, uint32_t one) = 0;
  // Ordinal 2: true on the NT-family platform.
  virtual bool PlatformTest() = 0;
  // Ordinal 31: path under HKEY_LOCAL_MACHINE of the network-adapter class key.
  virtual const char* ClassKeyPath() = 0;
  // Ordinal 28: names of adapter number `number`; 0 = success and the block filled.
  virtual uint32_t AdapterNamesByNumber(NamesBlock* names, int number) = 0;
  // Ordinal 29: the same by the four-digit adapter number text.
  virtual uint32_t AdapterNamesByKey(NamesBlock* names, const char* key) = 0;
};

// The installed library (a library that fails everything when none is installed).
DriverLibrary& D64A55();
// Installs `library` (not owned); nullptr uninstalls.
void InstallDriverLibrary(DriverLibrary* library);

}  // namespace adapter
