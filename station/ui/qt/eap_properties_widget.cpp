/*
 * Builds the dialog's controls once from the model, wires each control so that a user change
 * writes the matching model field at once and re-renders, and has Render copy the whole model back
 * into every control. The constructor's order matters: BuildLayout creates the widgets and the
 * list rows that Connect and Render dereference. List rows are created only in BuildLayout and are
 * matched to the model's roots by position, so Render changes only their check states. Render
 * blocks the controls' signals so that writing model values into them does not run the handlers
 * back into the model. OK and Cancel only accept or reject; the caller decides what to do with the
 * model afterwards.
 */
#include "station/ui/qt/eap_properties_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "station/ui/qt/sheet_support.h"

namespace station::ui::qt {

EapPropertiesWidget::EapPropertiesWidget(station::auth::EapPropertiesModel& model, QWidget* parent)
    : QDialog(parent), model_(model) {
  // Must run first: the control pointers start as nullptr until this sets them.
  BuildLayout();
  Connect();
  // Safe after Connect because Render blocks every connected control's signals.
  Render();
}

void EapPropertiesWidget::BuildLayout() {
  setObjectName(QStringLiteral("eap-properties"));
  validate_ = new QCheckBox(this);
  intermediate_ = new QCheckBox(this);
  rootsLabel_ = PlainLabel(this);
  roots_ = new QListWidget(this);
  roots_->setSelectionMode(QAbstractItemView::SingleSelection);
  rootsLabel_->setBuddy(roots_);
  methodLabel_ = PlainLabel(this);
  methods_ = new QComboBox(this);
  methodLabel_->setBuddy(methods_);
  ok_ = new QPushButton(this);
  cancel_ = new QPushButton(this);
  ok_->setDefault(true);
  // Cancel never becomes the default button while it has the focus, so Enter keeps going to OK.
  cancel_->setAutoDefault(false);

  // One list item per root, in the model's order; only their check boxes change later.
  for (const auto& row : model_.roots) {
    auto* item = new QListWidgetItem(Q(row.root.displayName), roots_);
    // The flags leave out ItemIsEditable, so names cannot be edited. No check state is set here;
    // Render sets one on every row, and that is what makes the check box appear.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  }
  // The combo index equals the index into model_.methods, which is the number stored in
  // selectedMethod.
  for (const std::string& method : model_.methods) methods_->addItem(Q(method));

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* top = new QVBoxLayout(this);
  top->addWidget(validate_);
  top->addWidget(rootsLabel_);
  top->addWidget(roots_, 1);
  top->addWidget(intermediate_);
  top->addWidget(methodLabel_);
  top->addWidget(methods_);
  top->addLayout(buttons);
  setTabOrder(validate_, roots_);
  setTabOrder(roots_, intermediate_);
  setTabOrder(intermediate_, methods_);
  setTabOrder(methods_, ok_);
  setTabOrder(ok_, cancel_);
  resize(440, 380);
}

void EapPropertiesWidget::Connect() {
  connect(validate_, &QCheckBox::toggled, this, [this](bool on) {
    model_.validate = on;
    Render();
  });
  connect(intermediate_, &QCheckBox::toggled, this, [this](bool on) {
    model_.allowIntermediate = on;
    Render();
  });
  // Fires for any change to an item; the row's position in the list is its index in model_.roots,
  // and rows outside the model are ignored.
  connect(roots_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    const int row = roots_->row(item);
    if (row < 0 || static_cast<size_t>(row) >= model_.roots.size()) return;
    model_.roots[static_cast<size_t>(row)].ticked = item->checkState() == Qt::Checked;
    Render();
  });
  // Receives -1 when nothing is selected, and that value is stored in the model unchanged.
  connect(methods_, &QComboBox::currentIndexChanged, this, [this](int index) {
    model_.selectedMethod = index;
    Render();
  });
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void EapPropertiesWidget::Render() {
  // Without these, setChecked, setCheckState and setCurrentIndex below would emit the signals
  // handled in Connect, which would write to the model and call Render again from inside Render.
  // The blockers are released when this scope ends.
  const QSignalBlocker blockers[] = {QSignalBlocker(validate_), QSignalBlocker(intermediate_),
                                     QSignalBlocker(roots_), QSignalBlocker(methods_)};
  Mnemonics keys;
  setWindowTitle(Q(model_.title));
  validate_->setText(keys.Assign(model_.validateLabel));
  validate_->setChecked(model_.validate);
  rootsLabel_->setText(keys.Assign(model_.listLabel));
  // A list does not take its name from its label's buddy: a screen reader reads this one.
  roots_->setAccessibleName(Q(model_.listLabel));
  intermediate_->setText(keys.Assign(model_.intermediateLabel));
  intermediate_->setChecked(model_.allowIntermediate);
  methodLabel_->setText(keys.Assign(model_.methodLabel));
  ok_->setText(keys.Assign(model_.okLabel));
  cancel_->setText(keys.Assign(model_.cancelLabel));

  // Bounded by both counts, so a model with fewer roots than rows leaves the extra rows as they
  // are.
  for (int i = 0; i < roots_->count() && static_cast<size_t>(i) < model_.roots.size(); ++i) {
    roots_->item(i)->setCheckState(model_.roots[static_cast<size_t>(i)].ticked ? Qt::Checked
                                                                               : Qt::Unchecked);
  }
  // The label is greyed together with its list.
  rootsLabel_->setEnabled(model_.ListEnabled());
  roots_->setEnabled(model_.ListEnabled());
  methodLabel_->setVisible(model_.methodVisible);
  methods_->setVisible(model_.methodVisible);
  // An out-of-range selection shows no entry. For example, with two methods and selectedMethod 2
  // the index becomes -1, while the model keeps 2 because signals are blocked.
  methods_->setCurrentIndex(model_.selectedMethod < methods_->count() ? model_.selectedMethod : -1);
}

}  // namespace station::ui::qt
