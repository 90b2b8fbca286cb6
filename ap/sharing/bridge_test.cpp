// The bridge lookup, the bound-to-bridge check, the busy check, the bridge install and adding and
// removing connections, against scripted cards and the scripted sharing manager.
#include "ap/sharing/bridge.h"

#include <gtest/gtest.h>

#include <set>

#include "ap/config/boards.h"
#include "ap/config/testing/fake_ap_device.h"
#include "ap/sharing/connections.h"
#include "ap/sharing/testing/bridge_infs.h"
#include "ap/sharing/testing/sharing_fixture.h"
#include "platform/inf_file.h"
#include "platform/registry.h"

namespace ap {
namespace {

using platform::RegRoot;
using Strings = std::vector<std::string>;
using testing::Connection;

// The scripted cards, counting the driver handles that are open.
class CountingDevice : public testing::FakeApDevice {
 public:
  // Remembers each handle the scripted device hands out, unless it is kInvalidDriverHandle, so
  // each later Close can be matched to one Open.
  uint64_t Open(const std::string& deviceName) override {
    const uint64_t h = FakeApDevice::Open(deviceName);
    if (h != adapter::kInvalidDriverHandle) open_.insert(h);
    return h;
  }
  void Close(uint64_t handle) override {
    ++closes_;
    // erase answers 1 only for a handle that is still open, so a second close of the same handle,
    // or of an unknown one, fails the expectation.
    EXPECT_EQ(open_.erase(handle), 1u) << "closed a handle that was not open";
    FakeApDevice::Close(handle);
  }
  size_t OpenHandles() const { return open_.size(); }
  int Closes() const { return closes_; }

 private:
  std::set<uint64_t> open_;
  int closes_ = 0;
};

// device_ is the scripted card set that the bridge lookup walks; gtest builds a new fixture for
// each test, so each test starts from no cards.
class BridgeTest : public testing::SharingFixture {
 protected:
  // A card whose driver key names the bridge miniport.
  int AddBridgeCard(const std::string& description, const std::string& matchingId = "ms_bridgemp") {
    // The card is added first, and its MatchingDeviceId is then written with matchingId, so a test
    // can give a wrong id or another case.
    const int card = device_.AddOtherAdapter(description, "ms_bridgemp");
    EXPECT_TRUE(platform::RegPutString(RegRoot::LocalMachine, device_.DriverKeyPath(card),
                                       "MatchingDeviceId", matchingId));
    return card;
  }
  // Four digits with leading zeros, e.g. 7 gives "0007", the form the lookup reports as
  // cardNumber; the eight bytes hold it with room to spare.
  static std::string Card(int n) {
    char text[8];
    std::snprintf(text, sizeof(text), "%04d", n);
    return text;
  }
  // Writes the bytes as given under REG_MULTI_SZ, so a test can store data without terminators or
  // with no bytes at all.
  void PutUpperBind(int card, const std::vector<uint8_t>& data) {
    platform::RegKey key;
    ASSERT_EQ(platform::RegCreateKey(RegRoot::LocalMachine,
                                     device_.DriverKeyPath(card) + "\\Linkage", &key),
              platform::RegResult::Ok);
    ASSERT_EQ(platform::RegSetValue(key, "UpperBind", platform::REG_MULTI_SZ, data.data(),
                                    static_cast<uint32_t>(data.size())),
              platform::RegResult::Ok);
  }
  // Each string gets its own NUL and the list gets one more, so {"Bridge", "Tcpip"} gives 14
  // bytes: Bridge, NUL, Tcpip, NUL, NUL.
  static std::vector<uint8_t> MultiSz(const Strings& strings) {
    std::vector<uint8_t> out;
    for (const std::string& s : strings) {
      out.insert(out.end(), s.begin(), s.end());
      out.push_back(0);
    }
    out.push_back(0);
    return out;
  }

  CountingDevice device_;
};

// The wired card and the card that is only described as a bridge miniport are passed over. Only
// the card whose MatchingDeviceId names the bridge is held, with one handle open until the
// release.
TEST_F(BridgeTest, FindsTheBridgeCardAndKeepsItOpenUntilReleased) {
  device_.AddOtherAdapter("Wired Adapter", "pci\\ven_8086");
  // A card that claims the bridge's description but is not the bridge miniport.
  device_.AddOtherAdapter("MAC Bridge Miniport", "root\\other");
  const int bridge = AddBridgeCard("Brevant Network Bridge");

  ASSERT_TRUE(FindBridgeAdapter());
  const auto held = Sharing().Bridge();
  ASSERT_TRUE(held);
  EXPECT_EQ(held->cardNumber, Card(bridge));
  EXPECT_EQ(held->instanceId, device_.InstanceId(bridge));
  EXPECT_EQ(held->description, "Brevant Network Bridge");
  EXPECT_EQ(Sharing().BridgeDescription(), "Brevant Network Bridge");
  EXPECT_EQ(device_.OpenHandles(), 1u);

  ReleaseBridgeAdapter();
  EXPECT_EQ(device_.OpenHandles(), 0u);
  EXPECT_FALSE(Sharing().Bridge());
  // The second release finds nothing held, so the close count stays at one.
  ReleaseBridgeAdapter();  // once only
  EXPECT_EQ(device_.Closes(), 1);
}

// Finding the same card twice closes the first handle and leaves exactly one open.
TEST_F(BridgeTest, ALaterLookupClosesTheBridgeHeldBefore) {
  AddBridgeCard("MAC Bridge Miniport");
  ASSERT_TRUE(FindBridgeAdapter());
  ASSERT_TRUE(FindBridgeAdapter());
  EXPECT_EQ(device_.OpenHandles(), 1u);
  EXPECT_EQ(device_.Closes(), 1);
}

// None of these three cards is usable: one is not present, one names the protocol's id, and one is
// a wired card. So the default description stays as it was and no handle is left open.
TEST_F(BridgeTest, CardsThatAreNotTheUsableBridge) {
  const int unplugged = AddBridgeCard("Unplugged Bridge");
  device_.SetPresent(unplugged, false);
  AddBridgeCard("Other Miniport", "ms_bridge");  // the protocol's id, not the miniport's
  device_.AddOtherAdapter("Wired Adapter", "pci\\ven_8086");
  EXPECT_FALSE(FindBridgeAdapter());
  EXPECT_FALSE(Sharing().Bridge());
  EXPECT_EQ(Sharing().BridgeDescription(), kBridgeDescription);
  EXPECT_EQ(device_.OpenHandles(), 0u);

  // The id's case does not matter; the first usable card wins.
  const int upper = AddBridgeCard("Upper Bridge", "MS_BRIDGEMP");
  AddBridgeCard("Second Bridge");
  ASSERT_TRUE(FindBridgeAdapter());
  // Card(upper) is the lower number because it was added before the second bridge card.
  EXPECT_EQ(Sharing().Bridge()->cardNumber, Card(upper));
}

// With no cards, the walk ends without a bridge.
TEST_F(BridgeTest, NoCardsNoBridge) {
  EXPECT_FALSE(FindBridgeAdapter());
}

TEST_F(BridgeTest, BoundToBridge) {
  const int card = device_.AddOtherAdapter("Wired Adapter", "pci\\ven_8086");
  // No Linkage key at all.
  EXPECT_FALSE(BoundToBridge(Card(card)));
  // A card number with no driver key at all.
  EXPECT_FALSE(BoundToBridge("0099"));

  // Makes the second string 300 bytes, so the value passes 256 bytes while its first string is
  // still "Bridge".
  std::string longSecond(300, 'x');
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    bool bound;
  };
  // Only an exact, case-sensitive first string of "Bridge" binds. A value without any NUL is read
  // to its end, and an empty value has no first string to match.
  const Case cases[] = {
      {"bound to the protocol stack", MultiSz({"Tcpip"}), false},
      {"bound to the bridge", MultiSz({"Bridge"}), true},
      {"the bridge first of two", MultiSz({"Bridge", "Tcpip"}), true},
      {"the bridge second", MultiSz({"Tcpip", "Bridge"}), false},
      {"a longer name", MultiSz({"Bridge2"}), false},
      {"case counts", MultiSz({"bridge"}), false},
      {"over 256 bytes, read whole", MultiSz({"Bridge", longSecond}), true},
      {"a first string over 256 bytes", MultiSz({std::string(300, 'B')}), false},
      {"without terminators", {'B', 'r', 'i', 'd', 'g', 'e'}, true},
      {"empty", {}, false},
  };
  // The same card's value is overwritten on each pass, so every case sees only its own data.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PutUpperBind(card, c.data);
    EXPECT_EQ(BoundToBridge(Card(card)), c.bound);
  }
}

// The scripted clock does not move, so a free lock costs no wait. The stale holder text is
// replaced with an empty one because NetCfgBusy writes the holder on every answer.
TEST_F(BridgeTest, BusyCheckOnAFreeLockTakesAndReleasesIt) {
  std::string holder = "stale";
  const uint64_t start = platform::NowMs();
  EXPECT_FALSE(NetCfgBusy(&holder));
  EXPECT_EQ(holder, "");
  EXPECT_EQ(platform::NowMs(), start);
  EXPECT_EQ(backend_.Log(),
            (Strings{"trylock Hubwell Netcfg Client", "locked Hubwell Netcfg Client",
                     "unlock Hubwell Netcfg Client"}));
  EXPECT_EQ(backend_.LockHolder(), "");
}

// The scripted clock advances by exactly kNetCfgBusyWaitMs before the probe gives up; only the try
// is logged, and the other holder keeps the lock.
TEST_F(BridgeTest, BusyCheckOnAHeldLockWaitsFifteenSeconds) {
  backend_.SetLockHolder("Network Setup Wizard");
  std::string holder;
  const uint64_t start = platform::NowMs();
  EXPECT_TRUE(NetCfgBusy(&holder));
  EXPECT_EQ(platform::NowMs() - start, kNetCfgBusyWaitMs);
  EXPECT_EQ(holder, "Network Setup Wizard");
  // Nothing of ours was released, the holder keeps it.
  EXPECT_EQ(backend_.Log(), (Strings{"trylock Hubwell Netcfg Client"}));
  EXPECT_EQ(backend_.LockHolder(), "Network Setup Wizard");
}

// Without a sharing backend, the lock request fails with no holder named, which answers free; the
// fixture's backend is put back afterwards.
TEST_F(BridgeTest, BusyCheckWithoutANetworkConfigurationAnswersFree) {
  platform::SetSharingBackend(nullptr);
  EXPECT_FALSE(NetCfgBusy());
  platform::SetSharingBackend(&backend_);
}

// The scripted INF texts name the protocol "ms_bridge" and the miniport "ms_bridgemp", the ids
// that the install tests below expect.
TEST(BridgeInfs, NameTheirComponents) {
  using platform::InfComponentId;
  using platform::InfFile;
  EXPECT_EQ(InfComponentId(InfFile::Parse(testing::kProtocolInfText)), "ms_bridge");
  EXPECT_EQ(InfComponentId(InfFile::Parse(testing::kMiniportInfText)), "ms_bridgemp");
}

// SeedInfs writes both bridge INFs where InstallBridge reads them. InstallLine builds the
// backend's log line for one install: the client name, the class GUID, the component id and the
// stored INF's name.
class BridgeInstallTest : public BridgeTest {
 protected:
  void SeedInfs() {
    WriteInf("netbrdgs.inf", testing::kProtocolInfText);
    WriteInf("netbrdgm.inf", testing::kMiniportInfText);
  }
  static std::string InstallLine(const char* classGuid, const char* id, const char* oem) {
    return std::string("install HUBWELL ") + classGuid + " " + id + " " + oem;
  }
};

// Each install has its own try, lock, install and unlock. The stored copies are named in copy
// order: oem0.inf for the protocol and oem1.inf for the miniport.
TEST_F(BridgeInstallTest, InstallsProtocolThenMiniportEachUnderTheLock) {
  SeedInfs();
  const BridgeInstallResult r = InstallBridge();
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(r.protocolId, "ms_bridge");
  EXPECT_EQ(r.miniportId, "ms_bridgemp");
  EXPECT_EQ(
      backend_.Log(),
      (Strings{"trylock HUBWELL", "locked HUBWELL",
               InstallLine(platform::kNetTransClassGuid, "ms_bridge", "oem0.inf"), "unlock HUBWELL",
               "trylock HUBWELL", "locked HUBWELL",
               InstallLine(platform::kNetClassGuid, "ms_bridgemp", "oem1.inf"), "unlock HUBWELL"}));
  // Each component was installed from its own INF, copied into the store before.
  EXPECT_EQ(backend_.InstalledInfTexts(),
            (Strings{testing::kProtocolInfText, testing::kMiniportInfText}));
  EXPECT_EQ(backend_.LockHolder(), "");
}

// The backend's answer is scripted per class GUID. Any answer other than kHresultOk and
// kNetcfgReboot counts as a refusal. A refused protocol leaves the miniport at kHresultFail even
// though its scripted answer is kHresultOk.
TEST_F(BridgeInstallTest, InstallResults) {
  using platform::kHresultFail;
  using platform::kHresultOk;
  using platform::kNetcfgReboot;
  struct Case {
    const char* what;
    uint32_t protocolAnswer, miniportAnswer;
    uint32_t protocolResult, miniportResult;
    bool ok;
  };
  const Case cases[] = {
      {"both at once", kHresultOk, kHresultOk, kHresultOk, kHresultOk, true},
      {"protocol after a restart", kNetcfgReboot, kHresultOk, kNetcfgReboot, kHresultOk, true},
      {"miniport after a restart", kHresultOk, kNetcfgReboot, kHresultOk, kNetcfgReboot, true},
      {"protocol refused: no miniport", kHresultFail, kHresultOk, kHresultFail, kHresultFail,
       false},
      {"miniport refused", kHresultOk, 0x80070002, kHresultOk, 0x80070002, false},
  };
  SeedInfs();
  // The log is cleared on each pass while the INFs stay in place, so every case installs from the
  // same files.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    backend_.SetInstallResult(platform::kNetTransClassGuid, c.protocolAnswer);
    backend_.SetInstallResult(platform::kNetClassGuid, c.miniportAnswer);
    backend_.ClearLog();
    const BridgeInstallResult r = InstallBridge();
    EXPECT_EQ(r.protocolResult, c.protocolResult);
    EXPECT_EQ(r.miniportResult, c.miniportResult);
    EXPECT_EQ(r.Ok(), c.ok);
    // The lock is given back after every install, also a failed one.
    EXPECT_EQ(backend_.LockHolder(), "");
  }
}

// The held lock makes the first install wait kNetCfgInstallWaitMs and return kNetcfgNoWriteLock;
// the miniport is never tried, and the other holder keeps the lock.
TEST_F(BridgeInstallTest, AHeldLockEndsTheInstallAfterFiveSeconds) {
  SeedInfs();
  backend_.SetLockHolder("Other Setup");
  const uint64_t start = platform::NowMs();
  const BridgeInstallResult r = InstallBridge();
  EXPECT_EQ(platform::NowMs() - start, kNetCfgInstallWaitMs);
  EXPECT_EQ(r.protocolResult, platform::kNetcfgNoWriteLock);
  EXPECT_EQ(r.miniportResult, platform::kHresultFail);
  EXPECT_FALSE(r.Ok());
  EXPECT_EQ(backend_.Log(), (Strings{"trylock HUBWELL"}));
  EXPECT_EQ(backend_.LockHolder(), "Other Setup");
  // Nothing was copied into the store either.
  EXPECT_FALSE(std::filesystem::exists(platform::WindowsDirectory() / "inf" / "oem0.inf"));
}

// Three setups in turn: no INFs, a protocol INF that names no component, and a missing miniport
// INF.
TEST_F(BridgeInstallTest, MissingOrEmptyInfsInstallNothingOfTheirs) {
  // No INF at all.
  EXPECT_FALSE(InstallBridge().Ok());
  EXPECT_TRUE(backend_.Log().empty());

  // The protocol's INF names no component: nothing is installed.
  WriteInf("netbrdgs.inf", "[Version]\nSignature=\"$Windows NT$\"\n");
  WriteInf("netbrdgm.inf", testing::kMiniportInfText);
  BridgeInstallResult r = InstallBridge();
  EXPECT_EQ(r.protocolId, "");
  EXPECT_FALSE(r.Ok());
  EXPECT_TRUE(backend_.Log().empty());

  // The miniport's INF is gone: the protocol alone is installed.
  WriteInf("netbrdgs.inf", testing::kProtocolInfText);
  // Without its INF, the miniport's id is empty, so only the protocol is installed and the
  // miniport stays at kHresultFail.
  std::filesystem::remove(platform::WindowsDirectory() / "inf" / "netbrdgm.inf");
  r = InstallBridge();
  EXPECT_EQ(r.protocolResult, platform::kHresultOk);
  EXPECT_EQ(r.miniportResult, platform::kHresultFail);
  EXPECT_FALSE(r.Ok());
  EXPECT_EQ(backend_.InstalledInfTexts(), (Strings{testing::kProtocolInfText}));
}

// The lock is taken and given back even though the INF cannot be copied; no install line is
// logged, and the result is kHresultFail.
TEST_F(BridgeInstallTest, AnInfThatCannotBeStoredInstallsNothingAndReleasesTheLock) {
  const auto inf = platform::WindowsDirectory() / "inf" / "missing.inf";
  EXPECT_EQ(InstallNetComponentFromInf(inf, platform::kNetClassGuid, "ms_bridgemp"),
            platform::kHresultFail);
  EXPECT_EQ(backend_.Log(), (Strings{"trylock HUBWELL", "locked HUBWELL", "unlock HUBWELL"}));
}

// Two connections and an ncpa.cpl resource whose folder name starts at the third unit, where
// ReadOsTexts reads it.
class BridgeMembersTest : public BridgeTest {
 protected:
  BridgeMembersTest() {
    backend_.SetConnections({
        Connection("{W}", "Wired Adapter", "Local Area Connection"),
        Connection("{B}", "802.11g PCI Wireless Network Adapter", "Wireless Network Connection"),
    });
    WriteResource("ncpa.cpl", "126", testing::Utf16Resource("Network Connections", 2));
  }
};

// ReadOsTexts must run first so that the folder name is known. The backend refuses an add for a
// member and a remove for a non-member, yet each of those calls still reaches it, as the five
// logged invokes show.
TEST_F(BridgeMembersTest, AddAndRemoveInTheConnectionsFolder) {
  ReadOsTexts();
  EXPECT_TRUE(AddToBridge("Local Area Connection"));
  EXPECT_TRUE(AddToBridge("Wireless Network Connection"));
  EXPECT_EQ(backend_.BridgeMembers(),
            (Strings{"Local Area Connection", "Wireless Network Connection"}));
  EXPECT_FALSE(AddToBridge("Local Area Connection"));  // already a member
  EXPECT_TRUE(RemoveFromBridge("Local Area Connection"));
  EXPECT_FALSE(RemoveFromBridge("Local Area Connection"));
  EXPECT_EQ(backend_.Log(), (Strings{
                                "invoke Network Connections/Local Area Connection 19",
                                "invoke Network Connections/Wireless Network Connection 19",
                                "invoke Network Connections/Local Area Connection 19",
                                "invoke Network Connections/Local Area Connection 20",
                                "invoke Network Connections/Local Area Connection 20",
                            }));
}

// Before ReadOsTexts the folder name is empty, so nothing is invoked; an unknown GUID gives an
// empty name, which is refused as well.
TEST_F(BridgeMembersTest, RefusalsThatAskNothing) {
  // The folder's name was not read yet.
  EXPECT_FALSE(AddToBridge("Local Area Connection"));
  ReadOsTexts();
  // A connection that was not found has no name.
  EXPECT_FALSE(AddToBridge(ConnectionNameOf("{none}").value_or("")));
  EXPECT_FALSE(RemoveFromBridge(""));
  EXPECT_TRUE(backend_.Log().empty());
}

// A held lock makes the backend refuse, and so does a folder name other than the one that was
// read; no connection becomes a member.
TEST_F(BridgeMembersTest, AHeldLockOrAnotherFolderRefuses) {
  ReadOsTexts();
  backend_.SetLockHolder("Other Setup");
  EXPECT_FALSE(AddToBridge("Local Area Connection"));
  backend_.SetLockHolder("");
  backend_.SetFolderName("Netzwerkverbindungen");
  EXPECT_FALSE(AddToBridge("Local Area Connection"));
  EXPECT_TRUE(backend_.BridgeMembers().empty());
}

}  // namespace
}  // namespace ap
