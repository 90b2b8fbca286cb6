/*
 * Builds the status tab. The top is a grid of label and value rows, with three drop-downs and
 * Change, Submit and Cancel beside them, the packet counters, the signal text and a quality bar.
 * Below it sit the signal graph and an Advance button. Each user choice or click goes through
 * Forward to one StatusPage method and is followed by Render, which reads the model's Controls and
 * writes texts, states and list entries back onto the widgets while the drop-downs' signals are
 * blocked. PageShown and OnTimer call the model first, then refresh the graph from the model's
 * history at the current clock time, then render. The model is held by reference and must outlive
 * the widget.
 */
#include "station/ui/qt/status_page_widget.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <array>
#include <utility>

#include "platform/clock.h"
#include "station/ui/qt/sheet_support.h"
#include "station/ui/qt/signal_graph_widget.h"
#include "station/ui/qt/widget_support.h"

namespace station::ui::qt {

namespace {

// A value the user may select and copy, and reach with Tab.
QLabel* ValueLabel(QWidget* parent) {
  // Starts from a plain-text label, so a value holding markup characters is shown literally, then
  // lets the user select its text.
  QLabel* label = PlainLabel(parent);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // Qt gives a selectable label click focus only.
  label->setFocusPolicy(Qt::StrongFocus);
  return label;
}

}  // namespace

StatusPageWidget::StatusPageWidget(StatusPage& model, QWidget* parent)
    : QWidget(parent), model_(model) {
  // Order matters: the widgets must exist before Connect wires them, and the first Render fills
  // them from the model's current state.
  BuildLayout();
  Connect();
  Render();
}

void StatusPageWidget::BuildLayout() {
  setObjectName(QStringLiteral("status-page"));
  macLabel_ = PlainLabel(this);
  mac_ = ValueLabel(this);
  mac_->setObjectName(QStringLiteral("mac"));
  ssidLabel_ = PlainLabel(this);
  ssid_ = ValueLabel(this);
  ssid_->setObjectName(QStringLiteral("ssid"));
  whyLabel_ = PlainLabel(this);
  why_ = ValueLabel(this);
  why_->setObjectName(QStringLiteral("why"));
  ipLabel_ = PlainLabel(this);
  ip_ = ValueLabel(this);
  ip_->setObjectName(QStringLiteral("ip"));
  channelLabel_ = PlainLabel(this);
  channel_ = new QComboBox(this);
  // With the drop-down as buddy, the mnemonic that Render gives this label moves the focus to the
  // drop-down.
  channelLabel_->setBuddy(channel_);
  rateLabel_ = PlainLabel(this);
  rate_ = new QComboBox(this);
  rateLabel_->setBuddy(rate_);
  radioLabel_ = PlainLabel(this);
  radio_ = new QComboBox(this);
  radioLabel_->setBuddy(radio_);
  change_ = new QPushButton(this);
  submit_ = new QPushButton(this);
  cancel_ = new QPushButton(this);
  packetsLabel_ = PlainLabel(this);
  sentLabel_ = PlainLabel(this);
  sent_ = PlainLabel(this);
  receivedLabel_ = PlainLabel(this);
  received_ = PlainLabel(this);
  signalLabel_ = PlainLabel(this);
  signal_ = ValueLabel(this);
  signal_->setObjectName(QStringLiteral("signal"));
  qualityLabel_ = PlainLabel(this);
  quality_ = new QProgressBar(this);
  // The bar takes the model's quality as a number from 0 to 100 and shows no text of its own;
  // Render gives it the signal text as its accessible description.
  quality_->setRange(0, 100);
  quality_->setTextVisible(false);
  qualityLabel_->setBuddy(quality_);
  graph_ = new SignalGraphWidget(this);
  advance_ = new QPushButton(this);
  // The sheet's OK stays the default button whichever page button has the focus.
  for (QPushButton* b : {change_, submit_, cancel_, advance_}) b->setAutoDefault(false);
  // The counters are centred under their centred headings, which sit in the same two columns.
  for (QLabel* value : {sent_, received_}) value->setAlignment(Qt::AlignCenter);
  for (QLabel* header : {sentLabel_, receivedLabel_}) header->setAlignment(Qt::AlignCenter);

  auto* grid = new QGridLayout;
  // Columns 1 and 2 stretch equally, so the sent and received counters below split the width
  // between them.
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(2, 1);
  int row = 0;
  // The seven pairs fill rows 0 to 6, each label in column 0 and its value across columns 1 and 2,
  // so row is 7 when the loop ends.
  for (auto [label, value] : std::array<std::pair<QLabel*, QWidget*>, 7>{{{macLabel_, mac_},
                                                                          {ssidLabel_, ssid_},
                                                                          {whyLabel_, why_},
                                                                          {ipLabel_, ip_},
                                                                          {channelLabel_, channel_},
                                                                          {rateLabel_, rate_},
                                                                          {radioLabel_, radio_}}}) {
    grid->addWidget(label, row, 0);
    grid->addWidget(value, row, 1, 1, 2);
    ++row;
  }
  auto* editButtons = new QVBoxLayout;
  editButtons->addWidget(change_);
  editButtons->addWidget(submit_);
  editButtons->addWidget(cancel_);
  editButtons->addStretch(1);
  // Rows 4 to 6 are the channel, rate and radio rows (the fifth to seventh pairs above), so the
  // button column sits in column 3 beside the three drop-downs.
  grid->addLayout(editButtons, 4, 3, 3, 1);
  // The counter headings go on row 7, the counters on row 8, the signal on row 9 and the quality
  // bar on row 10; the last two span columns 1 to 3, under the button column as well.
  grid->addWidget(sentLabel_, row, 1);
  grid->addWidget(receivedLabel_, row, 2);
  ++row;
  grid->addWidget(packetsLabel_, row, 0);
  grid->addWidget(sent_, row, 1);
  grid->addWidget(received_, row, 2);
  ++row;
  grid->addWidget(signalLabel_, row, 0);
  grid->addWidget(signal_, row, 1, 1, 3);
  ++row;
  grid->addWidget(qualityLabel_, row, 0);
  grid->addWidget(quality_, row, 1, 1, 3);

  auto* advanceRow = new QHBoxLayout;
  advanceRow->addStretch(1);
  advanceRow->addWidget(advance_);

  auto* top = new QVBoxLayout(this);
  top->addLayout(grid);
  // The graph takes a stretch factor of 1, so any extra height goes to it rather than to the grid
  // or the Advance row.
  top->addWidget(graph_, 1);
  top->addLayout(advanceRow);

  // As the page is read: the values, the drop-downs with their buttons, the signal, the graph.
  const std::array<QWidget*, 13> order = {mac_,    ssid_,  why_,    ip_,     channel_,
                                          rate_,   radio_, change_, submit_, cancel_,
                                          signal_, graph_, advance_};
  // Chains each widget to the next, making 12 calls for the 13 widgets; the plain labels, the
  // counters and the quality bar are not in the chain.
  for (size_t i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
}

void StatusPageWidget::Connect() {
  // Each drop-down passes its new index to the model; Render blocks these signals, so an index
  // that Render sets does not come back here.
  connect(channel_, &QComboBox::currentIndexChanged, this,
          [this](int index) { Forward([&] { model_.SelectChannel(index); }); });
  connect(rate_, &QComboBox::currentIndexChanged, this,
          [this](int index) { Forward([&] { model_.SelectRate(index); }); });
  connect(radio_, &QComboBox::currentIndexChanged, this,
          [this](int index) { Forward([&] { model_.SelectRadio(index); }); });
  connect(change_, &QPushButton::clicked, this, [this] {
    Forward([&] { model_.Change(); });
    // The focus goes where the user chooses next, rather than to the now grey button.
    for (QComboBox* list : {channel_, rate_, radio_}) {
      // The first enabled drop-down in the order channel, rate, radio gets the focus; if none is
      // enabled, the focus stays where it was.
      if (list->isEnabled()) {
        list->setFocus();
        break;
      }
    }
  });
  connect(submit_, &QPushButton::clicked, this, [this] {
    Forward([&] { model_.Submit(); });
    // After Submit, and after Cancel below, the focus goes back to Change, because the model's
    // state has left the editing mode.
    change_->setFocus();
  });
  connect(cancel_, &QPushButton::clicked, this, [this] {
    Forward([&] { model_.Cancel(); });
    change_->setFocus();
  });
  // Advance is forwarded like any other click; what follows is up to the callback the model was
  // built with.
  connect(advance_, &QPushButton::clicked, this, [this] { Forward([&] { model_.Advance(); }); });
}

void StatusPageWidget::PageShown() {
  // The model updates before the graph and the render, so both show the state as it is after
  // opening.
  model_.Open();
  UpdateGraph();
  Render();
}

void StatusPageWidget::OnTimer() {
  model_.OnTimer();
  UpdateGraph();
  Render();
}

void StatusPageWidget::Relabel() {
  // The model relabels first and the graph relabels its own texts; Render then writes the new
  // texts onto every control.
  model_.Relabel();
  graph_->Relabel();
  Render();
}

void StatusPageWidget::UpdateGraph() {
  // A single clock reading serves both the history query and the graph's time reference, so the
  // samples and the graph's present moment agree.
  const uint64_t now = platform::NowMs();
  graph_->SetSamples(model_.HistorySamples(now), now);
}

void StatusPageWidget::Render() {
  // The model's state is shown as it is; nothing rendered here is a user choice.
  const QSignalBlocker channelBlocker(channel_);
  // The blockers live until Render returns, so they also cover the ShowList calls at its end.
  const QSignalBlocker rateBlocker(rate_);
  const QSignalBlocker radioBlocker(radio_);

  // The state is read fresh on each call; nothing from an earlier render is kept in the widget.
  const StatusPage::Controls& c = model_.State();
  // Mnemonics in reading order, so each control keeps its letter from one render to the next.
  Mnemonics keys;
  ShowKeyed(keys, {{channelLabel_, &c.channelLabel},
                   {rateLabel_, &c.rateLabel},
                   {radioLabel_, &c.radioLabel},
                   {change_, &c.change},
                   {submit_, &c.submit},
                   {cancel_, &c.cancel},
                   {advance_, &c.advance}});
  // Labels and the values they name; a value is announced by its label's text.
  const std::pair<QLabel*, const ControlState*> labels[] = {{macLabel_, &c.macLabel},
                                                            {ssidLabel_, &c.ssidLabel},
                                                            {whyLabel_, &c.whyLabel},
                                                            {ipLabel_, &c.ipLabel},
                                                            {packetsLabel_, &c.packetsLabel},
                                                            {sentLabel_, &c.sentLabel},
                                                            {receivedLabel_, &c.receivedLabel},
                                                            {signalLabel_, &c.signalLabel},
                                                            {qualityLabel_, &c.qualityLabel},
                                                            {mac_, &c.mac},
                                                            {ssid_, &c.ssid},
                                                            {why_, &c.why},
                                                            {ip_, &c.ip},
                                                            {sent_, &c.sent},
                                                            {received_, &c.received},
                                                            {signal_, &c.signal}};
  for (const auto& [label, state] : labels) {
    // Only a changed text is written, so the render after each timer tick leaves unchanged labels
    // alone.
    if (label->text() != Q(state->text)) label->setText(Q(state->text));
    ShowState(label, state->enabled, state->visible);
  }
  const std::pair<QWidget*, const ControlState*> named[] = {
      {mac_, &c.macLabel},       {ssid_, &c.ssidLabel},      {why_, &c.whyLabel},
      {ip_, &c.ipLabel},         {sent_, &c.sentLabel},      {received_, &c.receivedLabel},
      {signal_, &c.signalLabel}, {quality_, &c.qualityLabel}};
  // Each value widget, and the quality bar as well, is named with its label's text; for example,
  // the signal value takes the signal label's text as its name.
  for (const auto& [widget, state] : named) widget->setAccessibleName(Q(state->text));
  quality_->setValue(c.quality);
  // The bar's description is the signal text: in the tests, a value of 60 goes with "Good(-67
  // dBm)" and a value of 20 with "Very Low(-82 dBm)".
  quality_->setAccessibleDescription(Q(c.signal.text));

  // ShowList replaces entries and selection only when they differ, and a selection beyond the
  // entries shows none.
  ShowList(channel_, c.channel);
  ShowList(rate_, c.rate);
  ShowList(radio_, c.radio);
}

}  // namespace station::ui::qt
