// Smoke test of the read-only "Wireless Network Properties" window, offscreen: a survey record
// with and without its security summary, rendered from the model; nothing in it takes an edit.
#include "station/ui/qt/network_properties_widget.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstring>
#include <string>

#include "adapter/ndis.h"
#include "station/connection/wireless_profile.h"
#include "station/ui/qt/sheet_test_support.h"
#include "station/ui/qt/test_support.h"

namespace station::ui::qt {
namespace {

adapter::BssidEntry Record(const std::string& ssid, bool adhoc, bool privacy) {
  adapter::BssidEntry e;
  e.ssid = adapter::Ssid::FromText(ssid);
  e.infrastructureMode = adhoc ? adapter::kModeAdhoc : adapter::kModeInfrastructure;
  e.privacy = privacy ? 1 : 0;
  return e;
}

ScanRecord Summary(const std::string& ssid, bool adhoc, uint32_t authMode, uint32_t cipher) {
  ScanRecord s;
  std::memcpy(s.ssid.data(), ssid.data(), ssid.size());
  s.adhoc = adhoc ? 1 : 0;
  s.authMode = authMode;
  s.summary = cipher;
  return s;
}

class NetworkPropertiesWindow : public testing::StationWindowTest {};

TEST_F(NetworkPropertiesWindow, AProtectedAccessPointShowsItsSecurityAndNothingIsEditable) {
  const ScanRecord summary = Summary("LabWPA", false, adapter::kAuthWpaPsk, kCipherCcmp);
  NetworkPropertiesDialog model(Record("LabWPA", false, true), &summary);
  NetworkPropertiesWidget window(model);
  window.show();
  EXPECT_EQ(window.windowTitle(), "Wireless Network Properties");
  EXPECT_EQ(window.NameEdit()->text(), "LabWPA");
  EXPECT_TRUE(window.NameEdit()->isReadOnly());
  EXPECT_FALSE(window.AdhocBox()->isChecked());
  EXPECT_FALSE(window.AdhocBox()->isEnabled());
  EXPECT_TRUE(window.PrivacyBox()->isChecked());
  EXPECT_FALSE(window.PrivacyBox()->isEnabled());
  EXPECT_EQ(window.AuthenticationText()->text(), "WPA-PSK");
  EXPECT_EQ(window.EncryptionText()->text(), "AES");
  EXPECT_TRUE(window.AuthenticationText()->isReadOnly());
  EXPECT_TRUE(window.EncryptionText()->isReadOnly());
  testing::SaveShot(window, "network-properties");

  // Typing into the name does nothing; Enter closes the window with OK.
  QTest::keyClicks(window.NameEdit(), "x");
  EXPECT_EQ(window.NameEdit()->text(), "LabWPA");
  QTest::keyClick(window.NameEdit(), Qt::Key_Return);
  EXPECT_FALSE(window.isVisible());
}

TEST_F(NetworkPropertiesWindow, AnAdhocNetworkWithoutASummaryIsUnknown) {
  NetworkPropertiesDialog model(Record("PeerOpen", true, false), nullptr);
  NetworkPropertiesWidget window(model);
  window.show();
  EXPECT_TRUE(window.AdhocBox()->isChecked());
  EXPECT_EQ(window.AdhocText()->text().toStdString(),
            "This is an \"ad hoc\" network where computers connect directly to each other rather "
            "than through a wireless access point");
  EXPECT_FALSE(window.PrivacyBox()->isChecked());
  EXPECT_EQ(window.AuthenticationText()->text(), "Unknown");
  EXPECT_EQ(window.EncryptionText()->text(), "Unknown");
  testing::SaveShot(window, "network-properties-adhoc");
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace station::ui::qt
