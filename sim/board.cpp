/*
 * Simulates one adapter that runs either the station or the access-point driver, as chosen by the
 * DriverLoad given to Start. A dual driver comes up as a station and switches in place through the
 * AP-mode OID. Every request goes through Request, which logs it in a bounded log, applies
 * injected or random failures, and dispatches to the side of the current role. Each request is
 * followed by a settle of the station side against the environment, which marks a DHCP lease on
 * each new association. IpInfo derives the adapter's address from that lease and from the current
 * link.
 */
#include "sim/board.h"

#include <algorithm>
#include <cstdio>

#include "adapter/driver_library.h"
#include "adapter/oids.h"
#include "common/bytes.h"
#include "platform/clock.h"

namespace sim {
namespace {

// The log keeps the latest requests only; a long-running daemon must not grow without bound.
constexpr size_t kLogLimit = 4096;

std::string Dotted(int a, int b, int c, int d) {
  return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." +
         std::to_string(d);
}

}  // namespace

// The number is zero-padded to four digits, so adapter 7 gives kNetClassKeyPath followed by
// "\0007".
std::string DriverKeyPath(int number) {
  char text[16];
  std::snprintf(text, sizeof(text), "\\%04d", number);
  return kNetClassKeyPath + std::string(text);
}

const char* RequestChannelName(RequestChannel c) {
  switch (c) {
    case RequestChannel::Library:
      return "library";
    case RequestChannel::Ioctl:
      return "ioctl";
  }
  // A value outside the enum is reported as "library".
  return "library";
}

Board::Board(BoardIdentity identity)
    : id_(std::move(identity)), station_(id_.mac), ap_(id_.mac, id_.product) {
  // Only supported products keep a role; any other board answers no driver requests but its
  // permanent address.
  if (!Supported()) role_ = DriverRole::None;
}

void Board::Start(DriverLoad load) {
  // Both sides are stopped first, so a restart never leaves the previous role's side running.
  Stop();
  role_ = load.role;
  // A dual driver always comes up as a station, whatever role the load names; only SetApMode moves
  // it to the access-point side.
  dual_ = load.dual && role_ != DriverRole::None;
  if (dual_) role_ = DriverRole::Station;
  StartRole();
}

void Board::StartRole() {
  switch (role_) {
    case DriverRole::Station:
      station_.Start(DriverKeyPath(id_.number));
      break;
    case DriverRole::AccessPoint:
      ap_.Start(DriverKeyPath(id_.number));
      break;
    case DriverRole::None:
      break;
  }
}

void Board::Stop() {
  station_.Stop(platform::NowMs());
  ap_.Stop();
}

uint32_t Board::CountryRegion() const {
  // In the None role the station side's value is reported.
  return role_ == DriverRole::AccessPoint ? ap_.CountryRegion() : station_.CountryRegion();
}

void Board::SettleStations(std::span<const ClientStation> stations) {
  if (role_ == DriverRole::AccessPoint) ap_.SettleStations(stations);
}

void Board::LogRestart(platform::DeviceStateChange change, bool failed) {
  RequestLogEntry entry;
  entry.seq = nextSeq_++;
  entry.kind = LogKind::Restart;
  entry.enable = change == platform::DeviceStateChange::Enable;
  entry.failed = failed;
  Append(entry);
}

void Board::InjectFailure(uint32_t oid, int count) {
  // A count of 0 clears the injection. A positive count fails that many requests, so 2 fails the
  // next two. A negative count never reaches zero in TakeFailure and fails every request until
  // cleared.
  if (count == 0) {
    failures_.erase(oid);
  } else {
    failures_[oid] = count;
  }
}

bool Board::TakeFailure(uint32_t key) {
  auto it = failures_.find(key);
  if (it == failures_.end()) return false;
  if (it->second > 0 && --it->second == 0) failures_.erase(it);
  return true;
}

void Board::SetFailureRate(uint32_t percent, uint64_t seed) {
  // The state restarts from the seed, so the same seed replays the same pass/fail sequence.
  failureRate_ = std::min<uint32_t>(percent, 100);
  failureSeed_ = seed;
  failureState_ = seed;
}

bool Board::RandomFailure() {
  if (failureRate_ == 0) return false;
  // splitmix64: small, and the same sequence for a seed on every platform.
  uint64_t z = (failureState_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z ^= z >> 31;
  // A rate of 25 fails a request when z % 100 falls in 0..24; a rate of 100 fails every request.
  if (z % 100 >= failureRate_) return false;
  ++randomFailures_;
  return true;
}

void Board::Append(const RequestLogEntry& entry) {
  log_.push_back(entry);
  if (log_.size() > kLogLimit) log_.pop_front();
}

void Board::Settle(const RadioEnvironment& env) {
  // The lease flag is raised once per link generation, so repeated settles on the same association
  // do not undo a ReleaseAddress.
  if (role_ != DriverRole::Station) return;
  station_.Settle(env, platform::NowMs());
  const auto& link = station_.CurrentLink();
  if (link && link->generation != leaseLink_) {
    lease_ = true;  // the DHCP client asks for a lease on every new association
    leaseLink_ = link->generation;
  }
}

uint32_t Board::Request(uint32_t direction, uint32_t oid, uint8_t* buffer, uint32_t length,
                        uint32_t* returned, const RadioEnvironment& env, RequestChannel channel) {
  RequestLogEntry entry;
  entry.seq = nextSeq_++;
  entry.channel = channel;
  entry.direction = direction;
  entry.oid = oid;
  *returned = 0;
  // Set data is captured before dispatch, so the log shows what the caller sent.
  if (direction == adapter::kDirSet && buffer) entry.data.assign(buffer, buffer + length);
  uint32_t status;
  // This check comes before the injected failures, so a malformed call does not use one up.
  if (!buffer && length > 0) {
    status = NDIS_STATUS_INVALID_DATA;
  } else if (TakeFailure(oid) || RandomFailure()) {
    status = NDIS_STATUS_FAILURE;
  } else {
    status = Dispatch(direction, oid, buffer, length, returned, env);
  }
  // Callers never see a byte count from a failed request.
  if (status != NDIS_STATUS_SUCCESS) *returned = 0;
  if (direction == adapter::kDirQuery && status == NDIS_STATUS_SUCCESS)
    entry.data.assign(buffer, buffer + *returned);
  entry.status = status;
  Append(entry);
  // The station side settles after every request, including failed ones.
  Settle(env);
  return status;
}

uint32_t Board::Dispatch(uint32_t direction, uint32_t oid, uint8_t* buffer, uint32_t length,
                         uint32_t* returned, const RadioEnvironment& env) {
  const bool query = direction == adapter::kDirQuery;
  // The permanent address is answered in every role, including None.
  if (oid == adapter::OID_802_3_PERMANENT_ADDRESS) {
    if (!query) return NDIS_STATUS_NOT_SUPPORTED;
    if (length < id_.mac.size()) return NDIS_STATUS_BUFFER_TOO_SHORT;
    std::copy(id_.mac.begin(), id_.mac.end(), buffer);
    *returned = static_cast<uint32_t>(id_.mac.size());
    return NDIS_STATUS_SUCCESS;
  }
  // AP-mode is handled before the role switch, so the dual driver can be switched from either
  // side.
  if (oid == adapter::QV_OID_802_11_SET_AP_MODE) return SetApMode(query, buffer, length, returned);
  const uint64_t now = platform::NowMs();
  switch (role_) {
    case DriverRole::Station:
      return query ? station_.Query(oid, buffer, length, returned, env, now)
                   : station_.Set(oid, buffer, length, returned, env, now);
    case DriverRole::AccessPoint:
      return query ? ap_.Query(oid, buffer, length, returned)
                   : ap_.Set(oid, buffer, length, returned);
    case DriverRole::None:
      return NDIS_STATUS_NOT_SUPPORTED;
  }
  return NDIS_STATUS_NOT_SUPPORTED;
}

// The dual driver changes role in place: 1 loads its access-point side, 0 its station side, each
// starting from its power-on values. A driver of one role knows no such request.
uint32_t Board::SetApMode(bool query, const uint8_t* buffer, uint32_t length, uint32_t* read) {
  if (query || !dual_) return NDIS_STATUS_NOT_SUPPORTED;
  // A buffer shorter than four bytes gives INVALID_LENGTH; any value above 1 is refused.
  const auto value = common::U32At({buffer, length}, 0);
  if (!value) return NDIS_STATUS_INVALID_LENGTH;
  if (*value > 1) return NDIS_STATUS_INVALID_DATA;
  const DriverRole wanted = *value == 1 ? DriverRole::AccessPoint : DriverRole::Station;
  // Asking for the current role is a no-op that keeps its settings. A change restarts the new side
  // from its power-on values.
  if (wanted != role_) {
    Stop();
    role_ = wanted;
    StartRole();
  }
  *read = 4;
  return NDIS_STATUS_SUCCESS;
}

bool Board::AuthorizePort(bool yes) {
  return role_ == DriverRole::Station && station_.AuthorizePort(yes);
}

std::vector<std::pair<std::string, std::string>> Board::DescribeState() const {
  std::vector<std::pair<std::string, std::string>> out;
  // The table is indexed by the enum's numeric value, so it relies on DriverRole listing Station,
  // AccessPoint and None in that order.
  static constexpr const char* kRoles[] = {"station", "access point", "none"};
  out.emplace_back("driver", kRoles[static_cast<int>(role_)]);
  if (role_ == DriverRole::Station) {
    auto lines = station_.Describe(platform::NowMs());
    out.insert(out.end(), lines.begin(), lines.end());
  } else if (role_ == DriverRole::AccessPoint) {
    auto lines = ap_.Describe();
    out.insert(out.end(), lines.begin(), lines.end());
  }
  // The line appears once a rate is set or failures have happened. With rate 0 after earlier
  // failures, it reads "off" with the count.
  if (failureRate_ > 0 || randomFailures_ > 0) {
    out.emplace_back("random failures",
                     (failureRate_ > 0 ? std::to_string(failureRate_) + " % of requests (seed " +
                                             std::to_string(failureSeed_) + ")"
                                       : std::string("off")) +
                         ", " + std::to_string(randomFailures_) + " failed so far");
  }
  platform::IpAdapterInfo ip = IpInfo();
  // Every branch of IpInfo sets at least one address, so front() always has an element.
  out.emplace_back(
      "IP address",
      ip.ipAddresses.front() +
          (ip.dhcpEnabled ? (lease_ ? " (DHCP, lease held)" : " (DHCP, no lease)") : " (static)"));
  return out;
}

bool Board::LeaseUsable() const {
  const auto& link = station_.CurrentLink();
  return role_ == DriverRole::Station && lease_ && link && !link->OwnIbss() && link->Usable();
}

platform::IpAdapterInfo Board::IpInfo() const {
  platform::IpAdapterInfo info;
  info.index = static_cast<uint32_t>(id_.number) + 2;
  info.name = id_.netCfgInstanceId;
  info.description = id_.description;
  info.address = id_.mac;
  // The bridge product always reports an unassigned DHCP address.
  if (id_.product == kBridgeProduct) {
    info.ipAddresses = {"0.0.0.0"};
    info.dhcpEnabled = true;
    return info;
  }
  // Unsupported boards act as the wired adapter with a fixed static address.
  if (!Supported()) {
    info.ipAddresses = {kWiredAddress};
    info.ipMask = kWiredMask;
    info.gateway = kWiredGateway;
    info.dhcpEnabled = false;
    return info;
  }
  info.dhcpEnabled = true;
  if (!LeaseUsable()) {
    info.ipAddresses = {"0.0.0.0"};
    return info;
  }
  // Each network of the environment is its own /24; the host part follows the adapter number.
  const int subnet = 10 + station_.CurrentLink()->networkIndex % 246;
  info.ipAddresses = {Dotted(192, 168, subnet, 100 + id_.number % 155)};
  info.ipMask = "255.255.255.0";
  info.gateway = Dotted(192, 168, subnet, 1);
  info.dhcpServer = info.gateway;
  return info;
}

bool Board::ReleaseAddress() {
  // A release clears the lease in any role. The next new association sets it again in Settle.
  if (!Supported()) return false;
  lease_ = false;
  return true;
}

bool Board::RenewAddress() {
  const auto& link = station_.CurrentLink();
  // These are the conditions of LeaseUsable without the lease itself, which a successful renew
  // supplies.
  if (!Supported() || role_ != DriverRole::Station || !link || link->OwnIbss() || !link->Usable()) {
    return false;
  }
  lease_ = true;
  return true;
}

}  // namespace sim
