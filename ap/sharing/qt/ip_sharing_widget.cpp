/*
 * Shows an IpSharingDialog model as a Qt dialog and hands every user action to it. The constructor
 * builds the widgets from the model's texts and rows, then connects signals: a list selection
 * calls Select and then Render, the check box calls SetDontAsk, OK closes only when the model's Ok
 * succeeds, and every rejection calls Cancel. Render copies the selection, check state and OK's
 * enabled state from the model back into the widgets, so the model stays the only source of those
 * values. Column widths follow the list viewport's width through an event filter.
 */
#include "ap/sharing/qt/ip_sharing_widget.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ap/sharing/ip_sharing_dialog.h"

namespace ap {
namespace {

// Passes the length explicitly, so exactly s.size() UTF-8 bytes are converted.
QString Q(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

IpSharingWidget::IpSharingWidget(IpSharingDialog& model, QWidget* parent)
    : QDialog(parent), model_(model) {
  setWindowTitle(Q(model_.Title()));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(Q(model_.Prompt()), this));

  list_ = new QTreeWidget(this);
  // A screen reader reads the list by the prompt above it.
  list_->setAccessibleName(Q(model_.Prompt()));
  list_->setColumnCount(2);
  list_->setHeaderHidden(true);
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setAllColumnsShowFocus(true);
  list_->setIconSize(QSize(16, 16));
  const QIcon icon = style()->standardIcon(QStyle::SP_DriveNetIcon);
  // Items are added in model row order, so an item's top-level index is its model row number. The
  // selection handler and Render both depend on that.
  for (const IpSharingRow& row : model_.Rows()) {
    auto* item = new QTreeWidgetItem(list_, {Q(row.name), Q(row.deviceName)});
    item->setIcon(0, icon);
  }
  // The filter watches the viewport because its width is the space the two columns share.
  list_->viewport()->installEventFilter(this);
  layout->addWidget(list_);

  checkBox_ = new QCheckBox(Q(model_.CheckBoxText()), this);
  layout->addWidget(checkBox_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  cancel_ = buttons->button(QDialogButtonBox::Cancel);
  layout->addWidget(buttons);

  // An empty selection is sent as -1. Render then updates OK's enabled state from the model.
  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] {
    const QList<QTreeWidgetItem*> items = list_->selectedItems();
    model_.Select(items.isEmpty() ? -1 : list_->indexOfTopLevelItem(items.front()));
    Render();
  });
  connect(checkBox_, &QCheckBox::toggled, this, [this](bool on) { model_.SetDontAsk(on); });
  // When the model's Ok returns false (no row selected), the dialog stays open.
  connect(ok_, &QPushButton::clicked, this, [this] {
    if (model_.Ok()) accept();
  });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  // Cancel, Escape and the close box all end here.
  connect(this, &QDialog::rejected, this, [this] { model_.Cancel(); });
  resize(460, 300);
  // The first Render shows the model's initial row and the check box state before the dialog
  // appears.
  Render();
}

// When setCurrentItem fires itemSelectionChanged, the handler calls Render again. The isSelected
// check then finds the item already selected and stops the cycle.
void IpSharingWidget::Render() {
  checkBox_->setChecked(model_.DontAsk());
  const int selected = model_.Selected();
  QTreeWidgetItem* item = selected >= 0 ? list_->topLevelItem(selected) : nullptr;
  if (item && !item->isSelected()) list_->setCurrentItem(item);
  if (!item) list_->clearSelection();
  ok_->setEnabled(model_.OkEnabled());
}

// A viewport 400 pixels wide gives columns of 180 and 200.
void IpSharingWidget::SizeColumns() {
  const int width = list_->viewport()->width();
  list_->setColumnWidth(0, IpSharingDialog::FirstColumnWidth(width));
  list_->setColumnWidth(1, IpSharingDialog::SecondColumnWidth(width));
}

bool IpSharingWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_->viewport() && event->type() == QEvent::Resize) SizeColumns();
  // Always passes the event on, so resizes are seen here but never consumed.
  return QDialog::eventFilter(watched, event);
}

// The widget lives only for this call; the chosen row and the saved flag remain in the model
// afterwards.
bool RunIpSharingDialog(IpSharingDialog& model, QWidget* parent) {
  IpSharingWidget widget(model, parent);
  return widget.exec() == QDialog::Accepted;
}

}  // namespace ap
