// The device side of the boards: DeviceIoControl on a device path and its log channel, device
// restarts in the log and their injected failures, and the driver each restart loads (the
// service file of boards 0-4, the AP-mode OID of board 5).
#include <gtest/gtest.h>

#include "platform/devices.h"
#include "sim/ap_test_support.h"
#include "sim/inproc.h"
#include "sim/service.h"

namespace sim {
namespace {

using namespace adapter;
using platform::DeviceChangeResult;
using platform::DeviceStateChange;
using platform::kIoctlNdisQueryGlobalStats;
using platform::kIoctlSetBit;
using testing::ApTest;
using testing::Bytes;
using testing::SsidBytes;
using testing::U32Bytes;

class DeviceIoctl : public ApTest {
 protected:
  std::string Path(int number) { return "\\\\.\\" + Identity(number).netCfgInstanceId; }
  bool Ioctl(int number, uint32_t word, Bytes* out, uint32_t* returned,
             uint32_t code = kIoctlNdisQueryGlobalStats) {
    return world_->DeviceIoControl(Path(number), code, U32Bytes(word), *out, returned);
  }
  std::vector<RequestLogEntry> Log(int number) {
    std::vector<RequestLogEntry> log;
    world_->WithBoard(number, [&](Board& b) { log.assign(b.Log().begin(), b.Log().end()); });
    return log;
  }
  void ClearLog(int number) {
    world_->WithBoard(number, [](Board& b) { b.ClearLog(); });
  }
  std::string DriverKeyName(int number) {
    char t[8];
    std::snprintf(t, sizeof(t), "\\%04d", number);
    return std::string(platform::kNetClassGuid) + t;
  }
};

TEST_F(DeviceIoctl, SetsByBit23QueriesWithoutItAndTheLogSaysIoctl) {
  ASSERT_EQ(PlugAccessPoint(1), 0);
  ClearLog(0);
  uint32_t returned = 0;
  // A standard OID with bit 23 is a set of that OID, its data in the output buffer.
  Bytes ssid = SsidBytes(Ssid::FromText("Attic"));
  ASSERT_TRUE(Ioctl(0, OID_802_11_SSID | kIoctlSetBit, &ssid, &returned));
  EXPECT_EQ(returned, Ssid::kSize);
  EXPECT_EQ(StateLine("cell"), "\"Attic\" channel 1");
  Bytes out(Ssid::kSize, 0xEE);
  ASSERT_TRUE(Ioctl(0, OID_802_11_SSID, &out, &returned));
  EXPECT_EQ(out, SsidBytes(Ssid::FromText("Attic")));
  // A private set code carries bit 23 itself and reaches the driver as it is; so does its query.
  Bytes preamble = U32Bytes(2);
  ASSERT_TRUE(Ioctl(0, QV_OID_802_11_SET_PREAMBLE, &preamble, &returned));
  Bytes value(4, 0);
  ASSERT_TRUE(Ioctl(0, QV_OID_802_11_QUERY_PREAMBLE, &value, &returned));
  EXPECT_EQ(value, U32Bytes(2));
  // What the driver refuses is false, with nothing returned.
  Bytes bad = U32Bytes(9);
  EXPECT_FALSE(Ioctl(0, QV_OID_802_11_SET_PREAMBLE, &bad, &returned));
  EXPECT_EQ(returned, 0u);
  Bytes shortOut(3, 0);
  EXPECT_FALSE(Ioctl(0, QV_OID_802_11_QUERY_PREAMBLE, &shortOut, &returned));

  struct Logged {
    uint32_t direction, oid, status;
  };
  const Logged expected[] = {
      {kDirSet, OID_802_11_SSID, NDIS_STATUS_SUCCESS},
      {kDirQuery, OID_802_11_SSID, NDIS_STATUS_SUCCESS},
      {kDirSet, QV_OID_802_11_SET_PREAMBLE, NDIS_STATUS_SUCCESS},
      {kDirQuery, QV_OID_802_11_QUERY_PREAMBLE, NDIS_STATUS_SUCCESS},
      {kDirSet, QV_OID_802_11_SET_PREAMBLE, NDIS_STATUS_INVALID_DATA},
      {kDirQuery, QV_OID_802_11_QUERY_PREAMBLE, NDIS_STATUS_BUFFER_TOO_SHORT},
  };
  const auto log = Log(0);
  ASSERT_EQ(log.size(), std::size(expected));
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].kind, LogKind::Request) << i;
    EXPECT_EQ(log[i].channel, RequestChannel::Ioctl) << i;
    EXPECT_EQ(log[i].direction, expected[i].direction) << i;
    EXPECT_EQ(log[i].oid, expected[i].oid) << i;
    EXPECT_EQ(log[i].status, expected[i].status) << i;
  }
  EXPECT_EQ(log[0].data, SsidBytes(Ssid::FromText("Attic")));

  // The driver library's requests keep their own channel.
  ASSERT_TRUE(QueryU32(OID_802_11_RTS_THRESHOLD));
  EXPECT_EQ(Log(0).back().channel, RequestChannel::Library);
}

TEST_F(DeviceIoctl, RequestsThatNeverReachTheDriver) {
  ASSERT_EQ(PlugAccessPoint(1), 0);
  ClearLog(0);
  uint32_t returned = 7;
  Bytes out(4, 0);
  const std::string path = Path(0);
  const Bytes oid = U32Bytes(OID_802_11_RTS_THRESHOLD);
  EXPECT_FALSE(
      world_->DeviceIoControl(path, kIoctlNdisQueryGlobalStats, {oid.data(), 3}, out, &returned));
  EXPECT_EQ(returned, 0u);
  EXPECT_FALSE(world_->DeviceIoControl(path, kIoctlNdisQueryGlobalStats, {}, out, &returned));
  EXPECT_FALSE(world_->DeviceIoControl(path, 0x00170006, oid, out, &returned));
  EXPECT_FALSE(
      world_->DeviceIoControl("\\\\.\\{nobody}", kIoctlNdisQueryGlobalStats, oid, out, &returned));
  EXPECT_FALSE(world_->DeviceIoControl(Identity(0).netCfgInstanceId, kIoctlNdisQueryGlobalStats,
                                       oid, out, &returned));
  EXPECT_TRUE(Log(0).empty());
  // A disabled device answers nothing; enabled again it does.
  ASSERT_EQ(world_->ChangeState(DriverKeyName(0), DeviceStateChange::Disable),
            DeviceChangeResult::Done);
  EXPECT_FALSE(world_->DeviceIoControl(path, kIoctlNdisQueryGlobalStats, oid, out, &returned));
  ASSERT_EQ(world_->ChangeState(DriverKeyName(0), DeviceStateChange::Enable),
            DeviceChangeResult::Done);
  EXPECT_TRUE(world_->DeviceIoControl(path, kIoctlNdisQueryGlobalStats, oid, out, &returned));
  EXPECT_EQ(out, U32Bytes(2347));
}

// The platform's device file reaches the in-process board the same way.
TEST(DeviceFiles, ThePlatformsDeviceFileReachesTheBoard) {
  platform::testing::TempMachine machine;
  InProcessSimulator simulator;
  std::string error;
  ASSERT_EQ(simulator.world().Plug({5, std::nullopt, std::nullopt}, &error), 0) << error;
  const BoardIdentity id = simulator.world().Boards()[0];
  auto file = platform::DeviceFile::Open("\\\\.\\" + id.netCfgInstanceId);
  ASSERT_TRUE(file);
  Bytes mode = U32Bytes(1);
  uint32_t returned = 0;
  ASSERT_TRUE(file->IoControl(kIoctlNdisQueryGlobalStats, U32Bytes(QV_OID_802_11_SET_AP_MODE), mode,
                              &returned));
  Bytes mac(6, 0);
  ASSERT_TRUE(file->IoControl(kIoctlNdisQueryGlobalStats, U32Bytes(OID_802_3_CURRENT_ADDRESS), mac,
                              &returned));
  EXPECT_EQ(mac, Bytes(id.mac.begin(), id.mac.end()));
}

TEST_F(DeviceIoctl, RestartsAreLoggedAndInjectedFailuresChangeNothing) {
  ASSERT_EQ(PlugAccessPoint(1), 0);
  ASSERT_EQ(SetSsid("Attic"), 0u);
  ClearLog(0);
  uint32_t key = 0;
  ASSERT_TRUE(ParseOidArgument("restart", &key));
  ASSERT_EQ(key, kRestartFailureKey);
  EXPECT_FALSE(ParseOidArgument("0xFFFFFFFE", &key));
  world_->WithBoard(0, [&](Board& b) { b.InjectFailure(key, 2); });

  const uint64_t changes = world_->DeviceChanges();
  EXPECT_EQ(world_->ChangeState(DriverKeyName(0), DeviceStateChange::Disable),
            DeviceChangeResult::Failed);
  EXPECT_EQ(world_->ChangeState(DriverKeyName(0), DeviceStateChange::Disable),
            DeviceChangeResult::Failed);
  EXPECT_EQ(world_->DeviceChanges(), changes);
  EXPECT_TRUE(Identity(0).enabled);
  EXPECT_EQ(StateLine("cell"), "\"Attic\" channel 1");  // the driver never stopped
  EXPECT_EQ(world_->ChangeState(DriverKeyName(0), DeviceStateChange::Disable),
            DeviceChangeResult::Done);
  EXPECT_FALSE(Identity(0).enabled);
  EXPECT_EQ(world_->ChangeState(DriverKeyName(0), DeviceStateChange::Enable),
            DeviceChangeResult::Done);

  struct Step {
    bool enable, failed;
  };
  const Step expected[] = {{false, true}, {false, true}, {false, false}, {true, false}};
  const auto log = Log(0);
  ASSERT_EQ(log.size(), std::size(expected));
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].kind, LogKind::Restart) << i;
    EXPECT_EQ(log[i].enable, expected[i].enable) << i;
    EXPECT_EQ(log[i].failed, expected[i].failed) << i;
  }
  // Unknown devices are no restart of anything.
  EXPECT_EQ(world_->ChangeState(DriverKeyName(7), DeviceStateChange::Disable),
            DeviceChangeResult::NoSuchDevice);
}

// Board 5's one driver changes role by the AP-mode OID, with no restart; a restart brings back
// the station role.
TEST_F(DeviceIoctl, TheDualBoardSwitchesByOidAndARestartMakesItAStationAgain) {
  ASSERT_EQ(PlugAccessPoint(5), 0);  // switched by the OID
  const uint64_t changes = world_->DeviceChanges();
  EXPECT_EQ(SetU32(QV_OID_802_11_SET_AP_MODE, 2), NDIS_STATUS_INVALID_DATA);
  EXPECT_EQ(Set(QV_OID_802_11_SET_AP_MODE, {1, 0}), NDIS_STATUS_INVALID_LENGTH);
  Bytes out;
  EXPECT_EQ(Query(QV_OID_802_11_SET_AP_MODE, 4, &out), NDIS_STATUS_NOT_SUPPORTED);
  EXPECT_EQ(SetU32(QV_OID_802_11_SET_AP_MODE, 1), NDIS_STATUS_SUCCESS);  // already so
  ASSERT_EQ(SetSsid("Dual"), 0u);
  EXPECT_EQ(StateLine("cell"), "\"Dual\" channel 1");

  // Back to the station driver, which starts afresh: the cell is gone.
  ASSERT_EQ(SetU32(QV_OID_802_11_SET_AP_MODE, 0), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(Role(0), DriverRole::Station);
  EXPECT_EQ(StateLine("driver"), "station");
  EXPECT_EQ(QueryU32(OID_GEN_MEDIA_CONNECT_STATUS), kMediaDisconnected);
  EXPECT_EQ(SetU32(QV_OID_802_11_SET_AP_MODE, 1), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(StateLine("cell"), "none");
  EXPECT_EQ(world_->DeviceChanges(), changes);  // no device restart on the way

  Restart(0);
  EXPECT_EQ(Role(0), DriverRole::Station);
  EXPECT_EQ(SetU32(QV_OID_802_11_SET_AP_MODE, 1), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(Role(0), DriverRole::AccessPoint);
}

// Boards 0-4 load whatever file their service names when the device starts.
TEST_F(DeviceIoctl, ASwappedServiceFileGivesTheOtherRoleAtTheNextStart) {
  std::string error;
  ASSERT_EQ(world_->Plug({1, std::nullopt, std::nullopt}, &error), 0) << error;
  ASSERT_EQ(world_->Plug({3, std::nullopt, std::nullopt}, &error), 1) << error;
  handles_[0] = world_->OpenHandle("\\Device\\" + Identity(0).serviceName);
  EXPECT_EQ(SetU32(QV_OID_802_11_SET_AP_MODE, 1), NDIS_STATUS_NOT_SUPPORTED);
  const auto drivers = platform::DriversDirectory();
  ASSERT_TRUE(platform::CopyFileOverwrite(drivers / "nq5kap.sys", drivers / "qv50.sys"));
  EXPECT_EQ(Role(0), DriverRole::Station);  // loaded before the copy
  Restart(0);
  EXPECT_EQ(Role(0), DriverRole::AccessPoint);
  EXPECT_EQ(Role(1), DriverRole::Station);  // another service file
  EXPECT_EQ(SetU32(QV_OID_802_11_SET_AP_MODE, 0), NDIS_STATUS_NOT_SUPPORTED);

  ASSERT_TRUE(platform::CopyFileOverwrite(drivers / "nq5ksta.sys", drivers / "qv50.sys"));
  Restart(0);
  EXPECT_EQ(Role(0), DriverRole::Station);
}

}  // namespace
}  // namespace sim
