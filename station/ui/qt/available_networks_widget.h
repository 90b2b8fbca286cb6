// The available-networks window ("Wireless Network Connection"): renders an
// AvailableNetworksDialog model and forwards the user's actions to it, re-rendering after each.
// Modeless; Connect is the default button, Escape and the window's close button cancel. Connect
// hides the window when the model connected; Cancel clears the key field and hides it. Advanced
// asks its handler (the dialogs host) to bring up the main property sheet.
#pragma once

#include <QDialog>
#include <functional>

#include "station/ui/available_networks_dialog.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace station::ui::qt {

class AvailableNetworksWidget final : public QDialog {
 public:
  // `model` must outlive the widget.
  explicit AvailableNetworksWidget(AvailableNetworksDialog& model, QWidget* parent = nullptr);

  // Opening (and opening again while shown): the model surveys and refills the list; the window
  // is shown (restored when minimized), raised and activated.
  void Open();
  // Shows the model's control states.
  void Render();
  // The language changed: the model takes its texts anew and the window shows them.
  void Relabel();

  // Cancel: Escape, the window's close button and the command the shell sends when the adapter
  // goes away end here too.
  void reject() override;

  // What Advanced does (nothing until set).
  void SetAdvancedHandler(std::function<void()> handler) { advancedHandler_ = std::move(handler); }

  AvailableNetworksDialog& Model() { return model_; }

  // The controls, for tests that drive the window.
  QListWidget* NetworkList() const { return list_; }
  QLineEdit* KeyEdit() const { return keyEdit_; }
  QLabel* Explanation() const { return explanation_; }
  QPushButton* AdvancedButton() const { return advanced_; }
  QPushButton* ConnectButton() const { return connect_; }
  QPushButton* CancelButton() const { return cancel_; }

 private:
  void BuildLayout();
  void Connect();
  void RenderList();
  void OnSelectionChanged();
  void OnConnect();

  AvailableNetworksDialog& model_;
  QLabel* intro_ = nullptr;
  QLabel* listLabel_ = nullptr;
  QListWidget* list_ = nullptr;
  QLabel* explanation_ = nullptr;
  QLabel* keyLabel_ = nullptr;
  QLineEdit* keyEdit_ = nullptr;
  QLabel* advancedHint_ = nullptr;
  QPushButton* advanced_ = nullptr;
  QPushButton* connect_ = nullptr;
  QPushButton* cancel_ = nullptr;
  std::function<void()> advancedHandler_;
};

}  // namespace station::ui::qt
