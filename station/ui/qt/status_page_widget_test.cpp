// Smoke test of the status page, offscreen: the page over its model on the in-process simulator
// with board 0 joined to an open network, its timer ticks played by the test, clicked and keyed
// like a user.
#include "station/ui/qt/status_page_widget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <set>
#include <string>
#include <vector>

#include "adapter/current_adapter.h"
#include "adapter/ndis.h"
#include "adapter/oids.h"
#include "platform/clock.h"
#include "station/ui/qt/sheet_test_support.h"
#include "station/ui/qt/signal_graph_widget.h"
#include "station/ui/qt/test_support.h"

namespace station::ui::qt {
namespace {

using testing::Pick;
using testing::SaveShot;
using testing::Shown;

// Converts a label's text to std::string, so the tests can compare it with string literals.
std::string Text(const QLabel* label) {
  return label->text().toStdString();
}

class StatusPageWindow : public testing::StationWindowTest {
 protected:
  // The base fixture plugs in the board; this fixture then puts a copy of the current adapter into
  // infrastructure mode with open authentication and no encryption, and points it at the
  // "CafeOpen" network.
  void SetUp() override {
    StationWindowTest::SetUp();
    auto copy = adapter::CopyCurrentAdapter();
    ASSERT_TRUE(copy);
    ASSERT_TRUE((*copy)->SetInfrastructureMode(adapter::kModeInfrastructure));
    ASSERT_TRUE((*copy)->SetAuthenticationMode(adapter::kAuthOpen));
    ASSERT_TRUE((*copy)->SetEncryptionStatus(adapter::kEncDisabled));
    ASSERT_TRUE((*copy)->SetSsid(adapter::Ssid::FromText("CafeOpen")));
    // Half a minute of the monitor's poll ticks on the link.
    for (int i = 0; i < 30; ++i) {
      // Records 30 samples of -67 dBm, one second apart on the virtual clock, so the graph has
      // history when the page opens.
      services_.history.RecordSignal(platform::NowMs(), -67);
      clock_->Advance(1000);
    }
  }
  // One period of the status timer, then the tick as the dialogs host hands it on.
  void Tick(StatusPageWidget& page) {
    // Advances the virtual clock by one status period before calling OnTimer, as the dialogs host
    // would when the timer fires.
    clock_->Advance(kStatusPeriodMs);
    page.OnTimer();
  }
  void ShowPage(StatusPageWidget& page) {
    page.resize(480, 560);
    page.show();
    // The page is shown before PageShown, so the model opens with a visible page.
    page.PageShown();
  }
  // The DSConfig of every configuration the board was sent.
  std::vector<uint32_t> ChannelsSent() {
    std::vector<uint32_t> out;
    machine_.world().WithBoard(number_, [&](sim::Board& b) {
      for (const sim::RequestLogEntry& e : b.Log()) {
        // Keeps only the log entries with direction 1 for the configuration OID; an entry that
        // fails to decode is skipped.
        if (e.direction != 1 || e.oid != adapter::OID_802_11_CONFIGURATION) continue;
        if (auto c = adapter::Configuration::Decode(e.data)) out.push_back(c->dsConfig);
      }
    });
    return out;
  }

  // Counts how often the model's Advance callback has run.
  int advanced_ = 0;
  // The model is built when the fixture object is constructed, before SetUp configures the
  // adapter; it reads the adapter only when PageShown opens it.
  StatusPage model_{services_, [this] { ++advanced_; }};
};

TEST_F(StatusPageWindow, ShowsTheConnectedAdapterAndItsSignalHistory) {
  StatusPageWidget page(model_);
  ShowPage(page);
  EXPECT_EQ(Text(page.SsidText()), "CafeOpen");
  EXPECT_EQ(Text(page.SignalText()), "Good(-67 dBm)");
  // At -67 dBm the bar stands at 60, the value that goes with the "Good" text above.
  EXPECT_EQ(page.QualityBar()->value(), 60);
  EXPECT_EQ(Text(page.IpText()), model_.State().ip.text);
  EXPECT_EQ(Text(page.MacText()).size(), 17u);
  EXPECT_EQ(page.ChannelList()->currentText(), "6");
  EXPECT_EQ(page.RateList()->currentText(), "54Mbps (11a/g only)");
  EXPECT_EQ(page.RadioList()->currentText(), "On");
  for (QComboBox* list : {page.ChannelList(), page.RateList(), page.RadioList()}) {
    EXPECT_FALSE(list->isEnabled());
  }
  EXPECT_TRUE(page.ChangeButton()->isEnabled());
  EXPECT_FALSE(page.SubmitButton()->isEnabled());
  EXPECT_FALSE(page.CancelButton()->isEnabled());
  EXPECT_EQ(Shown(page.ChangeButton()), "Change");
  EXPECT_EQ(Shown(page.AdvanceButton()), "Advance...");
  EXPECT_EQ(services_.window.TimerPeriod(kStatusTimer), kStatusPeriodMs);
  // The graph shows the monitor's ticks and the rate the page read.
  const std::string described = page.Graph()->accessibleDescription().toStdString();
  EXPECT_NE(described.find("Good(-67 dBm)"), std::string::npos) << described;
  EXPECT_NE(described.find("54 Mbit/s"), std::string::npos) << described;
  SaveShot(page, "status-page-connected");

  // The signal follows the network within one timer period.
  ASSERT_TRUE(machine_.world().EditEnvironment([](sim::RadioEnvironment& env) {
    env.Find("CafeOpen")->rssi = -82;
    return true;
  }));
  // A single Tick is enough for the page to show the new level; at -82 dBm the bar drops to 20.
  Tick(page);
  EXPECT_EQ(Text(page.SignalText()), "Very Low(-82 dBm)");
  EXPECT_EQ(page.QualityBar()->value(), 20);

  QTest::mouseClick(page.AdvanceButton(), Qt::LeftButton);
  EXPECT_EQ(advanced_, 1);
  // Advance runs the callback once and leaves the status timer's period as it was.
  EXPECT_EQ(services_.window.TimerPeriod(kStatusTimer), kStatusPeriodMs);
}

TEST_F(StatusPageWindow, ChangeModeKeepsTheChoiceThroughTicksAndSubmitSendsIt) {
  StatusPageWidget page(model_);
  ShowPage(page);
  QTest::mouseClick(page.ChangeButton(), Qt::LeftButton);
  for (QComboBox* list : {page.ChannelList(), page.RateList(), page.RadioList()}) {
    EXPECT_TRUE(list->isEnabled());
  }
  EXPECT_FALSE(page.ChangeButton()->isEnabled());
  EXPECT_TRUE(page.SubmitButton()->isEnabled());
  Pick(page.ChannelList(), QStringLiteral("11"));
  // A timer tick in the middle of editing must not replace the picked channel with the adapter's
  // current one.
  Tick(page);
  EXPECT_EQ(page.ChannelList()->currentText(), "11");
  EXPECT_TRUE(page.ChannelList()->isEnabled());
  SaveShot(page, "status-page-change");

  // The log is cleared so that only the configuration sent by Submit is counted.
  machine_.world().WithBoard(number_, [](sim::Board& b) { b.ClearLog(); });
  QTest::mouseClick(page.SubmitButton(), Qt::LeftButton);
  // Exactly one configuration is sent, carrying the DSConfig for channel 11.
  EXPECT_EQ(ChannelsSent(), std::vector<uint32_t>{adapter::ChannelToDsConfig(11)});
  EXPECT_FALSE(page.ChannelList()->isEnabled());
  EXPECT_TRUE(page.ChangeButton()->isEnabled());
  Tick(page);
  // After the submission, a tick reads back channel 11 from the board.
  EXPECT_EQ(page.ChannelList()->currentText(), "11");

  // Cancel sends nothing.
  QTest::mouseClick(page.ChangeButton(), Qt::LeftButton);
  Pick(page.ChannelList(), QStringLiteral("3"));
  // The log is cleared after the pick, so only a send caused by Cancel would show up.
  machine_.world().WithBoard(number_, [](sim::Board& b) { b.ClearLog(); });
  QTest::mouseClick(page.CancelButton(), Qt::LeftButton);
  EXPECT_TRUE(ChannelsSent().empty());
  // Cancel drops the pick of 3 and shows the submitted channel again.
  EXPECT_EQ(page.ChannelList()->currentText(), "11");
}

TEST_F(StatusPageWindow, TabReachesEveryControl) {
  StatusPageWidget page(model_);
  ShowPage(page);
  QTest::mouseClick(page.ChangeButton(), Qt::LeftButton);  // the lists and Submit on
  page.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
  // The walk starts at the first widget in the tab chain.
  page.MacText()->setFocus();
  std::set<QWidget*> reached;
  // Thirty Tab presses is more than the 13 widgets in the chain, so every enabled widget in it is
  // reached at least once.
  for (int i = 0; i < 30; ++i) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    reached.insert(focus);
    QTest::keyClick(focus, Qt::Key_Tab);
  }
  // Change is not expected here, because the click above disabled it.
  for (QWidget* control : std::initializer_list<QWidget*>{
           page.MacText(), page.SsidText(), page.IpText(), page.ChannelList(), page.RateList(),
           page.RadioList(), page.SubmitButton(), page.CancelButton(), page.SignalText(),
           page.Graph(), page.AdvanceButton()}) {
    EXPECT_TRUE(reached.count(control)) << control->metaObject()->className();
  }
  QTest::mouseClick(page.CancelButton(), Qt::LeftButton);
  // Cancel moves the focus back to Change, as the Cancel handler does.
  EXPECT_EQ(QApplication::focusWidget(), page.ChangeButton());
}

TEST_F(StatusPageWindow, ChangeIsOffWhileTheOperatingSystemManagesTheAdapter) {
  // When the operating system manages the adapter, the page still shows the network but offers no
  // Change.
  services_.windowsManaged = true;
  StatusPageWidget page(model_);
  ShowPage(page);
  EXPECT_FALSE(page.ChangeButton()->isEnabled());
  EXPECT_EQ(Text(page.SsidText()), "CafeOpen");
}

}  // namespace
}  // namespace station::ui::qt
