// One simulated board: its identity (what device installation saw), the state its driver holds,
// a log of every request, and failure injection.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/iphelper.h"
#include "sim/ndis_status.h"
#include "sim/radio_env.h"
#include "sim/station_driver.h"

namespace sim {

// Registry path (HKEY_LOCAL_MACHINE) of the network-adapter class key; a board's driver key is
// the subkey named by its adapter number ("%04d").
inline constexpr const char* kNetClassKeyPath =
    "System\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}";
std::string DriverKeyPath(int number);
// What ordinals 28 and 29 answer for an adapter number that names no board (0 is success).
inline constexpr uint32_t kNamesNotFound = 1;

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
  // Device start: loads the driver `role` names, which reads its parameters from the driver key.
  void Start(DriverRole role);
  // Device stop or removal: the link goes with the driver.
  void Stop();

  // Carries one request. Query: fills at most `length` bytes of `buffer`; set: reads `length`
  // bytes. *returned gets the bytes written or read. Every request is logged.
  uint32_t Request(uint32_t direction, uint32_t oid, uint8_t* buffer, uint32_t length,
                   uint32_t* returned, const RadioEnvironment& env);
  // Brings the link up to date with the environment at the platform clock's time.
  void Settle(const RadioEnvironment& env);

  // The next `count` requests of `oid` fail (count < 0: all of them; 0: stop failing).
  void InjectFailure(uint32_t oid, int count);
  // Consumes one injected failure of `key` when there is one.
  bool TakeFailure(uint32_t key);

  const std::deque<RequestLogEntry>& Log() const { return log_; }
  void ClearLog() { log_.clear(); }

  // Driver state visible to tests and `wlansim state`.
  const StationDriver& Station() const { return station_; }
  uint32_t CountryRegion() const { return station_.CountryRegion(); }
  WpaProbe Probe() const { return station_.Probe(); }
  void SetProbe(WpaProbe probe) { station_.SetProbe(probe); }
  // The authentication service's verdict on the current link; false without a link.
  bool AuthorizePort(bool yes);
  std::vector<std::pair<std::string, std::string>> DescribeState() const;

  // The operating system's IP view of the board (interface index = adapter number + 2). Supported
  // boards use DHCP: an association obtains a lease, and the leased address is there while the
  // link is usable. The wired card has a static address.
  platform::IpAdapterInfo IpInfo() const;
  bool ReleaseAddress();
  bool RenewAddress();

 private:
  uint32_t Dispatch(uint32_t direction, uint32_t oid, uint8_t* buffer, uint32_t length,
                    uint32_t* returned, const RadioEnvironment& env);
  void Append(const RequestLogEntry& entry);
  bool LeaseUsable() const;

  BoardIdentity id_;
  DriverRole role_ = DriverRole::Station;
  std::map<uint32_t, int> failures_;
  std::deque<RequestLogEntry> log_;
  uint64_t nextSeq_ = 1;

  StationDriver station_;
  bool lease_ = false;
  uint64_t leaseLink_ = 0;  // generation of the link the lease was last obtained on
};

}  // namespace sim
