// Smoke test of the "Wireless Network" page, offscreen: the page over its model with the
// in-process simulator (a survey and a preferred list), clicked like a user; its two dialogs are
// handed to a runner the test plays, and the managed notice is shown for an adapter the
// operating system's service holds.
#include "station/ui/qt/wireless_networks_widget.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <string>
#include <vector>

#include "station/connection/configuration.h"
#include "station/ui/qt/network_access_widget.h"
#include "station/ui/qt/network_properties_widget.h"
#include "station/ui/qt/sheet_test_support.h"
#include "station/ui/qt/test_support.h"

namespace station::ui::qt {
namespace {

using testing::ClickRow;
using testing::PlainRunner;
using testing::Preferred;
using testing::Rows;
using testing::SaveShot;

// The row's Qt::UserRole data, which the tests compare with PageIcon values. It returns -1 when
// the SSID matches no row or several rows, so a duplicated entry fails the comparison instead of
// one copy being picked.
int IconOf(const QListWidget* list, const QString& ssid) {
  const QList<QListWidgetItem*> found = list->findItems(ssid, Qt::MatchExactly);
  return found.size() == 1 ? found.front()->data(Qt::UserRole).toInt() : -1;
}

// Each test gets StationWindowTest's simulated services, ScriptedDialogs' runner (onDialog, runs)
// and a model whose association dialog is played by `next`.
class NetworksPageWindow : public testing::StationWindowTest, protected testing::ScriptedDialogs {
 protected:
  void SetUp() override {
    StationWindowTest::SetUp();
    // Members are initialised before SetUp, so model_ already exists when these four profiles are
    // stored. The page sees them once PageShown takes its working copy. The second argument of
    // "PeerOpen" is what later gives it the AdHoc icon.
    testing::StorePreferred(services_.config, services_.keyPath,
                            {Preferred("HomeNet"), Preferred("CafeOpen"), Preferred("Faraway"),
                             Preferred("PeerOpen", true)});
  }
  // The association dialog as the page's model runs it: `next` says what the user does.
  WirelessNetworksPage::RunAssociation Association() {
    // A one-shot script. With no `next` the dialog counts as cancelled. `next` is cleared after
    // use, so a second Add without a new script is also cancelled.
    return [this](WirelessProfile* profile) {
      if (!next) return false;
      const bool ok = next(profile);
      next = nullptr;
      return ok;
    };
  }
  // Opens the page as the sheet does and surveys with Refresh, so both lists are full.
  void OpenAndSurvey(WirelessNetworksWidget& page) {
    page.resize(460, 520);
    // The isVisible checks on the notice and the controls need the page shown, because a child of
    // a hidden window is never visible.
    page.show();
    page.PageShown();
    // Only Refresh fills the available list. Later tests look up "LabWPA" and "PeerOpen" in it.
    QTest::mouseClick(page.RefreshButton(), Qt::LeftButton);
    ASSERT_GT(page.AvailableList()->count(), 3);
  }

  std::function<bool(WirelessProfile*)> next;
  // The services_ it takes belong to the base class and so exist first. The lambda reads `next`
  // only when called, so a test sets `next` just before clicking Add.
  WirelessNetworksPage model_{services_, Association()};
};

TEST_F(NetworksPageWindow, ListsIconsAndButtonsFollowTheModelAndAMoveKeepsTheSelection) {
  WirelessNetworksWidget page(model_, PlainRunner());
  OpenAndSurvey(page);
  // Refresh surveys under the wait cursor.
  EXPECT_EQ(services_.window.WaitCursorChanges(), (std::vector<bool>{true, false}));

  QListWidget* available = page.AvailableList();
  QListWidget* preferred = page.PreferredList();
  // A reference to the model's state after Refresh. The list rows must mirror its items one for
  // one, in the same order.
  const WirelessNetworksPage::Controls& c = model_.State();
  ASSERT_EQ(available->count(), static_cast<int>(c.available.items.size()));
  for (int i = 0; i < available->count(); ++i) {
    EXPECT_EQ(available->item(i)->text().toStdString(), c.available.items[i].ssid);
    EXPECT_FALSE(available->item(i)->icon().isNull()) << i;
  }
  EXPECT_EQ(Rows(preferred),
            (std::vector<std::string>{"HomeNet", "CafeOpen", "Faraway", "PeerOpen"}));
  // The preferred list marks a seen infrastructure network, an unseen one and the ad hoc one
  // differently. The ad hoc icon holds in both lists.
  EXPECT_EQ(IconOf(preferred, "HomeNet"), static_cast<int>(PageIcon::AccessPoint));
  EXPECT_EQ(IconOf(preferred, "Faraway"), static_cast<int>(PageIcon::AccessPointNotSeen));
  EXPECT_EQ(IconOf(preferred, "PeerOpen"), static_cast<int>(PageIcon::AdHoc));
  EXPECT_EQ(IconOf(available, "PeerOpen"), static_cast<int>(PageIcon::AdHoc));
  // The first available network is selected, so Configure is on; no preferred entry is.
  EXPECT_EQ(available->currentRow(), 0);
  EXPECT_TRUE(page.ConfigureButton()->isEnabled());
  for (QPushButton* b :
       {page.RemoveButton(), page.PropertiesButton(), page.MoveUpButton(), page.MoveDownButton()}) {
    EXPECT_FALSE(b->isEnabled()) << testing::Shown(b);
  }
  EXPECT_EQ(testing::Shown(page.AddButton()), "Add...");
  // windowsManaged is left unset here, unlike in the managed test, so the notice stays hidden.
  EXPECT_FALSE(page.NoticeLine1()->isVisible());

  // HomeNet is row 0, so only Move Up is off. Remove, Properties and Move Down need a preferred
  // selection.
  ClickRow(preferred, "HomeNet");
  EXPECT_TRUE(page.RemoveButton()->isEnabled());
  EXPECT_TRUE(page.PropertiesButton()->isEnabled());
  EXPECT_FALSE(page.MoveUpButton()->isEnabled());  // already the first
  EXPECT_TRUE(page.MoveDownButton()->isEnabled());
  SaveShot(page, "wireless-networks-page");

  // HomeNet swaps with CafeOpen. The selection follows HomeNet to row 1 and focus goes back to the
  // list. Only the working copy changed, which Changed() reports.
  QTest::mouseClick(page.MoveDownButton(), Qt::LeftButton);
  EXPECT_EQ(Rows(preferred),
            (std::vector<std::string>{"CafeOpen", "HomeNet", "Faraway", "PeerOpen"}));
  EXPECT_EQ(preferred->currentItem()->text(), "HomeNet");
  EXPECT_EQ(page.focusWidget(), preferred);
  EXPECT_TRUE(page.MoveUpButton()->isEnabled());
  EXPECT_TRUE(model_.Changed());
  // Back at row 0, Move Up turns off again.
  QTest::mouseClick(page.MoveUpButton(), Qt::LeftButton);
  EXPECT_EQ(Rows(preferred),
            (std::vector<std::string>{"HomeNet", "CafeOpen", "Faraway", "PeerOpen"}));
  EXPECT_FALSE(page.MoveUpButton()->isEnabled());
  EXPECT_EQ(page.focusWidget(), preferred);

  // Faraway is removed from the list shown, which leaves three rows.
  ClickRow(preferred, "Faraway");
  QTest::mouseClick(page.RemoveButton(), Qt::LeftButton);
  EXPECT_EQ(Rows(preferred), (std::vector<std::string>{"HomeNet", "CafeOpen", "PeerOpen"}));
  // Nothing is handed back by the page itself: the stored list is as it was.
  EXPECT_EQ(testing::StoredNames(services_.config),
            (std::vector<std::string>{"HomeNet", "CafeOpen", "Faraway", "PeerOpen"}));
}

// The first scripted association names an existing SSID. It yields one Stop message box and the
// list stays at four rows.
TEST_F(NetworksPageWindow, AddShowsTheDuplicateMessageAndAddsANewNetwork) {
  WirelessNetworksWidget page(model_, PlainRunner());
  OpenAndSurvey(page);
  next = [](WirelessProfile* p) {
    p->SetSsid("HomeNet");
    return true;
  };
  QTest::mouseClick(page.AddButton(), Qt::LeftButton);
  ASSERT_EQ(services_.window.MessageBoxes().size(), 1u);
  EXPECT_EQ(services_.window.MessageBoxes()[0].icon, platform::MessageBoxIcon::Stop);
  EXPECT_EQ(Rows(page.PreferredList()).size(), 4u);

  // A new SSID is added once and becomes the preferred selection, so Remove turns on. The count is
  // checked rather than a position, so the test does not fix where new entries go.
  next = [](WirelessProfile* p) {
    p->SetSsid("Workshop");
    return true;
  };
  QTest::mouseClick(page.AddButton(), Qt::LeftButton);
  const std::vector<std::string> rows = Rows(page.PreferredList());
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "Workshop"), 1);
  EXPECT_EQ(page.PreferredList()->currentItem()->text(), "Workshop");
  EXPECT_TRUE(page.RemoveButton()->isEnabled());
}

// Runner() hands each dialog to onDialog and counts it in `runs`. The window's answer becomes the
// page's answer.
TEST_F(NetworksPageWindow, AdvancedOpensTheNetworkToAccessWindowAndItsChoiceFiltersTheList) {
  WirelessNetworksWidget page(model_, Runner());
  OpenAndSurvey(page);
  onDialog = [&page](QDialog& dialog) {
    auto* window = dynamic_cast<NetworkAccessWidget*>(&dialog);
    if (!window) {
      ADD_FAILURE() << "not the network-to-access window";
      return int{QDialog::Rejected};
    }
    EXPECT_EQ(window->windowTitle(), "Advance");
    EXPECT_EQ(dialog.parentWidget(),
              &page);  // opened from the page, so closing the sheet closes it
    // The window opens on "any network" and its choices are exclusive: choosing access points
    // unchecks it.
    EXPECT_TRUE(window->AnyNetworkButton()->isChecked());
    window->AccessPointsButton()->click();
    EXPECT_TRUE(window->AccessPointsButton()->isChecked());
    EXPECT_FALSE(window->AnyNetworkButton()->isChecked());
    return int{QDialog::Accepted};
  };
  QTest::mouseClick(page.AdvancedButton(), Qt::LeftButton);
  EXPECT_EQ(runs, 1);
  // Access points only: the ad hoc network is hidden, but stays in the working copy.
  EXPECT_EQ(Rows(page.PreferredList()),
            (std::vector<std::string>{"HomeNet", "CafeOpen", "Faraway"}));
  // Accepting stores the infrastructure-only choice in the working copy, and the preferred list
  // then hides the ad hoc entry.
  EXPECT_EQ(model_.WorkingCopy().netToAcc, kNetToAccInfrastructure);
  EXPECT_TRUE(model_.Changed());

  // A window closed without Close changes nothing.
  onDialog = [](QDialog& dialog) {
    // The cast to a reference throws std::bad_cast for another dialog type, which fails the test.
    // The ad hoc choice made here is dropped because the window is rejected.
    dynamic_cast<NetworkAccessWidget&>(dialog).AdhocButton()->click();
    return int{QDialog::Rejected};
  };
  QTest::mouseClick(page.AdvancedButton(), Qt::LeftButton);
  EXPECT_EQ(model_.WorkingCopy().netToAcc, kNetToAccInfrastructure);
}

TEST_F(NetworksPageWindow, ADoubleClickShowsTheReadOnlyPropertiesOfTheNetwork) {
  WirelessNetworksWidget page(model_, Runner());
  OpenAndSurvey(page);
  QListWidget* available = page.AvailableList();
  const QList<QListWidgetItem*> found = available->findItems("LabWPA", Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1);
  std::string name, authentication, encryption;
  // The texts are copied out inside the callback because the window exists only while it runs.
  onDialog = [&](QDialog& dialog) {
    auto* window = dynamic_cast<NetworkPropertiesWidget*>(&dialog);
    if (!window) {
      ADD_FAILURE() << "not the properties window";
      return int{QDialog::Rejected};
    }
    EXPECT_EQ(window->windowTitle(), "Wireless Network Properties");
    name = window->NameEdit()->text().toStdString();
    authentication = window->AuthenticationText()->text().toStdString();
    encryption = window->EncryptionText()->text().toStdString();
    return int{QDialog::Accepted};
  };
  // A double click as the window system delivers it: a click, then the double-click event.
  const QPoint at = available->visualItemRect(found.front()).center();
  QTest::mouseClick(available->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(available->viewport(), Qt::LeftButton, {}, at);
  // Only the double-click opens the window; the single click before it only selects the row.
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(name, "LabWPA");
  EXPECT_EQ(authentication, "WPA-PSK");
  EXPECT_EQ(encryption, "TKIP");
  // Viewing the read-only properties leaves the working copy as it was.
  EXPECT_FALSE(model_.Changed());
}

TEST_F(NetworksPageWindow, TheManagedNoticeReplacesEveryOtherControl) {
  // This test makes a model of its own after setting the flag instead of using the fixture's
  // model_, which was built earlier.
  services_.windowsManaged = true;
  WirelessNetworksPage model(services_, Association());
  WirelessNetworksWidget page(model, PlainRunner());
  page.resize(460, 520);
  page.show();
  page.PageShown();
  EXPECT_TRUE(page.NoticeLine1()->isVisible());
  EXPECT_TRUE(page.NoticeLine2()->isVisible());
  EXPECT_EQ(page.NoticeLine1()->text(), "Windows is currently managing this adapter.");
  // Every list and button is hidden, leaving the two notice lines alone.
  for (QWidget* w : std::initializer_list<QWidget*>{
           page.AvailableList(), page.PreferredList(), page.ConfigureButton(), page.RefreshButton(),
           page.AddButton(), page.RemoveButton(), page.PropertiesButton(), page.MoveUpButton(),
           page.MoveDownButton(), page.AdvancedButton()}) {
    EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
  }
  SaveShot(page, "wireless-networks-page-managed");
}

}  // namespace
}  // namespace station::ui::qt
