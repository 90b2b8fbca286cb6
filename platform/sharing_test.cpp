/*
 * Tests the sharing calls against FakeSharing, a backend that records each call as a line of text
 * and holds a write lock that lets go at a set time of the platform clock. Each test runs in a
 * fixture that gives a temporary machine (its Windows and system directories), a virtual clock and
 * one FakeSharing; calls reach it only after SetSharingBackend, and TearDown removes it. The lock
 * test checks time waited and tries made, the store tests check which oemN.inf each INF lands in
 * and what the store holds afterwards, and the resource tests check size bounds and name checks.
 */
#include "platform/sharing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/testing/temp_machine.h"

namespace platform {
namespace {

// A sharing backend that records the calls and keeps a write lock that can be freed at a given
// time of the platform clock.
class FakeSharing : public SharingBackend {
 public:
  std::vector<NetConnection> connections;
  std::string lockHolder;
  std::optional<uint64_t> freeAtMs;  // the holder lets go at this time
  // Counts every TryLockNetCfg call, the successful one included, so the lock test can check how
  // many polls AcquireNetCfgWriteLock made.
  int lockTries = 0;
  std::vector<std::string> calls;
  // Returned unchanged by InstallComponent; a success code by default, so a forwarded install
  // differs from the kHresultFail seen with no backend.
  uint32_t installResult = kNetcfgReboot;
  // What EnableSharing, DisableSharing and InvokeConnectionCommand return; the call is recorded
  // either way.
  bool answer = true;

  std::vector<NetConnection> Connections() override { return connections; }
  bool EnableSharing(const std::string& guid, SharingType type) override {
    calls.push_back("enable " + guid + " " + std::to_string(static_cast<int>(type)));
    return answer;
  }
  bool DisableSharing(const std::string& guid) override {
    calls.push_back("disable " + guid);
    return answer;
  }
  bool TryLockNetCfg(const std::string& client, std::string* holder) override {
    ++lockTries;
    // The holder lets go before the check, so any try at or after freeAtMs takes the lock; with
    // freeAtMs at 250 and tries every 100 ms, the try at 300 is the first to succeed.
    if (freeAtMs && NowMs() >= *freeAtMs) lockHolder.clear();
    if (lockHolder.empty() || lockHolder == client) {
      lockHolder = client;
      return true;
    }
    *holder = lockHolder;
    return false;
  }
  void UnlockNetCfg(const std::string& client) override {
    // Recorded even when `client` is not the holder, so the call list shows every release.
    calls.push_back("unlock " + client);
    if (lockHolder == client) lockHolder.clear();
  }
  uint32_t InstallComponent(const std::string& client, const std::string& classGuid,
                            const std::string& componentId,
                            const std::filesystem::path& oemInf) override {
    calls.push_back("install " + client + " " + classGuid + " " + componentId + " " +
                    oemInf.string());
    return installResult;
  }
  bool InvokeConnectionCommand(const std::string& folderName, const std::string& connectionName,
                               int command) override {
    calls.push_back("invoke " + folderName + "|" + connectionName + "|" + std::to_string(command));
    return answer;
  }
};

class SharingTest : public ::testing::Test {
 protected:
  // The backend is one process-wide pointer; clearing it stops the next test from starting with a
  // pointer to this fixture's destroyed fake, and the first test asserts that it starts as
  // nullptr.
  void TearDown() override { SetSharingBackend(nullptr); }

  testing::TempMachine machine_;
  // The exact waits expected in the lock test assume Sleep moves NowMs forward by exactly the time
  // slept.
  ScopedVirtualClock clock_;
  FakeSharing fake_;
};

void WriteBytes(const std::filesystem::path& file, const std::string& data) {
  std::filesystem::create_directories(file.parent_path());
  // Binary mode keeps every byte, including the NUL bytes of the resource test.
  std::ofstream(file, std::ios::binary) << data;
}

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(SharingTest, WithoutABackendThereIsNothingAndEveryChangeFails) {
  ASSERT_EQ(GetSharingBackend(), nullptr);
  EXPECT_TRUE(EnumEveryConnection().empty());
  EXPECT_FALSE(EnableConnectionSharing("{A}", SharingType::Public));
  EXPECT_FALSE(DisableConnectionSharing("{A}"));
  // Starts non-empty to show the holder is cleared even when there is no backend to ask.
  std::string holder = "stale";
  const uint64_t before = NowMs();
  EXPECT_FALSE(AcquireNetCfgWriteLock("HUBWELL", 5000, &holder));
  EXPECT_EQ(holder, "");
  EXPECT_EQ(NowMs(), before);  // nothing to wait for
  ReleaseNetCfgWriteLock("HUBWELL");
  EXPECT_EQ(InstallNetComponent("HUBWELL", kNetTransClassGuid, "ms_bridge", "/x/oem0.inf"),
            kHresultFail);
  EXPECT_FALSE(InvokeConnectionCommand("Network Connections", "LAN", kBridgeAddCommand));
}

TEST_F(SharingTest, CallsReachTheInstalledBackendWithTheirArguments) {
  // The second connection carries the incoming-only bit, checked below to show characteristics
  // come through unchanged.
  fake_.connections = {
      {"{G1}", "Wired Card", "Local Area Connection", 0, true, SharingType::Private},
      {"{G2}", "Dial-in", "Incoming", kNccfIncomingOnly, false, SharingType::Public}};
  SetSharingBackend(&fake_);
  EXPECT_EQ(GetSharingBackend(), &fake_);
  const auto list = EnumEveryConnection();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "Local Area Connection");
  EXPECT_EQ(list[1].characteristics, kNccfIncomingOnly);

  EXPECT_TRUE(EnableConnectionSharing("{G1}", SharingType::Private));
  EXPECT_TRUE(DisableConnectionSharing("{G2}"));
  EXPECT_EQ(InstallNetComponent("HUBWELL", kNetTransClassGuid, "ms_bridge", "/w/inf/oem1.inf"),
            kNetcfgReboot);
  EXPECT_TRUE(InvokeConnectionCommand("Network Connections", "LAN", kBridgeRemoveCommand));
  ReleaseNetCfgWriteLock("HUBWELL");
  // From here the backend refuses; refused calls still appear in the call list, so the false
  // results come from the backend and not from a skipped call.
  fake_.answer = false;
  EXPECT_FALSE(EnableConnectionSharing("{G1}", SharingType::Public));
  EXPECT_FALSE(InvokeConnectionCommand("Network Connections", "LAN", kBridgeAddCommand));
  // Connection listing and lock tries are not recorded, so the list holds the seven changing calls
  // in order; a sharing type appears as its enum value (Private 1, Public 0) and a command as its
  // number (20 remove, 19 add).
  EXPECT_EQ(fake_.calls,
            (std::vector<std::string>{
                "enable {G1} 1", "disable {G2}",
                std::string("install HUBWELL ") + kNetTransClassGuid + " ms_bridge /w/inf/oem1.inf",
                "invoke Network Connections|LAN|20", "unlock HUBWELL", "enable {G1} 0",
                "invoke Network Connections|LAN|19"}));

  SetSharingBackend(nullptr);
  EXPECT_TRUE(EnumEveryConnection().empty());
}

TEST_F(SharingTest, TheWriteLockIsTriedAgainEveryStepUntilTheTimeOut) {
  struct Case {
    std::string name;
    std::string heldBy;
    std::optional<uint64_t> freedAfterMs;
    uint32_t timeoutMs;
    bool taken;
    uint64_t waitedMs;
    int tries;
  };
  // With 100 ms steps: freed after 250 ms, tries at 0, 100, 200 and 300 make 4 tries and 300 ms
  // waited; never freed with 5000 ms, tries at every step up to 5000 make 51; a 250 ms time-out
  // tries at 0, 100 and 200, then sleeps only 50 ms for a last try at 250; freed at 1001 with a
  // 1000 ms time-out gives 11 tries and a refusal.
  for (const Case& c : std::vector<Case>{
           {"free", "", std::nullopt, 5000, true, 0, 1},
           {"ours already", "HUBWELL", std::nullopt, 5000, true, 0, 1},
           {"freed after 300 ms", "Other Client", 300, 5000, true, 300, 4},
           {"freed after 250 ms", "Other Client", 250, 5000, true, 300, 4},
           {"never freed", "Other Client", std::nullopt, 5000, false, 5000, 51},
           {"time-out between steps", "Other Client", std::nullopt, 250, false, 250, 4},
           {"no wait", "Other Client", std::nullopt, 0, false, 0, 1},
           {"freed just too late", "Other Client", 1001, 1000, false, 1000, 11},
       }) {
    FakeSharing fake;
    fake.lockHolder = c.heldBy;
    // The virtual clock keeps running across cases, so the release time is set from the current
    // time.
    if (c.freedAfterMs) fake.freeAtMs = NowMs() + *c.freedAfterMs;
    SetSharingBackend(&fake);
    std::string holder = "stale";
    const uint64_t start = NowMs();
    EXPECT_EQ(AcquireNetCfgWriteLock("HUBWELL", c.timeoutMs, &holder), c.taken) << c.name;
    EXPECT_EQ(NowMs() - start, c.waitedMs) << c.name;
    EXPECT_EQ(fake.lockTries, c.tries) << c.name;
    // A taken lock leaves holder empty because AcquireNetCfgWriteLock clears it first; a refusal
    // replaces "stale" with the other client's name.
    EXPECT_EQ(holder, c.taken ? "" : c.heldBy) << c.name;
    // A refusal leaves the other client's lock in place.
    EXPECT_EQ(fake.lockHolder, c.taken ? "HUBWELL" : c.heldBy) << c.name;
    SetSharingBackend(nullptr);
  }
  // The holder's name is optional.
  fake_.lockHolder = "Other Client";
  SetSharingBackend(&fake_);
  // With no holder pointer the refusal is still just false, with nothing written back.
  EXPECT_FALSE(AcquireNetCfgWriteLock("HUBWELL", 100));
}

TEST_F(SharingTest, OemCopiesTakeTheFirstFreeNumberAndReuseEqualCopies) {
  const auto store = WindowsDirectory() / "inf";
  const auto sources = TempDirectory() / "sources";
  WriteBytes(sources / "netbrdgs.inf", "[Version]\nservice\n");
  WriteBytes(sources / "netbrdgm.inf", "[Version]\nminiport\n");
  WriteBytes(sources / "other.inf", "[Version]\nother\n");
  // Taken numbers, whatever the case of their names; oem01.inf is no store name.
  WriteBytes(store / "oem0.inf", "[Version]\nforeign 0\n");
  WriteBytes(store / "OEM2.INF", "[Version]\nforeign 2\n");
  WriteBytes(store / "oem01.inf", "[Version]\nother\n");
  WriteBytes(store / "oem9.inf", "[Version]\nother\n");
  WriteBytes(store / "oem7.inf", "[Version]\nother\n");

  struct Step {
    std::string source;
    std::filesystem::path stored;
  };
  // At the start numbers 0, 2 (OEM2.INF), 7 and 9 are taken and oem01.inf is ignored. netbrdgs.inf
  // gets 1, the first free; netbrdgm.inf skips 2 and gets 3. Repeating a source finds its earlier
  // copy before any free number is sought. other.inf matches both oem7 and oem9, and stored copies
  // are compared in increasing number, so oem7 is returned; oem01.inf holds the same bytes but is
  // not a store name.
  for (const Step& s : std::vector<Step>{
           {"netbrdgs.inf", store / "oem1.inf"},
           {"netbrdgm.inf", store / "oem3.inf"},
           {"netbrdgs.inf", store / "oem1.inf"},  // the same bytes again: the same copy
           {"netbrdgm.inf", store / "oem3.inf"},
           {"other.inf", store / "oem7.inf"},  // the lowest of two equal stored copies
       }) {
    EXPECT_EQ(SetupCopyOEMInf(sources / s.source), s.stored) << s.source;
    EXPECT_EQ(ReadBytes(s.stored), ReadBytes(sources / s.source)) << s.source;
  }
  // A changed INF is a new copy; the old one stays.
  WriteBytes(sources / "netbrdgs.inf", "[Version]\nservice v2\n");
  // Numbers 0 to 3 are taken by now, so the changed bytes match no copy and take the next free
  // number, 4.
  EXPECT_EQ(SetupCopyOEMInf(sources / "netbrdgs.inf"), store / "oem4.inf");
  EXPECT_EQ(ReadBytes(store / "oem1.inf"), "[Version]\nservice\n");
  EXPECT_EQ(ReadBytes(store / "OEM2.INF"), "[Version]\nforeign 2\n");

  // Nothing else is left in the store (no half-written or reserved files).
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(store)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  // The five names placed at the start plus oem1, oem3 and oem4; the reused copies added no names.
  EXPECT_EQ(names, (std::vector<std::string>{"OEM2.INF", "oem0.inf", "oem01.inf", "oem1.inf",
                                             "oem3.inf", "oem4.inf", "oem7.inf", "oem9.inf"}));
}

TEST_F(SharingTest, OemCopiesFailWhenTheInfCannotBeReadOrStored) {
  const auto sources = TempDirectory() / "sources";
  // One byte over the bound ReadFileBounded applies here; limit.inf, exactly 1 MiB, is still read.
  WriteBytes(sources / "big.inf", std::string(1024 * 1024 + 1, ';'));
  WriteBytes(sources / "limit.inf", std::string(1024 * 1024, ';'));
  // A folder and a FIFO carry the .inf name but are not regular files and must be refused; a read
  // that waited on the FIFO for a writer would hang the test.
  std::filesystem::create_directories(sources / "folder.inf");
  ASSERT_EQ(::mkfifo((sources / "fifo.inf").c_str(), 0600), 0);
  for (const char* name : {"missing.inf", "big.inf", "folder.inf", "fifo.inf"}) {
    EXPECT_EQ(SetupCopyOEMInf(sources / name), std::nullopt) << name;
  }
  // The store is empty on a fresh machine, so the first copy is oem0.inf.
  EXPECT_EQ(SetupCopyOEMInf(sources / "limit.inf"), WindowsDirectory() / "inf" / "oem0.inf");

  // The store cannot be made: a file stands where its folder should be.
  std::filesystem::remove_all(WindowsDirectory() / "inf");
  WriteBytes(WindowsDirectory() / "inf", "not a folder");
  EXPECT_EQ(SetupCopyOEMInf(sources / "limit.inf"), std::nullopt);
}

TEST_F(SharingTest, ModuleResourcesAreBoundedFilesOfTheSystemDirectory) {
  const auto folder = SystemDirectory() / "hnetcfg.dll.rsrc";
  // Built with an explicit length so the leading and inner NUL bytes are kept; the loaded bytes
  // must match all 14.
  const std::string text("\0\0T\0i\0t\0l\0e\0\0\0", 14);
  WriteBytes(folder / "22500", text);
  // Exactly kMaxResourceSize bytes is accepted; the next file, one byte longer, is refused.
  WriteBytes(folder / "limit", std::string(kMaxResourceSize, 'r'));
  WriteBytes(folder / "big", std::string(kMaxResourceSize + 1, 'r'));
  std::filesystem::create_directories(folder / "folder");
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);

  auto loaded = LoadModuleResource("hnetcfg.dll", "22500");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(std::string(loaded->begin(), loaded->end()), text);
  loaded = LoadModuleResource("hnetcfg.dll", "limit");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->size(), kMaxResourceSize);
  // 126 has no file, big is over the bound, and a folder or FIFO is not a readable file.
  for (const char* name : {"126", "big", "folder", "fifo"}) {
    EXPECT_EQ(LoadModuleResource("hnetcfg.dll", name), std::nullopt) << name;
  }
  // A module with no .rsrc folder at all.
  EXPECT_EQ(LoadModuleResource("ncpa.cpl", "126"), std::nullopt);
}

// Module and resource names are plain file names: each bad name below would reach an existing
// file if it were used as a path.
TEST_F(SharingTest, ModuleResourceNamesThatAreNotPlainFileNamesAreRefused) {
  const auto system = SystemDirectory();
  WriteBytes(system / "secret", "outside");
  WriteBytes(system / "hnetcfg.dll.rsrc" / "126", "plain");
  WriteBytes(system / "hnetcfg.dll.rsrc" / "sub" / "126", "nested");
  WriteBytes(system / "hnetcfg.dll.rsrc" / "a\\b", "backslash");
  // Files where a module name with a folder part, or an empty module name, would lead.
  WriteBytes(system / "x" / "hnetcfg.dll.rsrc" / "126", "nested module");
  WriteBytes(system / ".rsrc" / "126", "empty module");
  // y exists so that y/../x/hnetcfg.dll would resolve to the nested module folder.
  std::filesystem::create_directories(system / "y");
  // The plain names reach their file, so each refusal below comes from the name check and not from
  // a missing file.
  ASSERT_TRUE(LoadModuleResource("hnetcfg.dll", "126"));
  struct Case {
    std::string module;
    std::string name;
  };
  // A separator or dot name would leave the module's folder, and an embedded NUL would cut the
  // name to 126 at the system call; IsPlainName refuses all of them before any path is built.
  for (const Case& c : std::vector<Case>{
           {"hnetcfg.dll", "../../secret"},
           {"hnetcfg.dll", "sub/126"},
           {"hnetcfg.dll", "a\\b"},
           {"hnetcfg.dll", ".."},
           {"hnetcfg.dll", "."},
           {"hnetcfg.dll", ""},
           {"hnetcfg.dll", std::string("126\0", 4)},
           {"x/hnetcfg.dll", "126"},
           {"y/../x/hnetcfg.dll", "126"},
           {"", "126"},
           {"..", "126"},
       }) {
    EXPECT_EQ(LoadModuleResource(c.module, c.name), std::nullopt) << c.module << " " << c.name;
  }
}

}  // namespace
}  // namespace platform
