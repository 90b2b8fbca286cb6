// linkwell's main property sheet accepted in its own frame: the Qt window system offscreen (the
// tray prints its lines), the dialogs host, wlansimd on a temporary machine root and the
// Linkwell_Auth the frame starts. Command 2002 opens the sheet modally on its Information tab;
// the test acts inside the sheet's own event loop, as a person would: it moves the demo machine's
// second preferred network to the top and presses OK, and linkwell joins that network and stores
// it first; or it adds a TLS authentication profile with the test PKI's client certificate,
// chosen in the certificate picker, and the profile is written to the user's store. Waits are
// real time, each bounded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "adapter/oids.h"
#include "adapter/platform_code.h"
#include "apps/linkwell/in_process_linkwell.h"
#include "common/bytes.h"
#include "platform/certstore.h"
#include "platform/files.h"
#include "platform/qt/qt_window_system.h"
#include "platform/qt/testing/offscreen.h"
#include "platform/registry.h"
#include "platform/testing/temp_machine.h"
#include "sim/cli_testing.h"
#include "sim/client.h"
#include "sim/pki.h"
#include "station/auth/auth_page.h"
#include "station/auth/auth_profile.h"
#include "station/auth/auth_store.h"
#include "station/auth/data_folder.h"
#include "station/auth/trusted_root_file.h"
#include "station/connection/configuration.h"
#include "station/connection/wireless_profile.h"
#include "station/shell/main_frame.h"
#include "station/ui/property_sheet.h"
#include "station/ui/qt/advanced_settings_widget.h"
#include "station/ui/qt/auth_page_widget.h"
#include "station/ui/qt/cert_picker_widget.h"
#include "station/ui/qt/dialogs_host.h"
#include "station/ui/qt/property_sheet_widget.h"
#include "station/ui/qt/sheet_support.h"
#include "station/ui/qt/sheet_test_support.h"
#include "station/ui/qt/status_page_widget.h"
#include "station/ui/qt/wireless_networks_widget.h"
#include "station/ui/testing/dialog_testing.h"

namespace {

namespace auth = station::auth;
using station::WirelessProfile;
using station::shell::CMainFrame;
using station::ui::SheetTab;
using station::ui::qt::AdvancedSettingsWidget;
using station::ui::qt::AuthPageWidget;
using station::ui::qt::CertPickerWidget;
using station::ui::qt::DialogsHost;
using station::ui::qt::PropertySheetWidget;
using station::ui::qt::ShownText;
using station::ui::qt::StatusPageWidget;
using station::ui::qt::WirelessNetworksWidget;
// Runs the event loop (timers, posted commands, the authentication service's commands) until a
// condition holds, at most the given milliseconds.
using platform::qt::testing::PumpUntil;

// The demo machine's preferred networks, head of the list first.
constexpr const char* kFirst = "HomeNet";
constexpr const char* kSecond = "OfficeWEP";

// How long a modal window may take to come up, and a join or the sheet's work to end.
constexpr int kWindowMs = 20000;
constexpr int kJoinMs = 30000;

// Acts on a modal window from inside its own event loop, where the test's code would otherwise
// be blocked: a timer polls `find` until it gives a shown window (at most kWindowMs), then `act`
// runs on it. A window that `act` leaves open is cancelled, so a failed step never leaves the
// test waiting on a modal loop that nobody ends.
template <class Window>
class WhenShown {
 public:
  WhenShown(std::function<Window*()> find, std::function<void(Window&)> act)
      : find_(std::move(find)), act_(std::move(act)) {
    clock_.start();
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }
  // True once `act` ran and returned.
  bool Done() const { return done_; }

 private:
  void Poll() {
    Window* window = find_();
    if (!window || !window->isVisible()) {
      if (clock_.elapsed() > kWindowMs) timer_.stop();
      return;
    }
    timer_.stop();
    QPointer<QDialog> shown(window);
    act_(*window);
    if (shown && shown->isVisible()) shown->reject();
    done_ = true;
  }

  std::function<Window*()> find_;
  std::function<void(Window&)> act_;
  QTimer timer_;
  QElapsedTimer clock_;
  bool done_ = false;
};

// The top modal window when it is a `Window`.
template <class Window>
Window* ModalOf() {
  return dynamic_cast<Window*>(QApplication::activeModalWidget());
}

QStringList Texts(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

void ClickRow(QListWidget* list, int row) {
  QListWidgetItem* item = list->item(row);
  ASSERT_NE(item, nullptr);
  list->scrollToItem(item);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                    list->visualItemRect(item).center());
}

// Clicks a button the user can reach: shown and enabled.
void Click(QPushButton* button) {
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isVisible()) << ShownText(button->text()).toStdString();
  ASSERT_TRUE(button->isEnabled()) << ShownText(button->text()).toStdString();
  QTest::mouseClick(button, Qt::LeftButton);
}

// How `wlansim log` shows a set of OID_802_11_SSID to `ssid`: the length (u32) and the bytes, in
// hexadecimal.
std::string SsidSet(const std::string& ssid) {
  std::vector<uint8_t> data;
  common::ByteWriter(&data).U32(static_cast<uint32_t>(ssid.size()));
  common::ByteWriter(&data).Text(ssid);
  char oid[32];
  std::snprintf(oid, sizeof(oid), " S 0x%08X ", adapter::OID_802_11_SSID);
  return oid + std::string("OID_802_11_SSID ") + common::HexEncode(data);
}

// A stored record's bytes without what the connection manager learns of the air (the last BSSID
// and the seen flag): what the user configured.
std::vector<uint8_t> Settings(WirelessProfile profile) {
  profile.bssid = {};
  profile.seen = 0;
  return station::ui::testing::Encoded(profile);
}

class SheetAcceptance : public linkwell_testing::InProcessLinkwell {
 protected:
  void PrepareMachine() override {
    // wlansimd makes the demo machine: its boards, the two preferred networks and the test PKI,
    // whose client certificate is in the user's "MY" store (made here when it is missing).
    std::string out;
    ASSERT_EQ(Wlansim("boards", &out), 0) << out;
    std::string pkiError;
    ASSERT_TRUE(sim::GenerateTestPki(&pkiError)) << pkiError;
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

  // Posts command 2002 as the tray menu or another program does; `act` runs on the sheet once it
  // is up, inside its modal loop. Returns when the sheet has closed (false when it never came up
  // or did not close).
  bool WithSheet(const std::function<void(PropertySheetWidget&)>& act) {
    WhenShown<PropertySheetWidget> step([this] { return dialogs_->Sheet(); }, act);
    window_->PostCommand(station::shell::kCmdInformation);
    return PumpUntil([&] { return step.Done() && !dialogs_->PropertySheetOpen(); }, kJoinMs);
  }

  // The sheet as command 2002 opens it: modal, titled, its four tabs in order, on Information.
  static void ExpectOpenedOnInformation(PropertySheetWidget& sheet) {
    EXPECT_EQ(QApplication::activeModalWidget(), &sheet);
    EXPECT_EQ(sheet.windowTitle(), "Wireless Connection");
    QStringList tabs;
    for (int i = 0; i < sheet.Tabs()->count(); ++i) {
      tabs << ShownText(sheet.Tabs()->tabText(i));
    }
    EXPECT_EQ(tabs, (QStringList{"Wireless Network", "Advance", "Authentication", "Information"}));
    EXPECT_EQ(sheet.Model().Current(), SheetTab::Information);
    EXPECT_EQ(sheet.Tabs()->currentWidget(), sheet.Page(SheetTab::Information));
    EXPECT_EQ(ShownText(sheet.OkButton()->text()), "OK");
    EXPECT_EQ(ShownText(sheet.CancelButton()->text()), "Cancel");
  }

  // Clicks the tab of `tab` on the sheet's tab bar.
  static void ChooseTab(PropertySheetWidget& sheet, SheetTab tab) {
    const int index = sheet.Model().IndexOf(tab);
    ASSERT_GE(index, 0);
    QTabBar* bar = sheet.Tabs()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
    ASSERT_EQ(sheet.Model().Current(), tab);
    ASSERT_EQ(sheet.Tabs()->currentWidget(), sheet.Page(tab));
  }
};

TEST_F(SheetAcceptance, TheSecondPreferredNetworkMovedToTheTopIsJoinedAndStoredFirst) {
  // The demo machine's first preferred network is joined on its own first: a settled frame with
  // its adapter and the authentication service.
  ASSERT_TRUE(PumpUntil([&] { return Connected(kFirst); }, kJoinMs)) << Output();
  const std::vector<WirelessProfile> before = StoredProfiles();
  ASSERT_EQ(before.size(), 2u);
  ASSERT_EQ(before[0].SsidText(), kFirst);
  ASSERT_EQ(before[1].SsidText(), kSecond);

  const std::string board = std::to_string(std::stoi(frame_->SelectedName()));
  std::string log;
  ASSERT_EQ(Wlansim("log --clear --board " + board, &log), 0) << log;
  const size_t mark = Output().size();
  bool acted = false;
  ASSERT_TRUE(WithSheet([&](PropertySheetWidget& sheet) {
    ExpectOpenedOnInformation(sheet);
    ChooseTab(sheet, SheetTab::WirelessNetworks);
    WirelessNetworksWidget* page = sheet.NetworksPage();
    ASSERT_NE(page, nullptr);
    QListWidget* preferred = page->PreferredList();
    ASSERT_TRUE(preferred->isVisible());
    ASSERT_EQ(Texts(preferred), (QStringList{kFirst, kSecond}));
    // Nothing chosen yet: the buttons that act on a preferred network wait for one.
    EXPECT_FALSE(page->MoveUpButton()->isEnabled());
    EXPECT_FALSE(page->RemoveButton()->isEnabled());

    ClickRow(preferred, 1);
    ASSERT_EQ(preferred->currentRow(), 1);
    EXPECT_TRUE(page->MoveUpButton()->isEnabled());
    EXPECT_FALSE(page->MoveDownButton()->isEnabled());  // already the last
    Click(page->MoveUpButton());
    ASSERT_EQ(Texts(preferred), (QStringList{kSecond, kFirst}));
    // The moved network stays chosen; now at the top it can only go down.
    ASSERT_NE(preferred->currentItem(), nullptr);
    EXPECT_EQ(preferred->currentItem()->text(), kSecond);
    EXPECT_TRUE(preferred->currentItem()->isSelected());
    EXPECT_FALSE(page->MoveUpButton()->isEnabled());
    EXPECT_TRUE(page->MoveDownButton()->isEnabled());
    // Only the page's copy changed so far: linkwell still holds the old order.
    EXPECT_EQ(StoredProfiles()[0].SsidText(), kFirst);

    Click(sheet.OkButton());
    EXPECT_FALSE(sheet.isVisible());  // OK handed the copy back and closed the sheet
    acted = true;
  })) << Output();
  ASSERT_TRUE(acted);

  // The hand-back dropped the old network and started a connect pass, which tries the new head
  // of the list first.
  ASSERT_TRUE(PumpUntil([&] { return Connected(kSecond); }, kJoinMs)) << frame_->TipText() << "\n"
                                                                      << Output();
  EXPECT_NE(Output().find(std::string("tip=\"Connected to: ") + kSecond + "|", mark),
            std::string::npos)
      << Output().substr(mark);
  EXPECT_EQ(Output().find("msgbox: ", mark), std::string::npos) << Output().substr(mark);
  std::string state;
  ASSERT_EQ(Wlansim("state " + board, &state), 0);
  EXPECT_TRUE(
      std::regex_search(state, std::regex(std::string("association:\\s+\"") + kSecond + "\" ")))
      << state;
  // The board's request log since the sheet opened: the SSID sets drop HomeNet (the chip's
  // disconnect sets 32 bytes of 0x1F) and then ask for OfficeWEP; HomeNet is not asked for again.
  ASSERT_EQ(Wlansim("log --board " + board, &log), 0) << log;
  const size_t dropped = log.find(SsidSet(std::string(32, '\x1f')));
  ASSERT_NE(dropped, std::string::npos) << log;
  EXPECT_NE(log.find(SsidSet(kSecond), dropped), std::string::npos) << log;
  EXPECT_EQ(log.find(SsidSet(kFirst)), std::string::npos) << log;

  // The driver key holds the new order, each record with its security and keys as it was.
  const std::vector<WirelessProfile> after = StoredProfiles();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].SsidText(), kSecond);
  EXPECT_EQ(after[1].SsidText(), kFirst);
  EXPECT_EQ(Settings(after[0]), Settings(before[1]));
  EXPECT_EQ(Settings(after[1]), Settings(before[0]));
  {
    auto guard = station::ProfileListGuard::Try(station::kProfileLockMs);
    ASSERT_TRUE(guard);
    WirelessProfile head;
    ASSERT_TRUE(frame_->Config().FirstStored(&head));
    EXPECT_EQ(head.SsidText(), kSecond);
  }
}

// The status tab while linkwell is joined to HomeNet: its values come from the board, a signal
// change made with `wlansim net rssi` shows at the page's next timer tick, a rate chosen with
// Change and Submit reaches the driver as exactly one desired-rates request, and Advance...
// opens the advanced settings over the sheet with the networks in range.
TEST_F(SheetAcceptance, TheStatusPageFollowsTheBoardAndItsRateChangeReachesTheDriver) {
  ASSERT_TRUE(PumpUntil([&] { return Connected(kFirst); }, kJoinMs)) << Output();
  const std::string board = std::to_string(std::stoi(frame_->SelectedName()));
  std::string out;
  ASSERT_EQ(Wlansim("net rssi " + std::string(kFirst) + " -48", &out), 0) << out;
  bool acted = false;
  ASSERT_TRUE(WithSheet([&](PropertySheetWidget& sheet) {
    ChooseTab(sheet, SheetTab::Status);
    StatusPageWidget* status = sheet.StatusTab();
    ASSERT_NE(status, nullptr);
    // The page updates when it is first shown and then on the main window's status timer.
    EXPECT_EQ(status->SsidText()->text(), kFirst);
    EXPECT_EQ(status->SignalText()->text(), "Excellent(-48 dBm)");
    EXPECT_EQ(status->QualityBar()->value(), 100);
    EXPECT_NE(status->MacText()->text(), "00:00:00:00:00:00");
    EXPECT_FALSE(status->RateList()->isEnabled());

    ASSERT_EQ(Wlansim("net rssi " + std::string(kFirst) + " -75", &out), 0) << out;
    frame_->OnTimer(station::ui::kStatusTimer);  // one period of the page's timer
    EXPECT_EQ(status->SignalText()->text(), "Low(-75 dBm)");
    EXPECT_EQ(status->QualityBar()->value(), 40);

    std::string log;
    ASSERT_EQ(Wlansim("log --clear --board " + board, &log), 0) << log;
    Click(status->ChangeButton());
    ASSERT_TRUE(status->RateList()->isEnabled());
    // HomeNet is an access point's network: its channel is the access point's to choose.
    EXPECT_FALSE(status->ChannelList()->isEnabled());
    station::ui::qt::testing::Pick(status->RateList(), QStringLiteral("11Mbps"));
    Click(status->SubmitButton());
    EXPECT_FALSE(status->RateList()->isEnabled());
    ASSERT_EQ(Wlansim("log --board " + board, &log), 0) << log;
    char rates[64];
    std::snprintf(rates, sizeof(rates), " S 0x%08X OID_802_11_DESIRED_RATES 16",
                  adapter::OID_802_11_DESIRED_RATES);
    const size_t sent = log.find(rates);
    EXPECT_NE(sent, std::string::npos) << log;
    EXPECT_EQ(log.find(rates, sent + 1), std::string::npos) << log;  // exactly one
    char channel[64];
    std::snprintf(channel, sizeof(channel), " S 0x%08X OID_802_11_CONFIGURATION",
                  adapter::OID_802_11_CONFIGURATION);
    EXPECT_EQ(log.find(channel), std::string::npos) << log;  // no channel set

    WhenShown<AdvancedSettingsWidget> advanced(
        ModalOf<AdvancedSettingsWidget>, [&](AdvancedSettingsWidget& dialog) {
          EXPECT_EQ(dialog.windowTitle(), "Advance Settings");
          EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
          EXPECT_FALSE(dialog.SiteList()->findItems(kFirst, Qt::MatchExactly, 0).isEmpty());
          dialog.reject();
        });
    Click(status->AdvanceButton());
    EXPECT_TRUE(advanced.Done());
    EXPECT_TRUE(sheet.isVisible());  // the sheet stays open under the closed dialog
    Click(sheet.CancelButton());
    acted = true;
  })) << Output();
  ASSERT_TRUE(acted);

  // The sheet closed by its title while the advanced settings are open over it (as linkwell
  // closes its dialogs when the adapter goes): the advanced settings close first, then the sheet.
  acted = false;
  ASSERT_TRUE(WithSheet([&](PropertySheetWidget& sheet) {
    ChooseTab(sheet, SheetTab::Status);
    StatusPageWidget* status = sheet.StatusTab();
    ASSERT_NE(status, nullptr);
    std::vector<std::string> closed;
    QObject::connect(&sheet, &QDialog::finished, [&] { closed.push_back("sheet"); });
    WhenShown<AdvancedSettingsWidget> advanced(
        ModalOf<AdvancedSettingsWidget>, [&](AdvancedSettingsWidget& dialog) {
          QObject::connect(&dialog, &QDialog::finished, [&] { closed.push_back("advanced"); });
          dialogs_->SendCommand("Wireless Connection", platform::kDialogCancel);
          EXPECT_FALSE(dialog.isVisible());
          EXPECT_FALSE(sheet.isVisible());
        });
    Click(status->AdvanceButton());
    EXPECT_TRUE(advanced.Done());
    EXPECT_EQ(closed, (std::vector<std::string>{"advanced", "sheet"}));
    acted = true;
  })) << Output();
  ASSERT_TRUE(acted);
  // The status timer firing with no sheet open does nothing (the page is gone).
  frame_->OnTimer(station::ui::kStatusTimer);
  EXPECT_FALSE(dialogs_->PropertySheetOpen());
}

TEST_F(SheetAcceptance, ATlsProfileWithTheTestClientCertificateIsStored) {
  ASSERT_TRUE(PumpUntil([&] { return Connected(kFirst); }, kJoinMs)) << Output();
  // The certificate the picker offers: the test PKI's client certificate in the "MY" store.
  platform::CertStore my;
  ASSERT_TRUE(platform::CertOpenSystemStore("MY", &my));
  const platform::Certificate* client = nullptr;
  for (const platform::Certificate& cert : my.Certificates()) {
    if (cert.displayName == sim::kTestClientName) client = &cert;
  }
  ASSERT_NE(client, nullptr);
  ASSERT_EQ(client->issuerCommonName, sim::kTestIntermediateCaName);
  ASSERT_EQ(client->serial, (std::vector<uint8_t>{0xF0, 0xA2, 0x03}));  // 0x03A2F0

  const size_t mark = Output().size();
  bool acted = false;
  ASSERT_TRUE(WithSheet([&](PropertySheetWidget& sheet) {
    ExpectOpenedOnInformation(sheet);
    ChooseTab(sheet, SheetTab::Authentication);
    AuthPageWidget* page = sheet.AuthenticationPage();
    ASSERT_NE(page, nullptr);
    QComboBox* profiles = page->ProfileList();
    // A new machine has no stored profile: the page shows "Default".
    ASSERT_EQ(profiles->count(), 1);
    EXPECT_EQ(profiles->itemText(0), "Default");

    Click(page->AddButton());
    ASSERT_EQ(profiles->count(), 2);
    EXPECT_EQ(profiles->currentText(), "New Profile 1");
    EXPECT_EQ(page->NameEdit()->text(), "New Profile 1");
    EXPECT_EQ(page->UserEdit()->text(), "My Name");
    EXPECT_EQ(page->TypeList()->currentText(), "MD5-Challenge");
    EXPECT_FALSE(page->SelectButton()->isVisible());  // MD5 has no certificate

    // TLS, chosen with the keyboard in the type list: the certificate controls appear and the
    // password goes.
    page->TypeList()->setFocus();
    QTest::keyClick(page->TypeList(), Qt::Key_Down);
    ASSERT_EQ(page->TypeList()->currentText(), "TLS");
    EXPECT_TRUE(page->ClientCertBox()->isVisible());
    EXPECT_TRUE(page->ClientCertBox()->isChecked());
    EXPECT_FALSE(page->PasswordEdit()->isEnabled());
    EXPECT_TRUE(page->CertificateGroup()->isVisible());

    // Select opens the certificate picker over the sheet; the client certificate is chosen in
    // it and OK pressed.
    bool picked = false;
    WhenShown<CertPickerWidget> pick(ModalOf<CertPickerWidget>, [&](CertPickerWidget& picker) {
      EXPECT_EQ(picker.windowTitle(), "Certificate");
      QTreeWidget* list = picker.List();
      const QList<QTreeWidgetItem*> rows =
          list->findItems(sim::kTestClientName, Qt::MatchExactly, 0);
      ASSERT_EQ(rows.size(), 1);
      QTreeWidgetItem* row = rows.front();
      EXPECT_EQ(row->text(1), sim::kTestIntermediateCaName);
      EXPECT_EQ(row->text(3), "03 A2 F0 ");
      list->scrollToItem(row);
      QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                        list->visualItemRect(row).center());
      ASSERT_TRUE(row->isSelected());
      Click(picker.OkButton());
      EXPECT_FALSE(picker.isVisible());
      picked = true;
    });
    Click(page->SelectButton());
    ASSERT_TRUE(pick.Done());
    ASSERT_TRUE(picked);
    EXPECT_EQ(page->IssuedToText()->text(), sim::kTestClientName);
    EXPECT_EQ(page->IssuedByText()->text(), sim::kTestIntermediateCaName);
    EXPECT_EQ(page->ExpiryText()->text().toStdString(),
              platform::FormatShortDate(client->notAfter));

    // The page's Save applies the edits to the profile: nothing left to ask about on OK.
    Click(page->SaveButton());
    EXPECT_FALSE(page->Model().IsModified());
    EXPECT_EQ(profiles->currentText(), "New Profile 1");
    Click(sheet.OkButton());
    EXPECT_FALSE(sheet.isVisible());
    acted = true;
  })) << Output();
  ASSERT_TRUE(acted);
  EXPECT_EQ(Output().find("msgbox: ", mark), std::string::npos) << Output().substr(mark);

  // The registry holds both profiles; the new one with the certificate's subject, issuer, serial
  // and expiry, and no password (TLS takes none).
  const std::string key = auth::kAuthProfilesKey;
  EXPECT_EQ(platform::RegGetDword(platform::RegRoot::CurrentUser, key, "nProfNum"), 2u);
  const std::string sub = key + "\\AuthenProf1";
  auto value = [&](const char* name) {
    return platform::RegGetValue(platform::RegRoot::CurrentUser, sub, name);
  };
  auto text = [](std::string_view t) {
    std::vector<uint8_t> out(t.begin(), t.end());
    out.push_back(0);
    return out;
  };
  auto dword = [](uint32_t v) {
    const auto b = platform::RegDwordBytes(v);
    return std::vector<uint8_t>(b.begin(), b.end());
  };
  std::vector<uint8_t> name = text("New Profile 1");
  name.resize(auth::kProfileNameFieldSize, 0);
  std::vector<uint8_t> expiry;
  common::ByteWriter(&expiry).U64(client->notAfter);
  struct Expected {
    const char* name;
    uint32_t type;
    std::vector<uint8_t> data;
  };
  const std::vector<Expected> expected = {
      {"szProfileName", platform::REG_BINARY, name},
      {"nAuthenType", platform::REG_DWORD, dword(auth::kEapTls)},
      {"pUserName", platform::REG_BINARY, text("My Name")},
      {"bUseClientCert", platform::REG_DWORD, dword(1)},
      {"pIssuedTo", platform::REG_BINARY, text(sim::kTestClientName)},
      {"pIssuedBy", platform::REG_BINARY, text(sim::kTestIntermediateCaName)},
      {"pSN", platform::REG_BINARY, client->serial},
      {"SnLen", platform::REG_DWORD, dword(3)},
      {"ExpireOn", platform::REG_BINARY, expiry},
      {"SaveFlag", platform::REG_DWORD,
       dword(auth::kSaveUserName | auth::kSaveIssuedTo | auth::kSaveIssuedBy | auth::kSaveSN)},
  };
  for (const Expected& e : expected) {
    const std::optional<platform::RegValue> got = value(e.name);
    ASSERT_TRUE(got) << e.name;
    EXPECT_EQ(got->type, e.type) << e.name;
    EXPECT_EQ(got->data, e.data) << e.name;
  }
  EXPECT_FALSE(value("pUserPW"));

  // Read back from the store as the next start would: the profile whole, in its place.
  const std::vector<auth::AuthProfile> loaded = auth::ReadAuthProfiles();
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0].Name(), "Default");
  const auth::AuthProfile& tls = loaded[1];
  EXPECT_EQ(tls.Name(), "New Profile 1");
  EXPECT_EQ(tls.nAuthenType, auth::kEapTls);
  EXPECT_EQ(tls.bUseClientCert, 1u);
  EXPECT_EQ(tls.pIssuedTo, sim::kTestClientName);
  EXPECT_EQ(tls.pIssuedBy, sim::kTestIntermediateCaName);
  EXPECT_EQ(tls.pSN, client->serial);
  EXPECT_EQ(tls.ExpireOn, client->notAfter);
  EXPECT_FALSE(tls.pUserPW);

  // The data file has a record per profile, in list order (no trusted roots chosen).
  const std::optional<std::filesystem::path> folder = auth::DataFolder();
  ASSERT_TRUE(folder);
  const std::optional<std::string> file = platform::ReadFileBounded(
      *folder / auth::kTrustedRootFileName, auth::kMaxTrustedRootFileSize);
  ASSERT_TRUE(file);
  const std::vector<uint8_t> fileBytes(file->begin(), file->end());
  EXPECT_EQ(auth::ParseTrustedRootFile(fileBytes),
            (std::vector<auth::TrustedRootRecord>{{"Default", {}}, {"New Profile 1", {}}}));
}

}  // namespace
