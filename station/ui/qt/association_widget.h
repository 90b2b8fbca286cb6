// The association dialog's window: renders an AssociationDialog model and forwards every user
// change to it, re-rendering after each (one change may refill or re-enable others). OK asks the
// model and closes the window only when it answered Accepted; Cancel, Escape and the window's
// close button reject it. The caller opens it modally (exec) after the model's Open and takes
// the model's Profile() when it was accepted.
#pragma once

#include <QDialog>

#include "station/ui/association_dialog.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace station::ui::qt {

class AssociationWidget final : public QDialog {
 public:
  // `model` must outlive the widget.
  explicit AssociationWidget(AssociationDialog& model, QWidget* parent = nullptr);

  // Shows the model's control states.
  void Render();
  // The language changed: the model takes its texts anew and the window shows them.
  void Relabel();

  AssociationDialog& Model() { return model_; }

  // The controls, for tests that drive the window.
  QLineEdit* SsidEdit() const { return ssidEdit_; }
  QCheckBox* AdhocBox() const { return adhocBox_; }
  QComboBox* AuthenticationList() const { return authentication_; }
  QComboBox* EncryptionList() const { return encryption_; }
  QLineEdit* KeyEdit() const { return keyEdit_; }
  QSpinBox* KeyIndex() const { return keyIndex_; }
  QCheckBox* Dot1xBox() const { return dot1xBox_; }
  QComboBox* AuthProfileList() const { return authProfiles_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }

 private:
  void BuildLayout();
  void Connect();
  // Forwards one user change, then renders.
  template <typename Event>
  void Forward(Event&& event) {
    event();
    Render();
  }
  void OnOk();
  bool eventFilter(QObject* watched, QEvent* event) override;

  AssociationDialog& model_;
  QLabel* ssidLabel_ = nullptr;
  QLineEdit* ssidEdit_ = nullptr;
  QCheckBox* adhocBox_ = nullptr;
  QLabel* adhocText_ = nullptr;  // the box's text, which wraps (a QCheckBox's does not)
  QGroupBox* keyGroup_ = nullptr;
  QLabel* keyExplanation_ = nullptr;
  QLabel* authenticationLabel_ = nullptr;
  QComboBox* authentication_ = nullptr;
  QLabel* encryptionLabel_ = nullptr;
  QComboBox* encryption_ = nullptr;
  QLabel* keyLabel_ = nullptr;
  QLineEdit* keyEdit_ = nullptr;
  QLabel* keyIndexLabel_ = nullptr;
  QSpinBox* keyIndex_ = nullptr;
  QGroupBox* dot1xGroup_ = nullptr;
  QCheckBox* dot1xBox_ = nullptr;
  QComboBox* authProfiles_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace station::ui::qt
