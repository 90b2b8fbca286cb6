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
#include <cstring>
#include <string>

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

  uint32_t Direction() const { return U32(20); }
  uint32_t Oid() const { return U32(24); }
  uint64_t BufferAddress() const { return U32(28) | (uint64_t{U32(32)} << 32); }
  uint32_t BufferLength() const { return U32(36); }
  uint32_t BytesReturned() const { return U32(40); }

  void SetDirection(uint32_t v) { PutU32(20, v); }
  void SetOid(uint32_t v) { PutU32(24, v); }
  void SetBuffer(const void* address, uint32_t length) {
    uint64_t a = reinterpret_cast<uintptr_t>(address);
    PutU32(28, static_cast<uint32_t>(a));
    PutU32(32, static_cast<uint32_t>(a >> 32));
    PutU32(36, length);
  }
  void SetBytesReturned(uint32_t v) { PutU32(40, v); }
  void ClearCounters() {
    PutU32(40, 0);
    PutU32(44, 0);
  }

 private:
  uint32_t U32(size_t at) const {
    return bytes_[at] | bytes_[at + 1] << 8 | bytes_[at + 2] << 16 |
           static_cast<uint32_t>(bytes_[at + 3]) << 24;
  }
  void PutU32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<uint8_t>(v >> (8 * i));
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
  std::string Description() const { return Field(0); }
  std::string AltDescription() const { return Field(1); }
  std::string ServiceName() const { return Field(2); }
  // Stores text cut to 259 bytes plus NUL (the library side).
  void SetField(int index, const std::string& text) {
    uint8_t* f = bytes_.data() + index * kNameFieldSize;
    std::memset(f, 0, kNameFieldSize);
    std::memcpy(f, text.data(), std::min(text.size(), kNameFieldSize - 1));
  }

 private:
  std::string Field(int index) const {
    const char* f = reinterpret_cast<const char*>(bytes_.data() + index * kNameFieldSize);
    return std::string(f, strnlen(f, kNameFieldSize));
  }
  std::array<uint8_t, kNamesBlockSize> bytes_{};
};
static_assert(sizeof(NamesBlock) == kNamesBlockSize);

inline constexpr uint64_t kInvalidDriverHandle = ~uint64_t{0};
inline constexpr uint32_t kDriverStatusSuccess = 0;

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
