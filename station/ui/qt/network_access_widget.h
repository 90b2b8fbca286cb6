// The "Network to access" window (the wireless networks page's Advanced button): renders a
// NetworkToAccessDialog model, three radio buttons and the automatic-connection box, and forwards
// each click to it. Close accepts (the page then takes the values); Escape and the window's close
// button reject and change nothing.
#pragma once

#include <QDialog>

#include "station/ui/wireless_networks_page.h"

class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace station::ui::qt {

class NetworkAccessWidget final : public QDialog {
 public:
  // `model` must outlive the widget.
  explicit NetworkAccessWidget(NetworkToAccessDialog& model, QWidget* parent = nullptr);

  void Render();
  // The language changed: the model takes its texts anew and the window shows them.
  void Relabel();

  // The controls, for tests that drive the window.
  QRadioButton* AnyNetworkButton() const { return any_; }
  QRadioButton* AccessPointsButton() const { return accessPoints_; }
  QRadioButton* AdhocButton() const { return adhoc_; }
  QCheckBox* AutoConnectBox() const { return autoConnect_; }
  QPushButton* CloseButton() const { return close_; }

 private:
  void BuildLayout();
  void Connect();

  NetworkToAccessDialog& model_;
  QGroupBox* group_ = nullptr;
  QRadioButton* any_ = nullptr;
  QRadioButton* accessPoints_ = nullptr;
  QRadioButton* adhoc_ = nullptr;
  QCheckBox* autoConnect_ = nullptr;
  QPushButton* close_ = nullptr;
};

}  // namespace station::ui::qt
