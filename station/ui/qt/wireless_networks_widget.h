// The property sheet's "Wireless Network" page: renders a WirelessNetworksPage model (the
// available and the preferred networks with their buttons, or the managed notice alone) and
// forwards every click to it, re-rendering after each. The association dialog is run for the
// model by whoever made it (the callback the model was given); the page's own two dialogs, the
// "Network to access" window (Advanced) and the read-only properties of an available network
// (double-click), are opened here through the sheet's dialog runner.
#pragma once

#include <QWidget>

#include "station/ui/qt/sheet_support.h"
#include "station/ui/wireless_networks_page.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace station::ui::qt {

class WirelessNetworksWidget final : public QWidget {
 public:
  // `model` must outlive the widget; `runDialog` opens the page's dialogs modally.
  WirelessNetworksWidget(WirelessNetworksPage& model, DialogRunner runDialog,
                         QWidget* parent = nullptr);

  // The page is being shown (the sheet opened on it, or its tab was chosen): a working copy is
  // taken when the page has none yet, and the managed notice follows the adapter's owner.
  void PageShown();
  // Shows the model's control states.
  void Render();
  // The language changed: the model takes its texts anew and the page shows them.
  void Relabel();

  WirelessNetworksPage& Model() { return model_; }

  // The controls, for tests that drive the page.
  QListWidget* AvailableList() const { return available_; }
  QListWidget* PreferredList() const { return preferred_; }
  QPushButton* ConfigureButton() const { return configure_; }
  QPushButton* RefreshButton() const { return refresh_; }
  QPushButton* MoveUpButton() const { return moveUp_; }
  QPushButton* MoveDownButton() const { return moveDown_; }
  QPushButton* AddButton() const { return add_; }
  QPushButton* RemoveButton() const { return remove_; }
  QPushButton* PropertiesButton() const { return properties_; }
  QPushButton* AdvancedButton() const { return advanced_; }
  QLabel* NoticeLine1() const { return notice1_; }
  QLabel* NoticeLine2() const { return notice2_; }

 private:
  void BuildLayout();
  void Connect();
  // Forwards one click, then renders.
  template <typename Event>
  void Forward(Event&& event) {
    event();
    Render();
  }
  void OnMove(bool up);
  void OnAdvanced();
  void OnAvailableDoubleClicked(int row);

  WirelessNetworksPage& model_;
  DialogRunner runDialog_;
  QLabel* notice1_ = nullptr;
  QLabel* notice2_ = nullptr;
  QLabel* availableLabel_ = nullptr;
  QLabel* configureHint_ = nullptr;
  QListWidget* available_ = nullptr;
  QPushButton* configure_ = nullptr;
  QPushButton* refresh_ = nullptr;
  QLabel* preferredLabel_ = nullptr;
  QLabel* preferredHint_ = nullptr;
  QListWidget* preferred_ = nullptr;
  QPushButton* moveUp_ = nullptr;
  QPushButton* moveDown_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* properties_ = nullptr;
  QPushButton* advanced_ = nullptr;
};

}  // namespace station::ui::qt
