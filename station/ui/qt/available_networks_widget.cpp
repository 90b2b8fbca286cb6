/*
 * Shows the available networks as a modeless dialog over an AvailableNetworksDialog model: a list
 * of networks, a key edit, and Advanced, Connect and Cancel buttons. Every user action calls the
 * model first; Render then rebuilds the window's texts and states from it, with the list's and the
 * key edit's signals blocked so the rebuild is not read back as a user change. RenderList rebuilds
 * the rows only when a name, icon or last failure differs, and FailureDelegate draws each row's
 * last failure after the name. Open fills the model before showing; Cancel and closing go through
 * reject, which tells the model first.
 */
#include "station/ui/qt/available_networks_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <array>

#include "common/language_file.h"
#include "station/ui/qt/list_icons.h"
#include "station/ui/qt/widget_support.h"

namespace station::ui::qt {

namespace {

// The list row's data: the network's icon, so a refill that changes only an icon is noticed.
constexpr int kIconRole = Qt::UserRole;
// Why the last try to join the row's network failed, shown to the right of its name.
constexpr int kFailureRole = Qt::UserRole + 1;

// Draws a row as usual, then its last failure right-aligned in the muted text colour.
class FailureDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The default drawing comes first, so the failure is drawn over the row's right half. For a
  // 400-pixel row, the text goes into the span from 200 pixels to 4 pixels short of the right
  // edge, and it is elided to that span's 196 pixels.
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    const QString failure = index.data(kFailureRole).toString();
    if (failure.isEmpty()) return;
    painter->save();
    // A selected row uses the highlighted text colour, so the failure stays readable on the
    // selection.
    const bool selected = option.state & QStyle::State_Selected;
    painter->setPen(
        option.palette.color(selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
    const QRect room = option.rect.adjusted(option.rect.width() / 2, 0, -4, 0);
    painter->drawText(room, Qt::AlignRight | Qt::AlignVCenter,
                      option.fontMetrics.elidedText(failure, Qt::ElideRight, room.width()));
    painter->restore();
  }
};

}  // namespace

AvailableNetworksWidget::AvailableNetworksWidget(AvailableNetworksDialog& model, QWidget* parent)
    : QDialog(parent), model_(model) {
  // Modeless: the dialog stays open beside other windows, and Open shows it without blocking.
  setModal(false);
  BuildLayout();
  Connect();
  Render();
}

void AvailableNetworksWidget::BuildLayout() {
  setObjectName(QStringLiteral("available-networks"));
  intro_ = PlainLabel(this, true);
  listLabel_ = PlainLabel(this, false);
  list_ = new QListWidget(this);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setIconSize(QSize(16, 16));
  list_->setUniformItemSizes(true);
  // The list owns the delegate as its parent.
  list_->setItemDelegate(new FailureDelegate(list_));
  listLabel_->setBuddy(list_);
  explanation_ = PlainLabel(this, true);
  // Two lines of height are reserved, so a one-line explanation does not shift the key row when a
  // two-line one replaces it.
  explanation_->setMinimumHeight(explanation_->fontMetrics().lineSpacing() * 2);
  explanation_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  keyLabel_ = PlainLabel(this, false);
  keyEdit_ = new QLineEdit(this);
  keyLabel_->setBuddy(keyEdit_);
  advancedHint_ = PlainLabel(this, true);
  advanced_ = new QPushButton(this);
  connect_ = new QPushButton(this);
  cancel_ = new QPushButton(this);
  // Enter connects; a button that takes the focus does not become the default in its place.
  connect_->setDefault(true);
  advanced_->setAutoDefault(false);
  cancel_->setAutoDefault(false);

  auto* keyRow = new QHBoxLayout;
  keyRow->addWidget(keyLabel_);
  keyRow->addWidget(keyEdit_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(advanced_);
  buttons->addStretch(1);
  buttons->addWidget(connect_);
  buttons->addWidget(cancel_);
  auto* top = new QVBoxLayout(this);
  top->addWidget(intro_);
  top->addWidget(listLabel_);
  top->addWidget(list_, 1);
  top->addWidget(explanation_);
  top->addLayout(keyRow);
  top->addWidget(advancedHint_);
  top->addLayout(buttons);

  // Advanced comes last in the Tab order, though it is first in the button row.
  const std::array<QWidget*, 5> order = {list_, keyEdit_, connect_, cancel_, advanced_};
  for (size_t i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
  resize(440, 400);
}

void AvailableNetworksWidget::Connect() {
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
  connect(keyEdit_, &QLineEdit::textChanged, this, [this](const QString& text) {
    // The key reaches the model on every change, and Render then updates which buttons are
    // enabled.
    WithTypedKey(text, [&](std::string_view key) { model_.SetKeyText(key); });
    Render();
  });
  connect(connect_, &QPushButton::clicked, this, [this] { OnConnect(); });
  // Cancel goes through the reject override, so the model cancels before the dialog hides.
  connect(cancel_, &QPushButton::clicked, this, &AvailableNetworksWidget::reject);
  connect(advanced_, &QPushButton::clicked, this, [this] {
    // If no handler is set, Advanced does nothing.
    if (advancedHandler_) advancedHandler_();
  });
}

void AvailableNetworksWidget::Open() {
  // The list is refilled on each Open, not kept from the last showing.
  model_.Fill();
  Render();
  // A window the user minimized comes back too.
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
  // The list takes the focus, so the arrow keys choose a network at once.
  list_->setFocus();
}

void AvailableNetworksWidget::Relabel() {
  model_.Relabel();
  Render();
}

void AvailableNetworksWidget::reject() {
  // QDialog also calls reject on Escape and on closing, so every way out cancels the model first.
  model_.Cancel();
  Render();
  QDialog::reject();  // hides a modeless dialog
}

void AvailableNetworksWidget::OnSelectionChanged() {
  const QList<QListWidgetItem*> selected = list_->selectedItems();
  // With single selection, at most one row is selected; no selection is passed as kNoSelection.
  model_.Select(selected.isEmpty() ? AvailableNetworksDialog::kNoSelection
                                   : list_->row(selected.front()));
  Render();
}

void AvailableNetworksWidget::OnConnect() {
  const AvailableNetworksDialog::ConnectResult result = model_.Connect();
  // Render runs before the result is acted on, so a hidden window already holds the model's state.
  Render();
  switch (result) {
    case AvailableNetworksDialog::ConnectResult::Connected:
      hide();
      break;
    case AvailableNetworksDialog::ConnectResult::Rejected:
      // On a refused key, the whole key is selected, so typing replaces it.
      keyEdit_->setFocus();
      keyEdit_->selectAll();
      break;
    case AvailableNetworksDialog::ConnectResult::Busy:
    case AvailableNetworksDialog::ConnectResult::NoSelection:
      break;
  }
}

void AvailableNetworksWidget::RenderList() {
  const std::vector<NetworkListItem>& items = model_.Items();
  // The rows are compared one by one. If the count, a name, an icon or a failure differs, the list
  // is cleared and rebuilt; if all match, the rows are kept with their scroll position.
  bool same = list_->count() == static_cast<int>(items.size());
  for (int i = 0; same && i < list_->count(); ++i) {
    const QListWidgetItem* row = list_->item(i);
    same = row->text() == Q(items[i].ssid) &&
           row->data(kIconRole).toInt() == static_cast<int>(items[i].icon) &&
           row->data(kFailureRole).toString() == Q(items[i].lastFailure);
  }
  if (!same) {
    list_->clear();
    for (const NetworkListItem& item : items) {
      // The icon's number is stored with the row, so the next comparison notices a changed icon.
      auto* row = new QListWidgetItem(ListIconImage(ListIconFor(item.icon)), Q(item.ssid), list_);
      row->setData(kIconRole, static_cast<int>(item.icon));
      row->setData(kFailureRole, Q(item.lastFailure));
      if (!item.lastFailure.empty()) {
        // Read after the name by a screen reader, and shown whole on hover.
        const QString told =
            Q(common::Text("AVAIL_LAST_FAILURE", "Last try") + ": " + item.lastFailure);
        row->setData(Qt::AccessibleDescriptionRole, told);
        row->setToolTip(told);
      }
    }
  }
  const int selection = model_.Selection();
  // A selection outside the rows, such as kNoSelection or an index from before a refill, clears
  // the selection instead of pointing at a wrong row.
  if (selection >= 0 && selection < list_->count()) {
    list_->setCurrentRow(selection);
  } else {
    list_->clearSelection();
  }
}

void AvailableNetworksWidget::Render() {
  // The model's state is shown as it is; nothing rendered here is a user change.
  const QSignalBlocker listBlocker(list_);
  const QSignalBlocker keyBlocker(keyEdit_);

  const AvailableNetworksTexts& t = model_.Texts();
  setWindowTitle(Q(t.title));
  intro_->setText(Q(t.intro));
  listLabel_->setText(Literal(t.listLabel));
  // A list does not take its name from its label's buddy: a screen reader reads this one.
  list_->setAccessibleName(Q(t.listLabel));
  advancedHint_->setText(Q(t.advancedHint));
  advanced_->setText(Literal(t.advanced));
  connect_->setText(Literal(t.connect));
  cancel_->setText(Literal(t.cancel));
  RenderList();
  explanation_->setText(Q(model_.Explanation().text));
  explanation_->setEnabled(model_.Explanation().enabled);
  keyLabel_->setText(Literal(model_.KeyLabel().text));
  keyLabel_->setEnabled(model_.KeyLabel().enabled);
  // The echo mode follows the model, so the key is masked or shown as the chosen network requires.
  keyEdit_->setEchoMode(model_.KeyMasked() ? QLineEdit::Password : QLineEdit::Normal);
  // The key text is written back under the blocker, so it matches the model without emitting
  // textChanged.
  SetEditText(keyEdit_, model_.KeyText());
  keyEdit_->setEnabled(model_.KeyEditEnabled());
  connect_->setEnabled(model_.ConnectEnabled());
  cancel_->setEnabled(model_.CancelEnabled());
  advanced_->setEnabled(model_.AdvancedEnabled());
}

}  // namespace station::ui::qt
