// hubwell's windows from the keyboard and through a screen reader, offscreen: the IP Sharing
// dialog (modal, as the access point's start asks it) and the Wi-Fi QR code's window (modeless,
// as the tray menu shows it), their controls walked through Qt's accessibility interface. Each
// control a user acts on has a name and is reached by Tab; Enter presses the default button and
// Escape closes the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cctype>
#include <functional>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "ap/controller/join_code.h"
#include "ap/sharing/ip_sharing_dialog.h"
#include "ap/sharing/qt/ip_sharing_widget.h"
#include "ap/sharing/testing/sharing_fixture.h"
#include "apps/hubwell/qr_window.h"
#include "platform/qt/testing/accessibility.h"
#include "platform/qt/testing/offscreen.h"

namespace hubwell {
namespace {

namespace a11y = platform::qt::testing;

// Translator that always returns the default text, so each window shows its English strings.
std::string English(const std::string&, const std::string& def) {
  return def;
}

// Looks at an open window.
using Visit = std::function<void(QDialog& window, const std::string& name)>;

class HubwellWindows : public ap::testing::SharingFixture {
 protected:
  // The offscreen application must exist before any widget is built; the three connections give
  // the sharing dialog adapters to show.
  HubwellWindows() {
    a11y::EnsureOffscreenApplication();
    backend_.SetConnections({
        ap::testing::Connection("{W1}", "Wired Adapter", "Local Area Connection"),
        ap::testing::Connection("{W2}", "Wired Adapter #2", "Local Area Connection 2"),
        ap::testing::Connection("{B}", "802.11g PCI Wireless Network Adapter", "Wireless"),
    });
  }
  ~HubwellWindows() override {
    // Hides every top-level window so one left open by a test, such as the modeless QR window, is
    // not still showing in the next.
    for (QWidget* w : QApplication::topLevelWidgets()) w->hide();
  }
};

// open builds one window, calls the visit once while the window is showing, and then closes it.
struct WindowCase {
  const char* name;
  std::function<void(const Visit&)> open;
};
// Lets googletest print a case by its name in failure messages.
void PrintTo(const WindowCase& c, std::ostream* out) {
  *out << c.name;
}

const std::vector<WindowCase>& Windows() {
  static const std::vector<WindowCase> cases = {
      {"IP sharing",
       [](const Visit& visit) {
         ap::IpSharingDialog model(English);
         ap::IpSharingWidget window(model);
         // The zero-delay timer fires once exec's event loop runs, that is while the dialog is
         // modal; rejecting afterwards makes exec return even when the visit did not close the
         // dialog.
         QTimer::singleShot(0, [&] {
           // When the dialog never became the active modal widget, the visit is skipped and the
           // first test then reports that the window never opened.
           if (QApplication::activeModalWidget() == &window) visit(window, "IP sharing");
           if (window.isVisible()) window.reject();
         });
         window.exec();
       }},
      {"Wi-Fi QR code",
       [](const Visit& visit) {
         QtQrPrompt prompt(false);
         prompt.Show(ap::controller::MakeJoinCode("TARSEL", true, "s3cret", English));
         // The QR window is modeless and runs no loop of its own, so the visit runs directly once
         // the window is active; a failed ASSERT only returns from this lambda, leaving the visit
         // uncalled.
         QrWindow* window = prompt.Window();
         ASSERT_NE(window, nullptr);
         ASSERT_TRUE(QTest::qWaitForWindowActive(window));
         visit(*window, "Wi-Fi QR code");
       }},
  };
  return cases;
}

class EveryWindow : public HubwellWindows, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(EveryWindow, EveryControlIsNamedAndReachedByTab) {
  int visits = 0;
  GetParam().open([&](QDialog& window, const std::string& name) {
    ++visits;
    // An empty report means no keyboard fault was found.
    EXPECT_EQ(a11y::KeyboardFaults(&window), "") << name;
    const std::string plain = a11y::MnemonicReport(&window);
    // Controls without an Alt+letter are only printed, never counted as a failure.
    if (!plain.empty()) std::cout << "[ info ] " << name << ", no Alt+letter:" << plain << "\n";
  });
  EXPECT_EQ(visits, 1) << GetParam().name << " never opened";
}

TEST_P(EveryWindow, EscapeClosesTheWindow) {
  GetParam().open([&](QDialog& window, const std::string& name) {
    QWidget* focused = window.focusWidget();
    // The key goes to the focused control, where a real keystroke lands, or to the window when
    // nothing has focus.
    QTest::keyClick(focused ? focused : &window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible()) << name << ": Escape left the window open";
    EXPECT_EQ(window.result(), QDialog::Rejected) << name;
  });
}

TEST_P(EveryWindow, EnterPressesTheDefaultButton) {
  GetParam().open([&](QDialog& window, const std::string& name) {
    std::vector<QPushButton*> defaults;
    for (QPushButton* b : window.findChildren<QPushButton*>()) {
      if (b->isDefault() && b->isVisible()) defaults.push_back(b);
    }
    // With no visible default button, or more than one, Enter has no single button it should
    // press.
    ASSERT_EQ(defaults.size(), 1u) << name << ": one default button";
    ASSERT_TRUE(defaults.front()->isEnabled()) << name;
    int clicks = 0;
    QObject::connect(defaults.front(), &QPushButton::clicked, [&clicks] { ++clicks; });
    QWidget* focused = window.focusWidget();
    QTest::keyClick(focused ? focused : &window, Qt::Key_Return);
    EXPECT_EQ(clicks, 1) << name << ": Enter did not press "
                         << defaults.front()->text().toStdString();
    // Pressing the default button is expected to close the window as well.
    EXPECT_FALSE(window.isVisible()) << name;
  });
}

INSTANTIATE_TEST_SUITE_P(Hubwell, EveryWindow, ::testing::ValuesIn(Windows()),
                         [](const ::testing::TestParamInfo<WindowCase>& p) {
                           // ParamName turns the case's display name into a name googletest
                           // accepts.
                           return platform::qt::testing::ParamName(p.param.name);
                         });

}  // namespace
}  // namespace hubwell
