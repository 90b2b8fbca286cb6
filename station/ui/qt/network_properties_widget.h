// The read-only "Wireless Network Properties" window (a double-click on an available network):
// renders a NetworkPropertiesDialog model, the network's name, its ad hoc and privacy boxes and
// the authentication and encryption of its last security summary, and, for a stored network whose
// key is known, a QR code a phone reads to join it. Nothing in it can be changed; OK, Escape and
// the window's close button close it.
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
  // The QR code's picture (hidden when the model has none).
  QLabel* QrCode() const { return qrCode_; }

 private:
  void BuildLayout();
  // Draws the model's QR code into qrCode_ (black on white, 4 pixels per module, the quiet zone
  // of 4 modules included).
  void DrawQr();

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
  QLabel* qrCode_ = nullptr;
  QPushButton* ok_ = nullptr;
};

}  // namespace station::ui::qt
