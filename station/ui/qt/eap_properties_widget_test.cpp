// Smoke test of the EAP properties window, offscreen: the test PKI's "ROOT" store as a list of
// check boxes over the model, for TLS and for Protected EAP, clicked like a user.
#include "station/ui/qt/eap_properties_widget.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "sim/pki.h"
#include "station/ui/qt/sheet_test_support.h"
#include "station/ui/qt/test_support.h"

namespace station::ui::qt {
namespace {

using testing::Shown;

// Each test gets a freshly generated test PKI on top of the common window fixture.
class EapPropertiesWindow : public testing::StationWindowTest {
 protected:
  void SetUp() override {
    StationWindowTest::SetUp();
    // Stops the test here if the PKI cannot be generated; the roots list would otherwise lack the
    // test root.
    ASSERT_TRUE(sim::GenerateTestPki());
  }
  // Returns null when no item matches the name, or when more than one does, so a duplicated root
  // also fails the ASSERT_NE checks below.
  static QListWidgetItem* Root(QListWidget* list, const char* name) {
    const QList<QListWidgetItem*> found = list->findItems(name, Qt::MatchExactly);
    return found.size() == 1 ? found.front() : nullptr;
  }
};

// Opens a Protected EAP profile with validation off, ticks the test root as a user would, and
// checks that OK plus ApplyTo carries all three settings into the profile.
TEST_F(EapPropertiesWindow, ProtectedEapTicksARootAndTheBoxesGoIntoTheProfile) {
  station::auth::AuthProfile profile;
  profile.nAuthenType = station::auth::kEapPeap;
  profile.bValidateSrvCert = 0;
  profile.bAllowInterCert = 0;
  station::auth::EapPropertiesModel model = station::auth::EapPropertiesModel::Open(profile, 2);
  EapPropertiesWidget window(model);
  window.show();
  EXPECT_EQ(window.windowTitle(), "Properties of EAP type");
  EXPECT_EQ(Shown(window.ValidateBox()), "Validate Server Certificate");
  EXPECT_FALSE(window.ValidateBox()->isChecked());
  EXPECT_TRUE(window.IntermediateBox()->isChecked());  // always opens ticked
  EXPECT_FALSE(window.RootList()->isEnabled());        // until validation is on
  EXPECT_TRUE(window.MethodList()->isVisible());
  EXPECT_EQ(window.MethodList()->currentIndex(), 0);
  QListWidgetItem* root = Root(window.RootList(), sim::kTestRootCaName);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->checkState(), Qt::Unchecked);

  // Turning validation on is what enables the list; before this the Space below would not reach a
  // disabled list.
  testing::ClickBox(window.ValidateBox());
  EXPECT_TRUE(window.RootList()->isEnabled());
  window.RootList()->setCurrentItem(root);
  // Space toggles the check box of the current item, which emits itemChanged and sets the root's
  // ticked flag in the model.
  QTest::keyClick(window.RootList(), Qt::Key_Space);
  EXPECT_EQ(root->checkState(), Qt::Checked);
  testing::SaveShot(window, "eap-properties-peap");

  QTest::mouseClick(window.OkButton(), Qt::LeftButton);
  EXPECT_EQ(window.result(), QDialog::Accepted);
  // Accepting changes nothing by itself; the profile changes only when the model is applied here.
  model.ApplyTo(&profile);
  EXPECT_EQ(profile.bValidateSrvCert, 1u);
  // Set to 0 before Open, but 1 now, because the intermediate box opened ticked and was left
  // alone.
  EXPECT_EQ(profile.bAllowInterCert, 1u);
  ASSERT_TRUE(profile.TrustedRoots.has_value());
  ASSERT_EQ(profile.TrustedRoots->size(), 1u);
  EXPECT_EQ((*profile.TrustedRoots)[0].displayName, sim::kTestRootCaName);
}

// Saves a profile with only the test root chosen through a first model, then checks that a second
// model opened on that profile shows the root ticked and hides the method controls.
TEST_F(EapPropertiesWindow, TlsHidesTheMethodAndShowsTheChosenRootTicked) {
  station::auth::AuthProfile profile;
  profile.nAuthenType = station::auth::kEapTls;
  profile.bValidateSrvCert = 1;
  station::auth::EapPropertiesModel first = station::auth::EapPropertiesModel::Open(profile, 1);
  ASSERT_FALSE(first.roots.empty());
  // Ticks only the row whose name matches the test root and clears every other row.
  for (auto& row : first.roots) row.ticked = row.root.displayName == sim::kTestRootCaName;
  first.ApplyTo(&profile);

  station::auth::EapPropertiesModel model = station::auth::EapPropertiesModel::Open(profile, 1);
  EapPropertiesWidget window(model);
  window.show();
  EXPECT_FALSE(window.MethodLabel()->isVisible());
  EXPECT_FALSE(window.MethodList()->isVisible());
  EXPECT_TRUE(window.ValidateBox()->isChecked());
  EXPECT_TRUE(window.RootList()->isEnabled());
  QListWidgetItem* root = Root(window.RootList(), sim::kTestRootCaName);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->checkState(), Qt::Checked);
  testing::SaveShot(window, "eap-properties-tls");

  // Unticking validation greys the list; Escape leaves the profile as it was.
  QTest::keyClick(window.ValidateBox(), Qt::Key_Space);
  EXPECT_FALSE(window.RootList()->isEnabled());
  // The key press has already reached the model; it does not wait for OK.
  EXPECT_FALSE(model.validate);
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_EQ(window.result(), QDialog::Rejected);
  // Nothing applied the model after the rejection, so the profile keeps its earlier value.
  EXPECT_EQ(profile.bValidateSrvCert, 1u);
}

}  // namespace
}  // namespace station::ui::qt
