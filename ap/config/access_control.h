// MAC access control of the access point: the policy and the station list kept in the driver
// key and sent to the driver as one 264-byte block.
//
// Stored values: "AccessControlPolicy" (REG_SZ decimal, the driver's policy number) and
// "AccessControlList" (REG_MULTI_SZ, one string of 12 upper-case hex digits per station, each
// with its NUL, then the final NUL: 13 x n + 1 bytes; an empty list is an empty REG_SZ).
// The program's policy numbers (those of the web form) are 0 disabled, 1 deny, 2 allow; 1 and 2
// are swapped towards the driver, which counts 1 as "only listed" and 2 as "listed refused".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ap/config/device_channel.h"

namespace ap {

inline constexpr uint32_t kPolicyDisabled = 0;
inline constexpr uint32_t kPolicyDeny = 1;
inline constexpr uint32_t kPolicyAllow = 2;

// The list's room: the driver block's 32 entries, everywhere.
inline constexpr size_t kMaxAccessEntries = 32;
inline constexpr uint32_t kAccessListSize = 1024;  // buffer the stored list is read into
// A longer stored list is read whole up to this size; beyond it the read fails.
inline constexpr uint32_t kMaxStoredListSize = 64 * 1024;

// Program policy <-> driver policy (0 stays 0, 1 and 2 swap; the same swap both ways).
uint32_t SwapPolicy(uint32_t policy);

// A station address as stored: 12 hex digits, upper case. Takes 12 hex digits, or six pairs
// separated by ':' or '-'; nothing for anything else.
std::optional<std::string> NormalizeStationAddress(std::string_view text);

// The entries of a stored "AccessControlList" value (REG_MULTI_SZ, or the REG_SZ of an empty
// list), in their stored form: at most 32, malformed and repeated ones skipped. The walk stops at
// the first empty string (the list's end) and never leaves `data`.
std::vector<std::string> ParseStoredAccessList(std::span<const uint8_t> data);
// The REG_MULTI_SZ bytes of a list of stored entries (13 x n + 1 bytes for 12-digit entries).
std::vector<uint8_t> EncodeAccessList(const std::vector<std::string>& entries);

class AccessControl {
 public:
  AccessControl(std::string driverKeyPath, DeviceChannel channel)
      : keyPath_(std::move(driverKeyPath)), channel_(std::move(channel)) {}

  // Program policy 0 to 2 (other numbers refused): sends the block with the stored list, then
  // stores "AccessControlPolicy" (the driver number) when the driver took it.
  bool SetPolicy(uint32_t policy);
  // The stored policy as a program number; a missing (or unknown) value gives 0. False on a
  // store failure.
  bool GetPolicy(uint32_t* policy) const;
  // The stored entries as "AA:BB:CC:DD:EE:FF". Malformed and repeated stored entries are
  // skipped, and at most 32 are taken. False on a store failure.
  bool GetList(std::vector<std::string>* entries) const;
  // Appends a station (refused: malformed, already listed, or a 33rd entry), stores the list in
  // one write and sends the block. Nothing is sent when the write fails.
  bool Add(std::string_view address);
  // Removes the station (in any of the accepted forms and either case), stores the list in one
  // write and sends the block. False, changing nothing, when it is not listed.
  bool Delete(std::string_view address);

 private:
  // The stored entries in their stored form (12 digits).
  bool ReadEntries(std::vector<std::string>* entries) const;
  bool WriteEntries(const std::vector<std::string>& entries) const;
  bool ReadDriverPolicy(uint32_t* driverPolicy) const;
  bool Send(uint32_t driverPolicy, const std::vector<std::string>& entries) const;

  std::string keyPath_;
  DeviceChannel channel_;
};

}  // namespace ap
