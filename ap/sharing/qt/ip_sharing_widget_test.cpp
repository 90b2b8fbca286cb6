// Smoke test of the IP Sharing dialog's widget, offscreen: it renders the model, forwards the
// clicks, and is grabbed to a PNG in the test's machine root.
#include "ap/sharing/qt/ip_sharing_widget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <cstdlib>

#include "ap/sharing/ip_sharing_dialog.h"
#include "ap/sharing/testing/sharing_fixture.h"
#include "common/ics_config.h"
#include "platform/qt/testing/offscreen.h"

// LeakSanitizer (sanitizer builds): fontconfig keeps its caches until exit by design.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

namespace ap {
namespace {

// Ignores the key and returns the default, which is why the title checked below is the built-in
// "IP Sharing".
std::string Fallback(const std::string&, const std::string& def) {
  return def;
}

// The offscreen application has to exist before any widget is built. Of the three connections the
// dialog keeps only the two wired ones, so the list has two rows.
class IpSharingWidgetTest : public testing::SharingFixture {
 protected:
  IpSharingWidgetTest() {
    platform::qt::testing::EnsureOffscreenApplication();
    backend_.SetConnections({
        testing::Connection("{W1}", "Wired Adapter", "Local Area Connection"),
        testing::Connection("{W2}", "Wired Adapter #2", "Local Area Connection 2"),
        testing::Connection("{B}", "802.11g PCI Wireless Network Adapter", "Wireless"),
    });
  }
};

// Showing the widget and processing events lets the layout resize the viewport, which runs
// SizeColumns before the widths are checked.
TEST_F(IpSharingWidgetTest, RendersTheModelAndSavesOnOk) {
  IpSharingDialog model(Fallback);
  IpSharingWidget widget(model);
  widget.show();
  QApplication::processEvents();

  EXPECT_EQ(widget.windowTitle(), "IP Sharing");
  ASSERT_EQ(widget.List()->topLevelItemCount(), 2);
  EXPECT_EQ(widget.List()->topLevelItem(1)->text(0), "Local Area Connection 2");
  EXPECT_EQ(widget.List()->topLevelItem(1)->text(1), "Wired Adapter");
  EXPECT_TRUE(widget.List()->topLevelItem(0)->isSelected());
  EXPECT_TRUE(widget.OkButton()->isEnabled());
  const int width = widget.List()->viewport()->width();
  EXPECT_EQ(widget.List()->columnWidth(0), IpSharingDialog::FirstColumnWidth(width));

  // grab paints the widget into a pixmap even offscreen. A file size above zero shows the PNG was
  // written.
  const QPixmap shot = widget.grab();
  const auto png = machine_.Root() / "ip_sharing_dialog.png";
  ASSERT_TRUE(shot.save(QString::fromStdString(png.string()), "PNG"));
  EXPECT_GT(std::filesystem::file_size(png), 0u);

  // Clicks reach the model: the second row, the check box, then OK.
  widget.List()->setCurrentItem(widget.List()->topLevelItem(1));
  EXPECT_EQ(model.Selected(), 1);
  widget.CheckBox()->click();
  EXPECT_TRUE(model.DontAsk());
  // Clearing the selection reaches the model as -1, and Render then disables OK.
  widget.List()->clearSelection();
  EXPECT_EQ(model.Selected(), -1);
  EXPECT_FALSE(widget.OkButton()->isEnabled());
  // The row is reselected first, because Ok would refuse with no selection. The check box clicked
  // earlier is why the saved record has DontAsk set.
  widget.List()->setCurrentItem(widget.List()->topLevelItem(1));
  widget.OkButton()->click();
  EXPECT_EQ(widget.result(), QDialog::Accepted);
  EXPECT_EQ(common::ReadIcsConfig(), (common::IcsConfig{1, 1, "Wired Adapter", "{W2}"}));
}

// Cancel goes through reject and the rejected signal to the model's Cancel. ReadIcsConfig stays
// nullopt because no record is ever written.
TEST_F(IpSharingWidgetTest, CancelClosesWithoutSaving) {
  IpSharingDialog model(Fallback);
  IpSharingWidget widget(model);
  widget.show();
  widget.CancelButton()->click();
  EXPECT_EQ(widget.result(), QDialog::Rejected);
  EXPECT_TRUE(model.Closed());
  EXPECT_EQ(common::ReadIcsConfig(), std::nullopt);
}

}  // namespace
}  // namespace ap
