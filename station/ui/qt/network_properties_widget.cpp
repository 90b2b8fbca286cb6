/*
 * Read-only Qt view of a NetworkPropertiesDialog model. BuildLayout makes the read-only line
 * edits, two check boxes that only display state, a QR label and OK. Render copies the model's
 * State into these controls, and Relabel asks the model for new texts before rendering again. The
 * QR code is encoded from the model's QrText into PNG bytes, loaded into a pixmap and kept on the
 * label. The bytes are wiped after loading. Only OK is connected, and it accepts.
 */
#include "station/ui/qt/network_properties_widget.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/secret.h"
#include "common/wifi_qr.h"
#include "station/ui/qt/sheet_support.h"

namespace station::ui::qt {

namespace {

// Pixels per module and quiet-zone modules of the QR code: a phone's camera reads it from the
// screen at a glance, and a long pass phrase still fits the window.
constexpr int kQrScale = 4;
// Worked size: a symbol 25 modules wide, plus 4 border modules on each side, gives (25 + 8) * 4 =
// 132 pixels square.
constexpr int kQrBorder = 4;

// A read-only text: shown, selectable and reachable by Tab, never editable.
QLineEdit* ReadOnlyText(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  // A read-only QLineEdit still takes focus and lets text be selected and copied, but typed keys
  // change nothing.
  edit->setReadOnly(true);
  return edit;
}

// Only text and visibility are applied; the state's enabled flag is not used for these edits.
void ApplyText(QLineEdit* edit, const ControlState& state) {
  SetEditText(edit, state.text);
  edit->setVisible(state.visible);
}

}  // namespace

NetworkPropertiesWidget::NetworkPropertiesWidget(NetworkPropertiesDialog& model, QWidget* parent)
    : QDialog(parent), model_(model) {
  BuildLayout();
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  Render();
}

void NetworkPropertiesWidget::BuildLayout() {
  setObjectName(QStringLiteral("network-properties"));
  nameLabel_ = PlainLabel(this);
  name_ = ReadOnlyText(this);
  // The buddy makes the label's mnemonic move focus to the edit beside it.
  nameLabel_->setBuddy(name_);
  adhocBox_ = new QCheckBox(this);
  adhocText_ = PlainLabel(this, true);
  privacyBox_ = new QCheckBox(this);
  authLabel_ = PlainLabel(this);
  authentication_ = ReadOnlyText(this);
  authLabel_->setBuddy(authentication_);
  encryptionLabel_ = PlainLabel(this);
  encryption_ = ReadOnlyText(this);
  encryptionLabel_->setBuddy(encryption_);
  qrCode_ = new QLabel(this);
  qrCode_->setObjectName(QStringLiteral("qr-code"));
  qrCode_->setAlignment(Qt::AlignCenter);
  ok_ = new QPushButton(this);
  ok_->setDefault(true);

  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(nameLabel_);
  nameRow->addWidget(name_, 1);
  auto* adhocRow = new QHBoxLayout;
  // AlignTop keeps the box level with the first line when the text beside it wraps.
  adhocRow->addWidget(adhocBox_, 0, Qt::AlignTop);
  adhocRow->addWidget(adhocText_, 1);
  auto* security = new QFormLayout;
  security->addRow(authLabel_, authentication_);
  security->addRow(encryptionLabel_, encryption_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  auto* top = new QVBoxLayout(this);
  top->addLayout(nameRow);
  top->addLayout(adhocRow);
  top->addWidget(privacyBox_);
  top->addLayout(security);
  top->addWidget(qrCode_, 0, Qt::AlignHCenter);
  top->addStretch(1);
  top->addLayout(buttons);
  // The tab chain covers only the three edits and OK; the two check boxes are left out of it.
  setTabOrder(name_, authentication_);
  setTabOrder(authentication_, encryption_);
  setTabOrder(encryption_, ok_);
  setMinimumWidth(400);
}

void NetworkPropertiesWidget::Relabel() {
  model_.Relabel();
  Render();
}

void NetworkPropertiesWidget::Render() {
  const NetworkPropertiesDialog::Controls& c = model_.State();
  // Only the three labels and OK draw letters from this set. The check box texts go through Q or
  // Literal and take none.
  Mnemonics keys;
  setWindowTitle(Q(c.title.text));
  nameLabel_->setText(keys.Assign(c.nameLabel.text));
  ApplyText(name_, c.name);
  // The boxes only show the network's kind; they never take a click.
  adhocBox_->setChecked(c.adhocBox.checked);
  ShowState(adhocBox_, c.adhocBox.enabled, c.adhocBox.visible);
  // The box itself has no visible text, because the label beside it carries the words. The
  // accessible name ties those words to the box.
  adhocBox_->setAccessibleName(Q(c.adhocBox.text));
  adhocText_->setText(Q(c.adhocBox.text));
  ShowState(adhocText_, c.adhocBox.enabled, c.adhocBox.visible);
  privacyBox_->setText(Literal(c.privacyBox.text));
  privacyBox_->setChecked(c.privacyBox.checked);
  ShowState(privacyBox_, c.privacyBox.enabled, c.privacyBox.visible);
  authLabel_->setText(keys.Assign(c.authLabel.text));
  ApplyText(authentication_, c.authentication);
  encryptionLabel_->setText(keys.Assign(c.encryptionLabel.text));
  ApplyText(encryption_, c.encryption);
  // The code does not change with the language: it is drawn once.
  if (c.qrCode.visible && qrCode_->pixmap().isNull()) DrawQr();
  qrCode_->setAccessibleName(Q(c.qrCode.text));
  // The label is shown only when the model asks for it and a picture exists, so a failed draw
  // hides the label instead of leaving an empty space.
  qrCode_->setVisible(c.qrCode.visible && !qrCode_->pixmap().isNull());
  ok_->setText(keys.Assign(c.ok.text));
}

void NetworkPropertiesWidget::DrawQr() {
  const std::optional<common::QrSymbol> symbol = common::EncodeQr(model_.QrText());
  // No symbol means no pixmap; Render then keeps the label hidden.
  if (!symbol) return;
  std::vector<uint8_t> png = common::QrPng(*symbol, kQrScale, kQrBorder);
  QImage image;
  // loadFromData takes an int length, hence the cast.
  const bool loaded = image.loadFromData(png.data(), static_cast<int>(png.size()), "PNG");
  // The PNG encodes the join text, pass phrase included, so its bytes are wiped whether or not
  // loading worked.
  common::Wipe(&png);
  if (loaded) qrCode_->setPixmap(QPixmap::fromImage(image));
}

}  // namespace station::ui::qt
