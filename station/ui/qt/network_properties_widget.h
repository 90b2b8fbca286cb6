// The read-only "Wireless Network Properties" window (a double-click on an available network):
// renders a NetworkPropertiesDialog model, the network's name, its ad hoc and privacy boxes and
// the authentication and encryption of its last security summary. Nothing in it can be changed;
// OK, Escape and the window's close button close it.
#pragma once

#include <QDialog>

#include "station/ui/wireless_networks_page.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace station::ui::qt {

class NetworkPropertiesWidget final : public QDialog {
 public:
  // `model` must outlive the widget.
  explicit NetworkPropertiesWidget(NetworkPropertiesDialog& model, QWidget* parent = nullptr);

  void Render();
  // The language changed: the model takes its texts anew and the window shows them.
  void Relabel();

  // The controls, for tests.
  QLineEdit* NameEdit() const { return name_; }
  QCheckBox* AdhocBox() const { return adhocBox_; }
  QLabel* AdhocText() const { return adhocText_; }
  QCheckBox* PrivacyBox() const { return privacyBox_; }
  QLineEdit* AuthenticationText() const { return authentication_; }
  QLineEdit* EncryptionText() const { return encryption_; }
  QPushButton* OkButton() const { return ok_; }

 private:
  void BuildLayout();

  NetworkPropertiesDialog& model_;
  QLabel* nameLabel_ = nullptr;
  QLineEdit* name_ = nullptr;
  QCheckBox* adhocBox_ = nullptr;
  QLabel* adhocText_ = nullptr;  // the box's text, which wraps (a QCheckBox's does not)
  QCheckBox* privacyBox_ = nullptr;
  QLabel* authLabel_ = nullptr;
  QLineEdit* authentication_ = nullptr;
  QLabel* encryptionLabel_ = nullptr;
  QLineEdit* encryption_ = nullptr;
  QPushButton* ok_ = nullptr;
};

}  // namespace station::ui::qt
