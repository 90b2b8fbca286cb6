/*
 * Shows a list of certificates from a CertPickerModel and lets the user pick one: the constructor
 * lays out a single-selection, full-row list from the model's column names and row texts, then
 * wires OK, Cancel, double-click and activation to accept or reject. Once the dialog has ended,
 * the caller asks Chosen(), which turns the selected row's position back into the model's row
 * through Choose. Rows are added in the model's order, so a row's top-level index equals its index
 * in the model.
 */
#include "station/ui/qt/cert_picker_widget.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "station/ui/qt/widget_support.h"

namespace station::ui::qt {

CertPickerWidget::CertPickerWidget(const station::auth::CertPickerModel& model, QWidget* parent)
    : QDialog(parent), model_(model) {
  BuildLayout();
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  // A double-click and activation (Enter on a row) both accept the dialog directly, without going
  // through OK.
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
  connect(list_, &QTreeWidget::itemActivated, this, [this] { accept(); });
}

void CertPickerWidget::BuildLayout() {
  setObjectName(QStringLiteral("certificate-picker"));
  setWindowTitle(Q(model_.title));
  list_ = new QTreeWidget(this);
  // No label names the list: the window's title does (what the user chooses from).
  list_->setAccessibleName(Q(model_.title));
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setAllColumnsShowFocus(true);
  list_->setColumnCount(static_cast<int>(model_.columns.size()));
  QStringList headers;
  for (const std::string& column : model_.columns) headers << Q(column);
  list_->setHeaderLabels(headers);
  // Four columns of equal width, a quarter of the list each, whatever the window's size.
  list_->header()->setSectionResizeMode(QHeaderView::Stretch);
  // Rows go in in model order, which keeps each top-level index equal to the model row index that
  // Chosen depends on.
  for (size_t row = 0; row < model_.rows.size(); ++row) {
    QStringList texts;
    for (const std::string& text : model_.RowTexts(row)) texts << Q(text);
    new QTreeWidgetItem(list_, texts);
  }

  // The window system's own OK and Cancel, which follow the program's language.
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  cancel_ = buttons->button(QDialogButtonBox::Cancel);
  // Being the default button lets Return, when the list does not use it, end the dialog with OK.
  ok_->setDefault(true);
  auto* top = new QVBoxLayout(this);
  top->addWidget(list_, 1);
  top->addWidget(buttons);
  setTabOrder(list_, ok_);
  setTabOrder(ok_, cancel_);
  resize(560, 300);
  list_->setFocus();
}

std::optional<station::auth::CertPickRow> CertPickerWidget::Chosen() const {
  const QList<QTreeWidgetItem*> selected = list_->selectedItems();
  // -1 is passed when nothing is selected; the test shows the model then gives no row.
  return model_.Choose(selected.isEmpty() ? -1 : list_->indexOfTopLevelItem(selected.front()));
}

}  // namespace station::ui::qt
