#include "sim/board.h"

#include <algorithm>
#include <cstdio>

#include "adapter/driver_library.h"
#include "adapter/oids.h"
#include "platform/clock.h"

namespace sim {
namespace {

// The log keeps the latest requests only; a long-running daemon must not grow without bound.
constexpr size_t kLogLimit = 4096;

// The wired card's fixed configuration (the address a user-mode network gives a guest).
constexpr const char* kWiredAddress = "10.0.2.15";
constexpr const char* kWiredGateway = "10.0.2.2";

std::string Dotted(int a, int b, int c, int d) {
  return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." +
         std::to_string(d);
}

}  // namespace

std::string DriverKeyPath(int number) {
  char text[16];
  std::snprintf(text, sizeof(text), "\\%04d", number);
  return kNetClassKeyPath + std::string(text);
}

Board::Board(BoardIdentity identity) : id_(std::move(identity)), station_(id_.mac) {
  if (!Supported()) role_ = DriverRole::None;
}

void Board::Start(DriverRole role) {
  role_ = role;
  station_.Stop(platform::NowMs());
  if (role_ != DriverRole::None) station_.Start(DriverKeyPath(id_.number));
}

void Board::Stop() {
  station_.Stop(platform::NowMs());
}

void Board::InjectFailure(uint32_t oid, int count) {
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

void Board::Append(const RequestLogEntry& entry) {
  log_.push_back(entry);
  if (log_.size() > kLogLimit) log_.pop_front();
}

void Board::Settle(const RadioEnvironment& env) {
  if (role_ != DriverRole::Station) return;
  station_.Settle(env, platform::NowMs());
  const auto& link = station_.CurrentLink();
  if (link && link->generation != leaseLink_) {
    lease_ = true;  // the DHCP client asks for a lease on every new association
    leaseLink_ = link->generation;
  }
}

uint32_t Board::Request(uint32_t direction, uint32_t oid, uint8_t* buffer, uint32_t length,
                        uint32_t* returned, const RadioEnvironment& env) {
  RequestLogEntry entry;
  entry.seq = nextSeq_++;
  entry.direction = direction;
  entry.oid = oid;
  *returned = 0;
  if (direction == adapter::kDirSet && buffer) entry.data.assign(buffer, buffer + length);
  uint32_t status;
  if (!buffer && length > 0) {
    status = NDIS_STATUS_INVALID_DATA;
  } else if (TakeFailure(oid)) {
    status = NDIS_STATUS_FAILURE;
  } else {
    status = Dispatch(direction, oid, buffer, length, returned, env);
  }
  if (status != NDIS_STATUS_SUCCESS) *returned = 0;
  if (direction == adapter::kDirQuery && status == NDIS_STATUS_SUCCESS)
    entry.data.assign(buffer, buffer + *returned);
  entry.status = status;
  Append(entry);
  Settle(env);
  return status;
}

uint32_t Board::Dispatch(uint32_t direction, uint32_t oid, uint8_t* buffer, uint32_t length,
                         uint32_t* returned, const RadioEnvironment& env) {
  const bool query = direction == adapter::kDirQuery;
  if (oid == adapter::OID_802_3_PERMANENT_ADDRESS) {
    if (!query) return NDIS_STATUS_NOT_SUPPORTED;
    if (length < id_.mac.size()) return NDIS_STATUS_BUFFER_TOO_SHORT;
    std::copy(id_.mac.begin(), id_.mac.end(), buffer);
    *returned = static_cast<uint32_t>(id_.mac.size());
    return NDIS_STATUS_SUCCESS;
  }
  const uint64_t now = platform::NowMs();
  switch (role_) {
    case DriverRole::Station:
      return query ? station_.Query(oid, buffer, length, returned, env, now)
                   : station_.Set(oid, buffer, length, returned, env, now);
    case DriverRole::AccessPoint:
      // The access-point driver shares the region setting; its own OIDs come with it.
      if (query || oid != adapter::QV_OID_802_11_SET_COUNTRY_REGION) {
        return NDIS_STATUS_NOT_SUPPORTED;
      }
      return station_.Set(oid, buffer, length, returned, env, now);
    case DriverRole::None:
      return NDIS_STATUS_NOT_SUPPORTED;
  }
  return NDIS_STATUS_NOT_SUPPORTED;
}

bool Board::AuthorizePort(bool yes) {
  return role_ == DriverRole::Station && station_.AuthorizePort(yes);
}

std::vector<std::pair<std::string, std::string>> Board::DescribeState() const {
  std::vector<std::pair<std::string, std::string>> out;
  static constexpr const char* kRoles[] = {"station", "access point", "none"};
  out.emplace_back("driver", kRoles[static_cast<int>(role_)]);
  if (role_ == DriverRole::Station) {
    auto lines = station_.Describe(platform::NowMs());
    out.insert(out.end(), lines.begin(), lines.end());
  }
  platform::IpAdapterInfo ip = IpInfo();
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
  if (!Supported()) {
    info.ipAddresses = {kWiredAddress};
    info.ipMask = "255.255.255.0";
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
  if (!Supported()) return false;
  lease_ = false;
  return true;
}

bool Board::RenewAddress() {
  const auto& link = station_.CurrentLink();
  if (!Supported() || role_ != DriverRole::Station || !link || link->OwnIbss() || !link->Usable()) {
    return false;
  }
  lease_ = true;
  return true;
}

}  // namespace sim
