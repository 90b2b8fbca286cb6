/*
 * Keeps the association window and its AssociationDialog model in step. Each user edit calls one
 * model setter and is followed by a full Render, which copies every ControlState back to the
 * widgets with their signals blocked, so rendering never feeds values back into the model. OK asks
 * the model, renders its answer, and accepts only when the answer is Accepted; Cancel rejects. The
 * ad hoc box's wrapping text is a separate label, and an event filter turns clicks on it into
 * clicks on the box. Construction builds, connects, then renders once, so the window opens showing
 * the model's state.
 */
#include "station/ui/qt/association_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <array>

#include "station/ui/qt/widget_support.h"

namespace station::ui::qt {

namespace {

// A label with a buddy takes its text through Literal, any other label through Q. Both then follow
// the state's enabled and visible flags.
void Apply(QLabel* label, const ControlState& state) {
  label->setText(label->buddy() ? Literal(state.text) : Q(state.text));
  ShowState(label, state.enabled, state.visible);
}

// One ControlState gives a button its text, checked state, enabled and visible flags. For OK and
// Cancel, which are not checkable, Qt ignores setChecked.
void Apply(QAbstractButton* button, const ControlState& state) {
  button->setText(Literal(state.text));
  button->setChecked(state.checked);
  ShowState(button, state.enabled, state.visible);
}

}  // namespace

AssociationWidget::AssociationWidget(AssociationDialog& model, QWidget* parent)
    : QDialog(parent), model_(model) {
  // Connect must run after BuildLayout, because it needs the widget pointers the layout creates.
  BuildLayout();
  Connect();
  Render();
}

void AssociationWidget::BuildLayout() {
  setObjectName(QStringLiteral("association"));
  ssidLabel_ = PlainLabel(this);
  ssidEdit_ = new QLineEdit(this);
  // The buddy lets the label's mnemonic move focus to the edit. It also makes Apply choose Literal
  // for this label.
  ssidLabel_->setBuddy(ssidEdit_);
  adhocBox_ = new QCheckBox(this);
  adhocText_ = PlainLabel(this, true);
  // Clicks on the label must reach eventFilter, which passes them on to the box.
  adhocText_->installEventFilter(this);

  keyGroup_ = new QGroupBox(this);
  keyExplanation_ = PlainLabel(keyGroup_, true);
  authenticationLabel_ = PlainLabel(keyGroup_);
  authentication_ = new QComboBox(keyGroup_);
  authenticationLabel_->setBuddy(authentication_);
  encryptionLabel_ = PlainLabel(keyGroup_);
  encryption_ = new QComboBox(keyGroup_);
  encryptionLabel_->setBuddy(encryption_);
  keyLabel_ = PlainLabel(keyGroup_);
  keyEdit_ = new QLineEdit(keyGroup_);
  keyLabel_->setBuddy(keyEdit_);
  keyIndexLabel_ = PlainLabel(keyGroup_);
  keyIndex_ = new QSpinBox(keyGroup_);
  // Typed or stepped values are clamped to kMinKeyIndex..kMaxKeyIndex. The tests show the box
  // stopping at 4 however many times Up is pressed.
  keyIndex_->setRange(kMinKeyIndex, kMaxKeyIndex);
  keyIndexLabel_->setBuddy(keyIndex_);
  auto* keyForm = new QFormLayout;
  keyForm->addRow(authenticationLabel_, authentication_);
  keyForm->addRow(encryptionLabel_, encryption_);
  keyForm->addRow(keyLabel_, keyEdit_);
  keyForm->addRow(keyIndexLabel_, keyIndex_);
  auto* keyBox = new QVBoxLayout(keyGroup_);
  keyBox->addWidget(keyExplanation_);
  keyBox->addLayout(keyForm);

  dot1xGroup_ = new QGroupBox(this);
  dot1xBox_ = new QCheckBox(dot1xGroup_);
  authProfiles_ = new QComboBox(dot1xGroup_);
  auto* dot1xBox = new QVBoxLayout(dot1xGroup_);
  dot1xBox->addWidget(dot1xBox_);
  dot1xBox->addWidget(authProfiles_);

  auto* buttons = new QDialogButtonBox(this);
  // The buttons are created without text; Render fills them in from the model's okButton and
  // cancelButton states. OK is the default button, so Enter triggers it.
  ok_ = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
  cancel_ = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
  ok_->setDefault(true);

  auto* ssidRow = new QHBoxLayout;
  ssidRow->addWidget(ssidLabel_);
  ssidRow->addWidget(ssidEdit_, 1);
  auto* top = new QVBoxLayout(this);
  top->addLayout(ssidRow);
  auto* adhocRow = new QHBoxLayout;
  adhocRow->addWidget(adhocBox_, 0, Qt::AlignTop);
  adhocRow->addWidget(adhocText_, 1);
  top->addLayout(adhocRow);
  top->addWidget(keyGroup_);
  top->addWidget(dot1xGroup_);
  top->addStretch(1);
  top->addWidget(buttons);

  // Top to bottom, as the controls are read.
  const std::array<QWidget*, 10> order = {ssidEdit_, adhocBox_, authentication_, encryption_,
                                          keyEdit_,  keyIndex_, dot1xBox_,       authProfiles_,
                                          ok_,       cancel_};
  // Chains each control to the next, so Tab visits these ten in this order. Labels and group boxes
  // stay out of the chain.
  for (size_t i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
  setMinimumWidth(420);
}

void AssociationWidget::Connect() {
  // Every connection calls one setter and then renders the whole window, because one change may
  // refill or disable other controls. Picking WPA-PSK, for example, narrows encryption to TKIP and
  // AES.
  connect(ssidEdit_, &QLineEdit::textChanged, this, [this](const QString& text) {
    Forward([&] { model_.SetSsidText(text.toStdString()); });
  });
  connect(keyEdit_, &QLineEdit::textChanged, this, [this](const QString& text) {
    // The typed key reaches the model through WithTypedKey as a string_view, valid only during
    // that call.
    Forward([&] { WithTypedKey(text, [&](std::string_view key) { model_.SetKeyText(key); }); });
  });
  connect(keyIndex_, &QSpinBox::valueChanged, this,
          [this](int value) { Forward([&] { model_.SetKeyIndex(value); }); });
  connect(authentication_, &QComboBox::currentIndexChanged, this,
          [this](int index) { Forward([&] { model_.SelectAuthentication(index); }); });
  connect(encryption_, &QComboBox::currentIndexChanged, this,
          [this](int index) { Forward([&] { model_.SelectEncryption(index); }); });
  connect(authProfiles_, &QComboBox::currentIndexChanged, this,
          [this](int index) { Forward([&] { model_.SelectAuthProfile(index); }); });
  connect(adhocBox_, &QCheckBox::toggled, this,
          [this](bool on) { Forward([&] { model_.SetAdhoc(on); }); });
  connect(dot1xBox_, &QCheckBox::toggled, this,
          [this](bool on) { Forward([&] { model_.SetDot1x(on); }); });
  // OK goes through OnOk rather than accept, so the model can refuse it and keep the window open.
  connect(ok_, &QPushButton::clicked, this, [this] { OnOk(); });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

// A click on the ad hoc box's text toggles the box, as a click on a check box's own text does.
bool AssociationWidget::eventFilter(QObject* watched, QEvent* event) {
  // Only a left-button release on the text counts, and only while the box is enabled. click()
  // toggles the box and emits toggled, which is forwarded like a direct tick. Returning true
  // consumes the event; anything else goes to QDialog's own filter.
  if (watched == adhocText_ && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && adhocBox_->isEnabled()) {
    adhocBox_->click();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void AssociationWidget::OnOk() {
  // The model's answer is rendered before the window closes. A refusal, such as a 12-character WEP
  // key, leaves the window open with the model's updated states.
  const DialogResult result = model_.OnOk();
  Render();
  if (result.Accepted()) accept();
}

void AssociationWidget::Relabel() {
  // The model re-reads its texts first, then Render shows them.
  model_.Relabel();
  Render();
}

void AssociationWidget::Render() {
  // The model's state is shown as it is; nothing rendered here is a user change.
  const QSignalBlocker blockers[] = {QSignalBlocker(ssidEdit_),   QSignalBlocker(keyEdit_),
                                     QSignalBlocker(keyIndex_),   QSignalBlocker(authentication_),
                                     QSignalBlocker(encryption_), QSignalBlocker(authProfiles_),
                                     QSignalBlocker(adhocBox_),   QSignalBlocker(dot1xBox_)};

  const AssociationDialog::Controls& c = model_.State();
  setWindowTitle(Q(c.title.text));
  Apply(ssidLabel_, c.ssidLabel);
  SetEditText(ssidEdit_, c.ssidEdit.text);
  ShowState(ssidEdit_, c.ssidEdit.enabled, c.ssidEdit.visible);
  adhocBox_->setChecked(c.adhocBox.checked);
  ShowState(adhocBox_, c.adhocBox.enabled, c.adhocBox.visible);
  // The box has no text of its own. Its accessible name carries the label's text, while Apply
  // shows the same state on adhocText_.
  adhocBox_->setAccessibleName(Q(c.adhocBox.text));
  Apply(adhocText_, c.adhocBox);
  keyGroup_->setTitle(Q(c.keyGroup.text));
  ShowState(keyGroup_, c.keyGroup.enabled, c.keyGroup.visible);
  Apply(keyExplanation_, c.keyExplanation);
  Apply(authenticationLabel_, c.authenticationLabel);
  ShowList(authentication_, c.authentication);
  Apply(encryptionLabel_, c.encryptionLabel);
  ShowList(encryption_, c.encryption);
  Apply(keyLabel_, c.keyLabel);
  // A stored key is never shown in clear; a key being typed is.
  keyEdit_->setEchoMode(c.keyEdit.masked ? QLineEdit::Password : QLineEdit::Normal);
  SetEditText(keyEdit_, c.keyEdit.text.view());
  ShowState(keyEdit_, c.keyEdit.enabled, c.keyEdit.visible);
  Apply(keyIndexLabel_, c.keyIndexLabel);
  // setValue clamps the value to the spin box's range.
  keyIndex_->setValue(c.keyIndex.value);
  ShowState(keyIndex_, c.keyIndex.enabled, c.keyIndex.visible);
  dot1xGroup_->setTitle(Q(c.dot1xGroup.text));
  ShowState(dot1xGroup_, c.dot1xGroup.enabled, c.dot1xGroup.visible);
  Apply(dot1xBox_, c.dot1xBox);
  ShowList(authProfiles_, c.authProfiles);
  Apply(ok_, c.okButton);
  Apply(cancel_, c.cancelButton);
}

}  // namespace station::ui::qt
