/*
 * Runs adapter enumeration, opening, the list swap, AdapterLock and device search against a
 * simulated machine. Each test plugs numbered boards into a fresh SimMachine, and some change the
 * registry, OS version, injected failures or the clock before calling the code under test. The
 * first-setup flag and the platform code are process-wide, so some tests reset them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "adapter/adapter_list.h"
#include "adapter/device_search.h"
#include "adapter/driver_params.h"
#include "adapter/oids.h"
#include "adapter/platform_code.h"
#include "platform/clock.h"
#include "platform/devices.h"
#include "platform/osversion.h"
#include "platform/registry.h"
#include "platform/trace.h"
#include "sim/testing.h"

namespace adapter {
namespace {

using platform::RegRoot;
using sim::testing::SimMachine;

// The class subkey that the simulation gives adapter `number`.
std::string DriverKey(int number) {
  return std::string(sim::kNetClassKeyPath) + "\\" + AdapterNumberText(number);
}

std::vector<std::string> ListedNumbers(const AdapterList& list) {
  std::vector<std::string> out;
  for (size_t i = 0; i < list.Count(); ++i) out.push_back(list[i].info->NumberText());
  return out;
}

// Counts only requests to set the country region, not queries.
int RegionRequests(SimMachine& m, int number) {
  int n = 0;
  for (uint32_t oid : m.LoggedOids(number)) n += oid == QV_OID_802_11_SET_COUNTRY_REGION;
  return n;
}

TEST(Enumeration, SkipsAdaptersThatMatchNoProductAndGoesOn) {
  SimMachine m;
  // Wired products at numbers 0 and 2 match no description, so only numbers 1 (product 0) and 3
  // (product 5) are listed, in that order.
  m.Plug(sim::kWiredProduct);
  m.Plug(0);
  m.Plug(sim::kWiredProduct);
  m.Plug(5);
  AdapterList list = EnumerateSupportedAdapters();
  EXPECT_EQ(ListedNumbers(list), (std::vector<std::string>{"0001", "0003"}));
  EXPECT_EQ(list[0].product, 0u);
  EXPECT_EQ(list[1].product, 5u);
  EXPECT_EQ(list[0].signal, 0);
  // The entry's reference stays open after enumeration, unlike the probe handle.
  EXPECT_TRUE((*list[1].ref)->IsOpen());
}

TEST(Enumeration, DescriptionsMatchByteForByte) {
  SimMachine m;
  m.Plug(1, "802.11G PCI Wireless Network Adapter");   // differs in case only
  m.Plug(1, "802.11g PCI Wireless Network Adapter ");  // trailing blank
  m.Plug(1);
  // Neither a case difference nor a trailing blank matches, so only the third board, number 0002,
  // is listed.
  EXPECT_EQ(ListedNumbers(EnumerateSupportedAdapters()), (std::vector<std::string>{"0002"}));
}

TEST(Enumeration, KeepsAtMostTenAdapters) {
  SimMachine m;
  // Eleven matching boards: Append refuses the eleventh, so the last entry is number 0009.
  for (int i = 0; i < 11; ++i) m.Plug(2);
  AdapterList list = EnumerateSupportedAdapters();
  ASSERT_EQ(list.Count(), AdapterList::kMaxEntries);
  EXPECT_EQ(list[9].info->NumberText(), "0009");
}

TEST(Enumeration, StopsAtTheFirstNumberThatIsNotValid) {
  SimMachine m;
  m.Plug(0);
  m.Plug(0);
  m.Plug(0);
  // Without its NetworkCards entry number 1 is not valid, so number 2 is never reached.
  platform::RegKey cards;
  ASSERT_EQ(platform::RegOpenKey(RegRoot::LocalMachine, sim::kNetworkCardsPath, &cards),
            platform::RegResult::Ok);
  ASSERT_EQ(platform::RegDeleteTree(cards, "0001"), platform::RegResult::Ok);
  EXPECT_EQ(ListedNumbers(EnumerateSupportedAdapters()), (std::vector<std::string>{"0000"}));
}

TEST(Enumeration, SkipsAdaptersWhoseDriverDoesNotOpen) {
  SimMachine m;
  m.Plug(0);
  m.Plug(3);
  m.Plug(4);
  std::string error;
  ASSERT_TRUE(m.world().Unplug(0, &error));
  // Number 0 is unplugged, and number 1's first open is made to fail, so only 0002 is listed.
  m.world().WithBoard(1, [](sim::Board& b) { b.InjectFailure(sim::kOpenFailureKey, 1); });
  AdapterList list = EnumerateSupportedAdapters();
  EXPECT_EQ(ListedNumbers(list), (std::vector<std::string>{"0002"}));
  // Probing closes its handle; only the listed reference stays open.
  EXPECT_EQ(m.world().OpenHandleCount(), 1u);
}

TEST(Enumeration, UsesTheAlternativeDescriptionWhenTheFirstIsEmpty) {
  SimMachine m;
  // An empty first description makes the registry info fall back to the board's alternative
  // description.
  int n = m.Plug(4, "");
  m.world().WithBoard(n, [](sim::Board& b) {
    b.MutableIdentity().altDescription = "Wireless 11g MiniUSB 2.0 Adapter";
  });
  AdapterList list = EnumerateSupportedAdapters();
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list[0].product, 4u);
}

// Product 0 is expected to get region 2 and product 5 region 1, both in the driver key and on the
// board. The process-wide first-setup flag stays set.
TEST(Opening, FirstOpenWritesSetupAndSendsTheProductsRegion) {
  SimMachine m;
  m.Plug(0);
  m.Plug(5);
  AdapterList list = EnumerateSupportedAdapters();
  ASSERT_EQ(list.Count(), 2u);

  auto setup = platform::RegGetValue(RegRoot::LocalMachine, DriverKey(0), "Setup");
  ASSERT_TRUE(setup);
  EXPECT_EQ(setup->type, platform::REG_EXPAND_SZ);
  EXPECT_EQ(setup->data, (std::vector<uint8_t>{'1', 0}));
  EXPECT_EQ(platform::RegGetString(RegRoot::LocalMachine, DriverKey(0), "CountryRegion"), "2");
  EXPECT_EQ(platform::RegGetString(RegRoot::LocalMachine, DriverKey(1), "CountryRegion"), "1");
  uint32_t region0 = 0, region1 = 0;
  m.world().WithBoard(0, [&](sim::Board& b) { region0 = b.CountryRegion(); });
  m.world().WithBoard(1, [&](sim::Board& b) { region1 = b.CountryRegion(); });
  EXPECT_EQ(region0, 2u);
  EXPECT_EQ(region1, 1u);
  EXPECT_EQ(RegionRequests(m, 0), 1);
  EXPECT_TRUE(FirstSetupFlag());
}

TEST(Opening, AnAdapterAlreadySetUpEndsFirstRunForTheWholeProcess) {
  SimMachine m;
  m.Plug(0);
  m.Plug(1);
  // With number 0 marked, its open clears the first-setup flag, so neither adapter is sent a
  // region.
  ASSERT_TRUE(WriteDriverValue(DriverKey(0), "Setup", "1", platform::REG_EXPAND_SZ));
  AdapterList list = EnumerateSupportedAdapters();
  ASSERT_EQ(list.Count(), 2u);
  EXPECT_FALSE(FirstSetupFlag());
  EXPECT_EQ(RegionRequests(m, 0), 0);
  EXPECT_EQ(RegionRequests(m, 1), 0);
  // The later adapter still gets its "Setup" mark, but no region.
  EXPECT_EQ(platform::RegGetString(RegRoot::LocalMachine, DriverKey(1), "Setup"), "1");
  // "0" is the region value the simulation starts with; nothing overwrote it.
  EXPECT_EQ(platform::RegGetString(RegRoot::LocalMachine, DriverKey(1), "CountryRegion"), "0");
}

// The first pass writes "Setup"; the second reads it back and clears the flag, so the region
// request count stays at 1.
TEST(Opening, ALaterProcessSendsNoRegionAgain) {
  SimMachine m;
  m.Plug(0);
  EnumerateSupportedAdapters();
  ResetFirstSetupFlag();  // as a new process starts
  EnumerateSupportedAdapters();
  EXPECT_EQ(RegionRequests(m, 0), 1);
}

TEST(Opening, AFailedRegionRequestStoresNothing) {
  SimMachine m;
  m.Plug(0);
  m.world().WithBoard(0,
                      [](sim::Board& b) { b.InjectFailure(QV_OID_802_11_SET_COUNTRY_REGION, 1); });
  platform::TraceCapture trace;
  ZAdapterRef ref(0, "0000");
  EXPECT_TRUE(trace.Contains("QV_OID_802_11_SET_COUNTRY_REGION failed!\n"));
  EXPECT_EQ(platform::RegGetString(RegRoot::LocalMachine, DriverKey(0), "CountryRegion"), "0");
}

TEST(Opening, RecordsNamesHiddenFlagDriverKeyAndDosDevice) {
  SimMachine m;
  m.Plug(sim::kWiredProduct);
  m.Plug(2);
  // Hidden counts only as a 4-byte value of 1.
  platform::RegPutDword(RegRoot::LocalMachine, std::string(sim::kNetworkCardsPath) + "\\0001",
                        "Hidden", 1);
  ZAdapterRef ref(2, "0001");
  const ZAdapterRegistryInfo* info = ref->RegistryInfo();
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->Valid());
  EXPECT_TRUE(info->Hidden());
  EXPECT_EQ(info->DeviceName(), "\\Device\\" + info->ServiceName());
  EXPECT_EQ(ref->DriverKeyPath(), DriverKey(1));
  EXPECT_EQ(platform::QueryDosDevice(info->ServiceName()), info->DeviceName());

  // A Hidden value of another size does not count.
  platform::RegPutBinary(RegRoot::LocalMachine, std::string(sim::kNetworkCardsPath) + "\\0001",
                         "Hidden", {1, 0});
  // A new registry info for number 1 reads the 2-byte value and reports not hidden.
  EXPECT_FALSE(ZAdapterRegistryInfo(1).Hidden());
}

TEST(Opening, DriverKeyIsTheClassSubkeyAtTheAdapterNumbersIndex) {
  SimMachine m;
  m.Plug(0);
  m.Plug(0);
  // An extra class subkey sorting first shifts the index, as on Windows.
  platform::RegPutString(RegRoot::LocalMachine, std::string(sim::kNetClassKeyPath) + "\\#spare",
                         "x", "y");
  ZAdapterRef ref(0, "0001");
  EXPECT_EQ(ref->DriverKeyPath(), DriverKey(0));
}

TEST(Opening, OlderPlatformUsesTheServiceNameForDeviceAndDriverKey) {
  SimMachine m;
  m.Plug(3);
  // platformId 1 with major version 4 selects the older platform's naming.
  platform::OsVersionInfo v;
  v.platformId = 1;
  v.major = 4;
  v.minor = 10;
  v.build = 2222;
  ASSERT_TRUE(platform::SetOsVersion(v));
  ZAdapterRef ref(3, "0000");
  const ZAdapterRegistryInfo* info = ref->RegistryInfo();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->DeviceName(), info->ServiceName());
  EXPECT_EQ(ref->DriverKeyPath(), std::string(sim::kNetClassKeyPath) + "\\" + info->ServiceName());
  EXPECT_TRUE(ref->IsOpen());
}

// Number 0004 was never plugged; the reference is still built but has no registry info and no open
// driver.
TEST(Opening, AnInvalidNumberGivesAnAdapterWhoseRequestsAllFail) {
  SimMachine m;
  ZAdapterRef ref(0, "0004");
  EXPECT_FALSE(ref->IsOpen());
  EXPECT_EQ(ref->RegistryInfo(), nullptr);
  uint8_t mac[6];
  EXPECT_FALSE(ref->QueryOid(OID_802_3_PERMANENT_ADDRESS, mac, sizeof(mac)));
}

TEST(AdapterRef, CopyingOpensTheAdapterAgainAndDestroyingCloses) {
  SimMachine m;
  m.Plug(0);
  {
    ZAdapterRef a(0, "0000");
    ZAdapterRef b = a;
    // The copy holds its own handle, making two; leaving the scope closes both.
    EXPECT_EQ(m.world().OpenHandleCount(), 2u);
    uint8_t mac[6] = {};
    uint32_t got = 0;
    ASSERT_TRUE(b->QueryOid(OID_802_3_PERMANENT_ADDRESS, mac, sizeof(mac), &got));
    EXPECT_EQ(got, 6u);
    EXPECT_EQ(mac[0], 0x00);
    EXPECT_EQ(mac[2], 0x2E);
    EXPECT_TRUE(a->QueryOid(OID_802_3_PERMANENT_ADDRESS, mac, sizeof(mac)));
  }
  EXPECT_EQ(m.world().OpenHandleCount(), 0u);
}

TEST(AdapterRef, UnknownRequestsFailWithoutTouchingTheBuffer) {
  SimMachine m;
  m.Plug(0);
  ZAdapterRef ref(0, "0000");
  uint8_t buf[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  uint32_t got = 77;
  // An unknown OID leaves both the buffer and the byte count as they were. A known OID with a
  // 4-byte buffer, shorter than the 6-byte address, also fails.
  EXPECT_FALSE(ref->QueryOid(0x0D7100FF, buf, sizeof(buf), &got));
  EXPECT_EQ(got, 77u);
  EXPECT_EQ(buf[0], 0xAA);
  uint8_t shortBuf[4];
  EXPECT_FALSE(ref->QueryOid(OID_802_3_PERMANENT_ADDRESS, shortBuf, sizeof(shortBuf)));
}

TEST(AdapterListReplace, RefreshCopiesEntriesWithWeakSignalAndClearsTheFlag) {
  SimMachine m;
  m.Plug(0);
  m.Plug(3);
  AdapterList shell;
  ReplaceAdapterList(shell, EnumerateSupportedAdapters());
  ASSERT_EQ(shell.Count(), 2u);
  EXPECT_EQ(shell[0].signal, 0);

  SetListRefreshFlag(true);
  // With the flag set the entries are copied in with signal -100. The two copies stay open, and
  // the fresh list's handles are closed on return.
  ReplaceAdapterList(shell, EnumerateSupportedAdapters());
  ASSERT_EQ(shell.Count(), 2u);
  EXPECT_EQ(shell[0].signal, -100);
  EXPECT_EQ(shell[1].signal, -100);
  EXPECT_TRUE(shell[1].ref->Adapter().IsOpen());
  EXPECT_FALSE(ListRefreshFlag());
  EXPECT_EQ(m.world().OpenHandleCount(), 2u);  // the fresh list's handles were given back
}

TEST(AdapterLock, IsReentrantAndGivesUpOnTheClockWhileAnotherThreadHoldsIt) {
  // A virtual clock makes the 100 ms sleeps and the timed wait run without real waiting.
  platform::ScopedVirtualClock clock;
  ASSERT_TRUE(LockAdapter());
  ASSERT_TRUE(LockAdapter());  // the owner may take it again
  // Two takes and one release leave the main thread still holding the lock.
  UnlockAdapter();

  std::atomic<bool> got{true};
  uint64_t start = clock->NowMs();
  std::thread other([&] { got = LockAdapter(); });
  other.join();
  EXPECT_FALSE(got);
  // 100 ms polling for up to the limit, then a timed wait of the limit.
  EXPECT_GE(clock->NowMs() - start, 2 * kAdapterLockLimitMs);
  // Drops the last hold, so the next thread succeeds.
  UnlockAdapter();

  std::thread again([&] {
    got = LockAdapter();
    if (got) UnlockAdapter();
  });
  again.join();
  EXPECT_TRUE(got);
}

TEST(AdapterLock, ATakerWaitingOnTheHolderGetsItWhenReleased) {
  platform::ScopedVirtualClock clock;
  ASSERT_TRUE(LockAdapter());
  std::atomic<bool> got{false};
  std::thread taker([&] {
    got = LockAdapter();
    if (got) UnlockAdapter();
  });
  // Gives the taker a moment to start polling before the release.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  UnlockAdapter();
  taker.join();
  EXPECT_TRUE(got);
}

TEST(DeviceSearch, FindsTheFirstOpenablePciBoardAndItsDriverKey) {
  SimMachine m;
  // Numbers 0 and 1 are skipped, so the first match is number 2, the product 1 board, under the
  // Control class key.
  m.Plug(3);  // USB: no match for the station prefix
  m.Plug(5);  // DEV_0A21: no match either
  m.Plug(1);
  m.Plug(0);
  DeviceLocation loc;
  ASSERT_TRUE(LocateDeviceByHardwareId(kStationHardwareIdPrefix, &loc));
  std::string id = *platform::RegGetString(RegRoot::LocalMachine, DriverKey(2), "NetCfgInstanceId");
  EXPECT_EQ(loc.instanceId, id);
  EXPECT_EQ(loc.devicePath, "\\\\.\\" + id);
  EXPECT_EQ(loc.driverKeyPath, std::string("System\\CurrentControlSet\\Control\\Class\\") +
                                   platform::kNetClassGuid + "\\0002");
  EXPECT_EQ(LastLocatedDevice().devicePath, loc.devicePath);
}

TEST(DeviceSearch, SkipsDevicesWithoutInstanceIdOrThatDoNotOpen) {
  SimMachine m;
  m.Plug(0);
  m.Plug(1);
  m.Plug(2);
  platform::RegKey key;
  ASSERT_EQ(platform::RegOpenKey(RegRoot::LocalMachine, DriverKey(0), &key),
            platform::RegResult::Ok);
  // Number 0 loses its instance id and number 1 is unplugged, so the search skips both and settles
  // on number 2.
  ASSERT_EQ(platform::RegDeleteValue(key, "NetCfgInstanceId"), platform::RegResult::Ok);
  std::string error;
  ASSERT_TRUE(m.world().Unplug(1, &error));
  DeviceLocation loc;
  ASSERT_TRUE(LocateDeviceByHardwareId(kStationHardwareIdPrefix, &loc));
  EXPECT_TRUE(loc.driverKeyPath.ends_with("\\0002"));

  ASSERT_TRUE(m.world().Unplug(2, &error));
  DeviceLocation none;
  // With number 2 also gone nothing matches, and the output is left empty.
  EXPECT_FALSE(LocateDeviceByHardwareId(kStationHardwareIdPrefix, &none));
  EXPECT_TRUE(none.devicePath.empty());
}

TEST(DeviceSearch, OlderSystemsUseTheFixedDevicePathAndTheServicesClassKey) {
  SimMachine m;
  m.Plug(0);
  platform::OsVersionInfo v;
  v.platformId = 1;
  v.major = 4;
  // platformId 1 at version 4.90 gives platform code 5, below the NT5 range. The PCI board
  // therefore gets the fixed "QV50" path and the Services class key.
  v.minor = 90;
  ASSERT_TRUE(platform::SetOsVersion(v));
  // The platform code is cached process-wide, so it is recomputed here and again at the end for
  // later tests.
  ResetPlatformCode();
  ASSERT_EQ(PlatformCode(), 5);
  DeviceLocation loc;
  ASSERT_TRUE(LocateDeviceByHardwareId(kStationHardwareIdPrefix, &loc));
  EXPECT_EQ(loc.devicePath, "\\\\.\\QV50");
  EXPECT_EQ(loc.driverKeyPath, std::string("System\\CurrentControlSet\\Services\\Class\\") +
                                   platform::kNetClassGuid + "\\0000");
  ResetPlatformCode();
}

}  // namespace
}  // namespace adapter
