// Test support for the station driver: one board (product 0, adapter 0) of an empty machine
// with the default radio environment, a virtual clock, and requests as byte vectors.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adapter/ndis.h"
#include "adapter/oids.h"
#include "common/bytes.h"
#include "platform/clock.h"
#include "platform/testing/temp_machine.h"
#include "sim/world.h"

namespace sim::testing {

using Bytes = std::vector<uint8_t>;

inline Bytes U32Bytes(uint32_t v) {
  Bytes b(4);
  common::StoreU32(b.data(), v);
  return b;
}

inline Bytes SsidBytes(const adapter::Ssid& s) {
  Bytes b(adapter::Ssid::kSize);
  s.Encode(b.data());
  return b;
}

class StationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_EQ(world_->Plug({0, std::nullopt, std::nullopt}, &error), 0) << error;
    handle_ = world_->OpenHandle("\\Device\\" + world_->Boards()[0].serviceName);
    ASSERT_NE(handle_, adapter::kInvalidDriverHandle);
  }

  uint32_t Set(uint32_t oid, Bytes bytes) {
    uint32_t got = 0;
    return world_->Request(handle_, 1, oid, bytes.empty() ? nullptr : bytes.data(),
                           static_cast<uint32_t>(bytes.size()), &got);
  }
  uint32_t SetU32(uint32_t oid, uint32_t v) { return Set(oid, U32Bytes(v)); }
  // Queries into a buffer of `length` bytes; *out gets the bytes returned.
  uint32_t Query(uint32_t oid, size_t length, Bytes* out) {
    Bytes buffer(length, 0xEE);
    uint32_t got = 0;
    uint32_t status = world_->Request(handle_, 0, oid, buffer.empty() ? nullptr : buffer.data(),
                                      static_cast<uint32_t>(length), &got);
    buffer.resize(got);
    *out = buffer;
    return status;
  }
  std::optional<uint32_t> QueryU32(uint32_t oid) {
    Bytes out;
    if (Query(oid, 4, &out) != 0 || out.size() != 4) return std::nullopt;
    return common::LoadU32(out.data());
  }
  bool Connected() { return QueryU32(adapter::OID_GEN_MEDIA_CONNECT_STATUS) == 0u; }
  std::optional<Mac> Bssid() {
    Bytes out;
    if (Query(adapter::OID_802_11_BSSID, 6, &out) != 0) return std::nullopt;
    // A successful query must return exactly one MAC address; anything else is a driver fault.
    if (out.size() != Mac().size()) {
      ADD_FAILURE() << "OID_802_11_BSSID returned " << out.size() << " bytes";
      return std::nullopt;
    }
    Mac m{};
    std::copy_n(out.begin(), m.size(), m.begin());
    return m;
  }
  uint32_t SetSsid(const std::string& ssid) {
    return Set(adapter::OID_802_11_SSID, SsidBytes(adapter::Ssid::FromText(ssid)));
  }
  // The value of one line of the board's state view.
  std::string StateLine(const std::string& name) {
    std::string value;
    world_->WithBoard(0, [&](Board& b) {
      for (const auto& [n, v] : b.DescribeState()) {
        if (n == name) value = v;
      }
    });
    return value;
  }
  std::vector<std::pair<std::string, std::string>> State() {
    std::vector<std::pair<std::string, std::string>> lines;
    world_->WithBoard(0, [&](Board& b) { lines = b.DescribeState(); });
    return lines;
  }
  Mac NetworkBssid(const std::string& ssid) { return world_->Environment().Find(ssid)->bssid; }
  void EditNetwork(const std::string& ssid, const std::function<void(Network&)>& change) {
    world_->EditEnvironment([&](RadioEnvironment& env) {
      change(*env.Find(ssid));
      return true;
    });
  }

  platform::testing::TempMachine machine_;
  platform::ScopedVirtualClock clock_;
  std::unique_ptr<World> world_ = World::CreateEmpty();
  uint64_t handle_ = 0;
};

}  // namespace sim::testing
