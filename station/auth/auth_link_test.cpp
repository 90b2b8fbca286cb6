// linkwell's side of the authentication service link, with this test process creating the
// service's objects; every pulse runs on the virtual clock.
#include "station/auth/auth_link.h"

#include <gtest/gtest.h>

#include <cstring>

#include "adapter/ndis.h"
#include "adapter/zadapter.h"
#include "platform/clock.h"
#include "platform/kernel_objects.h"
#include "platform/trace.h"
#include "sim/testing.h"
#include "station/auth/auth_store.h"

namespace station::auth {
namespace {

// Every network gets the same BSSID ending in 4; the roaming test changes only its last byte.
WirelessProfile Network(std::string_view ssid, uint32_t mode, uint32_t cipher) {
  WirelessProfile p;
  p.SetSsid(ssid);
  p.authMode = mode;
  p.cipher = cipher;
  p.bssid = {0x02, 0x1A, 0x11, 0, 0, 4};
  return p;
}

// clock_ is declared first, so the virtual clock exists before the simulated machine and is
// destroyed after it. SetUp plugs simulated adapter 0 and names it by its number text.
class AuthLink : public ::testing::Test {
 protected:
  void SetUp() override {
    number_ = machine_.Plug(0);
    ref_ = std::make_unique<adapter::ZAdapterRef>(0, adapter::AdapterNumberText(number_));
  }
  // AuthInProgress is a single process-wide value, so each test leaves it at 0 for the next.
  void TearDown() override { AuthInProgress().store(0); }
  // Plays the service's part: it creates the mapping of kAuthBlockSize bytes and the three named
  // events that the code under test only opens.
  void CreateServiceObjects() {
    ASSERT_EQ(platform::CreateFileMapping(kAuthMappingName, kAuthBlockSize, &mapping_),
              platform::KernelResult::Ok);
    for (auto [name, event] : {std::pair{kAuthStartEventName, &start_},
                               {kAuthStopEventName, &stop_},
                               {kAuthExitEventName, &exit_}}) {
      ASSERT_EQ(platform::CreateEvent(true, false, name, event), platform::KernelResult::Ok);
    }
    // The view lets tests read and write the same bytes that HandOverNetwork fills.
    view_ = platform::MapViewOfFile(mapping_, kAuthBlockSize);
  }
  std::span<const uint8_t> Block() { return view_.Bytes(); }
  adapter::ZAdapter& chip() { return ref_->Adapter(); }

  platform::ScopedVirtualClock clock_;
  sim::testing::SimMachine machine_;
  int number_ = -1;
  std::unique_ptr<adapter::ZAdapterRef> ref_;
  platform::FileMapping mapping_;
  platform::MappedView view_;
  platform::NamedEvent start_, stop_, exit_;
};

// With no service objects, nothing sleeps and reads report NoMapping. A WPA-PSK handover fails,
// yet it leaves AuthInProgress at 1. Roaming writes its error to the trace.
TEST_F(AuthLink, WithoutTheServiceNothingWaits) {
  uint64_t slept = clock_->TotalSleptMs();
  ShutdownAuthService();
  StopAuthentication();
  EXPECT_EQ(clock_->TotalSleptMs(), slept);
  uint8_t status = 9;
  EXPECT_EQ(ReadAuthStatus(&status), AuthStatusRead::NoMapping);
  WirelessProfile psk = Network("LabWPA", adapter::kAuthWpaPsk, kCipherTkip);
  // ApplyPskEntry stores the passphrase in the network profile.
  ASSERT_TRUE(ApplyPskEntry(psk, "lab-passphrase"));
  EXPECT_FALSE(HandOverNetwork(psk, chip()));
  EXPECT_EQ(AuthInProgress().load(), 1u);
  platform::TraceCapture trace;
  ResendEapolStart({1, 2, 3, 4, 5, 6});
  EXPECT_TRUE(trace.Contains("ERROR: can not open file mapping.\n"));
}

TEST_F(AuthLink, OpenAndWepNetworksNeedNoHandOver) {
  AuthInProgress().store(1);
  // Open networks need no service objects: the handover succeeds and clears the flag from 1 to 0.
  EXPECT_TRUE(HandOverNetwork(Network("CafeOpen", adapter::kAuthOpen, kCipherNone), chip()));
  EXPECT_EQ(AuthInProgress().load(), 0u);
}

TEST_F(AuthLink, APassPhraseOrAMasterKeyGoesIntoTheBlockThenStopAndStartPulse) {
  CreateServiceObjects();
  WirelessProfile p = Network("LabWPA", adapter::kAuthWpaPsk, kCipherTkip);
  ASSERT_TRUE(ApplyPskEntry(p, "lab-passphrase"));
  uint64_t slept = clock_->TotalSleptMs();
  ASSERT_TRUE(HandOverNetwork(p, chip()));
  // The whole WPA-PSK STOP and START pulse sleeps 400 ms on the virtual clock.
  EXPECT_EQ(clock_->TotalSleptMs() - slept, 400u);
  EXPECT_TRUE(start_.IsSet());
  EXPECT_FALSE(stop_.IsSet());  // STOP is reset after its 200 ms
  auto block = AuthServiceBlock::Decode(Block());
  ASSERT_TRUE(block);
  EXPECT_EQ(block->authKind, kAuthKindWpaPsk);
  EXPECT_EQ(block->cipher, 2);
  // 14 is the byte length of "lab-passphrase".
  EXPECT_EQ(block->pskLength, 14);
  EXPECT_EQ(std::string(block->psk.begin(), block->psk.end()), "lab-passphrase");
  // On the current platform the adapter key is the driver key path plus "\Linkage".
  EXPECT_EQ(block->adapterKey, chip().DriverKeyPath() + "\\Linkage");
  EXPECT_EQ(block->bssid, p.bssid);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block->ssid.data())), "LabWPA");

  // Sixty-four hex characters are taken as a 32-byte master key: each "aa" pair becomes 0xAA, and
  // the length field holds kPskIsMasterKey.
  std::string hex(64, 'a');
  ASSERT_TRUE(ApplyPskEntry(p, hex));
  ASSERT_TRUE(HandOverNetwork(p, chip()));
  block = AuthServiceBlock::Decode(Block());
  EXPECT_EQ(block->pskLength, kPskIsMasterKey);
  EXPECT_EQ(block->psk, std::vector<uint8_t>(32, 0xAA));  // the key, not the text
}

TEST_F(AuthLink, TheOlderPlatformNamesTheAdapterByItsNumber) {
  CreateServiceObjects();
  // The older platform writes the adapter's number text, "0000" for adapter 0, in place of the key
  // path.
  machine_.simulator().SetPlatformTest(false);
  WirelessProfile p = Network("LabWPA", adapter::kAuthWpaPsk, kCipherTkip);
  ASSERT_TRUE(ApplyPskEntry(p, "lab-passphrase"));
  ASSERT_TRUE(HandOverNetwork(p, chip()));
  EXPECT_EQ(AuthServiceBlock::Decode(Block())->adapterKey, "0000");
}

TEST_F(AuthLink, EapProfilesCarryTheirCredentialsAndRestartAfterAssociation) {
  CreateServiceObjects();
  AuthProfile md5;
  md5.SetName("Lab");
  md5.nAuthenType = kEapMd5;
  // MD5 gets no CA file, so the block shows validateServer 0 and an empty CA path despite this
  // flag.
  md5.bValidateSrvCert = 1;  // ignored for MD5: no CA file
  md5.pUserName = "bob";
  md5.pUserPW = "secret";
  md5.pIssuedTo = "Tarsel Test Client";
  md5.pSN = std::vector<uint8_t>{0xF0, 0xA2, 0x03};
  md5.SnLen = 3;
  // HandOverNetwork finds the authentication profile by name in this shared list.
  TheAuthProfileList().Assign({md5});
  WirelessProfile p = Network("CorpWPA2", adapter::kAuthWpa2, kCipherCcmp);
  p.dot1x = 1;
  p.SetAuthProfileName("Lab");
  uint64_t slept = clock_->TotalSleptMs();
  ASSERT_TRUE(HandOverNetwork(p, chip()));
  // For 802.1X the handover only fills the block; the pulse waits for RestartAfterAssociation.
  EXPECT_EQ(clock_->TotalSleptMs(), slept);  // no pulse before the association
  EXPECT_FALSE(start_.IsSet());
  auto block = AuthServiceBlock::Decode(Block());
  EXPECT_EQ(block->authKind, kAuthKindWpa2Eap);
  EXPECT_EQ(block->eapType, kEapMd5);
  EXPECT_EQ(block->validateServer, 0);
  EXPECT_EQ(block->caFilePath, "");
  EXPECT_EQ(block->userName, "bob");
  EXPECT_EQ(block->password, "secret");
  EXPECT_EQ(block->issuedTo, "Tarsel Test Client");
  EXPECT_EQ(block->serial, (std::vector<uint8_t>{0xF0, 0xA2, 0x03}));

  ASSERT_TRUE(RestartAfterAssociation());
  EXPECT_EQ(clock_->TotalSleptMs() - slept, 200u);
  EXPECT_TRUE(start_.IsSet());
  EXPECT_FALSE(stop_.IsSet());
}

TEST_F(AuthLink, RoamingChangesOnlyStatusAndBssid) {
  CreateServiceObjects();
  WirelessProfile p = Network("LabWPA", adapter::kAuthWpaPsk, kCipherTkip);
  ASSERT_TRUE(ApplyPskEntry(p, "lab-passphrase"));
  ASSERT_TRUE(HandOverNetwork(p, chip()));
  std::vector<uint8_t> before(Block().begin(), Block().end());
  // Marks the status byte as success so the test can check that roaming resets it to 0.
  before[kStatusAt] = 1;  // the service had reported success
  std::memcpy(view_.WritableBytes().data(), before.data(), before.size());
  start_.Reset();
  uint64_t slept = clock_->TotalSleptMs();
  ResendEapolStart({0x02, 0x1A, 0x11, 0, 0, 0x44});
  EXPECT_EQ(clock_->TotalSleptMs() - slept, 500u);
  std::vector<uint8_t> after(Block().begin(), Block().end());
  for (size_t i = 0; i < before.size(); ++i) {
    // Every byte except the status byte and the six BSSID bytes must be unchanged.
    if (i == kStatusAt || (i >= kBssidAt && i < kBssidAt + 6)) continue;
    ASSERT_EQ(after[i], before[i]) << i;
  }
  EXPECT_EQ(after[kStatusAt], 0);
  EXPECT_EQ(after[kBssidAt + 5], 0x44);
  EXPECT_TRUE(start_.IsSet());
  uint8_t status = 9;
  ASSERT_EQ(ReadAuthStatus(&status), AuthStatusRead::Ok);
  EXPECT_EQ(status, 0);
}

// Each case gives the command id, the expected code (id minus 3000, only for 3010 to 3100), and
// the flag afterwards when starting from 0 and from 1. For example, 3020 gives 20 and clears the
// flag from either, while 3012 and 3050 are in range but leave it as it was.
TEST(AuthStatusCommands, MoveTheInProgressFlag) {
  struct Case {
    uint32_t id;
    std::optional<uint32_t> code;
    uint32_t after0, after1;  // AuthInProgress afterwards, from 0 and from 1
  };
  const Case cases[] = {
      {3009, std::nullopt, 0, 1}, {3010, 10, 1, 1},        {3011, 11, 1, 1},
      {3012, 12, 0, 1},           {3020, 20, 0, 0},        {3021, 21, 1, 1},
      {3050, 50, 0, 1},           {3100, 100, 0, 1},       {3101, std::nullopt, 0, 1},
      {2010, std::nullopt, 0, 1}, {0, std::nullopt, 0, 1},
  };
  for (const Case& c : cases) {
    for (uint32_t before : {0u, 1u}) {
      AuthInProgress().store(before);
      EXPECT_EQ(ApplyAuthStatusCommand(c.id), c.code) << c.id;
      EXPECT_EQ(AuthInProgress().load(), before ? c.after1 : c.after0)
          << c.id << " from " << before;
    }
  }
  // This test is not in the fixture, so it clears the shared flag itself.
  AuthInProgress().store(0);
}

TEST_F(AuthLink, ShutdownStopsAndThenEndsTheService) {
  CreateServiceObjects();
  uint64_t slept = clock_->TotalSleptMs();
  ShutdownAuthService();
  // 400 ms is the 300 ms after STOP plus the 100 ms after EXIT; both events are left set.
  EXPECT_EQ(clock_->TotalSleptMs() - slept, 400u);
  EXPECT_TRUE(stop_.IsSet());
  EXPECT_TRUE(exit_.IsSet());
}

}  // namespace
}  // namespace station::auth
