// One simulated board: its identity (what device installation saw), the state its driver holds,
// a log of every request, and failure injection.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/devices.h"
#include "platform/iphelper.h"
#include "sim/ap_driver.h"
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

// Product indexes of adapters that are no supported board: the machine's wired card, and the
// network bridge's miniport (installed as a network component, never plugged).
inline constexpr int kWiredProduct = -1;
inline constexpr int kBridgeProduct = -2;

// The wired card's fixed configuration (the address a user-mode network gives a guest).
inline constexpr const char* kWiredAddress = "10.0.2.15";
inline constexpr const char* kWiredMask = "255.255.255.0";
inline constexpr const char* kWiredGateway = "10.0.2.2";

// Adapter numbers are 0..kMaxAdapterNumber ("%4.4d" names their keys).
inline constexpr int kMaxAdapterNumber = 9999;

struct BoardIdentity {
  int number = 0;   // adapter number (install order), "%4.4d" names its keys
  int product = 0;  // 0..5, kWiredProduct or kBridgeProduct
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

// What the board's service loaded at the last device start: the role, and whether the driver
// serves both roles and switches between them by QV_OID_802_11_SET_AP_MODE.
struct DriverLoad {
  DriverRole role = DriverRole::Station;
  bool dual = false;
};

// Which way a request reached the driver: the driver library (ordinal 31) or DeviceIoControl
// on the device path.
enum class RequestChannel { Library, Ioctl };
const char* RequestChannelName(RequestChannel c);  // "library", "ioctl"

// One line of a board's log: a driver request, or a device restart step (disable or enable).
enum class LogKind { Request, Restart };
struct RequestLogEntry {
  uint64_t seq = 0;
  LogKind kind = LogKind::Request;
  RequestChannel channel = RequestChannel::Library;  // requests
  uint32_t direction = 0;                            // 0 query, 1 set
  uint32_t oid = 0;                                  // requests; 0 for a restart
  std::vector<uint8_t> data;                         // bytes sent (set) or returned (query)
  uint32_t status = 0;
  bool enable = false;  // restarts: enable (true) or disable
  bool failed = false;  // restarts: the change failed and changed nothing
};

// Failure injection keys for the open call (ordinal 17) and for device restarts (each disable or
// enable) rather than an OID.
inline constexpr uint32_t kOpenFailureKey = 0xFFFFFFFF;
inline constexpr uint32_t kRestartFailureKey = 0xFFFFFFFE;

class Board {
 public:
  explicit Board(BoardIdentity identity);

  const BoardIdentity& Identity() const { return id_; }
  BoardIdentity& MutableIdentity() { return id_; }
  bool Supported() const { return id_.product >= 0; }
  DriverRole Role() const { return role_; }
  // Device start: loads the driver `load` names, which reads its parameters from the driver key.
  // A dual driver starts in the station role.
  void Start(DriverLoad load);
  // Device stop or removal: the link or the cell goes with the driver.
  void Stop();

  // Carries one request. Query: fills at most `length` bytes of `buffer`; set: reads `length`
  // bytes. *returned gets the bytes written or read. Every request is logged with its channel.
  uint32_t Request(uint32_t direction, uint32_t oid, uint8_t* buffer, uint32_t length,
                   uint32_t* returned, const RadioEnvironment& env,
                   RequestChannel channel = RequestChannel::Library);
  // Logs one step of a device restart.
  void LogRestart(platform::DeviceStateChange change, bool failed);
  // Brings the link up to date with the environment at the platform clock's time.
  void Settle(const RadioEnvironment& env);

  // The next `count` requests of `oid` fail (count < 0: all of them; 0: stop failing).
  void InjectFailure(uint32_t oid, int count);
  // Consumes one injected failure of `key` when there is one.
  bool TakeFailure(uint32_t key);
  // Random failures: every driver request (either channel) fails with `percent` % probability
  // (0 stops), drawn from a generator seeded with `seed`, so one seed gives one sequence.
  // Requests that fail this way are counted from the board's start, across rate changes.
  void SetFailureRate(uint32_t percent, uint64_t seed);
  uint32_t FailureRate() const { return failureRate_; }
  uint64_t RandomFailures() const { return randomFailures_; }

  const std::deque<RequestLogEntry>& Log() const { return log_; }
  void ClearLog() { log_.clear(); }

  // Driver state visible to tests and `wlansim state`.
  const StationDriver& Station() const { return station_; }
  const AccessPointDriver& AccessPoint() const { return ap_; }
  // The stations of the environment judged against this board's cell (an empty list when
  // another board serves them); nothing unless the access-point driver runs.
  void SettleStations(std::span<const ClientStation> stations);
  uint32_t CountryRegion() const;
  WpaProbe Probe() const { return station_.Probe(); }
  void SetProbe(WpaProbe probe) { station_.SetProbe(probe); }
  // The authentication service's verdict on the current link; false without a link.
  bool AuthorizePort(bool yes);
  std::vector<std::pair<std::string, std::string>> DescribeState() const;

  // The operating system's IP view of the board (interface index = adapter number + 2). Supported
  // boards use DHCP: an association obtains a lease, and the leased address is there while the
  // link is usable. The wired card has a static address; the bridge's miniport has none of its
  // own (the world gives it its members' address).
  platform::IpAdapterInfo IpInfo() const;
  bool ReleaseAddress();
  bool RenewAddress();

 private:
  uint32_t Dispatch(uint32_t direction, uint32_t oid, uint8_t* buffer, uint32_t length,
                    uint32_t* returned, const RadioEnvironment& env);
  uint32_t SetApMode(bool query, const uint8_t* buffer, uint32_t length, uint32_t* read);
  // Loads the driver of role_, which reads its parameters from the driver key.
  void StartRole();
  void Append(const RequestLogEntry& entry);
  bool LeaseUsable() const;
  // One draw against the failure rate.
  bool RandomFailure();

  BoardIdentity id_;
  DriverRole role_ = DriverRole::Station;
  bool dual_ = false;
  std::map<uint32_t, int> failures_;
  uint32_t failureRate_ = 0;  // percent
  uint64_t failureSeed_ = 0;
  uint64_t failureState_ = 0;  // splitmix64 state
  uint64_t randomFailures_ = 0;
  std::deque<RequestLogEntry> log_;
  uint64_t nextSeq_ = 1;

  StationDriver station_;
  AccessPointDriver ap_;
  bool lease_ = false;
  uint64_t leaseLink_ = 0;  // generation of the link the lease was last obtained on
};

}  // namespace sim
