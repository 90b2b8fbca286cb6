// Smoke test of the "Authentication" page, offscreen: the page over its model and the process's
// profile list, typed and clicked like a user; the certificate picker and the EAP properties
// window are handed to a runner the test plays, over the test PKI's stores.
#include "station/ui/qt/auth_page_widget.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <string>
#include <vector>

#include "common/language_file.h"
#include "platform/registry.h"
#include "sim/pki.h"
#include "station/auth/auth_profile.h"
#include "station/ui/qt/cert_picker_widget.h"
#include "station/ui/qt/eap_properties_widget.h"
#include "station/ui/qt/sheet_test_support.h"
#include "station/ui/qt/test_support.h"

namespace station::ui::qt {
namespace {

using station::auth::AuthPage;
using station::auth::TheAuthProfileList;
using testing::Pick;
using testing::Shown;

// The fixture adds scripted dialogs to the station window services; the page's runner plays
// onDialog and counts runs.
class AuthPageWindow : public testing::StationWindowTest, protected testing::ScriptedDialogs {
 protected:
  void Open(AuthPageWidget& page) {
    page.resize(460, 560);
    page.show();
  }
  // Deleting and then typing makes every step a user edit that emits textEdited. A plain setText
  // would emit only textChanged, and the name edit would never reach the model.
  static void Retype(QLineEdit* edit, const char* text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
  }

  // The model is built after the base classes, so services_ already exists; it edits the process's
  // profile list, which starts with a single "Default" profile.
  AuthPage model_{services_.window, TheAuthProfileList()};
};

// What each EAP type shows: Properties, the client-certificate box and Select, the certificate
// information; and whether the password can be typed.
struct TypeLayout {
  // The type's name, chosen from the type list by its text.
  const char* type;
  // The name the page's screenshot is saved under.
  const char* shot;
  bool properties;
  bool certificate;
  bool password;
};

TEST_F(AuthPageWindow, EachEapTypeShowsItsControls) {
  AuthPageWidget page(model_, Runner());
  Open(page);
  EXPECT_EQ(page.ProfileList()->currentText(), "Default");
  EXPECT_EQ(page.NameEdit()->text(), "Default");
  EXPECT_EQ(page.TypeList()->count(), 4);
  const TypeLayout layouts[] = {
      {"TLS", "authentication-page-tls", true, true, false},
      {"Protected EAP", "authentication-page-peap", true, false, true},
      {"LEAP", "authentication-page-leap", false, false, true},
      {"MD5-Challenge", "authentication-page-md5", false, false, true},
  };
  for (const TypeLayout& l : layouts) {
    SCOPED_TRACE(l.type);
    Pick(page.TypeList(), l.type);
    EXPECT_EQ(page.PropertiesButton()->isVisible(), l.properties);
    EXPECT_EQ(page.ClientCertBox()->isVisible(), l.certificate);
    // The certificate box is checked exactly when it is shown, and it is never enabled for any
    // type.
    EXPECT_EQ(page.ClientCertBox()->isChecked(), l.certificate);
    EXPECT_FALSE(page.ClientCertBox()->isEnabled());
    EXPECT_EQ(page.SelectButton()->isVisible(), l.certificate);
    EXPECT_EQ(page.CertificateGroup()->isVisible(), l.certificate);
    EXPECT_EQ(page.PasswordEdit()->isEnabled(), l.password);
    testing::SaveShot(page, l.shot);
  }
}

TEST_F(AuthPageWindow, AddedProfileIsRenamedTypedAndSaved) {
  AuthPageWidget page(model_, Runner());
  Open(page);
  // Add adds a profile, selects it and fills its user name with "My Name".
  QTest::mouseClick(page.AddButton(), Qt::LeftButton);
  EXPECT_EQ(page.ProfileList()->count(), 2);
  EXPECT_EQ(page.ProfileList()->currentText(), "New Profile 1");
  EXPECT_EQ(page.NameEdit()->text(), "New Profile 1");
  EXPECT_EQ(page.UserEdit()->text(), "My Name");

  Retype(page.NameEdit(), "Office");
  Retype(page.UserEdit(), "alice");
  // The password edit starts empty, so the keys are typed straight in.
  QTest::keyClicks(page.PasswordEdit(), "alice-pw");
  EXPECT_EQ(page.PasswordEdit()->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(model_.IsModified());
  // The typed name is not an entry of the list until Save.
  EXPECT_EQ(page.ProfileList()->itemText(1), "New Profile 1");
  QTest::mouseClick(page.SaveButton(), Qt::LeftButton);
  // No message box means the save passed the model's checks.
  EXPECT_TRUE(services_.window.MessageBoxes().empty());
  EXPECT_EQ(page.ProfileList()->itemText(1), "Office");
  EXPECT_EQ(page.ProfileList()->currentIndex(), 1);
  const auto saved = TheAuthProfileList().Find("Office");
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->pUserName, "alice");
  EXPECT_EQ(saved->pUserPW, "alice-pw");
  EXPECT_FALSE(model_.IsModified());

  // Choosing the other profile with the keyboard shows it.
  QTest::keyClick(page.ProfileList(), Qt::Key_Up);
  EXPECT_EQ(page.NameEdit()->text(), "Default");
  EXPECT_EQ(model_.EditedIndex(), 0);
  EXPECT_TRUE(services_.window.MessageBoxes().empty());
}

TEST_F(AuthPageWindow, TypingInsideTheNameKeepsTheCursorWhereItIs) {
  AuthPageWidget page(model_, Runner());
  Open(page);
  QLineEdit* name = page.NameEdit();
  // With the cursor after "Def", typing "ab" gives "Defabault" with the cursor at 3 + 2 = 5.
  // Render's rewrite of the edit after each key must leave the cursor where the user put it.
  name->setCursorPosition(3);
  QTest::keyClicks(name, "ab");
  EXPECT_EQ(name->text().toStdString(), "Defabault");
  EXPECT_EQ(name->cursorPosition(), 5);
  EXPECT_EQ(model_.State().nameEdit.text, "Defabault");
  EXPECT_EQ(page.ProfileList()->itemText(0), "Default");  // renamed only by Save
}

TEST_F(AuthPageWindow, ASaveRefusedByTheChecksKeepsTheEditsAndShowsTheMessage) {
  AuthPageWidget page(model_, Runner());
  Open(page);
  Pick(page.TypeList(), "TLS");
  // TLS with no certificate chosen fails the checks on Save.
  QTest::mouseClick(page.SaveButton(), Qt::LeftButton);
  ASSERT_EQ(services_.window.MessageBoxes().size(), 1u);
  EXPECT_EQ(services_.window.MessageBoxes()[0].text, "Please select a Certificate for TLS!");
  EXPECT_EQ(page.TypeList()->currentText(), "TLS");
  // The stored record still has the MD5 type, so the refused save wrote nothing.
  EXPECT_EQ(TheAuthProfileList().Records()[0].nAuthenType, station::auth::kEapMd5);
}

TEST_F(AuthPageWindow, ATlsProfileTakesTheTestPkisClientCertificateAndItsTrustedRoot) {
  // Creates the test certificates in the stores that the picker and the properties window list.
  ASSERT_TRUE(sim::GenerateTestPki());
  AuthPageWidget page(model_, Runner());
  Open(page);
  Pick(page.TypeList(), "TLS");
  // Any other window is rejected, so the page applies nothing from it.
  onDialog = [](QDialog& dialog) {
    auto* picker = dynamic_cast<CertPickerWidget*>(&dialog);
    if (!picker) {
      ADD_FAILURE() << "not the certificate picker";
      return int{QDialog::Rejected};
    }
    EXPECT_EQ(picker->windowTitle(), "Certificate");
    if (picker->List()->topLevelItemCount() < 1) {
      ADD_FAILURE() << "the picker lists no certificate";
      return int{QDialog::Rejected};
    }
    // Selects the first listed certificate and accepts, as pressing OK would.
    picker->List()->setCurrentItem(picker->List()->topLevelItem(0));
    return int{QDialog::Accepted};
  };
  QTest::mouseClick(page.SelectButton(), Qt::LeftButton);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(page.IssuedToText()->text(), sim::kTestClientName);
  EXPECT_EQ(page.IssuedByText()->text(), sim::kTestIntermediateCaName);
  EXPECT_FALSE(page.ExpiryText()->text().isEmpty());
  testing::SaveShot(page, "authentication-page-tls-certificate");
  QTest::mouseClick(page.SaveButton(), Qt::LeftButton);
  EXPECT_TRUE(services_.window.MessageBoxes().empty());
  auto saved = TheAuthProfileList().Records()[0];
  EXPECT_EQ(saved.nAuthenType, station::auth::kEapTls);
  EXPECT_EQ(saved.pIssuedTo, sim::kTestClientName);
  // The stored serial number is the client certificate's, byte for byte as the test PKI issued it.
  EXPECT_EQ(saved.pSN, (std::vector<uint8_t>{0xF0, 0xA2, 0x03}));

  onDialog = [](QDialog& dialog) {
    auto* properties = dynamic_cast<EapPropertiesWidget*>(&dialog);
    if (!properties) {
      ADD_FAILURE() << "not the EAP properties window";
      return int{QDialog::Rejected};
    }
    EXPECT_FALSE(properties->MethodList()->isVisibleTo(properties));  // TLS has no inner method
    // Validation is switched on before the root is checked.
    properties->ValidateBox()->click();
    const QList<QListWidgetItem*> found =
        properties->RootList()->findItems(sim::kTestRootCaName, Qt::MatchExactly);
    if (found.size() != 1) {
      ADD_FAILURE() << "the test root is not listed";
      return int{QDialog::Rejected};
    }
    found.front()->setCheckState(Qt::Checked);
    return int{QDialog::Accepted};
  };
  // Properties runs the second window, so runs becomes 2.
  QTest::mouseClick(page.PropertiesButton(), Qt::LeftButton);
  EXPECT_EQ(runs, 2);
  // saved is a copy, so the record must be read again to see what Properties applied.
  saved = TheAuthProfileList().Records()[0];
  // The accepted properties are already in the stored record without pressing Save.
  EXPECT_EQ(saved.bValidateSrvCert, 1u);
  ASSERT_TRUE(saved.TrustedRoots.has_value());
  ASSERT_EQ(saved.TrustedRoots->size(), 1u);
  EXPECT_EQ((*saved.TrustedRoots)[0].displayName, sim::kTestRootCaName);
}

TEST_F(AuthPageWindow, TheAskToSaveBoxIsStored) {
  AuthPageWidget page(model_, Runner());
  Open(page);
  EXPECT_TRUE(page.AskSaveBox()->isChecked());
  EXPECT_EQ(Shown(page.AskSaveBox()), "Ask me to save profile");
  // The box starts checked, so one click unchecks it, and the model stores 0 at once.
  testing::ClickBox(page.AskSaveBox());
  EXPECT_FALSE(model_.AskSave());
  EXPECT_EQ(platform::RegGetDword(platform::RegRoot::CurrentUser, common::kSettingsKey,
                                  station::auth::kAskSaveProfileValue),
            0u);
}

}  // namespace
}  // namespace station::ui::qt
