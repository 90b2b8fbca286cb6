// Smoke test of the "Information" page, offscreen: the page over its model with board 0 of the
// in-process simulator and a program file with its version sidecar; the link clicked, and
// reached by Tab and pressed with Enter, goes to the scripted window system.
#include "station/ui/qt/information_page_widget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/language_file.h"
#include "platform/fileinfo.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "station/ui/qt/sheet_test_support.h"
#include "station/ui/qt/test_support.h"

namespace station::ui::qt {
namespace {

namespace fs = std::filesystem;
using testing::SaveShot;

// The link text and opened address expected when the language file does not set HTTP_ADDR.
constexpr const char* kAddress = "http://www.brevant.example/";

std::string Text(const QLabel* label) {
  return label->text().toStdString();
}

class InformationWindow : public testing::StationWindowTest {
 protected:
  void SetUp() override {
    StationWindowTest::SetUp();
    program_ = platform::MachineRoot() / "programs" / "linkwell" / "linkwell";
    std::error_code ec;
    // The error_code overload does not throw; if the directory cannot be made, the write assertion
    // below fails instead.
    fs::create_directories(program_.parent_path(), ec);
    ASSERT_TRUE(platform::WriteFileWhole(program_, "program"));
    platform::VersionInfo info;
    info.fileVersion = {3, 1, 20, 417};
    ASSERT_TRUE(platform::WriteVersionFile(platform::VersionSidecar(program_), info));
  }
  // A language file whose only language sets `lines`.
  void UseLanguage(const std::string& lines) {
    const fs::path path = platform::MachineRoot() / "Wlan.ini";
    ASSERT_TRUE(
        platform::WriteFileWhole(path, "[Languages]\nLanguage-1=English\n[English]\n" + lines));
    ASSERT_TRUE(common::Languages().Open(path, common::kLanguageListSection));
  }
  // The page is shown before PageShown, so the model opens and renders into visible controls.
  void Show(InformationPageWidget& page) {
    page.resize(460, 420);
    page.show();
    page.PageShown();
  }

  fs::path program_;
};

TEST_F(InformationWindow, ShowsTheTextsValuesAndLogo) {
  InformationPage model(services_, program_);
  InformationPageWidget page(model);
  Show(page);
  SaveShot(page, "information-page");

  EXPECT_EQ(Text(page.Title()), "Tarsel Wireless LAN Utility");
  EXPECT_EQ(Text(page.Subtitle()), "for 802.11b/g wireless adapters");
  EXPECT_EQ(Text(page.BoardModel()), "MQ41N");
  EXPECT_EQ(Text(page.DriverVersion()), "3.2.0.118");
  EXPECT_EQ(Text(page.AppletVersion()), "3.1.20.417");
  // The date is not fixed by the test, so it is compared with the model's own value and checked to
  // be non-empty.
  EXPECT_EQ(Text(page.AppletDate()), model.State().appletDate.text);
  EXPECT_FALSE(page.AppletDate()->text().isEmpty());
  for (const char* label : {"Hardware Information:", "Board Model:", "Software Information:",
                            "Driver Version:", "Applet Version:", "Applet Date:"}) {
    bool found = false;
    // Headings and captions have no accessors, so every child label is searched for a visible one
    // with the exact text.
    for (const QLabel* l : page.findChildren<QLabel*>()) {
      found = found || (l->isVisible() && l->text() == QString::fromUtf8(label));
    }
    EXPECT_TRUE(found) << label;
  }
  EXPECT_EQ(page.Link()->text().toStdString(), kAddress);
  EXPECT_EQ(page.Link()->accessibleName().toStdString(), kAddress);
  EXPECT_EQ(page.Link()->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_TRUE(page.Logo()->isVisible());

  // The logo is painted: the picture of its area holds more than one colour.
  const QImage logo = page.Logo()->grab().toImage();
  ASSERT_FALSE(logo.isNull());
  // At 64 by 64 the centre (32,32) lies in the gradient square and (1,1) lies outside its rounded
  // corner; (32,48) falls on the green source drawn at (32,47) with radius 4.6.
  EXPECT_NE(logo.pixel(logo.width() / 2, logo.height() / 2), logo.pixel(1, 1));
  EXPECT_NE(logo.pixel(logo.width() / 2, logo.height() / 2),
            logo.pixel(logo.width() / 2, logo.height() * 3 / 4));

  // Opening again reads nothing anew.
  adapter::SetCurrentAdapter(nullptr);
  page.PageShown();
  EXPECT_EQ(Text(page.BoardModel()), "MQ41N");
}

TEST_F(InformationWindow, TheLogoFollowsShowLogo) {
  // SHOW_LOGO=NO hides the logo, and HTTP_ADDR replaces the link's text.
  UseLanguage("SHOW_LOGO=NO\nHTTP_ADDR=https://www.brevant.example/support/\n");
  InformationPage model(services_, program_);
  InformationPageWidget page(model);
  Show(page);
  SaveShot(page, "information-page-no-logo");
  EXPECT_FALSE(page.Logo()->isVisible());
  EXPECT_TRUE(page.Title()->isVisible());
  EXPECT_EQ(page.Link()->text().toStdString(), "https://www.brevant.example/support/");

  UseLanguage("SHOW_LOGO=YES\n");
  // Relabel rereads the language file. The new file has no HTTP_ADDR, so the link falls back to
  // kAddress.
  page.Relabel();
  EXPECT_TRUE(page.Logo()->isVisible());
  EXPECT_EQ(page.Link()->text().toStdString(), kAddress);
}

// The scripted window system records every address it is asked to open and every message box it is
// asked to show.
TEST_F(InformationWindow, AClickOnTheLinkGoesToTheWindowSystem) {
  InformationPage model(services_, program_);
  InformationPageWidget page(model);
  Show(page);
  QTest::mouseClick(page.Link(), Qt::LeftButton);
  EXPECT_EQ(services_.window.Urls(), std::vector<std::string>{kAddress});
  EXPECT_TRUE(services_.window.MessageBoxes().empty());

  // The desktop cannot open it: the message box, once.
  services_.window.SetOpenUrlResult(false);
  QTest::mouseClick(page.Link(), Qt::LeftButton);
  // The failed attempt is still recorded as a request.
  EXPECT_EQ(services_.window.Urls().size(), 2u);
  ASSERT_EQ(services_.window.MessageBoxes().size(), 1u);
  EXPECT_EQ(services_.window.MessageBoxes()[0].icon, platform::MessageBoxIcon::Exclamation);
}

TEST_F(InformationWindow, AnAmpersandInTheAddressIsShownAndPassedAsWritten) {
  UseLanguage("HTTP_ADDR=http://www.brevant.example/?a=1&b=2\n");
  InformationPage model(services_, program_);
  InformationPageWidget page(model);
  Show(page);
  // The link's text goes through Literal, so the ampersand is shown as written rather than taken
  // as a mnemonic marker.
  EXPECT_EQ(testing::Shown(page.Link()), "http://www.brevant.example/?a=1&b=2");
  QTest::mouseClick(page.Link(), Qt::LeftButton);
  EXPECT_EQ(services_.window.Urls(),
            std::vector<std::string>{"http://www.brevant.example/?a=1&b=2"});
}

// Tab reaches the link from the control before the page, and Enter (or Space) on it opens it.
TEST_F(InformationWindow, TabReachesTheLinkAndEnterOpensIt) {
  // The page is put in a window after a line edit. The value labels are selectable only by mouse
  // and so are not Tab stops, which means one Tab from the line edit must land on the link.
  QWidget window;
  auto* before = new QLineEdit(&window);
  InformationPage model(services_, program_);
  auto* page = new InformationPageWidget(model, &window);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(before);
  layout->addWidget(page);
  window.resize(460, 460);
  window.show();
  page->PageShown();
  window.activateWindow();
  // Key and focus events reach widgets only once the window is active; without this wait, the Tab
  // could go nowhere.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  before->setFocus();
  QTest::keyClick(before, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), page->Link());
  SaveShot(window, "information-page-link-focused");

  // Return and Enter are handled by the link button's own key handler; Space goes through the
  // normal push-button handling.
  QTest::keyClick(page->Link(), Qt::Key_Return);
  EXPECT_EQ(services_.window.Urls(), std::vector<std::string>{kAddress});
  QTest::keyClick(page->Link(), Qt::Key_Enter);
  QTest::keyClick(page->Link(), Qt::Key_Space);
  // Three key presses give three requests, and none of them shows a message box.
  EXPECT_EQ(services_.window.Urls(), (std::vector<std::string>{kAddress, kAddress, kAddress}));
  EXPECT_TRUE(services_.window.MessageBoxes().empty());
}

}  // namespace
}  // namespace station::ui::qt
