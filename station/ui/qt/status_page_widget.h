// The status tab of linkwell's property sheet ("Advance"): renders a StatusPage model (the
// adapter's addresses, the channel, rate and radio drop-downs with Change, Submit and Cancel, the
// packet counters, the signal text and the link-quality bar, Advance...) and below them the
// signal history graph, and forwards every click and choice to the model, re-rendering after
// each. The dialogs host calls OnTimer when the status timer fires.
#pragma once

#include <QWidget>

#include "station/ui/status_page.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace station::ui::qt {

class SignalGraphWidget;

class StatusPageWidget final : public QWidget {
 public:
  // `model` must outlive the widget.
  explicit StatusPageWidget(StatusPage& model, QWidget* parent = nullptr);

  // The tab is shown: the model opens (once) and the page is rendered.
  void PageShown();
  // kStatusTimer fired: the model's update, then the page rendered.
  void OnTimer();
  void Render();
  void Relabel();

  StatusPage& Model() { return model_; }

  // The controls, for tests that drive the page.
  QComboBox* ChannelList() const { return channel_; }
  QComboBox* RateList() const { return rate_; }
  QComboBox* RadioList() const { return radio_; }
  QPushButton* ChangeButton() const { return change_; }
  QPushButton* SubmitButton() const { return submit_; }
  QPushButton* CancelButton() const { return cancel_; }
  QPushButton* AdvanceButton() const { return advance_; }
  QLabel* SsidText() const { return ssid_; }
  QLabel* WhyText() const { return why_; }
  QLabel* MacText() const { return mac_; }
  QLabel* IpText() const { return ip_; }
  QLabel* SentText() const { return sent_; }
  QLabel* ReceivedText() const { return received_; }
  QLabel* SignalText() const { return signal_; }
  QProgressBar* QualityBar() const { return quality_; }
  SignalGraphWidget* Graph() const { return graph_; }

 private:
  void BuildLayout();
  void Connect();
  // Forwards one event, then renders.
  template <typename Event>
  void Forward(Event&& event) {
    event();
    Render();
  }
  // The graph shows the history as it is now.
  void UpdateGraph();

  StatusPage& model_;
  QLabel* macLabel_ = nullptr;
  QLabel* mac_ = nullptr;
  QLabel* ssidLabel_ = nullptr;
  QLabel* ssid_ = nullptr;
  QLabel* whyLabel_ = nullptr;
  QLabel* why_ = nullptr;
  QLabel* ipLabel_ = nullptr;
  QLabel* ip_ = nullptr;
  QLabel* channelLabel_ = nullptr;
  QComboBox* channel_ = nullptr;
  QLabel* rateLabel_ = nullptr;
  QComboBox* rate_ = nullptr;
  QLabel* radioLabel_ = nullptr;
  QComboBox* radio_ = nullptr;
  QPushButton* change_ = nullptr;
  QPushButton* submit_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QLabel* packetsLabel_ = nullptr;
  QLabel* sentLabel_ = nullptr;
  QLabel* sent_ = nullptr;
  QLabel* receivedLabel_ = nullptr;
  QLabel* received_ = nullptr;
  QLabel* signalLabel_ = nullptr;
  QLabel* signal_ = nullptr;
  QLabel* qualityLabel_ = nullptr;
  QProgressBar* quality_ = nullptr;
  SignalGraphWidget* graph_ = nullptr;
  QPushButton* advance_ = nullptr;
};

}  // namespace station::ui::qt
