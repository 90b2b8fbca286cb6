// Smoke test of the available-networks window, offscreen: a network picked and its key typed
// through QTest like a user, over the model with the in-process simulator; results read back
// from the registry.
#include "station/ui/qt/available_networks_widget.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "adapter/ndis.h"
#include "station/ui/key_rules.h"
#include "station/ui/qt/test_support.h"

namespace station::ui::qt {
namespace {

using testing::SaveShot;

// The exact explanation the window shows once a pass-phrase network is selected; the test compares
// the label's text to it, so any change to the model's wording must be made here too.
constexpr const char* kPskText =
    "This network is protected by password, please enter 8 - 63 ascii characters.";

// Tests read results back through the base fixture's services_ and Saved(); each test builds its
// own widget over the model member.
class AvailableNetworksWindow : public testing::StationWindowTest {
 protected:
  // Clicks the centre of the row's rectangle in the list's viewport, as a user would, so the
  // widget's own selection handling runs. It fails the test unless exactly one row has that text
  // and that row ends up the only selection.
  void Click(QListWidget* list, const QString& ssid) {
    const QList<QListWidgetItem*> found = list->findItems(ssid, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << ssid.toStdString();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(found.front()).center());
    ASSERT_EQ(list->selectedItems(), found);
  }

  // Built from services_, which the base class constructs before this member.
  AvailableNetworksDialog model_{services_};
};

TEST_F(AvailableNetworksWindow, APassPhraseTypedForAPickedNetworkIsStoredOnConnect) {
  AvailableNetworksWidget widget(model_);
  // Open surveys and fills the list before the window shows, so the list can be checked right
  // away.
  widget.Open();
  ASSERT_TRUE(widget.isVisible());
  EXPECT_EQ(widget.windowTitle(), "Wireless Network Connection");
  QListWidget* list = widget.NetworkList();
  // The list mirrors the model's items one for one and in order; more than three rows gives the
  // clicks below distinct networks to pick.
  ASSERT_EQ(list->count(), static_cast<int>(model_.Items().size()));
  ASSERT_GT(list->count(), 3);
  for (int i = 0; i < list->count(); ++i) {
    EXPECT_FALSE(list->item(i)->icon().isNull()) << i;
    EXPECT_EQ(list->item(i)->text().toStdString(), model_.Items()[i].ssid);
  }
  // With nothing selected, Connect stays disabled while Advanced is already usable.
  EXPECT_FALSE(widget.ConnectButton()->isEnabled());
  EXPECT_TRUE(widget.AdvancedButton()->isEnabled());

  Click(list, "LabWPA");
  EXPECT_EQ(widget.Explanation()->text(), kPskText);
  EXPECT_TRUE(widget.ConnectButton()->isEnabled());
  EXPECT_TRUE(widget.KeyEdit()->isEnabled());
  EXPECT_EQ(widget.KeyEdit()->echoMode(), QLineEdit::Password);
  QTest::keyClicks(widget.KeyEdit(), "lab-passphrase");
  SaveShot(widget, "available-networks");

  // A successful connect hides the window and empties the key field, shows no message box, and
  // stores one profile with the typed pass-phrase.
  QTest::mouseClick(widget.ConnectButton(), Qt::LeftButton);
  EXPECT_FALSE(widget.isVisible());
  EXPECT_EQ(widget.KeyEdit()->text(), "");
  EXPECT_EQ(services_.passes, 1);
  EXPECT_TRUE(services_.window.MessageBoxes().empty());
  const std::vector<WirelessProfile> saved = Saved();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].SsidText(), "LabWPA");
  EXPECT_EQ(saved[0].authMode, adapter::kAuthWpaPsk);
  EXPECT_EQ(saved[0].PassphraseText(), "lab-passphrase");
  EXPECT_EQ(saved[0].keyValid, 1u);
}

TEST_F(AvailableNetworksWindow, EnterConnectsAndARefusedPassPhraseStoresNothing) {
  AvailableNetworksWidget widget(model_);
  widget.Open();
  Click(widget.NetworkList(), "LabWPA");
  QTest::keyClicks(widget.KeyEdit(), "short77");
  // Return in the key field ends in Connect because Connect is the default button; "short77" has
  // only seven characters, so the model refuses it with one message box, the window stays up and
  // nothing is stored.
  QTest::keyClick(widget.KeyEdit(), Qt::Key_Return);  // Connect is the default button
  ASSERT_EQ(services_.window.MessageBoxes().size(), 1u);
  EXPECT_EQ(services_.window.MessageBoxes()[0].text, kWpaMessage);
  EXPECT_TRUE(widget.isVisible());
  EXPECT_EQ(services_.passes, 0);
  EXPECT_TRUE(Saved().empty());

  // An open network needs no key: Enter on the list connects it.
  Click(widget.NetworkList(), "CafeOpen");
  // Selecting an open network disables the key field.
  EXPECT_FALSE(widget.KeyEdit()->isEnabled());
  // Return pressed in the list also ends in Connect; CafeOpen needs no key, so the window hides
  // and CafeOpen is the only stored profile.
  QTest::keyClick(widget.NetworkList(), Qt::Key_Return);
  EXPECT_FALSE(widget.isVisible());
  EXPECT_EQ(services_.passes, 1);
  const std::vector<WirelessProfile> saved = Saved();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].SsidText(), "CafeOpen");
}

TEST_F(AvailableNetworksWindow, EscapeCancelsAndForgetsTheTypedKey) {
  AvailableNetworksWidget widget(model_);
  widget.Open();
  Click(widget.NetworkList(), "LabWPA");
  QTest::keyClicks(widget.KeyEdit(), "half-typed");
  // Escape goes to reject(), which hides the window and clears both the model's key text and the
  // field, so the half-typed key does not come back at the next opening.
  QTest::keyClick(widget.NetworkList(), Qt::Key_Escape);
  EXPECT_FALSE(widget.isVisible());
  EXPECT_EQ(model_.KeyText(), "");
  EXPECT_EQ(widget.KeyEdit()->text(), "");
  EXPECT_EQ(services_.passes, 0);
  EXPECT_TRUE(Saved().empty());
}

}  // namespace
}  // namespace station::ui::qt
