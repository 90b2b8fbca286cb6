// The dialogs host, offscreen: one available-networks window however often it is opened,
// windows found and closed by title (the windows opened from a window first), relabelling, the
// association dialog run modally, and the main property sheet: opened by command 2002 on its
// Information tab or by the available-networks window's Advanced button, one at a time.
#include "station/ui/qt/dialogs_host.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "adapter/ndis.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "station/ui/qt/association_widget.h"
#include "station/ui/qt/auth_page_widget.h"
#include "station/ui/qt/available_networks_widget.h"
#include "station/ui/qt/property_sheet_widget.h"
#include "station/ui/qt/sheet_test_support.h"
#include "station/ui/qt/test_support.h"
#include "station/ui/qt/wireless_networks_widget.h"

// LeakSanitizer (sanitizer builds), for every test of this program: fontconfig keeps its caches
// until exit by design, and Qt does not release them; anything else still counts as a leak.
extern "C" const char* __lsan_default_suppressions() {
  // The sanitizer's hook reads a newline-separated list of suppressions; only leaks whose stack
  // passes through the fontconfig library are ignored.
  return "leak:libfontconfig.so\n";
}

namespace station::ui::qt {
namespace {

using platform::kDialogCancel;
using platform::kDialogClose;

// The English titles SendCommand must match exactly; the relabel tests show that after a language
// switch these titles no longer find the windows.
constexpr const char* kAvailableTitle = "Wireless Network Connection";
constexpr const char* kSheetTitle = "Wireless Connection";

using testing::OnceOpens;

// Records the order in which the watched windows are hidden.
class HideLog final : public QObject {
 public:
  // The filter sees events before the widget does; returning false below passes each one on
  // unchanged, so watching a window changes nothing.
  void Watch(QWidget* widget) { widget->installEventFilter(this); }
  std::vector<QObject*> hidden;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Hide arrives each time a window hides, so the vector's order is the order in which the
    // windows closed.
    if (event->type() == QEvent::Hide) hidden.push_back(watched);
    return false;
  }
};

// Counts visible available-networks windows across the whole application, so a second window made
// by the host would show up here even though the host's pointer names only one.
int VisibleAvailableWindows() {
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (dynamic_cast<AvailableNetworksWidget*>(w) && w->isVisible()) ++n;
  }
  return n;
}

class DialogsHostTest : public testing::StationWindowTest {
 protected:
  // Declared in the derived fixture, so it is made after the services_ it refers to and destroyed
  // before them.
  DialogsHost host_{services_};
};

TEST_F(DialogsHostTest, OpeningTwiceShowsOneRefilledWindowThatItsTitleCloses) {
  EXPECT_FALSE(host_.AvailableNetworksOpen());
  EXPECT_EQ(host_.AvailableNetworks(), nullptr);
  host_.OpenAvailableNetworks();
  AvailableNetworksWidget* first = host_.AvailableNetworks();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(host_.AvailableNetworksOpen());
  EXPECT_EQ(first->windowTitle(), kAvailableTitle);
  EXPECT_EQ(first->NetworkList()->findItems("CafeOpen", Qt::MatchExactly).size(), 1);

  // Takes CafeOpen out of range before the second opening, to show the list is surveyed anew
  // rather than kept.
  ASSERT_TRUE(machine_.world().EditEnvironment([](sim::RadioEnvironment& env) {
    env.Find("CafeOpen")->inRange = false;
    return true;
  }));
  // Minimized first, so the test also sees the second opening restore the window.
  first->setWindowState(Qt::WindowMinimized);
  host_.OpenAvailableNetworks();
  // The same window object comes back, and only one is visible.
  EXPECT_EQ(host_.AvailableNetworks(), first);
  EXPECT_EQ(VisibleAvailableWindows(), 1);
  EXPECT_FALSE(first->isMinimized());
  EXPECT_TRUE(first->NetworkList()->findItems("CafeOpen", Qt::MatchExactly).isEmpty());
  // Each opening surveys under the wait cursor.
  EXPECT_EQ(services_.window.WaitCursorChanges(), (std::vector<bool>{true, false, true, false}));

  // An unknown title and a command that does not close each leave the window open, because
  // SendCommand returns without acting.
  host_.SendCommand("Association", kDialogCancel);  // no such window open
  host_.SendCommand(kAvailableTitle, 1);            // IDOK is not a closing command
  EXPECT_TRUE(host_.AvailableNetworksOpen());
  // Both kDialogCancel and kDialogClose close it; the window object survives, hidden, and the next
  // opening reuses it.
  host_.SendCommand(kAvailableTitle, kDialogCancel);
  EXPECT_FALSE(host_.AvailableNetworksOpen());
  EXPECT_FALSE(first->isVisible());

  host_.OpenAvailableNetworks();
  EXPECT_EQ(host_.AvailableNetworks(), first);
  EXPECT_TRUE(host_.AvailableNetworksOpen());
  host_.SendCommand(kAvailableTitle, kDialogClose);
  EXPECT_FALSE(host_.AvailableNetworksOpen());
  testing::SaveShot(*first, "available-networks-host");
}

TEST_F(DialogsHostTest, AnAssociationOpenedFromAWindowClosesBeforeIt) {
  host_.OpenAvailableNetworks();
  AvailableNetworksWidget* available = host_.AvailableNetworks();
  HideLog log;
  log.Watch(available);
  QWidget* association = nullptr;
  // OnceOpens runs the callback when the association window appears, inside RunAssociation's modal
  // loop, so the command is sent while both windows are open.
  OnceOpens<AssociationWidget>([&](AssociationWidget& widget) {
    association = &widget;
    log.Watch(&widget);
    // The association was opened over the available window, so closing the available window by its
    // title rejects the association first.
    host_.SendCommand(kAvailableTitle, kDialogCancel);
  });
  WirelessProfile profile;
  EXPECT_FALSE(host_.RunAssociation(&profile, available));
  ASSERT_NE(association, nullptr);
  // The hide order shows the child closed before its parent; a cancelled association leaves the
  // profile unchanged, its SSID still empty.
  EXPECT_EQ(log.hidden, (std::vector<QObject*>{association, available}));
  EXPECT_FALSE(host_.AvailableNetworksOpen());
  EXPECT_EQ(profile.SsidText(), "");

  // Its own title closes the association window alone.
  host_.OpenAvailableNetworks();
  // Second round: the association's own title closes only that window and leaves its parent open.
  OnceOpens<AssociationWidget>(
      [&](AssociationWidget&) { host_.SendCommand("Association", kDialogCancel); });
  EXPECT_FALSE(host_.RunAssociation(&profile, available));
  EXPECT_TRUE(host_.AvailableNetworksOpen());
}

TEST_F(DialogsHostTest, AnAcceptedAssociationHandsBackTheProfile) {
  // Typing an open network's SSID and clicking OK accepts, so RunAssociation copies the model's
  // finished record into the profile: open authentication, no cipher, privacy zero.
  OnceOpens<AssociationWidget>([](AssociationWidget& widget) {
    QTest::keyClicks(widget.SsidEdit(), "CafeOpen");
    QTest::mouseClick(widget.OkButton(), Qt::LeftButton);
  });
  WirelessProfile profile;
  ASSERT_TRUE(host_.RunAssociation(&profile));
  EXPECT_EQ(profile.SsidText(), "CafeOpen");
  EXPECT_EQ(profile.authMode, adapter::kAuthOpen);
  EXPECT_EQ(profile.cipher, kCipherNone);
  EXPECT_EQ(profile.privacy, 0u);
}

TEST_F(DialogsHostTest, Command2002OpensTheSheetOnItsInformationTabAndSwitchesAnOpenOne) {
  EXPECT_FALSE(host_.PropertySheetOpen());
  int opened = 0;
  // The callback runs while ShowInformationPage is blocked in the sheet's modal loop; the counter
  // shows that exactly one sheet was made.
  OnceOpens<PropertySheetWidget>([&](PropertySheetWidget& sheet) {
    ++opened;
    EXPECT_TRUE(host_.PropertySheetOpen());
    EXPECT_EQ(host_.Sheet(), &sheet);
    EXPECT_FALSE(host_.SurveySuspended());  // not brought up from the available networks
    EXPECT_EQ(sheet.Model().Current(), SheetTab::Information);
    EXPECT_EQ(sheet.Tabs()->currentWidget(), sheet.Page(SheetTab::Information));

    // Moves to tab 0, the networks page, so the second 2002 below has a tab to switch back from.
    testing::ClickTab(sheet.Tabs(), 0);
    EXPECT_EQ(sheet.Tabs()->currentWidget(), sheet.NetworksPage());
    // 2002 again while the sheet is open: the same sheet switches, nothing else opens.
    host_.ShowInformationPage();
    // The active modal widget is still this sheet: the second request made no new window.
    EXPECT_EQ(QApplication::activeModalWidget(), &sheet);
    EXPECT_EQ(sheet.Tabs()->currentWidget(), sheet.Page(SheetTab::Information));

    // The available window is not open, so its title finds nothing and the sheet stays.
    host_.SendCommand(kAvailableTitle, kDialogCancel);  // another window's title
    EXPECT_TRUE(sheet.isVisible());
    host_.SendCommand(kSheetTitle, kDialogCancel);
    EXPECT_FALSE(sheet.isVisible());
  });
  host_.ShowInformationPage();
  // Closing the sheet lets ShowInformationPage return, and the host drops the sheet: none is open
  // or reachable afterwards.
  EXPECT_EQ(opened, 1);
  EXPECT_FALSE(host_.PropertySheetOpen());
  EXPECT_EQ(host_.Sheet(), nullptr);
}

// The tray's left click while the operating system manages the adapter: the sheet on its
// networks tab, the scan tick held back, no available-networks window left showing.
TEST_F(DialogsHostTest, AManagedAdapterBringsUpTheSheetThroughTheAvailableWindow) {
  bool ran = false;
  // No available window was opened beforehand, yet the hand-over still opens the sheet on its
  // networks tab and suspends the survey while the sheet is up.
  OnceOpens<PropertySheetWidget>([&](PropertySheetWidget& sheet) {
    ran = true;
    EXPECT_FALSE(host_.AvailableNetworksOpen());
    EXPECT_TRUE(host_.SurveySuspended());
    EXPECT_EQ(sheet.Model().Current(), SheetTab::WirelessNetworks);
    QTest::mouseClick(sheet.CancelButton(), Qt::LeftButton);
  });
  // Returns only after the Cancel click inside the callback has closed the sheet; no available
  // window is left showing.
  host_.OpenPropertySheetThroughAvailableNetworks();
  EXPECT_TRUE(ran);
  EXPECT_FALSE(host_.PropertySheetOpen());
  EXPECT_FALSE(host_.AvailableNetworksOpen());
}

TEST_F(DialogsHostTest, AdvancedHandsTheAvailableWindowOverToTheSheet) {
  host_.OpenAvailableNetworks();
  AvailableNetworksWidget* available = host_.AvailableNetworks();
  ASSERT_TRUE(available->AdvancedButton()->isEnabled());
  bool ran = false;
  OnceOpens<PropertySheetWidget>([&](PropertySheetWidget& sheet) {
    ran = true;
    EXPECT_FALSE(host_.AvailableNetworksOpen());
    EXPECT_TRUE(host_.PropertySheetOpen());
    EXPECT_TRUE(host_.SurveySuspended());
    EXPECT_EQ(sheet.Model().Current(), SheetTab::WirelessNetworks);
    // The available window's title no longer finds anything but the sheet's own.
    host_.SendCommand(kAvailableTitle, kDialogCancel);
    EXPECT_TRUE(sheet.isVisible());
    QTest::mouseClick(sheet.OkButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet.isVisible());
  });
  // The click runs the Advanced handler the host set, which hides the available window with
  // reject() and runs the sheet modally, so the click returns only after OK inside the callback
  // has ended the sheet.
  QTest::mouseClick(available->AdvancedButton(), Qt::LeftButton);
  EXPECT_TRUE(ran);
  EXPECT_FALSE(host_.PropertySheetOpen());
  // Once the sheet is gone the survey is no longer suspended, and the available window stays
  // hidden.
  EXPECT_FALSE(host_.SurveySuspended());
  EXPECT_FALSE(host_.AvailableNetworksOpen());
}

TEST_F(DialogsHostTest, ClosingTheSheetByItsTitleClosesItsAssociationWindowFirst) {
  HideLog log;
  QWidget* association = nullptr;
  QWidget* sheetWindow = nullptr;
  OnceOpens<PropertySheetWidget>([&](PropertySheetWidget& sheet) {
    sheetWindow = &sheet;
    log.Watch(&sheet);
    // The association opens from the sheet's Add button, and the sheet's title is sent from inside
    // it, so the sheet has a window opened from it that must close first.
    OnceOpens<AssociationWidget>([&](AssociationWidget& widget) {
      association = &widget;
      log.Watch(&widget);
      EXPECT_TRUE(host_.PropertySheetOpen());
      host_.SendCommand(kSheetTitle, kDialogCancel);
    });
    // The click returns only after the association has closed, and by then the sheet has closed
    // too.
    QTest::mouseClick(sheet.NetworksPage()->AddButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet.isVisible());
  });
  host_.OpenPropertySheet(SheetTab::WirelessNetworks);
  ASSERT_NE(association, nullptr);
  // The association hides first, then the sheet, because CloseWithChildren rejects the later
  // windows opened from the target before the target itself.
  EXPECT_EQ(log.hidden, (std::vector<QObject*>{association, sheetWindow}));
  EXPECT_FALSE(host_.PropertySheetOpen());
  // services_.passes stays zero, since neither window ended with OK.
  EXPECT_EQ(services_.passes, 0);
}

class DialogsHostRelabel : public DialogsHostTest {
 protected:
  void SetUp() override {
    DialogsHostTest::SetUp();
    const auto path = platform::MachineRoot() / "Wlan.ini";
    // Writes a language file that lists English and German, with a German section holding only the
    // texts these tests check.
    ASSERT_TRUE(platform::WriteFileWhole(
        path,
        "[Languages]\nLanguage-1=English\nLanguage-2=Deutsch\n"
        "[Deutsch]\nBUTTON2=Verbinden\nTITLE=Drahtlos\nASTITLE=Zuordnung\n"
        "DlgTitle=Drahtlose Verbindung\nTab1=Drahtlosnetzwerke\nTab3=Informationen\n"
        "IDC_ADD=Hinzufuegen...\nIDC_BUTTON_ADD=Neu\n"));
    ASSERT_TRUE(common::Languages().Open(path, common::kLanguageListSection));
    // Each test starts in English, so the first Switch is a real change.
    common::Languages().SetCurrent("English");
  }
  // Sets the current language, then has the host relabel every open window and the hidden
  // available window.
  void Switch(const std::string& language) {
    common::Languages().SetCurrent(language);
    host_.Relabel();
  }
};

TEST_F(DialogsHostRelabel, RelabelRenamesTheWindowAndTheNewTitleFindsIt) {
  host_.OpenAvailableNetworks();
  Switch("Deutsch");
  AvailableNetworksWidget* available = host_.AvailableNetworks();
  EXPECT_EQ(available->windowTitle(), "Drahtlos");
  EXPECT_EQ(available->ConnectButton()->text(), "Verbinden");
  // After the switch, the English title no longer finds the window; only the German one does.
  host_.SendCommand(kAvailableTitle, kDialogCancel);
  EXPECT_TRUE(host_.AvailableNetworksOpen());
  host_.SendCommand("Drahtlos", kDialogCancel);
  EXPECT_FALSE(host_.AvailableNetworksOpen());

  // A switch while the window is hidden shows when it opens again.
  Switch("English");
  // The window was relabelled while hidden, so it opens again with the English texts.
  host_.OpenAvailableNetworks();
  EXPECT_EQ(available->windowTitle(), kAvailableTitle);
  EXPECT_EQ(available->ConnectButton()->text(), "Connect");
}

TEST_F(DialogsHostRelabel, AnOpenAssociationTakesTheNewTextsAndItsNewTitleClosesIt) {
  host_.OpenAvailableNetworks();
  QString relabelled;
  OnceOpens<AssociationWidget>([&](AssociationWidget& widget) {
    EXPECT_EQ(widget.windowTitle(), "Association");
    Switch("Deutsch");
    relabelled = widget.windowTitle();
    host_.SendCommand("Association", kDialogCancel);  // the old title finds nothing
    EXPECT_TRUE(widget.isVisible());
    host_.SendCommand("Zuordnung", kDialogCancel);
  });
  WirelessProfile profile;
  // The switch relabelled every open window, the available one included; closing the association
  // by its new title cancels it and leaves its parent open.
  EXPECT_FALSE(host_.RunAssociation(&profile, host_.AvailableNetworks()));
  EXPECT_EQ(relabelled, "Zuordnung");
  EXPECT_EQ(host_.AvailableNetworks()->windowTitle(), "Drahtlos");
  EXPECT_TRUE(host_.AvailableNetworksOpen());
}

TEST_F(DialogsHostRelabel, TheOpenSheetAndItsPagesTakeTheNewTextsAndItsNewTitleClosesIt) {
  OnceOpens<PropertySheetWidget>([&](PropertySheetWidget& sheet) {
    EXPECT_EQ(sheet.windowTitle(), kSheetTitle);
    Switch("Deutsch");
    EXPECT_EQ(sheet.windowTitle(), "Drahtlose Verbindung");
    EXPECT_EQ(sheet.Tabs()->tabText(0), "Drahtlosnetzwerke");
    // The Information tab's position comes from the model rather than a fixed index.
    EXPECT_EQ(sheet.Tabs()->tabText(sheet.Model().IndexOf(SheetTab::Information)), "Informationen");
    EXPECT_EQ(testing::Shown(sheet.NetworksPage()->AddButton()), "Hinzufuegen...");
    EXPECT_EQ(testing::Shown(sheet.AuthenticationPage()->AddButton()), "Neu");
    host_.SendCommand(kSheetTitle, kDialogCancel);  // the old title finds nothing
    EXPECT_TRUE(sheet.isVisible());
    host_.SendCommand("Drahtlose Verbindung", kDialogCancel);
    EXPECT_FALSE(sheet.isVisible());
  });
  // Opens on the networks tab and blocks until the German title closes the sheet inside the
  // callback.
  host_.OpenPropertySheet(SheetTab::WirelessNetworks);
  EXPECT_FALSE(host_.PropertySheetOpen());
}

}  // namespace
}  // namespace station::ui::qt
