// Smoke test of the "Network to access" window, offscreen: chosen with the keyboard like a user,
// over its model.
#include "station/ui/qt/network_access_widget.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "station/connection/configuration.h"
#include "station/ui/qt/sheet_test_support.h"
#include "station/ui/qt/test_support.h"

namespace station::ui::qt {
namespace {

using testing::Shown;

// The fixture adds nothing to StationWindowTest; each test uses that base's setup as it is.
class NetworkAccessWindow : public testing::StationWindowTest {};

TEST_F(NetworkAccessWindow, TheKeyboardChoosesAndCloseAccepts) {
  // Starts on kNetToAccAny with automatic connection 0, so Any is checked and the box is clear.
  NetworkToAccessDialog model(kNetToAccAny, 0);
  NetworkAccessWidget window(model);
  window.show();
  EXPECT_EQ(window.windowTitle(), "Advance");
  EXPECT_EQ(Shown(window.AnyNetworkButton()), "Any available network (access point preferred)");
  EXPECT_EQ(Shown(window.CloseButton()), "Close");
  EXPECT_TRUE(window.AnyNetworkButton()->isChecked());
  EXPECT_FALSE(window.AutoConnectBox()->isChecked());

  // Every control has its own mnemonic.
  QString letters;
  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
           window.AnyNetworkButton(), window.AccessPointsButton(), window.AdhocButton(),
           window.AutoConnectBox(), window.CloseButton()}) {
    // Finds the first '&' in the control's text. ASSERT_GE stops the test if a control got no
    // mnemonic; otherwise the lowercased letter after it must not have been seen yet.
    const qsizetype at = b->text().indexOf(QLatin1Char('&'));
    ASSERT_GE(at, 0) << Shown(b);
    const QChar letter = b->text()[at + 1].toLower();
    EXPECT_FALSE(letters.contains(letter)) << Shown(b);
    letters += letter;
  }

  // Space on the radio clicks it. The click reaches SelectNetToAcc, and the following Render
  // clears Any, because Qt's own exclusivity is off.
  QTest::keyClick(window.AdhocButton(), Qt::Key_Space);
  EXPECT_EQ(model.NetToAcc(), kNetToAccAdhoc);
  EXPECT_TRUE(window.AdhocButton()->isChecked());
  EXPECT_FALSE(window.AnyNetworkButton()->isChecked());
  QTest::keyClick(window.AutoConnectBox(), Qt::Key_Space);
  EXPECT_EQ(model.AutoCon(), 1u);
  testing::SaveShot(window, "network-to-access");

  QTest::keyClick(window.CloseButton(), Qt::Key_Space);
  EXPECT_EQ(window.result(), QDialog::Accepted);
  EXPECT_FALSE(window.isVisible());
}

TEST_F(NetworkAccessWindow, AStoredValueOutOfRangeChecksNoButtonAndEscapeRejects) {
  // 7 matches none of the three radios, so none is checked; automatic connection 1 checks the box.
  NetworkToAccessDialog model(7, 1);
  NetworkAccessWidget window(model);
  window.show();
  EXPECT_FALSE(window.AnyNetworkButton()->isChecked());
  EXPECT_FALSE(window.AccessPointsButton()->isChecked());
  EXPECT_FALSE(window.AdhocButton()->isChecked());
  EXPECT_TRUE(window.AutoConnectBox()->isChecked());
  // Escape rejects the dialog. No click happened, so the model still holds the out-of-range 7.
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_EQ(window.result(), QDialog::Rejected);
  EXPECT_EQ(model.NetToAcc(), 7u);
}

}  // namespace
}  // namespace station::ui::qt
