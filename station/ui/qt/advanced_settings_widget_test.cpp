// Smoke test of the advanced settings window, offscreen, over its model and the in-process
// simulated board: what it shows, the keyboard reaching every control, and OK sending what the
// user changed.
#include "station/ui/qt/advanced_settings_widget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTreeWidget>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "adapter/current_adapter.h"
#include "adapter/oids.h"
#include "common/bytes.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "station/ui/qt/sheet_test_support.h"
#include "station/ui/qt/test_support.h"

namespace station::ui::qt {
namespace {

using testing::Pick;
using testing::Shown;

// Fixture over the station window test base. It adds helpers that read the request log of the
// simulated board numbered number_, and one AdvancedSettingsDialog model built on the shared
// services_. Each test opens that model before it makes a window.
class AdvancedSettingsWindow : public testing::StationWindowTest {
 protected:
  // Empties the board's log. Sets() then reports only what a later action sent, for example what
  // OK sends after the preamble was picked.
  void ClearLog() {
    machine_.world().WithBoard(number_, [](sim::Board& b) { b.ClearLog(); });
  }
  // The set requests the board received: OID and the first u32 sent.
  std::vector<std::pair<uint32_t, uint32_t>> Sets() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    // The log is read inside WithBoard's callback. Only requests in the set direction are kept, in
    // log order, so comparing the whole vector also checks that nothing else was set.
    machine_.world().WithBoard(number_, [&](sim::Board& b) {
      for (const auto& e : b.Log()) {
        if (e.kind != sim::LogKind::Request || e.direction != adapter::kDirSet) continue;
        // When U32At yields no value, the entry is still recorded with a fixed marker. An equality
        // check on the whole list then fails instead of dropping the request unseen.
        out.emplace_back(e.oid, common::U32At(e.data, 0).value_or(0xDEADBEEF));
      }
    });
    return out;
  }
  // Collects the text of every column of one top-level row. The row must exist, because
  // topLevelItem's result is used without a check.
  std::vector<std::string> RowTexts(const QTreeWidget* list, int row) {
    std::vector<std::string> out;
    const QTreeWidgetItem* item = list->topLevelItem(row);
    for (int c = 0; c < list->columnCount(); ++c) out.push_back(item->text(c).toStdString());
    return out;
  }
  // Finds a site by the SSID in column 0 and gives -1 when it is absent. Callers reject -1 with
  // ASSERT_GE before they use the row.
  int RowOf(const QTreeWidget* list, const QString& ssid) {
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      if (list->topLevelItem(i)->text(0) == ssid) return i;
    }
    return -1;
  }

  // The window only holds a reference to this model. A window declared in a test body is destroyed
  // before the fixture, so the model outlives it.
  AdvancedSettingsDialog model_{services_};
};

TEST_F(AdvancedSettingsWindow, ShowsTheSitesAndTheAdaptersSettings) {
  ASSERT_TRUE(model_.Open());
  AdvancedSettingsWidget window(model_);
  window.show();
  EXPECT_EQ(window.windowTitle(), "Advance Settings");

  QTreeWidget* sites = window.SiteList();
  std::vector<std::string> headers;
  for (int c = 0; c < sites->columnCount(); ++c) {
    headers.push_back(sites->headerItem()->text(c).toStdString());
  }
  EXPECT_EQ(headers, (std::vector<std::string>{"SSID", "Channel", "Signal Strength(dBm)",
                                               "Authentication", "Encryption5", "MAC Address"}));
  // Rows are looked up by SSID rather than by position, because only the first row, HomeNet, is
  // asserted by place.
  ASSERT_EQ(sites->topLevelItemCount(), 8);
  const int cafe = RowOf(sites, "CafeOpen");
  ASSERT_GE(cafe, 0);
  EXPECT_EQ(RowTexts(sites, cafe), (std::vector<std::string>{"CafeOpen", "1", "-67", "Open",
                                                             "Disabled", "02:1A:11:00:00:02"}));
  EXPECT_FALSE(sites->topLevelItem(cafe)->icon(0).isNull());
  EXPECT_EQ(sites->selectionBehavior(), QAbstractItemView::SelectRows);
  // The columns share the list's width: MAC Address is 50 pixels wider than Channel.
  EXPECT_EQ(sites->columnWidth(5) - sites->columnWidth(1), 50);
  // All six fit the list: the MAC address is seen without scrolling sideways.
  int total = 0;
  // The column widths, added up, must not exceed the viewport. SizeColumns keeps to this by giving
  // each column about a sixth of the list's width.
  for (int c = 0; c < sites->columnCount(); ++c) total += sites->columnWidth(c);
  EXPECT_LE(total, sites->viewport()->width());

  // The first site is selected, with its standard and rates.
  ASSERT_EQ(sites->selectedItems().size(), 1);
  // HomeNet is selected as soon as the model opens, so the selected-network, standard and rates
  // labels describe it before any click.
  EXPECT_EQ(sites->selectedItems().front()->text(0), "HomeNet");
  EXPECT_EQ(Shown(window.SelectedNetwork()), "HomeNet");
  EXPECT_EQ(Shown(window.Standard()), "802.11b and 802.11g");
  // The rates come comma-separated as the model formats them, with the unit appended once after
  // the last rate.
  EXPECT_EQ(Shown(window.Rates()), "1, 2, 5.5, 11, 6, 9, 12, 18Mbps");

  // Fragmentation runs 256..2346 with a page step of 100, and the adapter's value sits at the top
  // of that range.
  EXPECT_EQ(window.FragmentationSlider()->minimum(), 256);
  EXPECT_EQ(window.FragmentationSlider()->maximum(), 2346);
  EXPECT_EQ(window.FragmentationSlider()->pageStep(), 100);
  EXPECT_EQ(window.FragmentationSlider()->value(), 2346);
  EXPECT_EQ(Shown(window.FragmentationValue()), "2346");
  // RTS runs 1..2347, one above the fragmentation maximum, and also starts at its top.
  EXPECT_EQ(window.RtsSlider()->minimum(), 1);
  EXPECT_EQ(window.RtsSlider()->maximum(), 2347);
  EXPECT_EQ(Shown(window.RtsValue()), "2347");
  EXPECT_EQ(window.PreambleList()->currentText(), "Auto");
  EXPECT_EQ(window.CountryList()->currentText(), "Worldwide");
  // The country list holds eight entries and the band list two.
  EXPECT_EQ(window.CountryList()->count(), 8);
  EXPECT_EQ(window.PowerList()->currentText(), "Off");
  EXPECT_EQ(window.BandList()->currentText(), "802.11b/g mix");
  EXPECT_EQ(window.BandList()->count(), 2);
  EXPECT_TRUE(window.AdhocOfdmBox()->isEnabled());
  EXPECT_FALSE(window.AdhocOfdmBox()->isChecked());
  testing::SaveShot(window, "advanced-settings");

  // Another row shows its own rates; the keys move the slider and its value follows.
  QTest::mouseClick(sites->viewport(), Qt::LeftButton, {},
                    sites->visualItemRect(sites->topLevelItem(cafe)).center());
  EXPECT_EQ(Shown(window.SelectedNetwork()), "CafeOpen");
  // Home moves the slider to its minimum, and its value label follows. The slider change is
  // forwarded to the model and the whole window renders again. Right then adds one single step,
  // 256 to 257, and the model's fragmentation position records 257.
  QTest::keyClick(window.FragmentationSlider(), Qt::Key_Home);
  EXPECT_EQ(Shown(window.FragmentationValue()), "256");
  QTest::keyClick(window.FragmentationSlider(), Qt::Key_Right);
  EXPECT_EQ(Shown(window.FragmentationValue()), "257");
  EXPECT_EQ(model_.State().fragmentation.position, 257);
}

TEST_F(AdvancedSettingsWindow, TabReachesEveryControl) {
  ASSERT_TRUE(model_.Open());
  AdvancedSettingsWidget window(model_);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  window.SiteList()->setFocus();
  std::set<QWidget*> reached;
  // Thirty Tab presses are more than the eleven controls listed below, so the focus chain wraps at
  // least once. Each focused widget is recorded before the key moves focus on, so a null focus
  // fails at once.
  for (int i = 0; i < 30; ++i) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    reached.insert(focus);
    QTest::keyClick(focus, Qt::Key_Tab);
  }
  // Every listed control must have had focus. A failure message names the control's class and
  // object name.
  for (QWidget* control : std::initializer_list<QWidget*>{
           window.SiteList(), window.FragmentationSlider(), window.RtsSlider(),
           window.PreambleList(), window.CountryList(), window.PowerList(), window.BandList(),
           window.AdhocOfdmBox(), window.RefreshButton(), window.OkButton(),
           window.CancelButton()}) {
    EXPECT_TRUE(reached.count(control))
        << control->metaObject()->className() << " " << control->objectName().toStdString();
  }
}

TEST_F(AdvancedSettingsWindow, OkSendsTheChangedPreambleAndCloses) {
  ASSERT_TRUE(model_.Open());
  AdvancedSettingsWidget window(model_);
  window.show();
  // Pick chooses Long on the preamble list. ClearLog comes after it, so Sets() sees only what OK
  // sent.
  Pick(window.PreambleList(), "Long");
  ClearLog();
  QTest::mouseClick(window.OkButton(), Qt::LeftButton);
  EXPECT_EQ(window.result(), QDialog::Accepted);
  EXPECT_FALSE(window.isVisible());
  // The driver stores Long as 1.
  EXPECT_EQ(Sets(),
            (std::vector<std::pair<uint32_t, uint32_t>>{{adapter::QV_OID_802_11_SET_PREAMBLE, 1}}));
  // OK also stores the preamble under services_.keyPath as the registry string "1", matching the
  // value sent to the driver.
  EXPECT_EQ(
      platform::RegGetString(platform::RegRoot::LocalMachine, services_.keyPath, "PreambleType"),
      "1");
  // The wait cursor is turned on once and off once around OK's work.
  EXPECT_EQ(services_.window.WaitCursorChanges(), (std::vector<bool>{true, false}));
}

TEST_F(AdvancedSettingsWindow, OkWithoutAnAdapterKeepsTheWindowOpen) {
  ASSERT_TRUE(model_.Open());
  AdvancedSettingsWidget window(model_);
  window.show();
  // With no current adapter, the model does not accept OK, so the window stays visible. Cancel
  // then closes it with Rejected.
  adapter::SetCurrentAdapter(nullptr);
  QTest::mouseClick(window.OkButton(), Qt::LeftButton);
  EXPECT_TRUE(window.isVisible());
  QTest::mouseClick(window.CancelButton(), Qt::LeftButton);
  EXPECT_EQ(window.result(), QDialog::Rejected);
  EXPECT_FALSE(window.isVisible());
}

TEST_F(AdvancedSettingsWindow, RefreshShowsTheControlsDisabledWhileItSurveys) {
  ASSERT_TRUE(model_.Open());
  AdvancedSettingsWidget window(model_);
  window.show();
  bool okEnabledDuringScan = true;
  bool listEnabledDuringScan = true;
  {
    // The hook lasts only for this block. On the list-scan request, it samples whether OK and the
    // site list are enabled while the survey runs. Leaving the block removes the hook before the
    // checks below.
    sim::testing::HookedLibrary hooked(machine_.simulator(),
                                       [&](uint32_t, uint32_t oid, std::span<const uint8_t>) {
                                         if (oid != adapter::OID_802_11_BSSID_LIST_SCAN) return;
                                         okEnabledDuringScan = window.OkButton()->isEnabled();
                                         listEnabledDuringScan = window.SiteList()->isEnabled();
                                       });
    QTest::mouseClick(window.RefreshButton(), Qt::LeftButton);
  }
  EXPECT_FALSE(okEnabledDuringScan);
  EXPECT_FALSE(listEnabledDuringScan);
  // Once the refresh returns, both controls are enabled again, and the list again holds eight
  // sites.
  EXPECT_TRUE(window.OkButton()->isEnabled());
  EXPECT_TRUE(window.SiteList()->isEnabled());
  EXPECT_EQ(window.SiteList()->topLevelItemCount(), 8);
  EXPECT_EQ(services_.window.WaitCursorChanges(), (std::vector<bool>{true, false}));
}

TEST_F(AdvancedSettingsWindow, RelabelShowsTheNewTexts) {
  ASSERT_TRUE(model_.Open());
  AdvancedSettingsWidget window(model_);
  // Writes a language file with English and Deutsch, where Deutsch overrides the title, the
  // Channel header and the Refresh button. The file is loaded and Deutsch made current. Relabel
  // then has the model take its texts anew and the window show them.
  const auto path = platform::MachineRoot() / "Wlan.ini";
  ASSERT_TRUE(
      platform::WriteFileWhole(path,
                               "[Languages]\nLanguage-1=English\nLanguage-2=Deutsch\n"
                               "[Deutsch]\nIDC_ADV_COLUMN2=Kanal\nIDC_BUTTON2=Aktualisieren\n"
                               "STADVTITLE=Erweiterte Einstellungen\n"));
  ASSERT_TRUE(common::Languages().Open(path, common::kLanguageListSection));
  common::Languages().SetCurrent("Deutsch");
  window.Relabel();
  EXPECT_EQ(window.windowTitle(), "Erweiterte Einstellungen");
  EXPECT_EQ(window.SiteList()->headerItem()->text(1), "Kanal");
  EXPECT_EQ(Shown(window.RefreshButton()), "Aktualisieren");
}

}  // namespace
}  // namespace station::ui::qt
