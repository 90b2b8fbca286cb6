#include "sim/board.h"

#include <cstring>

#include "adapter/oids.h"

namespace sim {
namespace {

// The log keeps the latest requests only; a long-running daemon must not grow without bound.
constexpr size_t kLogLimit = 4096;

uint32_t ReadU32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

Board::Board(BoardIdentity identity) : id_(std::move(identity)) {
  if (!Supported()) role_ = DriverRole::None;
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

uint32_t Board::Request(uint32_t direction, uint32_t oid, uint8_t* buffer, uint32_t length,
                        uint32_t* returned, RadioEnvironment& env) {
  RequestLogEntry entry;
  entry.seq = nextSeq_++;
  entry.direction = direction;
  entry.oid = oid;
  *returned = 0;
  if (direction == 1 && buffer) entry.data.assign(buffer, buffer + length);
  uint32_t status;
  if (!buffer && length > 0) {
    status = NDIS_STATUS_INVALID_DATA;
  } else if (TakeFailure(oid)) {
    status = NDIS_STATUS_FAILURE;
  } else {
    status = Dispatch(direction, oid, buffer, length, returned, env);
  }
  if (status != NDIS_STATUS_SUCCESS) *returned = 0;
  if (direction == 0 && status == NDIS_STATUS_SUCCESS)
    entry.data.assign(buffer, buffer + *returned);
  entry.status = status;
  Append(entry);
  return status;
}

uint32_t Board::Dispatch(uint32_t direction, uint32_t oid, uint8_t* buffer, uint32_t length,
                         uint32_t* returned, RadioEnvironment& /*env*/) {
  const bool query = direction == 0;
  switch (oid) {
    case adapter::OID_802_3_PERMANENT_ADDRESS:
      if (!query) return NDIS_STATUS_NOT_SUPPORTED;
      if (length < 6) return NDIS_STATUS_BUFFER_TOO_SHORT;
      std::memcpy(buffer, id_.mac.data(), 6);
      *returned = 6;
      return NDIS_STATUS_SUCCESS;
    case adapter::QV_OID_802_11_SET_COUNTRY_REGION:
      if (query || !Supported()) return NDIS_STATUS_NOT_SUPPORTED;
      if (length < 4) return NDIS_STATUS_INVALID_LENGTH;
      countryRegion_ = ReadU32(buffer);
      *returned = 4;
      return NDIS_STATUS_SUCCESS;
    default:
      return NDIS_STATUS_NOT_SUPPORTED;
  }
}

}  // namespace sim
