// The connection list, sharing resets and changes, connection names and the resource texts,
// against the scripted sharing manager.
#include "ap/sharing/connections.h"

#include <gtest/gtest.h>

#include "ap/config/boards.h"
#include "ap/sharing/testing/sharing_fixture.h"
#include "platform/trace.h"

namespace ap {
namespace {

using platform::SharingType;
using testing::Connection;
using testing::Shared;
using testing::Utf16Resource;

using Strings = std::vector<std::string>;

// Runs against the fixture's scripted sharing manager, backend_.
class ConnectionsTest : public testing::SharingFixture {};

Strings Guids(const std::vector<ConnectionEntry>& list) {
  Strings out;
  for (const ConnectionEntry& e : list) out.push_back(e.guid);
  return out;
}

// Other characteristic flags do not exclude a connection; only kNccfIncomingOnly and an empty GUID
// do.
TEST_F(ConnectionsTest, ListSkipsIncomingOnlyAndUnreadableConnections) {
  backend_.SetConnections({
      Connection("{A}", "Wired Adapter", "Local Area Connection"),
      Connection("{B}", "WAN Miniport", "Incoming Connections", platform::kNccfIncomingOnly),
      Connection("", "", ""),  // its properties could not be read
      Connection("{C}", "Dial-up Modem", "Dial-up", 0x10 | 0x01),
  });
  platform::TraceCapture trace;
  const std::vector<ConnectionEntry> list = ListConnections();
  EXPECT_EQ(list, (std::vector<ConnectionEntry>{
                      {"{A}", "Wired Adapter", "Local Area Connection"},
                      {"{C}", "Dial-up Modem", "Dial-up"},
                  }));
  EXPECT_TRUE(trace.Contains("failed to get NetConnectionProps!\r\n"));
}

// Connections 0, 5, ..., 35 are incoming-only. {0} is skipped, so {1} comes first, and {38} and
// {39} are cut off.
TEST_F(ConnectionsTest, ListHoldsAtMostThirtyCountingOnlyListedOnes) {
  std::vector<platform::NetConnection> all;
  for (int i = 0; i < 40; ++i) {
    // Every fifth one only accepts calls; it takes no place in the list.
    const uint32_t ch = i % 5 == 0 ? platform::kNccfIncomingOnly : 0;
    all.push_back(
        Connection("{" + std::to_string(i) + "}", "Adapter", "C" + std::to_string(i), ch));
  }
  backend_.SetConnections(all);
  const Strings guids = Guids(ListConnections());
  ASSERT_EQ(guids.size(), kMaxListedConnections);
  EXPECT_EQ(guids.front(), "{1}");
  // 30 listed ones reach up to connection 37 (8 of 0..37 are incoming-only).
  EXPECT_EQ(guids.back(), "{37}");
}

// With no backend, every operation answers empty, false or nullopt; the backend is put back
// afterwards.
TEST_F(ConnectionsTest, NoSharingManagerMeansNoConnections) {
  platform::SetSharingBackend(nullptr);
  EXPECT_TRUE(ListConnections().empty());
  EXPECT_FALSE(EnableSharing("{A}", SharingType::Public, MatchBy::Guid));
  EXPECT_EQ(ConnectionNameOfBridge(), std::nullopt);
  platform::SetSharingBackend(&backend_);
}

// Each reset disables only its own side. {OFF} is not shared, and {OFF2}'s private type is ignored
// because it is not shared.
TEST_F(ConnectionsTest, ResetsDisableOnlyTheirSide) {
  const std::vector<platform::NetConnection> start = {
      Shared(Connection("{PUB}", "Wired", "LAN"), SharingType::Public),
      Shared(Connection("{PRIV}", "Board", "Wireless"), SharingType::Private),
      Connection("{OFF}", "Other", "Other"),
      // The type of a connection that is not shared means nothing.
      [] {
        auto c = Connection("{OFF2}", "Other2", "Other2");
        c.sharingType = SharingType::Private;
        return c;
      }(),
  };
  struct Case {
    const char* what;
    bool (*reset)();
    Strings log;
  };
  const Case cases[] = {
      {"public", ResetPublicSharing, {"disable {PUB}"}},
      {"private", ResetPrivateSharing, {"disable {PRIV}"}},
  };
  // The connections are restored and the log is cleared on each pass, so each reset starts from
  // the same state.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    backend_.SetConnections(start);
    backend_.ClearLog();
    EXPECT_TRUE(c.reset());
    EXPECT_EQ(backend_.Log(), c.log);
  }
}

// Both refusals are logged, so the first did not stop the loop. Afterwards, a private reset with
// no private connection answers true.
TEST_F(ConnectionsTest, AResetReportsARefusedChangeButTriesEveryConnection) {
  backend_.SetConnections({
      Shared(Connection("{P1}", "Wired", "LAN"), SharingType::Public),
      Shared(Connection("{P2}", "Wired #2", "LAN 2"), SharingType::Public),
  });
  backend_.FailSharingChanges(true);
  EXPECT_FALSE(ResetPublicSharing());
  EXPECT_EQ(backend_.Log(), (Strings{"disable {P1}", "disable {P2}"}));
  backend_.FailSharingChanges(false);
  EXPECT_TRUE(ResetPrivateSharing());  // nothing to do is no failure
}

// {a1} and {A1} differ only in case and carry the same device name, so a device-name match takes
// the first one, {a1}.
TEST_F(ConnectionsTest, EnableSharingMatchesExactlyAndStopsAtTheFirst) {
  backend_.SetConnections({
      Connection("{a1}", "Wired Adapter", "LAN"),
      Connection("{A1}", "Wired Adapter", "LAN 2"),
      Connection("{B2}", "802.11g PCI Wireless Network Adapter", "Wireless"),
  });
  struct Case {
    const char* what;
    std::string text;
    SharingType type;
    MatchBy match;
    bool ok;
    Strings log;
  };
  const Case cases[] = {
      {"by GUID", "{A1}", SharingType::Public, MatchBy::Guid, true, {"enable {A1} public"}},
      {"GUID case counts",
       "{B2}",
       SharingType::Private,
       MatchBy::Guid,
       true,
       {"enable {B2} private"}},
      {"by device name, first one",
       "Wired Adapter",
       SharingType::Public,
       MatchBy::DeviceName,
       true,
       {"enable {a1} public"}},
      {"device name case counts",
       "wired adapter",
       SharingType::Public,
       MatchBy::DeviceName,
       false,
       {}},
      {"a GUID is no device name", "{A1}", SharingType::Public, MatchBy::DeviceName, false, {}},
      {"part of a name", "Wired", SharingType::Public, MatchBy::DeviceName, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    backend_.ClearLog();
    EXPECT_EQ(EnableSharing(c.text, c.type, c.match), c.ok);
    EXPECT_EQ(backend_.Log(), c.log);
  }
  // A refused change makes the answer false even though {A1} matched.
  backend_.FailSharingChanges(true);
  EXPECT_FALSE(EnableSharing("{A1}", SharingType::Public, MatchBy::Guid));
}

// GUIDs compare with case, so "{b}" finds nothing; the bridge connection is found through the
// default bridge description.
TEST_F(ConnectionsTest, ConnectionNames) {
  backend_.SetConnections({
      Connection("{W}", "Wired Adapter", "Local Area Connection"),
      Connection("{B}", "Wireless 11g USB 2.0 Stick", "Wireless Network Connection"),
      Connection("{BR}", "MAC Bridge Miniport", "Network Bridge"),
  });
  EXPECT_EQ(ConnectionNameOf("{B}"), "Wireless Network Connection");
  EXPECT_EQ(ConnectionNameOf("{b}"), std::nullopt);
  EXPECT_EQ(ConnectionNameOf("{none}"), std::nullopt);
  EXPECT_EQ(ConnectionNameOfBridge(), "Network Bridge");
  EXPECT_EQ(BridgeConnectionGuid(), "{BR}");
}

// Changing the description in Sharing() changes which connection counts as the bridge, and an
// empty description matches nothing.
TEST_F(ConnectionsTest, TheBridgeConnectionFollowsTheBridgeDescription) {
  backend_.SetConnections({
      Connection("{W}", "Wired Adapter", "Local Area Connection"),
      Connection("{BR}", "Brevant MAC Bridge Miniport #2", "Network Bridge (2)"),
  });
  // The default description is found inside a longer device name.
  EXPECT_EQ(ConnectionNameOfBridge(), "Network Bridge (2)");
  // A bridge lookup read another description: only that one counts now.
  Sharing().SetBridgeDescription("Network Bridge Adapter");
  EXPECT_EQ(ConnectionNameOfBridge(), std::nullopt);
  // No description at all finds nothing rather than everything.
  Sharing().SetBridgeDescription("");
  EXPECT_EQ(ConnectionNameOfBridge(), std::nullopt);
}

TEST_F(ConnectionsTest, NoBridgeConnectionIsAFailure) {
  backend_.SetConnections({Connection("{W}", "Wired Adapter", "Local Area Connection")});
  EXPECT_EQ(ConnectionNameOfBridge(), std::nullopt);
  EXPECT_EQ(BridgeConnectionGuid(), std::nullopt);
}

// In "high bytes dropped", units 0x0141 and 0xFF42 read from unit 2 give "AB". "shorter than the
// start" has 3 bytes where 4 must be skipped. "ends exactly at the start" skips 4 of 4 bytes and
// then reads no unit.
TEST(ResourceTextTest, Table) {
  auto bytes = [](std::initializer_list<int> b) {
    std::vector<uint8_t> v;
    for (int x : b) v.push_back(static_cast<uint8_t>(x));
    return v;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    size_t firstUnit;
    std::string text;
  };
  const Case cases[] = {
      {"from the 3rd unit", Utf16Resource("Network Connections", 2), 3, "Network Connections"},
      {"from the 16th unit", Utf16Resource("Local Network", 15), 16, "Local Network"},
      {"high bytes dropped", bytes({0, 0, 'A', 0x01, 'B', 0xFF, 0, 0}), 2, "AB"},
      {"no zero unit: up to the end", bytes({0, 0, 0, 0, 'x', 0, 'y', 0}), 3, "xy"},
      {"odd last byte is no unit", bytes({0, 0, 0, 0, 'x', 0, 'y'}), 3, "x"},
      {"shorter than the start", bytes({'a', 0, 'b'}), 3, ""},
      {"ends exactly at the start", bytes({'a', 0, 'b', 0}), 3, ""},
      {"empty", {}, 1, ""},
      {"unit 0 names nothing", Utf16Resource("abc", 0), 0, ""},
      {"a zero unit at once", bytes({0, 0, 0, 0, 0, 0, 'a', 0}), 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ResourceText(c.data, c.firstUnit), c.text);
  }
}

// A 1000-unit text is cut to its first kMaxResourceText characters.
TEST(ResourceTextTest, LongTextsAreCut) {
  const std::vector<uint8_t> data = Utf16Resource(std::string(1000, 'n'), 2);
  EXPECT_EQ(ResourceText(data, 3), std::string(kMaxResourceText, 'n'));
}

// Each resource carries its text after the units that ReadOsTexts skips: 15 for the title and 2
// for the folder name.
TEST_F(ConnectionsTest, ReadsBothOsTexts) {
  WriteResource("hnetcfg.dll", "22500", Utf16Resource("Local Network", 15));
  WriteResource("ncpa.cpl", "126", Utf16Resource("Network Connections", 2));
  const OsTexts t = ReadOsTexts();
  EXPECT_EQ(t.sharingConfirmTitle, "Local Network");
  EXPECT_EQ(t.connectionsFolder, "Network Connections");
  EXPECT_EQ(Sharing().SharingConfirmTitle(), "Local Network");
  EXPECT_EQ(Sharing().ConnectionsFolderName(), "Network Connections");
}

// The folder resource has 2 bytes where 4 must be skipped, and the title resource is absent; both
// texts and the stored folder name come back empty.
TEST_F(ConnectionsTest, MissingOrShortResourcesGiveEmptyTexts) {
  WriteResource("ncpa.cpl", "126", {'N', 0});  // shorter than its text's start
  const OsTexts t = ReadOsTexts();
  EXPECT_EQ(t.sharingConfirmTitle, "");
  EXPECT_EQ(t.connectionsFolder, "");
  EXPECT_EQ(Sharing().ConnectionsFolderName(), "");
}

}  // namespace
}  // namespace ap
