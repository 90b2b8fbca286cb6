// The property sheet's "Authentication" page: renders an AuthPage model (the profile drop-down
// with its name edit, the EAP type, user name and password, the client certificate and the
// ask-to-save box) and forwards every change to it, re-rendering after each: one change may show,
// hide or fill other controls. Select opens the certificate picker and Properties the EAP
// properties window, through the sheet's dialog runner; their results go to the model.
#pragma once

#include <QWidget>

#include "station/auth/auth_page.h"
#include "station/ui/qt/sheet_support.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace station::ui::qt {

class AuthPageWidget final : public QWidget {
 public:
  // `model` must outlive the widget. The model's Init runs here.
  AuthPageWidget(station::auth::AuthPage& model, DialogRunner runDialog, QWidget* parent = nullptr);

  // Shows the model's control states.
  void Render();
  // The language changed: the model takes its texts anew and the page shows them.
  void Relabel();

  station::auth::AuthPage& Model() { return model_; }

  // The controls, for tests that drive the page.
  QComboBox* ProfileList() const { return profiles_; }
  QLineEdit* NameEdit() const;
  QComboBox* TypeList() const { return types_; }
  QLineEdit* UserEdit() const { return user_; }
  QLineEdit* PasswordEdit() const { return password_; }
  QCheckBox* ClientCertBox() const { return clientCert_; }
  QPushButton* SelectButton() const { return select_; }
  QPushButton* PropertiesButton() const { return properties_; }
  QPushButton* AddButton() const { return add_; }
  QPushButton* DeleteButton() const { return delete_; }
  QPushButton* SaveButton() const { return save_; }
  QGroupBox* CertificateGroup() const { return certGroup_; }
  QLabel* IssuedToText() const { return issuedTo_; }
  QLabel* IssuedByText() const { return issuedBy_; }
  QLabel* ExpiryText() const { return expiry_; }
  QCheckBox* AskSaveBox() const { return askSave_; }

 private:
  void BuildLayout();
  void Connect();
  template <typename Event>
  void Forward(Event&& event) {
    event();
    Render();
  }
  void OnSelectCertificate();
  void OnProperties();

  station::auth::AuthPage& model_;
  DialogRunner runDialog_;
  QLabel* profileLabel_ = nullptr;
  QComboBox* profiles_ = nullptr;
  QPushButton* properties_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* delete_ = nullptr;
  QPushButton* save_ = nullptr;
  QLabel* typeLabel_ = nullptr;
  QComboBox* types_ = nullptr;
  QGroupBox* userGroup_ = nullptr;
  QLabel* userLabel_ = nullptr;
  QLineEdit* user_ = nullptr;
  QLabel* passwordLabel_ = nullptr;
  QLineEdit* password_ = nullptr;
  QCheckBox* clientCert_ = nullptr;
  QPushButton* select_ = nullptr;
  QGroupBox* certGroup_ = nullptr;
  QLabel* issuedToLabel_ = nullptr;
  QLabel* issuedTo_ = nullptr;
  QLabel* issuedByLabel_ = nullptr;
  QLabel* issuedBy_ = nullptr;
  QLabel* expiryLabel_ = nullptr;
  QLabel* expiry_ = nullptr;
  QCheckBox* askSave_ = nullptr;
};

}  // namespace station::ui::qt
