// Smoke test of the association window, offscreen: typed and picked through QTest like a user,
// over the model with the scripted window system.
#include "station/ui/qt/association_widget.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <vector>

#include "adapter/ndis.h"
#include "station/ui/key_rules.h"
#include "station/ui/qt/test_support.h"

namespace station::ui::qt {
namespace {

using testing::SaveShot;

// Fixture over the station window base. Its helpers drive drop-downs from the keyboard and turn
// profiles into bytes for comparison.
class AssociationWindow : public testing::StationWindowTest {
 protected:
  // Picks `text` from a drop-down with the arrow keys, as a user of the keyboard does.
  static void Pick(QComboBox* combo, const QString& text) {
    // Home goes to the first item, then Down steps until the text matches, at most count times.
    // Each step emits currentIndexChanged, so the model sees every choice in between, as it would
    // from a user. The ASSERT fails when the text is absent.
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < combo->count() && combo->currentText() != text; ++i) {
      QTest::keyClick(combo, Qt::Key_Down);
    }
    ASSERT_EQ(combo->currentText(), text);
  }
  static std::vector<QString> Items(const QComboBox* combo) {
    std::vector<QString> items;
    for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i));
    return items;
  }
  static std::vector<uint8_t> Bytes(const WirelessProfile& p) {
    // Encodes the profile into kSize bytes, so two profiles can be compared byte for byte.
    std::vector<uint8_t> out(WirelessProfile::kSize);
    p.Encode(out.data());
    return out;
  }
};

TEST_F(AssociationWindow, ANewWpaPskNetworkIsTypedAndAccepted) {
  AssociationDialog model(services_.window);
  ASSERT_TRUE(model.Open(WirelessProfile()));
  AssociationWidget widget(model);
  widget.show();
  EXPECT_EQ(widget.windowTitle(), "Association");
  EXPECT_EQ(widget.AuthenticationList()->currentText(), "Open");
  EXPECT_EQ(widget.EncryptionList()->currentText(), "Disabled");
  EXPECT_FALSE(widget.KeyEdit()->isEnabled());

  QTest::keyClicks(widget.SsidEdit(), "LabWPA");
  // The model answers WPA-PSK by refilling encryption and enabling the key edit, while the key
  // index and 802.1X are disabled.
  Pick(widget.AuthenticationList(), "WPA-PSK");
  EXPECT_EQ(Items(widget.EncryptionList()), (std::vector<QString>{"TKIP", "AES"}));
  EXPECT_TRUE(widget.KeyEdit()->isEnabled());
  EXPECT_FALSE(widget.KeyIndex()->isEnabled());
  EXPECT_FALSE(widget.Dot1xBox()->isEnabled());
  EXPECT_FALSE(widget.Dot1xBox()->isChecked());
  QTest::keyClicks(widget.KeyEdit(), "lab-passphrase");
  EXPECT_EQ(model.State().keyEdit.text.view(), "lab-passphrase");
  SaveShot(widget, "association");

  QTest::mouseClick(widget.OkButton(), Qt::LeftButton);
  EXPECT_EQ(widget.result(), QDialog::Accepted);
  EXPECT_FALSE(widget.isVisible());
  EXPECT_TRUE(services_.window.MessageBoxes().empty());
  const WirelessProfile& p = model.Profile();
  EXPECT_EQ(p.SsidText(), "LabWPA");
  EXPECT_EQ(p.authMode, adapter::kAuthWpaPsk);
  EXPECT_EQ(p.cipher, kCipherTkip);
  EXPECT_EQ(p.PassphraseText(), "lab-passphrase");
  EXPECT_EQ(p.keyValid, 1u);
  WirelessProfile expected;
  expected.SetSsid("LabWPA");
  // The expected PSK is derived from the same SSID and passphrase, which checks that OK stored the
  // derived key and not only the text.
  ASSERT_TRUE(ApplyPskEntry(expected, "lab-passphrase"));
  EXPECT_EQ(p.psk, expected.psk);
}

TEST_F(AssociationWindow, ARefusedKeyKeepsTheWindowOpenUntilItIsMended) {
  AssociationDialog model(services_.window);
  ASSERT_TRUE(model.Open(WirelessProfile()));
  AssociationWidget widget(model);
  widget.show();
  QTest::keyClicks(widget.SsidEdit(), "OfficeWEP");
  Pick(widget.EncryptionList(), "WEP");
  ASSERT_TRUE(widget.KeyEdit()->isEnabled());
  ASSERT_TRUE(widget.KeyIndex()->isEnabled());
  QTest::keyClicks(widget.KeyEdit(), "abcdefghijkl");  // 12 characters: no WEP key
  // The spin box stops at 4, whatever is pressed.
  for (int i = 0; i < 6; ++i) QTest::keyClick(widget.KeyIndex(), Qt::Key_Up);
  EXPECT_EQ(widget.KeyIndex()->value(), 4);
  EXPECT_EQ(model.State().keyIndex.value, 4);
  // One Down turns 4 into 3. The profile's defaultKeyIndex is then 2: the box counts from 1 and
  // the profile from 0, so the key lands in wepKeys[2].
  QTest::keyClick(widget.KeyIndex(), Qt::Key_Down);

  QTest::mouseClick(widget.OkButton(), Qt::LeftButton);
  // The refusal shows exactly one message box, kWepMessage. The window stays open, and the profile
  // is still empty.
  ASSERT_EQ(services_.window.MessageBoxes().size(), 1u);
  EXPECT_EQ(services_.window.MessageBoxes()[0].text, kWepMessage);
  EXPECT_TRUE(widget.isVisible());
  EXPECT_EQ(model.Profile().SsidText(), "");  // nothing written yet

  widget.KeyEdit()->clear();
  // Five characters are taken as an ASCII WEP key, with asciiFlag 1 and keyLength 5.
  QTest::keyClicks(widget.KeyEdit(), "abcde");
  QTest::mouseClick(widget.OkButton(), Qt::LeftButton);
  EXPECT_EQ(widget.result(), QDialog::Accepted);
  EXPECT_FALSE(widget.isVisible());
  const WirelessProfile& p = model.Profile();
  EXPECT_EQ(p.SsidText(), "OfficeWEP");
  EXPECT_EQ(p.privacy, 1u);
  EXPECT_EQ(p.defaultKeyIndex, 2u);
  EXPECT_EQ(p.wepKeys[2].asciiFlag, 1u);
  EXPECT_EQ(p.wepKeys[2].keyLength, 5u);
  EXPECT_EQ(SlotText(p.wepKeys[2]), "abcde");
}

TEST_F(AssociationWindow, AStoredKeyIsShownMaskedAndEscapeLeavesTheProfileAlone) {
  WirelessProfile stored;
  stored.SetSsid("OfficeWEP");
  stored.privacy = 1;
  stored.keyFlag2 = 1;
  stored.authMode = adapter::kAuthShared;
  stored.cipher = kCipherWep40;
  // Slot 1 is the default key here, so the window shows key index 2 with the stored key masked.
  stored.defaultKeyIndex = 1;
  stored.stored = 1;
  ASSERT_TRUE(FillWepKeySlot("0123456789", &stored.wepKeys[1]));
  AssociationDialog model(services_.window);
  ASSERT_TRUE(model.Open(stored));
  AssociationWidget widget(model);
  widget.show();
  EXPECT_EQ(widget.SsidEdit()->text(), "OfficeWEP");
  EXPECT_EQ(widget.AuthenticationList()->currentText(), "Shared");
  EXPECT_EQ(widget.EncryptionList()->currentText(), "WEP");
  EXPECT_EQ(widget.KeyIndex()->value(), 2);
  EXPECT_EQ(widget.KeyEdit()->echoMode(), QLineEdit::Password);
  EXPECT_EQ(widget.KeyEdit()->text(), "0123456789");
  // text() holds the key, while displayText() shows only the mask.
  EXPECT_NE(widget.KeyEdit()->displayText(), "0123456789");

  QTest::keyClicks(widget.SsidEdit(), "-changed");
  // Escape rejects the window. Comparing bytes proves that the typed SSID change never reached the
  // profile.
  QTest::keyClick(&widget, Qt::Key_Escape);
  EXPECT_EQ(widget.result(), QDialog::Rejected);
  EXPECT_FALSE(widget.isVisible());
  EXPECT_EQ(Bytes(model.Profile()), Bytes(stored));
}

TEST_F(AssociationWindow, TickingAdhocAndDot1xFollowsTheModel) {
  AssociationDialog model(services_.window);
  ASSERT_TRUE(model.Open(WirelessProfile()));
  AssociationWidget widget(model);
  widget.show();
  // 802.1X on an infrastructure network enables the profile list.
  ASSERT_TRUE(widget.Dot1xBox()->isEnabled());
  // Space toggles a focused check box as a click does, so the toggle is forwarded and the window
  // renders again.
  QTest::keyClick(widget.Dot1xBox(), Qt::Key_Space);
  EXPECT_TRUE(widget.Dot1xBox()->isChecked());
  EXPECT_TRUE(widget.AuthProfileList()->isEnabled());
  EXPECT_EQ(widget.AuthProfileList()->currentText(), "Default");
  // Ad hoc clears it and offers WPA-None in place of the WPA entries.
  QTest::keyClick(widget.AdhocBox(), Qt::Key_Space);
  EXPECT_TRUE(widget.AdhocBox()->isChecked());
  EXPECT_FALSE(widget.Dot1xBox()->isChecked());
  EXPECT_FALSE(widget.Dot1xBox()->isEnabled());
  EXPECT_FALSE(widget.AuthProfileList()->isEnabled());
  EXPECT_EQ(Items(widget.AuthenticationList()),
            (std::vector<QString>{"Open", "Shared", "WPA-None"}));
}

}  // namespace
}  // namespace station::ui::qt
