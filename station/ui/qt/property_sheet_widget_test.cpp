// Smoke test of the main property sheet, offscreen, opened by the dialogs host as linkwell opens
// it: its tabs in order with a picture of each, the networks page's edits handed back when its
// tab is left or on OK and dropped on Cancel, an authentication page that refuses to be left,
// and the keyboard walk through a page.
#include "station/ui/qt/property_sheet_widget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <set>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "station/auth/auth_store.h"
#include "station/ui/qt/association_widget.h"
#include "station/ui/qt/auth_page_widget.h"
#include "station/ui/qt/dialogs_host.h"
#include "station/ui/qt/sheet_test_support.h"
#include "station/ui/qt/test_support.h"
#include "station/ui/qt/wireless_networks_widget.h"

namespace station::ui::qt {
namespace {

using platform::MessageBoxAnswer;
using testing::ClickRow;
using testing::ClickTab;
using testing::OnceOpens;
using testing::Preferred;
using testing::Rows;
using testing::Shown;
using testing::StoredNames;

using Names = std::vector<std::string>;

class SheetWindow : public testing::StationWindowTest {
 protected:
  void SetUp() override {
    StationWindowTest::SetUp();
    testing::StorePreferred(services_.config, services_.keyPath,
                            {Preferred("HomeNet"), Preferred("CafeOpen")});
  }
  // Opens the sheet on `first` and runs `step` on it; the sheet is cancelled afterwards when the
  // step left it open.
  void RunSheet(SheetTab first, std::function<void(PropertySheetWidget&)> step) {
    OnceOpens<PropertySheetWidget>(std::move(step));
    host_.OpenPropertySheet(first);
    EXPECT_FALSE(host_.PropertySheetOpen());
  }
  Names SavedNames() const {
    Names out;
    for (const WirelessProfile& p : Saved()) out.push_back(p.SsidText());
    return out;
  }
  // The store of authentication profiles was written (the sheet writes it when it closes).
  static bool AuthStoreWritten() {
    return platform::RegGetDword(platform::RegRoot::CurrentUser, station::auth::kAuthProfilesKey,
                                 "nProfNum")
        .has_value();
  }

  DialogsHost host_{services_};
};

TEST_F(SheetWindow, TheTabsComeInOrderAndEachPageIsShown) {
  RunSheet(SheetTab::WirelessNetworks, [&](PropertySheetWidget& sheet) {
    EXPECT_EQ(sheet.windowTitle(), "Wireless Connection");
    QTabWidget* tabs = sheet.Tabs();
    ASSERT_EQ(tabs->count(), 4);
    Names labels;
    for (int i = 0; i < tabs->count(); ++i) labels.push_back(tabs->tabText(i).toStdString());
    EXPECT_EQ(labels, (Names{"Wireless Network", "Advance", "Authentication", "Information"}));
    EXPECT_EQ(Shown(sheet.OkButton()), "OK");
    EXPECT_EQ(Shown(sheet.CancelButton()), "Cancel");
    EXPECT_EQ(tabs->currentWidget(), sheet.NetworksPage());
    EXPECT_EQ(Rows(sheet.NetworksPage()->PreferredList()), (Names{"HomeNet", "CafeOpen"}));
    testing::SaveShot(sheet, "property-sheet-wireless-networks");

    const std::pair<SheetTab, const char*> pages[] = {
        {SheetTab::Status, "property-sheet-status"},
        {SheetTab::Authentication, "property-sheet-authentication"},
        {SheetTab::Information, "property-sheet-information"}};
    for (const auto& [tab, shot] : pages) {
      ClickTab(tabs, sheet.Model().IndexOf(tab));
      EXPECT_EQ(sheet.Model().Current(), tab);
      EXPECT_EQ(tabs->currentWidget(), sheet.Page(tab));
      testing::SaveShot(sheet, shot);
    }
    EXPECT_EQ(sheet.Page(SheetTab::Authentication), sheet.AuthenticationPage());
    QTest::mouseClick(sheet.CancelButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet.isVisible());
  });
  // Leaving the networks page without a change handed nothing back.
  EXPECT_EQ(services_.passes, 0);
  EXPECT_TRUE(AuthStoreWritten());
}

TEST_F(SheetWindow, LeavingTheNetworksTabHandsTheMoveBack) {
  RunSheet(SheetTab::WirelessNetworks, [&](PropertySheetWidget& sheet) {
    WirelessNetworksWidget* page = sheet.NetworksPage();
    ClickRow(page->PreferredList(), "CafeOpen");
    QTest::mouseClick(page->MoveUpButton(), Qt::LeftButton);
    EXPECT_EQ(StoredNames(services_.config), (Names{"HomeNet", "CafeOpen"}));
    ClickTab(sheet.Tabs(), sheet.Model().IndexOf(SheetTab::Information));
    EXPECT_EQ(StoredNames(services_.config), (Names{"CafeOpen", "HomeNet"}));
    EXPECT_EQ(SavedNames(), (Names{"CafeOpen", "HomeNet"}));
    EXPECT_EQ(services_.passes, 1);
    // The hand-back released and disconnected under the wait cursor.
    EXPECT_FALSE(services_.window.WaitCursorChanges().empty());
    EXPECT_FALSE(services_.window.WaitCursorOn());
    // Cancel now has nothing left to drop.
    QTest::mouseClick(sheet.CancelButton(), Qt::LeftButton);
  });
  EXPECT_EQ(StoredNames(services_.config), (Names{"CafeOpen", "HomeNet"}));
  EXPECT_EQ(services_.passes, 1);
}

TEST_F(SheetWindow, OkHandsBackAndCancelDropsTheEdits) {
  RunSheet(SheetTab::WirelessNetworks, [&](PropertySheetWidget& sheet) {
    ClickRow(sheet.NetworksPage()->PreferredList(), "HomeNet");
    QTest::mouseClick(sheet.NetworksPage()->RemoveButton(), Qt::LeftButton);
    QTest::mouseClick(sheet.CancelButton(), Qt::LeftButton);
  });
  EXPECT_EQ(StoredNames(services_.config), (Names{"HomeNet", "CafeOpen"}));
  EXPECT_EQ(SavedNames(), (Names{"HomeNet", "CafeOpen"}));
  EXPECT_EQ(services_.passes, 0);

  // Each opening starts from the connection manager's list; Enter is OK.
  RunSheet(SheetTab::WirelessNetworks, [&](PropertySheetWidget& sheet) {
    QListWidget* preferred = sheet.NetworksPage()->PreferredList();
    EXPECT_EQ(Rows(preferred), (Names{"HomeNet", "CafeOpen"}));
    ClickRow(preferred, "HomeNet");
    QTest::mouseClick(sheet.NetworksPage()->RemoveButton(), Qt::LeftButton);
    QTest::keyClick(preferred, Qt::Key_Return);
    EXPECT_FALSE(sheet.isVisible());
  });
  EXPECT_EQ(StoredNames(services_.config), (Names{"CafeOpen"}));
  EXPECT_EQ(SavedNames(), (Names{"CafeOpen"}));
  EXPECT_EQ(services_.passes, 1);
}

TEST_F(SheetWindow, ANetworkAddedThroughTheAssociationWindowIsHandedBackOnOk) {
  RunSheet(SheetTab::WirelessNetworks, [&](PropertySheetWidget& sheet) {
    OnceOpens<AssociationWidget>([&](AssociationWidget& association) {
      // Opened from the sheet, over it.
      EXPECT_EQ(association.parentWidget()->window(), &sheet);
      QTest::keyClicks(association.SsidEdit(), "Workshop");
      QTest::mouseClick(association.OkButton(), Qt::LeftButton);
    });
    QTest::mouseClick(sheet.NetworksPage()->AddButton(), Qt::LeftButton);
    const Names rows = Rows(sheet.NetworksPage()->PreferredList());
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "Workshop"), 1);
    QTest::mouseClick(sheet.OkButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet.isVisible());
  });
  const Names stored = StoredNames(services_.config);
  EXPECT_EQ(std::count(stored.begin(), stored.end(), "Workshop"), 1);
  EXPECT_EQ(SavedNames(), stored);
  EXPECT_EQ(services_.passes, 1);
}

TEST_F(SheetWindow, AnAuthenticationPageThatFailsItsChecksKeepsItsTab) {
  RunSheet(SheetTab::Authentication, [&](PropertySheetWidget& sheet) {
    AuthPageWidget* page = sheet.AuthenticationPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(sheet.Tabs()->currentWidget(), page);
    testing::Pick(page->TypeList(), "TLS");
    // Yes to saving, but a TLS profile needs a certificate: the tab stays.
    services_.window.ScriptMessageBoxAnswer(MessageBoxAnswer::Yes);
    ClickTab(sheet.Tabs(), sheet.Model().IndexOf(SheetTab::Information));
    EXPECT_EQ(sheet.Model().Current(), SheetTab::Authentication);
    EXPECT_EQ(sheet.Tabs()->currentWidget(), page);
    ASSERT_EQ(services_.window.MessageBoxes().size(), 2u);
    EXPECT_EQ(services_.window.MessageBoxes()[1].text, "Please select a Certificate for TLS!");
    EXPECT_EQ(page->TypeList()->currentText(), "TLS");

    // No: the edits go and the tab is left.
    services_.window.ScriptMessageBoxAnswer(MessageBoxAnswer::No);
    ClickTab(sheet.Tabs(), sheet.Model().IndexOf(SheetTab::Information));
    EXPECT_EQ(sheet.Tabs()->currentWidget(), sheet.Page(SheetTab::Information));
    EXPECT_EQ(page->TypeList()->currentText(), "MD5-Challenge");
    QTest::mouseClick(sheet.OkButton(), Qt::LeftButton);
  });
  EXPECT_TRUE(AuthStoreWritten());
  EXPECT_EQ(station::auth::TheAuthProfileList().Records()[0].nAuthenType, station::auth::kEapMd5);
}

// Tab walks every control of a page, the sheet's buttons after them, and comes back round.
TEST_F(SheetWindow, TabReachesEveryControlOfAPage) {
  RunSheet(SheetTab::WirelessNetworks, [&](PropertySheetWidget& sheet) {
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    WirelessNetworksWidget* page = sheet.NetworksPage();
    ClickRow(page->PreferredList(), "CafeOpen");  // so Remove, Properties and Move up are on
    std::set<QWidget*> reached;
    for (int i = 0; i < 40; ++i) {
      QWidget* focus = QApplication::focusWidget();
      ASSERT_NE(focus, nullptr);
      reached.insert(focus);
      QTest::keyClick(focus, Qt::Key_Tab);
    }
    for (QWidget* control : std::initializer_list<QWidget*>{
             page->AvailableList(), page->ConfigureButton(), page->RefreshButton(),
             page->PreferredList(), page->MoveUpButton(), page->AddButton(), page->RemoveButton(),
             page->PropertiesButton(), page->AdvancedButton(), sheet.OkButton(),
             sheet.CancelButton()}) {
      EXPECT_TRUE(reached.count(control))
          << control->metaObject()->className() << " " << control->objectName().toStdString();
    }
    QTest::mouseClick(sheet.CancelButton(), Qt::LeftButton);
  });
}

}  // namespace
}  // namespace station::ui::qt
