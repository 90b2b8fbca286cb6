/*
 * Shows the wireless networks tab. An available list and a preferred list come with scan, ordering
 * and edit buttons, and notice and hint texts sit above them. The selection and most clicks go
 * through Forward to one WirelessNetworksPage method and then to Render, which rebuilds the lists
 * only when their names or icons differ and sets selections while the lists' signals are blocked.
 * Advanced and a double-click on an available network open a modal window through the given
 * DialogRunner. Advanced applies the edited dialog state only when that window is accepted; a
 * double-click shows the network's properties and changes nothing.
 */
#include "station/ui/qt/wireless_networks_widget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <array>
#include <optional>

#include "station/ui/qt/list_icons.h"
#include "station/ui/qt/network_access_widget.h"
#include "station/ui/qt/network_properties_widget.h"

namespace station::ui::qt {

namespace {

// The list row's data: the network's icon, so a refill that changes only an icon is noticed.
constexpr int kIconRole = Qt::UserRole;

// Both lists are made here: single selection by rows, with 16-pixel icons and equal row heights.
QListWidget* NetworkList(QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setIconSize(QSize(16, 16));
  list->setUniformItemSizes(true);
  return list;
}

void RenderList(QListWidget* list, const PageListState& state) {
  // Each row is compared on both its SSID and its stored icon, so a list whose names are unchanged
  // but whose icon changed is still rebuilt.
  bool same = list->count() == static_cast<int>(state.items.size());
  for (int i = 0; same && i < list->count(); ++i) {
    const QListWidgetItem* row = list->item(i);
    same =
        row->text() == Q(state.items[static_cast<size_t>(i)].ssid) &&
        row->data(kIconRole).toInt() == static_cast<int>(state.items[static_cast<size_t>(i)].icon);
  }
  if (!same) {
    list->clear();
    for (const PageListItem& item : state.items) {
      auto* row = new QListWidgetItem(ListIconImage(ListIconFor(item.icon)), Q(item.ssid), list);
      row->setData(kIconRole, static_cast<int>(item.icon));
    }
  }
  // A selection outside the rows, including -1, clears both the selection and the current row.
  if (state.selection >= 0 && state.selection < list->count()) {
    list->setCurrentRow(state.selection);
  } else {
    list->clearSelection();
    list->setCurrentRow(-1);
  }
  ShowState(list, state.enabled, state.visible);
}

int SelectedRow(const QListWidget* list) {
  const QList<QListWidgetItem*> selected = list->selectedItems();
  // Returns -1 when no row is selected, which the model receives as no choice.
  return selected.isEmpty() ? -1 : list->row(selected.front());
}

}  // namespace

WirelessNetworksWidget::WirelessNetworksWidget(WirelessNetworksPage& model, DialogRunner runDialog,
                                               QWidget* parent)
    : QWidget(parent), model_(model), runDialog_(std::move(runDialog)) {
  BuildLayout();
  Connect();
  Render();
}

void WirelessNetworksWidget::BuildLayout() {
  setObjectName(QStringLiteral("wireless-networks-page"));
  notice1_ = PlainLabel(this, true);
  notice2_ = PlainLabel(this, true);
  availableLabel_ = PlainLabel(this);
  configureHint_ = PlainLabel(this, true);
  available_ = NetworkList(this);
  availableLabel_->setBuddy(available_);
  configure_ = new QPushButton(this);
  refresh_ = new QPushButton(this);
  preferredLabel_ = PlainLabel(this);
  preferredHint_ = PlainLabel(this, true);
  preferred_ = NetworkList(this);
  preferredLabel_->setBuddy(preferred_);
  moveUp_ = new QPushButton(this);
  moveDown_ = new QPushButton(this);
  add_ = new QPushButton(this);
  remove_ = new QPushButton(this);
  properties_ = new QPushButton(this);
  advanced_ = new QPushButton(this);
  // The sheet's OK stays the default button whichever page button has the focus.
  for (QPushButton* b :
       {configure_, refresh_, moveUp_, moveDown_, add_, remove_, properties_, advanced_}) {
    b->setAutoDefault(false);
  }

  auto* availableButtons = new QVBoxLayout;
  availableButtons->addWidget(configure_);
  availableButtons->addWidget(refresh_);
  availableButtons->addStretch(1);
  auto* availableRow = new QHBoxLayout;
  availableRow->addWidget(available_, 1);
  availableRow->addLayout(availableButtons);

  auto* moveButtons = new QVBoxLayout;
  moveButtons->addWidget(moveUp_);
  moveButtons->addWidget(moveDown_);
  moveButtons->addStretch(1);
  auto* preferredRow = new QHBoxLayout;
  preferredRow->addWidget(preferred_, 1);
  preferredRow->addLayout(moveButtons);

  auto* editButtons = new QHBoxLayout;
  editButtons->addWidget(add_);
  editButtons->addWidget(remove_);
  editButtons->addWidget(properties_);
  editButtons->addStretch(1);
  auto* advancedRow = new QHBoxLayout;
  advancedRow->addStretch(1);
  advancedRow->addWidget(advanced_);

  auto* top = new QVBoxLayout(this);
  top->addWidget(notice1_);
  top->addWidget(notice2_);
  top->addWidget(availableLabel_);
  top->addWidget(configureHint_);
  top->addLayout(availableRow, 1);
  top->addWidget(preferredLabel_);
  top->addWidget(preferredHint_);
  top->addLayout(preferredRow, 1);
  top->addLayout(editButtons);
  top->addLayout(advancedRow);

  // As the page is read: the available networks and their buttons, then the preferred ones.
  const std::array<QWidget*, 10> order = {available_, configure_, refresh_, preferred_,  moveUp_,
                                          moveDown_,  add_,       remove_,  properties_, advanced_};
  for (size_t i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
}

void WirelessNetworksWidget::Connect() {
  connect(available_, &QListWidget::itemSelectionChanged, this,
          [this] { Forward([&] { model_.SelectAvailable(SelectedRow(available_)); }); });
  connect(preferred_, &QListWidget::itemSelectionChanged, this,
          [this] { Forward([&] { model_.SelectPreferred(SelectedRow(preferred_)); }); });
  connect(available_, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { OnAvailableDoubleClicked(available_->row(item)); });
  connect(configure_, &QPushButton::clicked, this,
          [this] { Forward([&] { model_.Configure(); }); });
  connect(refresh_, &QPushButton::clicked, this, [this] { Forward([&] { model_.Refresh(); }); });
  connect(add_, &QPushButton::clicked, this, [this] { Forward([&] { model_.Add(); }); });
  connect(remove_, &QPushButton::clicked, this, [this] { Forward([&] { model_.Remove(); }); });
  connect(properties_, &QPushButton::clicked, this,
          [this] { Forward([&] { model_.Properties(); }); });
  connect(moveUp_, &QPushButton::clicked, this, [this] { OnMove(true); });
  connect(moveDown_, &QPushButton::clicked, this, [this] { OnMove(false); });
  connect(advanced_, &QPushButton::clicked, this, [this] { OnAdvanced(); });
}

void WirelessNetworksWidget::PageShown() {
  // The model is opened only once, but the managed notice is updated on every showing of the tab.
  if (!model_.Loaded()) model_.Open();
  model_.UpdateManagedNotice();
  Render();
}

void WirelessNetworksWidget::Relabel() {
  model_.Relabel();
  Render();
}

void WirelessNetworksWidget::OnMove(bool up) {
  // The move is forwarded and rendered before the focus is set, so the focus lands on the list
  // that Render has already refilled.
  Forward([&] { up ? model_.MoveUp() : model_.MoveDown(); });
  // The moved entry stays selected and keeps the focus, even when its button went grey.
  preferred_->setFocus();
}

void WirelessNetworksWidget::OnAdvanced() {
  // The window edits this local copy; the model takes it back only through ApplyNetworkToAccess.
  NetworkToAccessDialog dialog = model_.MakeNetworkToAccessDialog();
  NetworkAccessWidget window(dialog, this);
  // The second argument lets the runner relabel the open window; the copy is applied only when the
  // window closes as Accepted.
  if (runDialog_(window, [&window] { window.Relabel(); }) == QDialog::Accepted) {
    model_.ApplyNetworkToAccess(dialog);
  }
  // The page renders on either outcome, Accepted or not.
  Render();
}

void WirelessNetworksWidget::OnAvailableDoubleClicked(int row) {
  std::optional<NetworkPropertiesDialog> dialog = model_.AvailableProperties(row);
  // When the model has no properties for the row, no window opens.
  if (!dialog) return;
  NetworkPropertiesWidget window(*dialog, this);
  // The result of the properties window is ignored and the page is not rendered again.
  runDialog_(window, [&window] { window.Relabel(); });
}

void WirelessNetworksWidget::Render() {
  // The model's state is shown as it is; nothing rendered here is a user change.
  const QSignalBlocker availableBlocker(available_);
  const QSignalBlocker preferredBlocker(preferred_);

  const WirelessNetworksPage::Controls& c = model_.State();
  // A single Mnemonics object is handed to ShowKeyed for all ten keyed controls in one call.
  Mnemonics keys;
  const std::pair<QLabel*, const ControlState*> texts[] = {{notice1_, &c.noticeLine1},
                                                           {notice2_, &c.noticeLine2},
                                                           {configureHint_, &c.configureHint},
                                                           {preferredHint_, &c.preferredHint}};
  for (const auto& [label, state] : texts) {
    // Unlike the status page's labels, these texts are written on every render, whether they
    // changed or not.
    label->setText(Q(state->text));
    ShowState(label, state->enabled, state->visible);
  }
  // Mnemonics in reading order, so each control keeps its letter from one render to the next.
  ShowKeyed(keys, {{availableLabel_, &c.availableLabel},
                   {configure_, &c.configure},
                   {refresh_, &c.refresh},
                   {preferredLabel_, &c.preferredLabel},
                   {moveUp_, &c.moveUp},
                   {moveDown_, &c.moveDown},
                   {add_, &c.add},
                   {remove_, &c.remove},
                   {properties_, &c.properties},
                   {advanced_, &c.advanced}});
  // The lists are rendered under the blockers, so a selection set here does not call
  // SelectAvailable or SelectPreferred.
  RenderList(available_, c.available);
  RenderList(preferred_, c.preferred);
  // A list does not take its name from its label's buddy: a screen reader reads these.
  available_->setAccessibleName(Q(c.availableLabel.text));
  preferred_->setAccessibleName(Q(c.preferredLabel.text));
}

}  // namespace station::ui::qt
