// linkwell's windows from the keyboard and through a screen reader, offscreen: every window as
// the program opens it (the property sheet on each of its tabs), its controls walked through Qt's
// accessibility interface. A control a user acts on must have a name a screen reader reads and be
// reached by Tab from the window's first focus; Enter presses the default button and Escape
// closes the window; the names follow a language switch. Buttons and labels without an
// Alt+letter are listed (many texts are the system's own and keep their form).
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <cctype>
#include <functional>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "adapter/ndis.h"
#include "common/language_file.h"
#include "platform/qt/testing/accessibility.h"
#include "sim/pki.h"
#include "station/auth/auth_profile.h"
#include "station/auth/cert_dialogs.h"
#include "station/ui/qt/advanced_settings_widget.h"
#include "station/ui/qt/association_widget.h"
#include "station/ui/qt/available_networks_widget.h"
#include "station/ui/qt/cert_picker_widget.h"
#include "station/ui/qt/dialogs_host.h"
#include "station/ui/qt/eap_properties_widget.h"
#include "station/ui/qt/network_access_widget.h"
#include "station/ui/qt/network_properties_widget.h"
#include "station/ui/qt/property_sheet_widget.h"
#include "station/ui/qt/sheet_test_support.h"
#include "station/ui/qt/test_support.h"
#include "station/ui/qt/wireless_networks_widget.h"
#include "station/ui/wireless_networks_page.h"

// LeakSanitizer (sanitizer builds): fontconfig keeps its caches until exit by design.
extern "C" const char* __lsan_default_suppressions() {
  // LeakSanitizer reads this string at start-up; each newline-ended line is one suppression.
  return "leak:libfontconfig.so\n";
}

namespace station::ui::qt {
namespace {

namespace a11y = platform::qt::testing;
using testing::OnceOpens;

// Looks at an open window; false when the window was closed and the case should stop.
using Visit = std::function<bool(QDialog& window, const std::string& name)>;

// Every test here runs windows over the same services, with test certificates generated and two
// preferred networks stored before any window opens.
class Accessibility : public testing::StationWindowTest {
 protected:
  void SetUp() override {
    StationWindowTest::SetUp();
    ASSERT_TRUE(sim::GenerateTestPki());
    // Two preferred networks give the networks lists rows, so list navigation has something to
    // reach.
    testing::StorePreferred(services_.config, services_.keyPath,
                            {testing::Preferred("HomeNet"), testing::Preferred("CafeOpen")});
  }
  // Loads the shipped language file and makes `language` current.
  void UseShippedLanguage(const std::string& language) {
    // A failed ASSERT here returns only from this helper, not from the calling test.
    ASSERT_TRUE(common::Languages().Open(TARSEL_SHIPPED_LANGUAGES, common::kLanguageListSection));
    common::Languages().SetCurrent(language);
  }

  // Declared after the base class, so it is built on the `services_` the fixture provides and
  // shared by every window a case opens.
  DialogsHost host_{services_};
};

// A window run modally by `exec` with `visit` called on it once it is up.
template <class Window>
void RunModal(Window& window, const Visit& visit, const std::string& name) {
  // The callback is registered before `exec` because `exec` blocks until the window closes. The
  // visit therefore has to run from inside its event loop. Its result is ignored, as a modal
  // window is visited once.
  OnceOpens<Window>([&](Window& open) { visit(open, name); });
  window.exec();
}

struct WindowCase {
  const char* name;
  std::function<void(Accessibility&, DialogsHost&, const Visit&)> open;
};
// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const WindowCase& c, std::ostream* out) {
  *out << c.name;
}

const std::vector<WindowCase>& Windows() {
  // Built once on first call. ValuesIn reads it when the suite is instantiated, and each entry
  // opens its window the way the program does, then hands it to `visit`.
  static const std::vector<WindowCase> cases = {
      {"available networks",
       [](Accessibility&, DialogsHost& host, const Visit& visit) {
         // This window is not run modally here, so the case waits for it to become active, visits
         // it directly and rejects it if the visit left it open. The next test then starts without
         // it.
         host.OpenAvailableNetworks();
         AvailableNetworksWidget* window = host.AvailableNetworks();
         ASSERT_NE(window, nullptr);
         ASSERT_TRUE(QTest::qWaitForWindowActive(window));
         visit(*window, "available networks");
         if (window->isVisible()) window->reject();
       }},
      {"property sheet",
       [](Accessibility&, DialogsHost& host, const Visit& visit) {
         // Registered before the sheet is opened. Each tab is clicked and visited in turn, and the
         // loop ends once the sheet is hidden or a visit returns false.
         OnceOpens<PropertySheetWidget>([&](PropertySheetWidget& sheet) {
           QTabWidget* tabs = sheet.Tabs();
           for (int i = 0; i < tabs->count() && sheet.isVisible(); ++i) {
             testing::ClickTab(tabs, i);
             ASSERT_EQ(tabs->currentIndex(), i);
             const std::string name =
                 "property sheet, tab " + ShownText(tabs->tabText(i)).toStdString();
             if (!visit(sheet, name)) break;
           }
         });
         host.OpenPropertySheet(SheetTab::WirelessNetworks);
       }},
      {"association",
       [](Accessibility&, DialogsHost& host, const Visit& visit) {
         OnceOpens<AssociationWidget>([&](AssociationWidget& w) { visit(w, "association"); });
         WirelessProfile profile;
         host.RunAssociation(&profile);
       }},
      {"advanced settings",
       [](Accessibility&, DialogsHost& host, const Visit& visit) {
         OnceOpens<AdvancedSettingsWidget>(
             [&](AdvancedSettingsWidget& w) { visit(w, "advanced settings"); });
         host.RunAdvancedSettings();
       }},
      {"network properties",
       [](Accessibility&, DialogsHost&, const Visit& visit) {
         // A network-properties window needs a scanned entry: here an infrastructure network with
         // privacy set and a readable SSID.
         adapter::BssidEntry record;
         record.ssid = adapter::Ssid::FromText("LabWPA");
         record.infrastructureMode = adapter::kModeInfrastructure;
         record.privacy = 1;
         NetworkPropertiesDialog model(record, nullptr);
         NetworkPropertiesWidget window(model);
         RunModal(window, visit, "network properties");
       }},
      {"network access",
       [](Accessibility&, DialogsHost&, const Visit& visit) {
         NetworkToAccessDialog model(kNetToAccAny, 0);
         NetworkAccessWidget window(model);
         RunModal(window, visit, "network access");
       }},
      {"EAP properties (protected EAP)",
       [](Accessibility&, DialogsHost&, const Visit& visit) {
         station::auth::AuthProfile profile;
         profile.nAuthenType = station::auth::kEapPeap;
         station::auth::EapPropertiesModel model =
             station::auth::EapPropertiesModel::Open(profile, 2);
         EapPropertiesWidget window(model);
         RunModal(window, visit, "EAP properties (protected EAP)");
       }},
      {"EAP properties (TLS)",
       [](Accessibility&, DialogsHost&, const Visit& visit) {
         station::auth::AuthProfile profile;
         profile.nAuthenType = station::auth::kEapTls;
         station::auth::EapPropertiesModel model =
             station::auth::EapPropertiesModel::Open(profile, 1);
         EapPropertiesWidget window(model);
         RunModal(window, visit, "EAP properties (TLS)");
       }},
      {"certificate picker",
       [](Accessibility&, DialogsHost&, const Visit& visit) {
         const station::auth::CertPickerModel model = station::auth::CertPickerModel::Load();
         CertPickerWidget window(model);
         RunModal(window, visit, "certificate picker");
       }},
  };
  return cases;
}

// Names every control, reaches it by Tab, and lists what has no Alt+letter.
bool CheckNamedAndReachable(QDialog& window, const std::string& name) {
  // An empty report means every control is named and reachable. Comparing with "" prints the whole
  // report on failure.
  const std::string faults = a11y::KeyboardFaults(&window);
  EXPECT_EQ(faults, "") << name;
  const std::string plain = a11y::MnemonicReport(&window);
  // Mnemonics are only reported on standard output and never fail the test.
  if (!plain.empty()) std::cout << "[ info ] " << name << ", no Alt+letter:" << plain << "\n";
  // Always true, so the property sheet case goes on through all its tabs.
  return true;
}

class EveryWindow : public Accessibility, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(EveryWindow, EveryControlIsNamedAndReachedByTab) {
  int visits = 0;
  // Counting visits catches a case whose window never opened, where the callback would never run
  // and every check would pass unseen.
  GetParam().open(*this, host_, [&](QDialog& window, const std::string& name) {
    ++visits;
    return CheckNamedAndReachable(window, name);
  });
  EXPECT_GT(visits, 0) << GetParam().name << " never opened";
}

TEST_P(EveryWindow, NamesFollowTheLanguageAndStayComplete) {
  // The shipped German language is made current before the window opens, so every name is checked
  // in German.
  UseShippedLanguage("Germany");
  int visits = 0;
  GetParam().open(*this, host_, [&](QDialog& window, const std::string& name) {
    ++visits;
    return CheckNamedAndReachable(window, name + " (German)");
  });
  EXPECT_GT(visits, 0) << GetParam().name << " never opened";
}

TEST_P(EveryWindow, EscapeClosesTheWindow) {
  GetParam().open(*this, host_, [&](QDialog& window, const std::string& name) {
    QWidget* focused = window.focusWidget();
    // The key goes where a user's Escape would go: to the focused control, or to the window when
    // none has focus.
    QTest::keyClick(focused ? focused : &window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible()) << name << ": Escape left the window open";
    EXPECT_EQ(window.result(), QDialog::Rejected) << name;
    // False stops the property sheet's tab loop, since its window is now closed.
    return false;
  });
}

TEST_P(EveryWindow, EnterPressesTheDefaultButton) {
  GetParam().open(*this, host_, [&](QDialog& window, const std::string& name) {
    std::vector<QPushButton*> defaults;
    // Exactly one visible default button is expected. A disabled one cannot be pressed by Enter,
    // so the case stops there.
    for (QPushButton* b : window.findChildren<QPushButton*>()) {
      if (b->isDefault() && b->isVisible()) defaults.push_back(b);
    }
    EXPECT_EQ(defaults.size(), 1u) << name << ": one default button";
    if (defaults.size() != 1 || !defaults.front()->isEnabled()) return false;
    int clicks = 0;
    // The counter lives on this stack frame. It is read right after the key click, while the
    // button still exists.
    QObject::connect(defaults.front(), &QPushButton::clicked, [&clicks] { ++clicks; });
    QWidget* focused = window.focusWidget();
    QTest::keyClick(focused ? focused : &window, Qt::Key_Return);
    // A list whose row Enter chooses may end the window itself, as its OK would.
    const bool acceptedByList = !window.isVisible() && window.result() == QDialog::Accepted;
    EXPECT_TRUE(clicks == 1 || acceptedByList)
        << name << ": Enter did not press " << defaults.front()->text().toStdString();
    // Enter may have closed the window, so the tab loop is stopped either way.
    return false;
  });
}

// A language switch while the windows are open: the names a screen reader reads change with the
// texts the labels show.
TEST_F(Accessibility, NamesFollowALanguageSwitchOfOpenWindows) {
  // English first, so the preferred list's name before the switch differs from the German one
  // afterwards.
  UseShippedLanguage("English");
  host_.OpenAvailableNetworks();
  AvailableNetworksWidget* available = host_.AvailableNetworks();
  ASSERT_NE(available, nullptr);
  // Runs once the sheet is up, while the available-networks window stays open behind it.
  // `host_.Relabel()` has to relabel both.
  OnceOpens<PropertySheetWidget>([&](PropertySheetWidget& sheet) {
    WirelessNetworksWidget* page = sheet.NetworksPage();
    const QString before = page->PreferredList()->accessibleName();
    common::Languages().SetCurrent("Germany");
    host_.Relabel();
    // Each list's accessible name must equal the shown text of the label whose buddy it is, after
    // the switch as well as before.
    for (QListWidget* list : {page->AvailableList(), page->PreferredList()}) {
      QLabel* buddyLabel = nullptr;
      for (QLabel* l : page->findChildren<QLabel*>()) {
        if (l->buddy() == list) buddyLabel = l;
      }
      ASSERT_NE(buddyLabel, nullptr);
      EXPECT_EQ(list->accessibleName(), ShownText(buddyLabel->text()));
    }
    EXPECT_NE(page->PreferredList()->accessibleName(), before);
    EXPECT_EQ(a11y::KeyboardFaults(&sheet), "");
  });
  // Runs the sheet, and with it the callback above. The available-networks window is then checked
  // for the German texts that Relabel gave it.
  host_.OpenPropertySheet(SheetTab::WirelessNetworks);
  QLabel* listLabel = nullptr;
  for (QLabel* l : available->findChildren<QLabel*>()) {
    if (l->buddy() == available->NetworkList()) listLabel = l;
  }
  ASSERT_NE(listLabel, nullptr);
  EXPECT_EQ(available->NetworkList()->accessibleName(), ShownText(listLabel->text()));
  EXPECT_EQ(listLabel->text().toStdString(), "Verfügbare Drahtlosnetzwerke:");
}

// Each case's display name is turned into a gtest-valid suffix by ParamName, so failures name the
// window.
INSTANTIATE_TEST_SUITE_P(Linkwell, EveryWindow, ::testing::ValuesIn(Windows()),
                         [](const ::testing::TestParamInfo<WindowCase>& p) {
                           return platform::qt::testing::ParamName(p.param.name);
                         });

}  // namespace
}  // namespace station::ui::qt
