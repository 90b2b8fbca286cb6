// One simulated board: its identity (what device installation saw), the state its driver holds,
// a log of every request, and failure injection.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "sim/radio_env.h"

namespace sim {

// NDIS status values the simulated drivers answer with.
inline constexpr uint32_t NDIS_STATUS_SUCCESS = 0;
inline constexpr uint32_t NDIS_STATUS_FAILURE = 0xC0000001;
inline constexpr uint32_t NDIS_STATUS_NOT_SUPPORTED = 0xC00000BB;
inline constexpr uint32_t NDIS_STATUS_ADAPTER_NOT_READY = 0xC0010011;
inline constexpr uint32_t NDIS_STATUS_INVALID_LENGTH = 0xC0010014;
inline constexpr uint32_t NDIS_STATUS_INVALID_DATA = 0xC0010015;
inline constexpr uint32_t NDIS_STATUS_BUFFER_TOO_SHORT = 0xC0010016;
inline constexpr uint32_t NDIS_STATUS_ADAPTER_REMOVED = 0xC0010018;

// Product index of an adapter that is no supported board (the machine's wired card).
inline constexpr int kWiredProduct = -1;

struct BoardIdentity {
  int number = 0;   // adapter number (install order), "%4.4d" names its keys
  int product = 0;  // 0..5, or kWiredProduct
  Mac mac{};
  std::vector<std::string> hardwareIds;  // most specific first
  std::string description;
  std::string altDescription;
  std::string serviceName;  // the NetCfgInstanceId on the NT family
  std::string netCfgInstanceId;
  bool present = true;
  bool enabled = true;
};

enum class DriverRole { Station, AccessPoint, None };

struct RequestLogEntry {
  uint64_t seq = 0;
  uint32_t direction = 0;  // 0 query, 1 set
  uint32_t oid = 0;
  std::vector<uint8_t> data;  // bytes sent (set) or returned (query)
  uint32_t status = 0;
};

// Failure injection key for the open call (ordinal 17) rather than an OID.
inline constexpr uint32_t kOpenFailureKey = 0xFFFFFFFF;

class Board {
 public:
  explicit Board(BoardIdentity identity);

  const BoardIdentity& Identity() const { return id_; }
  BoardIdentity& MutableIdentity() { return id_; }
  bool Supported() const { return id_.product >= 0; }
  DriverRole Role() const { return role_; }
  void SetRole(DriverRole role) { role_ = role; }

  // Carries one request. Query: fills at most `length` bytes of `buffer`; set: reads `length`
  // bytes. *returned gets the bytes written or read. Every request is logged.
  uint32_t Request(uint32_t direction, uint32_t oid, uint8_t* buffer, uint32_t length,
                   uint32_t* returned, RadioEnvironment& env);

  // The next `count` requests of `oid` fail (count < 0: all of them; 0: stop failing).
  void InjectFailure(uint32_t oid, int count);
  // Consumes one injected failure of `key` when there is one.
  bool TakeFailure(uint32_t key);

  const std::deque<RequestLogEntry>& Log() const { return log_; }
  void ClearLog() { log_.clear(); }

  // Driver state visible to tests and `wlansim state`.
  uint32_t CountryRegion() const { return countryRegion_; }

 private:
  uint32_t Dispatch(uint32_t direction, uint32_t oid, uint8_t* buffer, uint32_t length,
                    uint32_t* returned, RadioEnvironment& env);
  void Append(const RequestLogEntry& entry);

  BoardIdentity id_;
  DriverRole role_ = DriverRole::Station;
  std::map<uint32_t, int> failures_;
  std::deque<RequestLogEntry> log_;
  uint64_t nextSeq_ = 1;

  uint32_t countryRegion_ = 0;
};

}  // namespace sim
