/*
 * Qt view of a NetworkToAccessDialog model. The constructor builds the controls, wires them and
 * renders once. Each click is handed to the model and followed by a full Render from the model's
 * State, so the model alone decides what is checked, enabled and labelled. Render blocks the
 * controls' signals while it writes their state, so setting a check does not feed back into the
 * model. Close accepts through QDialog::accept; this file does not override reject.
 */
#include "station/ui/qt/network_access_widget.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "station/connection/configuration.h"
#include "station/ui/qt/sheet_support.h"

namespace station::ui::qt {

NetworkAccessWidget::NetworkAccessWidget(NetworkToAccessDialog& model, QWidget* parent)
    : QDialog(parent), model_(model) {
  // The order matters: the widgets must exist before Connect wires them and before Render fills
  // them.
  BuildLayout();
  Connect();
  Render();
}

void NetworkAccessWidget::BuildLayout() {
  setObjectName(QStringLiteral("network-to-access"));
  group_ = new QGroupBox(this);
  any_ = new QRadioButton(group_);
  accessPoints_ = new QRadioButton(group_);
  adhoc_ = new QRadioButton(group_);
  // The model decides which button is checked (a stored value above 2 checks none), so the
  // buttons are not made exclusive by Qt.
  for (QRadioButton* b : {any_, accessPoints_, adhoc_}) b->setAutoExclusive(false);
  auto* groupBox = new QVBoxLayout(group_);
  groupBox->addWidget(any_);
  groupBox->addWidget(accessPoints_);
  groupBox->addWidget(adhoc_);
  autoConnect_ = new QCheckBox(this);
  close_ = new QPushButton(this);
  close_->setDefault(true);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(close_);
  auto* top = new QVBoxLayout(this);
  top->addWidget(group_);
  top->addWidget(autoConnect_);
  top->addStretch(1);
  top->addLayout(buttons);
  // Keyboard order: the three radios, then the box, then Close.
  setTabOrder(any_, accessPoints_);
  setTabOrder(accessPoints_, adhoc_);
  setTabOrder(adhoc_, autoConnect_);
  setTabOrder(autoConnect_, close_);
}

void NetworkAccessWidget::Connect() {
  // The value each radio hands to the model; for example, clicking adhoc_ calls
  // SelectNetToAcc(kNetToAccAdhoc).
  const std::pair<QRadioButton*, uint32_t> radios[] = {
      {any_, kNetToAccAny}, {accessPoints_, kNetToAccInfrastructure}, {adhoc_, kNetToAccAdhoc}};
  for (const auto& [button, value] : radios) {
    // `value = value` copies the structured binding into the lambda, because C++17 lambdas cannot
    // capture a structured binding directly.
    connect(button, &QRadioButton::clicked, this, [this, value = value] {
      model_.SelectNetToAcc(value);
      // With Qt's exclusivity off, a click on an already checked radio unchecks it. Render then
      // checks it again if the model still holds that value.
      Render();
    });
  }
  // toggled carries the box's new state. The blockers in Render keep its setChecked from emitting
  // toggled again and looping back here.
  connect(autoConnect_, &QCheckBox::toggled, this, [this](bool on) {
    model_.SetAutoConnect(on);
    Render();
  });
  connect(close_, &QPushButton::clicked, this, &QDialog::accept);
}

void NetworkAccessWidget::Relabel() {
  model_.Relabel();
  Render();
}

void NetworkAccessWidget::Render() {
  // The blockers last for the whole function. Without them, setChecked on autoConnect_ would emit
  // toggled, call SetAutoConnect and re-enter Render.
  const QSignalBlocker blockers[] = {QSignalBlocker(any_), QSignalBlocker(accessPoints_),
                                     QSignalBlocker(adhoc_), QSignalBlocker(autoConnect_)};
  const NetworkToAccessDialog::Controls& c = model_.State();
  // One Mnemonics object serves all five buttons, so their letters are given out against each
  // other and none repeats.
  Mnemonics keys;
  setWindowTitle(Q(c.title.text));
  group_->setTitle(Q(c.group.text));
  // close_ is not checkable, so its `checked` value has no effect; only its text and visibility
  // matter.
  const std::pair<QAbstractButton*, const ControlState*> buttons[] = {
      {any_, &c.anyNetwork},
      {accessPoints_, &c.accessPoints},
      {adhoc_, &c.adhocOnly},
      {autoConnect_, &c.autoConnect},
      {close_, &c.close}};
  for (const auto& [button, state] : buttons) {
    button->setText(keys.Assign(state->text));
    button->setChecked(state->checked);
    ShowState(button, state->enabled, state->visible);
  }
}

}  // namespace station::ui::qt
