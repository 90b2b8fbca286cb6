// The QR window offscreen: it shows the code, the network's name and the key's text, its picture
// decodes back to the code's text (zbarimg, from zbar-tools), and Close takes the key away. And
// the headless line, which never holds the key.
#include "apps/hubwell/qr_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "ap/controller/join_code.h"
#include "apps/hubwell/prompt_testing.h"
#include "platform/qt/testing/offscreen.h"
#include "platform/testing/qr_reader.h"
#include "platform/testing/temp_machine.h"

namespace hubwell {
namespace {

using ap::controller::JoinCode;
using ap::controller::MakeJoinCode;

using testing::Contents;

class QrWindowTest : public ::testing::Test {
 protected:
  QrWindowTest() { platform::qt::testing::EnsureOffscreenApplication(); }
  ~QrWindowTest() override {
    for (QWidget* w : QApplication::topLevelWidgets()) w->hide();
  }

  // A picture of `widget` in the pictures folder (TARSEL_SHOTS).
  static std::filesystem::path SaveShot(QWidget& widget, const std::string& name) {
    const std::filesystem::path file = platform::qt::testing::SaveShot(widget, name);
    EXPECT_FALSE(file.empty()) << name;
    return file;
  }

  // The text of the QR symbol zbarimg finds in the picture; "" when it finds none.
  static std::string Decode(const std::filesystem::path& png) {
    return platform::testing::ReadQrCode(png).value_or("");
  }

  platform::testing::TempMachine machine_;
};

TEST_F(QrWindowTest, ShowsTheCodeThatDecodesBackAndCloseTakesTheKeyAway) {
  struct Case {
    const char* shot;
    const char* ssid;
    bool wep;
    const char* key;
    const char* keyLine;
  };
  const Case cases[] = {
      {"qr-window-open", "TARSEL", false, "", "Open network: no key needed"},
      {"qr-window-wep-ascii", "Lab;Net \"2\"", true, "Ab:c,", "Key: Ab:c,"},
      {"qr-window-wep-hex", "Tarsel Office", true, "0123456789ABCDEF0123456789",
       "Key: 0123456789ABCDEF0123456789"},
  };
  QtQrPrompt prompt(/*headless=*/false);
  QrWindow* first = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shot);
    const JoinCode code = MakeJoinCode(c.ssid, c.wep, c.key, testing::BuiltInText);
    ASSERT_TRUE(code.symbol);
    prompt.Show(code);
    QrWindow* window = prompt.Window();
    ASSERT_NE(window, nullptr);
    if (!first) first = window;
    EXPECT_EQ(window, first) << "one window, shown again";
    ASSERT_TRUE(platform::qt::testing::PumpUntil([&] { return window->isVisible(); }));
    QApplication::processEvents();

    EXPECT_EQ(window->windowTitle().toStdString(), std::string("Join ") + c.ssid);
    EXPECT_EQ(window->NetworkLabel()->text().toStdString(), std::string("Network: ") + c.ssid);
    EXPECT_EQ(window->KeyLabel()->text().toStdString(), c.keyLine);
    EXPECT_EQ(window->CloseButton()->text(), "Close");
    EXPECT_TRUE(window->Picture()->isVisible());

    const std::filesystem::path png = SaveShot(*window, c.shot);
    EXPECT_EQ(Decode(png), code.text.str());

    window->CloseButton()->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->KeyLabel()->text(), "");
    EXPECT_TRUE(window->Picture()->pixmap().isNull());
  }
}

TEST_F(QrWindowTest, TheSymbolDrawsBlackModulesOnWhiteWithAQuietZone) {
  const auto symbol = common::EncodeQr("WIFI:T:nopass;S:TARSEL;;");
  ASSERT_TRUE(symbol);
  const QImage image = QrImage(*symbol, 3, 4);
  ASSERT_EQ(image.width(), (symbol->size + 8) * 3);
  ASSERT_EQ(image.height(), image.width());
  for (int y = 0; y < symbol->size; ++y) {
    for (int x = 0; x < symbol->size; ++x) {
      // The module's last pixel: every pixel of it carries the module.
      const int gray = qGray(image.pixel((x + 4) * 3 + 2, (y + 4) * 3 + 2));
      ASSERT_EQ(gray, symbol->Dark(x, y) ? 0 : 255) << x << "," << y;
    }
  }
  for (int i = 0; i < image.width(); ++i) {
    EXPECT_EQ(qGray(image.pixel(i, 11)), 255) << "quiet zone row";
    EXPECT_EQ(qGray(image.pixel(image.width() - 12, i)), 255) << "quiet zone column";
  }
  EXPECT_TRUE(QrImage(common::QrSymbol{}, 3).isNull());
}

TEST_F(QrWindowTest, ATextThatFitsNoSymbolSaysSo) {
  const JoinCode code = MakeJoinCode(std::string(3000, 'x'), false, "", testing::BuiltInText);
  ASSERT_FALSE(code.symbol);
  QtQrPrompt prompt(/*headless=*/false);
  prompt.Show(code);
  ASSERT_NE(prompt.Window(), nullptr);
  EXPECT_FALSE(prompt.Window()->Picture()->isVisible());
  EXPECT_EQ(prompt.Window()->HintLabel()->text(), "This network's settings do not fit a QR code.");

  // WEP on with no key text, or no SSID: no code (the site's /qr.png has none either), and the
  // headless line says why instead of printing a code that cannot join.
  for (const JoinCode& none : {MakeJoinCode("Lab", true, "", testing::BuiltInText),
                               MakeJoinCode("", false, "", testing::BuiltInText)}) {
    EXPECT_FALSE(none.symbol);
    EXPECT_EQ(none.text.str(), "");
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    QtQrPrompt headless(/*headless=*/true, out);
    headless.Show(none);
    EXPECT_EQ(Contents(out), "qr: This network's settings do not fit a QR code.\n");
    std::fclose(out);
  }
}

TEST_F(QrWindowTest, HeadlessPrintsOneLineWithTheKeyHidden) {
  struct Case {
    const char* ssid;
    bool wep;
    const char* key;
    const char* line;
  };
  const Case cases[] = {
      {"TARSEL", false, "", "qr: WIFI:T:nopass;S:TARSEL;;\n"},
      {"Lab;Net", true, "Ab:c,", "qr: WIFI:T:WEP;S:Lab\\;Net;P:***;;\n"},
      {"Two\nLines", true, "0123456789", "qr: WIFI:T:WEP;S:Two|Lines;P:***;;\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ssid);
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    QtQrPrompt prompt(/*headless=*/true, out);
    prompt.Show(MakeJoinCode(c.ssid, c.wep, c.key, testing::BuiltInText));
    const std::string printed = Contents(out);
    std::fclose(out);
    EXPECT_EQ(printed, c.line);
    if (c.wep) {
      EXPECT_EQ(printed.find(c.key), std::string::npos);
    }
    EXPECT_EQ(prompt.Window(), nullptr) << "no window without a desktop";
  }
}

}  // namespace
}  // namespace hubwell
