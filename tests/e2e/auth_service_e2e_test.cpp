// The authentication service link across real processes: this test plays linkwell (hand-over,
// association, restart pulse, status poll) against wlansimd and the stand-in Linkwell_Auth.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "adapter/adapter_list.h"
#include "adapter/ndis.h"
#include "adapter/platform_code.h"
#include "adapter/zadapter.h"
#include "platform/clock.h"
#include "platform/kernel_objects.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/window_channel.h"
#include "sim/client.h"
#include "station/auth/auth_link.h"
#include "station/auth/auth_profile.h"
#include "station/connection/wireless_profile.h"
#include "station/connection/wpa_crypto.h"
#include "tests/e2e/process_fixture.h"

namespace e2e {
namespace {

using station::WirelessProfile;
namespace auth = station::auth;

WirelessProfile Network(std::string_view ssid, uint32_t mode, uint32_t cipher) {
  WirelessProfile p;
  p.SetSsid(ssid);
  p.authMode = mode;
  p.cipher = cipher;
  p.stored = 1;
  return p;
}

class AuthServiceScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::UseSimulatorDaemon();
    adapter::ResetFirstSetupFlag();
    adapter::ResetPlatformCode();
    // linkwell finds the service in its install folder.
    ASSERT_TRUE(platform::RegPutString(platform::RegRoot::LocalMachine,
                                       "Software\\Brevant\\Linkwell", "InstallDir",
                                       platform::testing::BinDir().string() + "/"));
    ASSERT_EQ(platform::WindowChannel::Register(auth::kTrayWindowTitle, &window_),
              platform::WindowResult::Ok);
    ASSERT_TRUE(auth::StartAuthService());
    // The service is up once its mapping can be opened.
    for (int i = 0; i < 200 && !ServiceUp(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(ServiceUp());
    adapter::AdapterList list = adapter::EnumerateSupportedAdapters();
    ASSERT_FALSE(list.Empty());
    ref_ = std::make_unique<adapter::ZAdapterRef>(*list[0].ref);
    board_ = std::stoi(list[0].info->NumberText());
  }
  void TearDown() override {
    ref_.reset();
    auth::ShutdownAuthService();
    sim::SimClient::Instance().Disconnect();
  }
  static bool ServiceUp() {
    platform::FileMapping m;
    return platform::OpenFileMapping(platform::MappingAccess::Read, auth::kAuthMappingName, &m) ==
           platform::KernelResult::Ok;
  }
  adapter::ZAdapter& chip() { return ref_->Adapter(); }

  void Associate(const WirelessProfile& p) {
    ASSERT_TRUE(chip().SetInfrastructureMode(1));
    ASSERT_TRUE(chip().SetAuthenticationMode(p.authMode));
    ASSERT_TRUE(chip().SetEncryptionStatus(p.cipher == 4 ? 6 : 4));
    ASSERT_TRUE(chip().SetSsid(adapter::Ssid::FromText(p.SsidText())));
  }
  // Polls the status byte as the monitor does, until the service decides (real time).
  uint8_t AwaitStatus() {
    uint8_t status = 0;
    for (int i = 0; i < 300; ++i) {
      if (auth::ReadAuthStatus(&status) == auth::AuthStatusRead::Ok && status != 0) return status;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status;
  }
  std::string BoardState() { return s_.Run("wlansim", "state " + std::to_string(board_)).out; }
  // Waits (real time, bounded) until the service posts command `id`: with kAuthCommandStarted,
  // it has taken START and read the block.
  bool AwaitCommand(uint32_t id) {
    for (int i = 0; i < 250; ++i) {
      for (const auto& c : window_.Receive()) {
        if (c.id == id) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // The service's account of a failed exchange, once it posted kAuthCommandFailed.
  std::optional<auth::AuthFailure> AwaitFailure() {
    if (!AwaitCommand(auth::kAuthCommandFailed)) return std::nullopt;
    return auth::ReadAuthFailure();
  }
  std::vector<uint32_t> Commands() {
    std::vector<uint32_t> ids;
    for (int i = 0; i < 50; ++i) {
      for (const auto& c : window_.Receive()) ids.push_back(c.id);
      if (!ids.empty() && ids.back() == 3020) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ids;
  }

  // linkwell's own pulses and sleeps run on the virtual clock; only the other processes are real.
  platform::ScopedVirtualClock clock_;
  Scenario s_;
  platform::WindowChannel window_;
  std::unique_ptr<adapter::ZAdapterRef> ref_;
  int board_ = -1;
};

TEST_F(AuthServiceScenario, WpaPskAuthenticatesWithTheRightPassPhraseOnly) {
  WirelessProfile home = Network("HomeNet", 4, 4);
  ASSERT_TRUE(station::ApplyPskEntry(home, "linkwell-demo"));
  ASSERT_TRUE(auth::HandOverNetwork(home, chip()));  // pulses STOP and START
  EXPECT_EQ(auth::AuthInProgress().load(), 1u);
  Associate(home);
  EXPECT_EQ(AwaitStatus(), auth::kAuthStatusSuccess);
  EXPECT_NE(BoardState().find("port authorised:         yes"), std::string::npos) << BoardState();
  EXPECT_EQ(Commands(), (std::vector<uint32_t>{3010, 3020}));

  WirelessProfile wrong = Network("HomeNet", 4, 4);
  ASSERT_TRUE(station::ApplyPskEntry(wrong, "not-the-pass-phrase"));
  // As the connect pass does, the old link goes (a mode set) before the hand-over.
  ASSERT_TRUE(chip().SetInfrastructureMode(1));
  ASSERT_TRUE(auth::HandOverNetwork(wrong, chip()));
  Associate(wrong);
  EXPECT_EQ(AwaitStatus(), auth::kAuthStatusFailed);
  EXPECT_NE(BoardState().find("port authorised:         no"), std::string::npos) << BoardState();
  // The service says why, for the network it was handed.
  std::optional<auth::AuthFailure> why = AwaitFailure();
  ASSERT_TRUE(why);
  EXPECT_EQ(why->kind, auth::AuthFailureKind::Handshake);
  EXPECT_EQ(why->ssid, "HomeNet");
  EXPECT_EQ(why->reason, "");
}

TEST_F(AuthServiceScenario, AKeyOf64HexDigitsHandsOverTheMasterKey) {
  // The same key as the pass phrase's, typed as hex: our PasswordHash must agree with the
  // network's OpenSSL derivation for the handshake to pass.
  auto pmk = station::crypto::PasswordHash(
      "lab-passphrase", std::span(reinterpret_cast<const uint8_t*>("LabWPA"), 6));
  ASSERT_TRUE(pmk);
  std::string hex;
  for (int i = 0; i < 32; ++i) {
    char two[3];
    std::snprintf(two, sizeof(two), "%02x", (*pmk)[static_cast<size_t>(i)]);
    hex += two;
  }
  WirelessProfile lab = Network("LabWPA", 4, 2);
  ASSERT_TRUE(station::ApplyPskEntry(lab, hex));
  ASSERT_EQ(lab.passphraseLength, 64u);
  ASSERT_TRUE(auth::HandOverNetwork(lab, chip()));
  {
    platform::FileMapping m;
    ASSERT_EQ(platform::OpenFileMapping(platform::MappingAccess::Read, auth::kAuthMappingName, &m),
              platform::KernelResult::Ok);
    auto view = platform::MapViewOfFile(m, auth::kAuthBlockSize);
    EXPECT_EQ(view.Bytes()[auth::kPskLengthAt], 64);
    EXPECT_EQ(view.Bytes()[auth::kPskAt], (*pmk)[0]);
  }
  Associate(lab);
  EXPECT_EQ(AwaitStatus(), auth::kAuthStatusSuccess);
}

TEST_F(AuthServiceScenario, EapAuthenticatesAfterTheRestartPulse) {
  auth::AuthProfile corp;
  corp.SetName("Corp");
  corp.nAuthenType = auth::kEapPeap;
  corp.pUserName = "alice";
  corp.pUserPW = "alice-secret";
  corp.bValidateSrvCert = 1;  // every root of the store: the test PKI's root signs the server
  auth::TheAuthProfileList().Assign({corp});

  WirelessProfile net = Network("CorpWPA2", 6, 4);
  net.dot1x = 1;
  net.SetAuthProfileName("Corp");
  ASSERT_TRUE(auth::HandOverNetwork(net, chip()));
  Associate(net);
  ASSERT_TRUE(auth::RestartAfterAssociation());
  EXPECT_EQ(AwaitStatus(), auth::kAuthStatusSuccess);

  // A wrong password fails; so does a server no chosen root vouches for.
  // Each with the service's account of why, the server's words included.
  corp.pUserPW = "guess";
  auth::TheAuthProfileList().Assign({corp});
  ASSERT_TRUE(auth::HandOverNetwork(net, chip()));
  ASSERT_TRUE(auth::RestartAfterAssociation());
  EXPECT_EQ(AwaitStatus(), auth::kAuthStatusFailed);
  std::optional<auth::AuthFailure> why = AwaitFailure();
  ASSERT_TRUE(why);
  EXPECT_EQ(why->kind, auth::AuthFailureKind::Rejected);
  EXPECT_EQ(why->reason, "wrong password");
  EXPECT_EQ(why->ssid, "CorpWPA2");

  corp.pUserPW = "alice-secret";
  corp.TrustedRoots = std::vector<auth::TrustedRoot>{{"Somebody Else", {1, 2}}};
  auth::TheAuthProfileList().Assign({corp});
  ASSERT_TRUE(auth::HandOverNetwork(net, chip()));
  ASSERT_TRUE(auth::RestartAfterAssociation());
  EXPECT_EQ(AwaitStatus(), auth::kAuthStatusFailed);
  why = AwaitFailure();
  ASSERT_TRUE(why);
  EXPECT_EQ(why->kind, auth::AuthFailureKind::CertificateUntrusted);
}

// linkwell's monitor sets STOP when a poll tick finds the link gone, beside the connect worker:
// the STOP for the link a pass dropped can come after that pass handed the next network over and
// the service took its START. It ends nothing: the new link still authenticates.
TEST_F(AuthServiceScenario, ALinkLossStopAfterTheNextHandOverEndsNothing) {
  WirelessProfile home = Network("HomeNet", adapter::kAuthWpaPsk, station::kCipherCcmp);
  ASSERT_TRUE(station::ApplyPskEntry(home, "linkwell-demo"));
  ASSERT_TRUE(auth::HandOverNetwork(home, chip()));
  ASSERT_TRUE(AwaitCommand(auth::kAuthCommandStarted));
  auth::StopAuthentication();  // the tick that saw the earlier link go
  Associate(home);
  EXPECT_EQ(AwaitStatus(), auth::kAuthStatusSuccess);
  EXPECT_NE(BoardState().find("port authorised:         yes"), std::string::npos) << BoardState();
}

// An exchange still waiting for its link ends at the next hand-over's START, which is then served
// at once with the new block. (linkwell's pulses run on the virtual clock here: the hand-over's
// STOP is reset before the service can see it, so only the START tells.)
TEST_F(AuthServiceScenario, TheNextHandOverEndsAnExchangeStillWaitingForItsLink) {
  auth::AuthProfile corp;
  corp.SetName("Corp");
  corp.nAuthenType = auth::kEapPeap;
  corp.pUserName = "alice";
  corp.pUserPW = "alice-secret";
  auth::TheAuthProfileList().Assign({corp});
  WirelessProfile net = Network("CorpWPA2", adapter::kAuthWpa2, station::kCipherCcmp);
  net.dot1x = 1;
  net.SetAuthProfileName("Corp");
  ASSERT_TRUE(auth::HandOverNetwork(net, chip()));
  ASSERT_TRUE(auth::RestartAfterAssociation());  // never associated: the service waits
  ASSERT_TRUE(AwaitCommand(auth::kAuthCommandStarted));

  WirelessProfile home = Network("HomeNet", adapter::kAuthWpaPsk, station::kCipherCcmp);
  ASSERT_TRUE(station::ApplyPskEntry(home, "linkwell-demo"));
  ASSERT_TRUE(auth::HandOverNetwork(home, chip()));
  Associate(home);
  EXPECT_EQ(AwaitStatus(), auth::kAuthStatusSuccess);
  EXPECT_NE(BoardState().find("port authorised:         yes"), std::string::npos) << BoardState();
}

TEST_F(AuthServiceScenario, AMissingAuthenticationProfileFailsWithoutTouchingTheEvents) {
  auth::TheAuthProfileList().Assign({auth::AuthProfile{}});
  WirelessProfile net = Network("CorpWPA2", 6, 4);
  net.dot1x = 1;
  net.SetAuthProfileName("Nobody");
  platform::NamedEvent start;
  ASSERT_EQ(platform::OpenEvent(auth::kAuthStartEventName, &start), platform::KernelResult::Ok);
  EXPECT_FALSE(auth::HandOverNetwork(net, chip()));
  EXPECT_FALSE(start.IsSet());
}

}  // namespace
}  // namespace e2e
