// Smoke test of the read-only "Wireless Network Properties" window, offscreen: a survey record
// with and without its security summary, rendered from the model; nothing in it takes an edit.
// A stored WPA-PSK network shows its QR code, which Debian's zbarimg reads back from the window.
#include "station/ui/qt/network_properties_widget.h"
#include "platform/testing/qr_reader.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <cstring>
#include <filesystem>
#include <string>

#include "adapter/ndis.h"
#include "platform/command.h"
#include "platform/machine.h"
#include "station/connection/wireless_profile.h"
#include "station/ui/key_rules.h"
#include "station/ui/qt/sheet_test_support.h"
#include "station/ui/qt/test_support.h"

namespace station::ui::qt {
namespace {

// A survey entry with just the fields the window shows: name, ad hoc or infrastructure mode, and
// the privacy flag as 1 or 0.
adapter::BssidEntry Record(const std::string& ssid, bool adhoc, bool privacy) {
  adapter::BssidEntry e;
  e.ssid = adapter::Ssid::FromText(ssid);
  e.infrastructureMode = adhoc ? adapter::kModeAdhoc : adapter::kModeInfrastructure;
  e.privacy = privacy ? 1 : 0;
  return e;
}

// The memcpy copies the name's bytes without a terminator into the fixed array; `ssid` must not be
// longer than s.ssid. The cipher goes into `summary`.
ScanRecord Summary(const std::string& ssid, bool adhoc, uint32_t authMode, uint32_t cipher) {
  ScanRecord s;
  std::memcpy(s.ssid.data(), ssid.data(), ssid.size());
  s.adhoc = adhoc ? 1 : 0;
  s.authMode = authMode;
  s.summary = cipher;
  return s;
}

// The fixture adds nothing to StationWindowTest.
class NetworkPropertiesWindow : public testing::StationWindowTest {};

TEST_F(NetworkPropertiesWindow, AProtectedAccessPointShowsItsSecurityAndNothingIsEditable) {
  // The summary matches the record's name; the model shows WPA-PSK authentication with CCMP
  // encryption as "AES".
  const ScanRecord summary = Summary("LabWPA", false, adapter::kAuthWpaPsk, kCipherCcmp);
  // No stored profile is passed, so the model has no key to put in a QR code.
  NetworkPropertiesDialog model(Record("LabWPA", false, true), &summary);
  NetworkPropertiesWidget window(model);
  window.show();
  EXPECT_EQ(window.windowTitle(), "Wireless Network Properties");
  EXPECT_EQ(window.NameEdit()->text(), "LabWPA");
  EXPECT_TRUE(window.NameEdit()->isReadOnly());
  EXPECT_FALSE(window.AdhocBox()->isChecked());
  // Both boxes are disabled, so they show the kind of network but take no click.
  EXPECT_FALSE(window.AdhocBox()->isEnabled());
  EXPECT_TRUE(window.PrivacyBox()->isChecked());
  EXPECT_FALSE(window.PrivacyBox()->isEnabled());
  EXPECT_EQ(window.AuthenticationText()->text(), "WPA-PSK");
  EXPECT_EQ(window.EncryptionText()->text(), "AES");
  EXPECT_TRUE(window.AuthenticationText()->isReadOnly());
  EXPECT_TRUE(window.EncryptionText()->isReadOnly());
  EXPECT_FALSE(window.QrCode()->isVisible());  // no stored profile given
  testing::SaveShot(window, "network-properties");

  // Typing into the name does nothing; Enter closes the window with OK.
  QTest::keyClicks(window.NameEdit(), "x");
  EXPECT_EQ(window.NameEdit()->text(), "LabWPA");
  QTest::keyClick(window.NameEdit(), Qt::Key_Return);
  EXPECT_FALSE(window.isVisible());
}

TEST_F(NetworkPropertiesWindow, AnAdhocNetworkWithoutASummaryIsUnknown) {
  // A null summary leaves authentication and encryption as "Unknown".
  NetworkPropertiesDialog model(Record("PeerOpen", true, false), nullptr);
  NetworkPropertiesWidget window(model);
  window.show();
  EXPECT_TRUE(window.AdhocBox()->isChecked());
  // The full sentence is read from the wrapping label next to the box, not from the box itself.
  EXPECT_EQ(window.AdhocText()->text().toStdString(),
            "This is an \"ad hoc\" network where computers connect directly to each other rather "
            "than through a wireless access point");
  EXPECT_FALSE(window.PrivacyBox()->isChecked());
  EXPECT_EQ(window.AuthenticationText()->text(), "Unknown");
  EXPECT_EQ(window.EncryptionText()->text(), "Unknown");
  EXPECT_FALSE(window.QrCode()->isVisible());
  testing::SaveShot(window, "network-properties-adhoc");
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_FALSE(window.isVisible());
}

TEST_F(NetworkPropertiesWindow, AStoredPskNetworkShowsAQrCodeThatReadsBackAsItsJoinText) {
  WirelessProfile stored;
  stored.SetSsid("LabWPA");
  stored.stored = 1;
  stored.authMode = adapter::kAuthWpaPsk;
  stored.cipher = kCipherTkip;
  // This pass phrase holds ';' and ':', which the join text must escape, as the expected reading
  // below shows.
  ASSERT_TRUE(FillPassphrase("lab;pass:phrase", &stored));
  const ScanRecord summary = Summary("LabWPA", false, adapter::kAuthWpaPsk, kCipherTkip);
  NetworkPropertiesDialog model(Record("LabWPA", false, true), &summary, &stored);
  NetworkPropertiesWidget window(model);
  window.show();
  ASSERT_TRUE(window.QrCode()->isVisible());
  EXPECT_EQ(window.QrCode()->accessibleName(), "QR code to join LabWPA");
  // cacheKey identifies this pixmap. The same key after Relabel shows that DrawQr did not run
  // again.
  const qint64 drawn = window.QrCode()->pixmap().cacheKey();
  window.Relabel();  // a language change keeps the code as drawn
  EXPECT_TRUE(window.QrCode()->isVisible());
  EXPECT_EQ(window.QrCode()->pixmap().cacheKey(), drawn);
  testing::SaveShot(window, "network-properties-qr");

  // Everything above runs even without the reader; only the read-back is skipped.
  if (!platform::testing::HaveQrReader()) GTEST_SKIP() << "zbarimg (zbar-tools) is missing";
  const std::filesystem::path folder = platform::TempDirectory();
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "network-properties-qr.png";
  // grab renders the label as it is shown on screen, and the PNG file is what zbarimg decodes.
  ASSERT_TRUE(window.QrCode()->grab().save(QString::fromStdString(file.string()), "PNG"));
  // T:WPA stands for the WPA-PSK profile, and each ';' and ':' in the pass phrase appears escaped
  // with a backslash.
  EXPECT_EQ(platform::testing::ReadQrCode(file), "WIFI:T:WPA;S:LabWPA;P:lab\\;pass\\:phrase;;");
}

}  // namespace
}  // namespace station::ui::qt
