// linkwell's main frame in this process on the Qt window system (offscreen, so the tray prints
// its lines), with its dialogs host, wlansimd on a temporary machine root and the
// Linkwell_Auth it starts: command 2003 opens the available-networks window, a person picks a
// WPA-PSK network added with `wlansim net add`, types its pass phrase and connects, and linkwell
// joins it and stores it as the first preferred network; a pass phrase of 7 characters is
// refused with its message and stores nothing. Waits are real time, each bounded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "adapter/ndis.h"
#include "adapter/platform_code.h"
#include "apps/linkwell/in_process_linkwell.h"
#include "platform/files.h"
#include "platform/qt/qt_window_system.h"
#include "platform/qt/testing/offscreen.h"
#include "platform/registry.h"
#include "platform/testing/temp_machine.h"
#include "sim/cli_testing.h"
#include "sim/client.h"
#include "station/auth/auth_profile.h"
#include "station/connection/configuration.h"
#include "station/connection/wireless_profile.h"
#include "station/shell/main_frame.h"
#include "station/ui/key_rules.h"
#include "station/ui/qt/available_networks_widget.h"
#include "station/ui/qt/dialogs_host.h"
#include "station/ui/testing/dialog_testing.h"

namespace {

using station::WirelessProfile;
using station::shell::CMainFrame;
using station::ui::qt::AvailableNetworksWidget;
using station::ui::qt::DialogsHost;
// Runs the event loop (timers, posted commands, the authentication service's commands) until a
// condition holds, at most the given milliseconds.
using platform::qt::testing::PumpUntil;

constexpr const char* kJoined = "AcceptPsk";  // WPA-PSK (TKIP)
constexpr const char* kJoinedPhrase = "accept-this-phrase";
constexpr const char* kRefused = "RefusePsk";  // WPA2-PSK (AES)
constexpr const char* kRefusedPhrase = "the-right-phrase";

class DialogsAcceptance : public linkwell_testing::InProcessLinkwell {
 protected:
  void PrepareMachine() override {
    for (const auto& [ssid, security, phrase] :
         {std::tuple{kJoined, "wpa-psk", kJoinedPhrase},
          std::tuple{kRefused, "wpa2-psk", kRefusedPhrase}}) {
      std::string out;
      ASSERT_EQ(Wlansim(std::string("net add ") + ssid + " --security " + security +
                            " --passphrase " + platform::testing::ShellQuote(phrase),
                        &out),
                0)
          << out;
    }
    // Networks a chosen join fails on: a WEP key the network does not hold, a network that
    // refuses every association (17: too many stations), and one that will leave range.
    for (const char* add : {"net add KeyWep --security wep --key ABCDE",
                            "net add Crowded --refuse 17", "net add Leaving"}) {
      std::string out;
      ASSERT_EQ(Wlansim(add, &out), 0) << out;
    }
  }

  AvailableNetworksWidget* Window() { return dialogs_->AvailableNetworks(); }
  // Posts command 2003 as the tray menu or a second start does, and waits for the window to
  // show the surveyed network `ssid`.
  QListWidgetItem* OpenAndFind(const char* ssid) {
    window_->PostCommand(station::shell::kCmdAvailableNetworks);
    QListWidgetItem* found = nullptr;
    PumpUntil(
        [&] {
          if (!Window() || !Window()->isVisible()) return false;
          const auto items = Window()->NetworkList()->findItems(ssid, Qt::MatchExactly);
          found = items.isEmpty() ? nullptr : items.front();
          return found != nullptr;
        },
        20000);
    return found;
  }
  // Clicks the row of `item`, types `typed` into the key field and clicks Connect.
  void PickTypeAndConnect(QListWidgetItem* item, const char* typed) {
    QListWidget* list = Window()->NetworkList();
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(item).center());
    ASSERT_TRUE(item->isSelected());
    ASSERT_TRUE(Window()->KeyEdit()->isEnabled());
    ASSERT_EQ(Window()->KeyEdit()->text(), "");  // a network not stored yet has no pass phrase
    ASSERT_EQ(Window()->KeyEdit()->echoMode(), QLineEdit::Password);
    QTest::keyClicks(Window()->KeyEdit(), typed);
    ASSERT_TRUE(Window()->ConnectButton()->isEnabled());
    QTest::mouseClick(Window()->ConnectButton(), Qt::LeftButton);
  }
  // The stored profiles under the adapter's driver key, head of the list first.
  std::vector<WirelessProfile> StoredProfiles() {
    return station::ui::testing::SavedProfiles(frame_->ProfileKeyPath());
  }
  bool Connected(const std::string& ssid) {
    const platform::TrayIcon icon = frame_->CurrentIcon();
    return frame_->TipText().rfind("Connected to: " + ssid + "\n", 0) == 0 &&
           icon != platform::TrayIcon::Authenticating && icon != platform::TrayIcon::AuthFailed &&
           icon != platform::TrayIcon::NotConnected;
  }
};

TEST_F(DialogsAcceptance, APickedWpaPskNetworkIsJoinedAndStoredFirstAShortPassPhraseIsRefused) {
  // The demo machine's first preferred network is joined on its own first: a settled frame with
  // its adapter and the authentication service.
  ASSERT_TRUE(PumpUntil([&] { return Connected("HomeNet"); }, 30000)) << Output();
  const std::vector<WirelessProfile> before = StoredProfiles();
  ASSERT_EQ(before.size(), 2u);

  QListWidgetItem* item = OpenAndFind(kJoined);
  ASSERT_NE(item, nullptr) << Output();
  EXPECT_EQ(Window()->windowTitle(), "Wireless Network Connection");
  size_t mark = Output().size();
  PickTypeAndConnect(item, kJoinedPhrase);
  EXPECT_FALSE(Window()->isVisible());  // connected: the window goes

  // The tray line of the new network, once the service authorised the port.
  ASSERT_TRUE(PumpUntil([&] { return Connected(kJoined); }, 30000)) << frame_->TipText() << "\n"
                                                                    << Output();
  EXPECT_NE(Output().find(std::string("tip=\"Connected to: ") + kJoined + "|", mark),
            std::string::npos)
      << Output();
  EXPECT_EQ(Output().find("msgbox: ", mark), std::string::npos) << Output();
  // The board joined it with the key the pass phrase gives: the service authorised the port.
  std::string state;
  ASSERT_EQ(Wlansim("state " + std::to_string(std::stoi(frame_->SelectedName())), &state), 0);
  EXPECT_TRUE(
      std::regex_search(state, std::regex(std::string("association:\\s+\"") + kJoined + "\" ")))
      << state;
  EXPECT_TRUE(std::regex_search(state, std::regex("port authorised:\\s+yes"))) << state;

  // Stored at the head of the preferred list (the highest Prof<N>), with the typed pass phrase
  // and its pre-shared key; the earlier ones follow unchanged.
  const std::vector<WirelessProfile> after = StoredProfiles();
  ASSERT_EQ(after.size(), before.size() + 1);
  const WirelessProfile& head = after.front();
  EXPECT_EQ(head.SsidText(), kJoined);
  EXPECT_EQ(head.authMode, adapter::kAuthWpaPsk);
  EXPECT_EQ(head.adhoc, 0u);
  EXPECT_EQ(head.stored, 1u);
  EXPECT_EQ(head.PassphraseText(), kJoinedPhrase);
  WirelessProfile expected;
  expected.SetSsid(kJoined);
  ASSERT_TRUE(station::ApplyPskEntry(expected, kJoinedPhrase));
  EXPECT_EQ(head.psk, expected.psk);
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i + 1].SsidText(), before[i].SsidText()) << i;
  }

  // A pass phrase of 7 characters on the other network: its message, the window stays, and
  // neither the registry nor the configuration changes.
  const std::vector<WirelessProfile> joined = after;
  item = OpenAndFind(kRefused);
  ASSERT_NE(item, nullptr) << Output();
  mark = Output().size();
  PickTypeAndConnect(item, "seven77");
  EXPECT_NE(Output().find(std::string("msgbox: Wireless Network Connection: ") +
                              station::ui::kWpaMessage + "\n",
                          mark),
            std::string::npos)
      << Output().substr(mark);
  EXPECT_TRUE(Window()->isVisible());
  const std::vector<WirelessProfile> unchanged = StoredProfiles();
  ASSERT_EQ(unchanged.size(), joined.size());
  for (size_t i = 0; i < joined.size(); ++i) {
    EXPECT_EQ(unchanged[i].SsidText(), joined[i].SsidText()) << i;
  }
  {
    auto guard = station::ProfileListGuard::Try(station::kProfileLockMs);
    ASSERT_TRUE(guard);
    WirelessProfile first;
    ASSERT_TRUE(frame_->Config().FirstStored(&first));
    EXPECT_EQ(first.SsidText(), kJoined);
    EXPECT_FALSE(frame_->Config().FindStored(kRefused, false, nullptr));
  }
  QTest::mouseClick(Window()->CancelButton(), Qt::LeftButton);
  EXPECT_FALSE(Window()->isVisible());
}

// A network the person chose that cannot be joined: the tray says why in a balloon, and the
// available-networks window shows the reason beside the network when it opens again. Each reason
// comes from what the simulated network or the authentication service reported.
TEST_F(DialogsAcceptance, AChosenNetworkThatCannotBeJoinedSaysWhyInABalloonAndInTheList) {
  ASSERT_TRUE(PumpUntil([&] { return Connected("HomeNet"); }, 30000)) << Output();
  struct Case {
    const char* ssid;
    const char* typed;       // into the key field, when the network needs a key
    const char* leaveRange;  // a wlansim command run after the list was filled
    const char* reason;
  };
  const Case cases[] = {
      {kRefused, "not-the-right-phrase", nullptr, "wrong pass phrase"},
      {"KeyWep", "WRONG", nullptr, "wrong network key"},
      {"Crowded", "", nullptr, "association refused (status 17)"},
      {"Leaving", "", "net range Leaving out", "not in range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ssid);
    QListWidgetItem* item = OpenAndFind(c.ssid);
    ASSERT_NE(item, nullptr) << Output();
    if (c.leaveRange) {
      ASSERT_EQ(Wlansim(c.leaveRange), 0);
    }
    const size_t mark = Output().size();
    QListWidget* list = Window()->NetworkList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(item).center());
    if (*c.typed) QTest::keyClicks(Window()->KeyEdit(), c.typed);
    ASSERT_TRUE(Window()->ConnectButton()->isEnabled());
    QTest::mouseClick(Window()->ConnectButton(), Qt::LeftButton);
    const std::string balloon =
        std::string("balloon=\"Could not join ") + c.ssid + ": " + c.reason + "\"";
    EXPECT_TRUE(PumpUntil([&] { return Output().find(balloon, mark) != std::string::npos; }, 30000))
        << Output().substr(mark);
    // Told once: the choice is done with.
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(Output().find(balloon, Output().find(balloon, mark) + 1), std::string::npos);

    // A network still in range is listed with the reason beside it.
    if (c.leaveRange) continue;
    item = OpenAndFind(c.ssid);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->toolTip().toStdString(), std::string("Last try: ") + c.reason);
    Window()->reject();
  }
}

// An 802.1X network whose server rejects the credentials: the stand-in service's account, with
// the server's words, reaches the balloon of the network the person chose.
TEST_F(DialogsAcceptance, ARejected8021xJoinSaysTheServersWords) {
  ASSERT_TRUE(PumpUntil([&] { return Connected("HomeNet"); }, 30000)) << Output();
  station::auth::AuthProfile corp;
  corp.SetName("Corp");
  corp.nAuthenType = station::auth::kEapPeap;
  corp.pUserName = "alice";
  corp.pUserPW = "not-alices-password";
  station::auth::TheAuthProfileList().Assign({corp});
  WirelessProfile net;
  net.SetSsid("CorpWPA2");
  net.authMode = adapter::kAuthWpa2;
  net.cipher = station::kCipherCcmp;
  net.dot1x = 1;
  net.SetAuthProfileName("Corp");
  {
    auto guard = station::ProfileListGuard::Try(station::kProfileLockMs);
    ASSERT_TRUE(guard);
    frame_->Config().AddOrReplaceStored(net);  // first in the list
  }
  frame_->Connects()->NoteChoice("CorpWPA2", false);
  const size_t mark = Output().size();
  frame_->StartConnectPass();
  const std::string balloon =
      "balloon=\"Could not join CorpWPA2: 802.1X authentication rejected: wrong password\"";
  EXPECT_TRUE(PumpUntil([&] { return Output().find(balloon, mark) != std::string::npos; }, 30000))
      << Output().substr(mark);
  const auto failure = frame_->Connects()->LastFailure("CorpWPA2", false);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, station::FailureKind::Dot1xRejected);
  EXPECT_EQ(failure->serverReason, "wrong password");
}

}  // namespace
