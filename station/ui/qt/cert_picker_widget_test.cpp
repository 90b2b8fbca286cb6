// Smoke test of the certificate picker, offscreen: the test PKI's "MY" store listed in four
// columns, its client certificate chosen with the keyboard like a user.
#include "station/ui/qt/cert_picker_widget.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "sim/pki.h"
#include "station/ui/qt/test_support.h"

namespace station::ui::qt {
namespace {

class CertPickerWindow : public testing::StationWindowTest {
 protected:
  void SetUp() override {
    StationWindowTest::SetUp();
    // Makes the test PKI before each test, so the "MY" store holds the client certificate that the
    // first test expects to find exactly once.
    ASSERT_TRUE(sim::GenerateTestPki());
  }
};

TEST_F(CertPickerWindow, TheClientCertificateIsListedAndChosenWithTheKeyboard) {
  const station::auth::CertPickerModel model = station::auth::CertPickerModel::Load();
  ASSERT_TRUE(model.storeOpened);
  ASSERT_EQ(model.rows.size(), 1u);
  CertPickerWidget window(model);
  window.show();
  EXPECT_EQ(window.windowTitle(), "Certificate");
  QTreeWidget* list = window.List();
  ASSERT_EQ(list->topLevelItemCount(), 1);
  const QTreeWidgetItem* header = list->headerItem();
  EXPECT_EQ(header->text(0), "IssueTo");
  EXPECT_EQ(header->text(1), "IssueBy");
  EXPECT_EQ(header->text(2), "ExpireDate");
  EXPECT_EQ(header->text(3), "SerialNo");
  const std::array<std::string, 4> texts = model.RowTexts(0);
  const QTreeWidgetItem* row = list->topLevelItem(0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(row->text(i).toStdString(), texts[i]) << i;
  EXPECT_EQ(row->text(0), sim::kTestClientName);
  EXPECT_EQ(row->text(1), sim::kTestIntermediateCaName);
  // The serial column shows the bytes as spaced hex with a trailing space, in the reverse of the
  // byte order that Chosen returns below.
  EXPECT_EQ(row->text(3), "03 A2 F0 ");
  // Four columns of one width that share the list.
  for (int i = 1; i < 4; ++i) EXPECT_NEAR(list->columnWidth(i), list->columnWidth(0), 1) << i;
  // Together the four columns fill the viewport, to within four pixels.
  EXPECT_GE(list->columnWidth(0) * 4, list->viewport()->width() - 4);

  // Nothing is chosen until a row is selected.
  EXPECT_FALSE(window.Chosen().has_value());
  list->setFocus();
  // Down makes the only row current and Space selects it, so the test does not depend on moving
  // focus alone to select a row.
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Space);
  ASSERT_EQ(list->selectedItems().size(), 1);
  testing::SaveShot(window, "certificate-picker");
  // Return activates the selected row, which accepts and hides the window; Chosen still reads the
  // selection after the window has closed.
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(window.result(), QDialog::Accepted);
  EXPECT_FALSE(window.isVisible());
  const auto chosen = window.Chosen();
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->subject, sim::kTestClientName);
  EXPECT_EQ(chosen->serial, (std::vector<uint8_t>{0xF0, 0xA2, 0x03}));
}

// This test needs nothing from the store: it checks only the dialog's result.
TEST_F(CertPickerWindow, CancelRejects) {
  const station::auth::CertPickerModel model = station::auth::CertPickerModel::Load();
  CertPickerWidget window(model);
  window.show();
  QTest::mouseClick(window.CancelButton(), Qt::LeftButton);
  EXPECT_EQ(window.result(), QDialog::Rejected);
}

}  // namespace
}  // namespace station::ui::qt
