// Test support for the access-point driver: boards of an empty machine brought up in the
// access-point role, a virtual clock, requests as byte vectors and the stations of the
// environment.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adapter/ndis.h"
#include "adapter/oids.h"
#include "common/bytes.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/testing/temp_machine.h"
#include "sim/station_test_support.h"
#include "sim/world.h"

namespace sim::testing {

inline Bytes ConfigurationBytes(uint32_t dsConfig) {
  adapter::Configuration c;
  c.dsConfig = dsConfig;
  Bytes b(adapter::Configuration::kSize);
  c.Encode(b.data());
  return b;
}

inline Bytes AclBytes(uint32_t policy, std::vector<Mac> entries) {
  adapter::AccessControlBlock block{policy, std::move(entries)};
  Bytes b(adapter::AccessControlBlock::kSize);
  block.Encode(b.data());
  return b;
}

// The access-point form of a WEP key for `slot` (0..3), the transmit key when `transmit`.
inline Bytes ApKey(uint32_t slot, const std::string& key, bool transmit = false) {
  adapter::WepKey k{slot | (transmit ? adapter::kTransmitKey : 0), Bytes(key.begin(), key.end())};
  return adapter::EncodeApWepKey(k);
}

inline ClientStation MakeStation(uint8_t last, const std::string& ssid, const std::string& key = "",
                                 int keyIndex = 1, bool shared = false) {
  ClientStation s;
  s.mac = Mac{0x02, 0x5A, 0x00, 0x00, 0x00, last};
  s.ssid = ssid;
  s.key = key;
  s.keyIndex = keyIndex;
  s.shared = shared;
  return s;
}

class ApTest : public ::testing::Test {
 protected:
  // Plugs a board of `product` that comes up with its access-point driver: boards 0-4 with the
  // access-point file in place of their service file, board 5 switched by its AP-mode OID.
  // Returns its adapter number.
  int PlugAccessPoint(int product) {
    if (product != 5) {
      const bool usb = product == 3 || product == 4;
      const auto drivers = platform::DriversDirectory();
      EXPECT_TRUE(platform::CopyFileOverwrite(drivers / (usb ? "nq71ap.sys" : "nq5kap.sys"),
                                              drivers / (usb ? "qv50usb.sys" : "qv50.sys")));
    }
    std::string error;
    auto number = world_->Plug({product, std::nullopt, std::nullopt}, &error);
    EXPECT_TRUE(number) << error;
    if (!number) return -1;
    handles_[*number] = world_->OpenHandle("\\Device\\" + Identity(*number).serviceName);
    if (product == 5) {
      EXPECT_EQ(SetU32(adapter::QV_OID_802_11_SET_AP_MODE, 1, *number), 0u);
    }
    EXPECT_EQ(Role(*number), DriverRole::AccessPoint);
    return *number;
  }

  // Disables and enables board `number` and opens a new handle on it.
  void Restart(int number) {
    char name[8];
    std::snprintf(name, sizeof(name), "\\%04d", number);
    const std::string key = std::string(platform::kNetClassGuid) + name;
    for (auto change :
         {platform::DeviceStateChange::Disable, platform::DeviceStateChange::Enable}) {
      ASSERT_EQ(world_->ChangeState(key, change), platform::DeviceChangeResult::Done);
    }
    handles_[number] = world_->OpenHandle("\\Device\\" + Identity(number).serviceName);
  }

  BoardIdentity Identity(int number) {
    for (const auto& id : world_->Boards()) {
      if (id.number == number) return id;
    }
    ADD_FAILURE() << "no board " << number;
    return {};
  }
  DriverRole Role(int number) {
    DriverRole role = DriverRole::None;
    world_->WithBoard(number, [&](Board& b) { role = b.Role(); });
    return role;
  }

  uint32_t Set(uint32_t oid, Bytes bytes, int board = 0) {
    uint32_t got = 0;
    return world_->Request(handles_[board], adapter::kDirSet, oid,
                           bytes.empty() ? nullptr : bytes.data(),
                           static_cast<uint32_t>(bytes.size()), &got);
  }
  uint32_t SetU32(uint32_t oid, uint32_t v, int board = 0) { return Set(oid, U32Bytes(v), board); }
  uint32_t SetSsid(const std::string& ssid, int board = 0) {
    return Set(adapter::OID_802_11_SSID, SsidBytes(adapter::Ssid::FromText(ssid)), board);
  }
  uint32_t EndCell(int board = 0) {
    return Set(adapter::OID_802_11_SSID, SsidBytes(adapter::Ssid::Filled(0x1F)), board);
  }
  // Queries into a buffer of `length` bytes; *out gets the bytes returned.
  uint32_t Query(uint32_t oid, size_t length, Bytes* out, int board = 0) {
    Bytes buffer(length, 0xEE);
    uint32_t got = 0;
    uint32_t status = world_->Request(handles_[board], adapter::kDirQuery, oid,
                                      buffer.empty() ? nullptr : buffer.data(),
                                      static_cast<uint32_t>(length), &got);
    buffer.resize(got);
    *out = buffer;
    return status;
  }
  std::optional<uint32_t> QueryU32(uint32_t oid, int board = 0) {
    Bytes out;
    if (Query(oid, 4, &out, board) != 0 || out.size() != 4) return std::nullopt;
    return common::LoadU32(out.data());
  }
  // The stations QV_OID_802_11_QUERY_STA_LIST reports, in order.
  std::vector<Mac> StationList(int board = 0) {
    Bytes out;
    EXPECT_EQ(
        Query(adapter::QV_OID_802_11_QUERY_STA_LIST, adapter::StationListBlock::kSize, &out, board),
        0u);
    auto block = adapter::StationListBlock::Decode(out);
    return block ? block->stations : std::vector<Mac>{};
  }
  // The value of one line of the board's state view ("" when there is none).
  std::string StateLine(const std::string& name, int board = 0) {
    std::string value;
    world_->WithBoard(board, [&](Board& b) {
      for (const auto& [n, v] : b.DescribeState()) {
        if (n == name) value = v;
      }
    });
    return value;
  }

  void AddStations(std::vector<ClientStation> stations) {
    ASSERT_TRUE(world_->EditEnvironment([&](RadioEnvironment& env) {
      for (auto& s : stations) env.stations.push_back(std::move(s));
      return true;
    }));
  }
  void EditStation(uint8_t last, const std::function<void(ClientStation&)>& change) {
    ASSERT_TRUE(world_->EditEnvironment([&](RadioEnvironment& env) {
      ClientStation* s = env.FindStation(Mac{0x02, 0x5A, 0x00, 0x00, 0x00, last});
      if (s) change(*s);
      return s != nullptr;
    }));
  }
  // "associated" or the refusal of the station whose MAC ends in `last`.
  std::string Status(uint8_t last) {
    for (const auto& s : world_->StationStatuses()) {
      if (s.mac[5] == last) return StationRefusalName(s.refusal);
    }
    return "absent";
  }

  platform::testing::TempMachine machine_;
  platform::ScopedVirtualClock clock_;
  std::unique_ptr<World> world_ = World::CreateEmpty();
  std::map<int, uint64_t> handles_;
};

}  // namespace sim::testing
