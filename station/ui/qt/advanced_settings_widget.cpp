/*
 * Shows an AdvancedSettingsDialog model as a Qt dialog: a site list in six columns, labels for the
 * selected site, two threshold sliders, four combo boxes, a check box and Refresh, OK and Cancel.
 * Every user change goes from a control's signal through Forward to a single model call. Render
 * reads the model's whole state back and shows it with all those signals blocked, so what it sets
 * is never taken for a user change. The model calls back through the busy observer, which the
 * constructor sets and the destructor clears. OK closes the window only when the model reports
 * Closed.
 */
#include "station/ui/qt/advanced_settings_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <utility>

#include "station/ui/qt/list_icons.h"
#include "station/ui/qt/sheet_support.h"
#include "station/ui/qt/widget_support.h"

namespace station::ui::qt {

namespace {

// A row's data: its icon, so a refill that changes only an icon is noticed.
constexpr int kIconRole = Qt::UserRole;
// Used both as the list's icon size and as the narrowest a column may be made.
constexpr int kIconSize = 16;

// The texts of a row in column order.
std::array<QString, SiteListState::kColumns> Cells(const SiteRow& row) {
  return {Q(row.ssid),           Q(row.channel),    Q(row.signal),
          Q(row.authentication), Q(row.encryption), Q(row.mac)};
}

// StrongFocus lets the slider take focus by Tab as well as by click. Range and page step come
// later from RenderSlider.
QSlider* ThresholdSlider(QWidget* parent) {
  auto* slider = new QSlider(Qt::Horizontal, parent);
  slider->setSingleStep(1);
  slider->setFocusPolicy(Qt::StrongFocus);
  return slider;
}

// The range is set before the value, so a position outside the old range is not clamped to it. The
// value is set only when it differs.
void RenderSlider(QSlider* slider, const SliderState& state) {
  slider->setRange(state.minimum, state.maximum);
  slider->setPageStep(state.pageStep);
  if (slider->value() != state.position) slider->setValue(state.position);
  ShowState(slider, state.enabled, state.visible);
}

}  // namespace

// BuildLayout must run before Connect and Render, which use the widgets it creates.
AdvancedSettingsWidget::AdvancedSettingsWidget(AdvancedSettingsDialog& model, QWidget* parent)
    : QDialog(parent), model_(model) {
  BuildLayout();
  Connect();
  // While a survey runs the window shows its controls disabled.
  model_.SetBusyObserver([this] {
    // repaint draws at once rather than scheduling an update, so the busy state is on screen
    // without waiting for the event loop.
    Render();
    repaint();
  });
  Render();
}

AdvancedSettingsWidget::~AdvancedSettingsWidget() {
  // The model is held by reference and may outlive this window, so its callback into this widget
  // is removed first.
  model_.SetBusyObserver(nullptr);
}

void AdvancedSettingsWidget::BuildLayout() {
  setObjectName(QStringLiteral("advanced-settings"));
  siteLabel_ = PlainLabel(this);
  sites_ = new QTreeWidget(this);
  sites_->setColumnCount(static_cast<int>(SiteListState::kColumns));
  sites_->setRootIsDecorated(false);
  sites_->setItemsExpandable(false);
  sites_->setUniformRowHeights(true);
  sites_->setSelectionMode(QAbstractItemView::SingleSelection);
  sites_->setSelectionBehavior(QAbstractItemView::SelectRows);
  sites_->setAllColumnsShowFocus(true);
  sites_->setIconSize(QSize(kIconSize, kIconSize));
  sites_->header()->setStretchLastSection(false);
  sites_->header()->setSectionsMovable(false);
  sites_->setMinimumHeight(150);
  // The buddy lets the label's Alt+letter move focus to the list.
  siteLabel_->setBuddy(sites_);

  selectedLabel_ = PlainLabel(this);
  selectedNetwork_ = PlainLabel(this);
  standardLabel_ = PlainLabel(this);
  standard_ = PlainLabel(this);
  ratesLabel_ = PlainLabel(this);
  rates_ = PlainLabel(this, true);

  fragmentationLabel_ = PlainLabel(this);
  fragmentation_ = ThresholdSlider(this);
  fragmentationValue_ = PlainLabel(this);
  fragmentationLabel_->setBuddy(fragmentation_);
  rtsLabel_ = PlainLabel(this);
  rts_ = ThresholdSlider(this);
  rtsValue_ = PlainLabel(this);
  rtsLabel_->setBuddy(rts_);
  // Wide enough for "2347" whatever the position, so the slider does not jump while it moves.
  const int valueWidth = fontMetrics().horizontalAdvance(QStringLiteral("00000"));
  for (QLabel* value : {fragmentationValue_, rtsValue_}) {
    value->setMinimumWidth(valueWidth);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }

  preambleLabel_ = PlainLabel(this);
  preamble_ = new QComboBox(this);
  preambleLabel_->setBuddy(preamble_);
  countryLabel_ = PlainLabel(this);
  country_ = new QComboBox(this);
  countryLabel_->setBuddy(country_);
  powerLabel_ = PlainLabel(this);
  power_ = new QComboBox(this);
  powerLabel_->setBuddy(power_);
  bandLabel_ = PlainLabel(this);
  band_ = new QComboBox(this);
  bandLabel_->setBuddy(band_);
  adhocOfdm_ = new QCheckBox(this);

  refresh_ = new QPushButton(this);
  // Only OK is the default button; Refresh and Cancel are not made default when they take focus,
  // so Enter still presses OK.
  refresh_->setAutoDefault(false);
  ok_ = new QPushButton(this);
  ok_->setDefault(true);
  cancel_ = new QPushButton(this);
  cancel_->setAutoDefault(false);

  auto* selection = new QGridLayout;
  selection->addWidget(selectedLabel_, 0, 0);
  selection->addWidget(selectedNetwork_, 0, 1);
  selection->addWidget(standardLabel_, 1, 0);
  selection->addWidget(standard_, 1, 1);
  selection->addWidget(ratesLabel_, 2, 0, Qt::AlignTop);
  selection->addWidget(rates_, 2, 1);
  selection->setColumnStretch(1, 1);

  auto* thresholds = new QGridLayout;
  thresholds->addWidget(fragmentationLabel_, 0, 0);
  thresholds->addWidget(fragmentation_, 0, 1);
  thresholds->addWidget(fragmentationValue_, 0, 2);
  thresholds->addWidget(rtsLabel_, 1, 0);
  thresholds->addWidget(rts_, 1, 1);
  thresholds->addWidget(rtsValue_, 1, 2);
  thresholds->setColumnStretch(1, 1);

  auto* choices = new QGridLayout;
  choices->addWidget(preambleLabel_, 0, 0);
  choices->addWidget(preamble_, 0, 1);
  choices->addWidget(countryLabel_, 0, 2);
  choices->addWidget(country_, 0, 3);
  choices->addWidget(powerLabel_, 1, 0);
  choices->addWidget(power_, 1, 1);
  choices->addWidget(bandLabel_, 1, 2);
  choices->addWidget(band_, 1, 3);
  // The check box spans all four columns of the choices grid.
  choices->addWidget(adhocOfdm_, 2, 0, 1, 4);
  choices->setColumnStretch(1, 1);
  choices->setColumnStretch(3, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(refresh_);
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);

  auto* top = new QVBoxLayout(this);
  top->addWidget(siteLabel_);
  top->addWidget(sites_, 1);
  top->addLayout(selection);
  top->addLayout(thresholds);
  top->addLayout(choices);
  top->addLayout(buttons);

  // As the window is read: the sites, the settings from the top, then the buttons.
  const std::array<QWidget*, 11> order = {sites_, fragmentation_, rts_,       preamble_, country_,
                                          power_, band_,          adhocOfdm_, refresh_,  ok_,
                                          cancel_};
  for (size_t i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
  resize(640, 560);
}

void AdvancedSettingsWidget::Connect() {
  connect(sites_, &QTreeWidget::itemSelectionChanged, this, [this] {
    const QList<QTreeWidgetItem*> selected = sites_->selectedItems();
    // -1 when nothing is selected, e.g. after the selection is cleared.
    const int row = selected.isEmpty() ? -1 : sites_->indexOfTopLevelItem(selected.front());
    Forward([&] { model_.SelectSite(row); });
  });
  connect(fragmentation_, &QSlider::valueChanged, this,
          [this](int v) { Forward([&] { model_.MoveFragmentation(v); }); });
  connect(rts_, &QSlider::valueChanged, this,
          [this](int v) { Forward([&] { model_.MoveRts(v); }); });
  connect(preamble_, &QComboBox::currentIndexChanged, this,
          [this](int i) { Forward([&] { model_.SelectPreamble(i); }); });
  connect(country_, &QComboBox::currentIndexChanged, this,
          [this](int i) { Forward([&] { model_.SelectCountry(i); }); });
  connect(power_, &QComboBox::currentIndexChanged, this,
          [this](int i) { Forward([&] { model_.SelectPower(i); }); });
  connect(band_, &QComboBox::currentIndexChanged, this,
          [this](int i) { Forward([&] { model_.SelectBand(i); }); });
  connect(adhocOfdm_, &QCheckBox::toggled, this,
          [this](bool on) { Forward([&] { model_.SetAdhocOfdm(on); }); });
  connect(refresh_, &QPushButton::clicked, this, [this] { OnRefresh(); });
  connect(ok_, &QPushButton::clicked, this, [this] { OnOk(); });
  // Cancel closes the window directly, with no call to the model.
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void AdvancedSettingsWidget::OnOk() {
  // Render runs whatever the result, so a window that stays open shows what the model made of the
  // attempt.
  const AdvancedSettingsDialog::OkResult result = model_.Ok();
  Render();
  if (result == AdvancedSettingsDialog::OkResult::Closed) accept();
}

void AdvancedSettingsWidget::OnRefresh() {
  // Refreshing refills the list and selects its first entry.
  Forward([&] { model_.Refresh(); });
  // The list was refilled: its first entry is selected, and the keyboard is back there.
  if (sites_->isEnabled()) sites_->setFocus();
}

void AdvancedSettingsWidget::Relabel() {
  model_.Relabel();
  Render();
}

void AdvancedSettingsWidget::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Column widths depend on the viewport width, which changes on resize and is first known once
  // the window is shown.
  SizeColumns();
}

void AdvancedSettingsWidget::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  SizeColumns();
}

void AdvancedSettingsWidget::SizeColumns() {
  // Each column gets an equal share with its own few pixels more or less; the shares are sixths
  // so that all six fit the list and the MAC address is seen without scrolling sideways.
  const SiteListState& state = model_.State().sites;
  // Integer division, e.g. a 600-pixel viewport gives shares of 100. A column with extraPixels of
  // -10 gets 90, and no column is made narrower than 16 pixels.
  const int share = sites_->viewport()->width() / static_cast<int>(SiteListState::kColumns);
  for (size_t i = 0; i < SiteListState::kColumns; ++i) {
    sites_->setColumnWidth(static_cast<int>(i),
                           std::max(kIconSize, share + state.columns[i].extraPixels));
  }
}

void AdvancedSettingsWidget::RenderSites() {
  const SiteListState& state = model_.State().sites;
  QStringList headers;
  for (const SiteColumn& column : state.columns) headers << Q(column.text);
  sites_->setHeaderLabels(headers);

  // The rows are kept when the count, every icon and every cell text all match. Clearing the list
  // on each render would otherwise drop the current item and the scroll position.
  bool same = sites_->topLevelItemCount() == static_cast<int>(state.rows.size());
  for (int i = 0; same && i < sites_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = sites_->topLevelItem(i);
    const SiteRow& row = state.rows[static_cast<size_t>(i)];
    const auto cells = Cells(row);
    // The first mismatch ends both loops and causes a full refill below.
    same = item->data(0, kIconRole).toInt() == static_cast<int>(row.icon);
    for (int c = 0; same && c < static_cast<int>(cells.size()); ++c) {
      same = item->text(c) == cells[static_cast<size_t>(c)];
    }
  }
  if (!same) {
    sites_->clear();
    for (const SiteRow& row : state.rows) {
      auto* item = new QTreeWidgetItem(sites_);
      const auto cells = Cells(row);
      for (size_t c = 0; c < cells.size(); ++c) item->setText(static_cast<int>(c), cells[c]);
      item->setIcon(0, ListIconImage(ListIconFor(row.icon)));
      // The icon is also stored as data so the next render can compare it.
      item->setData(0, kIconRole, static_cast<int>(row.icon));
    }
  }
  // An out-of-range selection, including -1, leaves the list with no selection and no current
  // item. Signals are blocked by Render, so neither branch calls SelectSite.
  if (state.selection >= 0 && state.selection < sites_->topLevelItemCount()) {
    QTreeWidgetItem* item = sites_->topLevelItem(state.selection);
    sites_->setCurrentItem(item);
    sites_->scrollToItem(item);
  } else {
    sites_->clearSelection();
    sites_->setCurrentItem(nullptr);
  }
  ShowState(sites_, state.enabled, state.visible);
}

void AdvancedSettingsWidget::Render() {
  // The model's state is shown as it is; nothing rendered here is a user change.
  const QSignalBlocker blockers[] = {QSignalBlocker(sites_),   QSignalBlocker(fragmentation_),
                                     QSignalBlocker(rts_),     QSignalBlocker(preamble_),
                                     QSignalBlocker(country_), QSignalBlocker(power_),
                                     QSignalBlocker(band_),    QSignalBlocker(adhocOfdm_)};
  const AdvancedSettingsDialog::Controls& c = model_.State();
  setWindowTitle(Q(c.title.text));

  // Mnemonics in reading order, so each control keeps its letter from one render to the next.
  Mnemonics keys;
  ShowKeyed(keys, {{siteLabel_, &c.siteLabel},
                   {fragmentationLabel_, &c.fragmentationLabel},
                   {rtsLabel_, &c.rtsLabel},
                   {preambleLabel_, &c.preambleLabel},
                   {countryLabel_, &c.countryLabel},
                   {powerLabel_, &c.powerLabel},
                   {bandLabel_, &c.bandLabel},
                   {adhocOfdm_, &c.adhocOfdm},
                   {refresh_, &c.refresh},
                   {ok_, &c.ok},
                   {cancel_, &c.cancel}});
  adhocOfdm_->setChecked(c.adhocOfdm.checked);
  // A list does not take its name from its label's buddy: a screen reader reads this one.
  sites_->setAccessibleName(Q(c.siteLabel.text));

  const std::pair<QLabel*, const ControlState*> values[] = {
      {selectedLabel_, &c.selectedLabel},
      {selectedNetwork_, &c.selectedNetwork},
      {standardLabel_, &c.standardLabel},
      {standard_, &c.standard},
      {ratesLabel_, &c.ratesLabel},
      {rates_, &c.rates},
      {fragmentationValue_, &c.fragmentationValue},
      {rtsValue_, &c.rtsValue}};
  // The read-only labels are set from their states like the keyed ones, but take no Alt+letter.
  for (const auto& [label, state] : values) ShowText(label, *state);

  RenderSlider(fragmentation_, c.fragmentation);
  RenderSlider(rts_, c.rts);
  ShowList(preamble_, c.preamble);
  ShowList(country_, c.country);
  ShowList(power_, c.power);
  ShowList(band_, c.band);
  // Last, after the header and the other controls, with the signal blockers still in place.
  RenderSites();
}

}  // namespace station::ui::qt
