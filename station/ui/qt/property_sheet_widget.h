// linkwell's main property sheet ("Wireless Connection"): renders a PropertySheet model, one tab
// per model tab in its order with its page, and OK and Cancel. A tab the user (or command 2002)
// chooses is asked of the model first: when it refuses (an authentication profile that failed
// its checks) the sheet stays on the page it was on. OK hides the sheet only when the model
// accepts; Cancel, Escape, the window's close button and the commands that close the sheet by
// its title all go through the model's Cancel. The status page's timer runs while the sheet is
// open (from the first time its tab is shown); the dialogs host forwards its firing (StatusTimer).
#pragma once

#include <QDialog>

#include "station/auth/auth_page.h"
#include "station/ui/information_page.h"
#include "station/ui/property_sheet.h"
#include "station/ui/qt/sheet_support.h"
#include "station/ui/status_page.h"
#include "station/ui/wireless_networks_page.h"

class QPushButton;
class QTabWidget;

namespace station::ui::qt {

class AuthPageWidget;
class InformationPageWidget;
class StatusPageWidget;
class WirelessNetworksWidget;

// The models of the sheet's pages; they must outlive the widget. `auth` is the authentication
// page's model when the sheet has that tab (nullptr otherwise).
struct SheetPages {
  WirelessNetworksPage& networks;
  StatusPage& status;
  InformationPage& information;
  station::auth::AuthPage* auth = nullptr;
};

class PropertySheetWidget final : public QDialog {
 public:
  // `runDialog` opens the pages' dialogs modally.
  PropertySheetWidget(PropertySheet& model, const SheetPages& pages, DialogRunner runDialog,
                      QWidget* parent = nullptr);

  // Before the sheet is shown: the tab it opens on is shown (the networks page takes its copy).
  void Open();
  // Command 2002 and tests: `tab` is chosen as if the user clicked it. True when it is shown.
  bool ShowTab(SheetTab tab);
  // Shows the model's control states and every page's.
  void Render();
  // The language changed: the sheet and its pages take their texts anew.
  void Relabel();
  // The status page's timer fired: its update, shown.
  void StatusTimer();

  // Cancel: Escape, the window's close button and the closing commands end here too.
  void reject() override;

  PropertySheet& Model() { return model_; }

  // The controls, for tests that drive the sheet.
  QTabWidget* Tabs() const { return tabs_; }
  WirelessNetworksWidget* NetworksPage() const { return networksPage_; }
  AuthPageWidget* AuthenticationPage() const { return authPage_; }
  StatusPageWidget* StatusTab() const { return statusPage_; }
  InformationPageWidget* InformationTab() const { return informationPage_; }
  QWidget* Page(SheetTab tab) const;
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }

 private:
  void BuildLayout(const SheetPages& pages, const DialogRunner& runDialog);
  void OnTabChosen(int index);
  void OnOk();
  // The model's current tab is shown on screen, and told that it is.
  void ShowCurrent();

  PropertySheet& model_;
  QTabWidget* tabs_ = nullptr;
  WirelessNetworksWidget* networksPage_ = nullptr;
  AuthPageWidget* authPage_ = nullptr;
  StatusPageWidget* statusPage_ = nullptr;
  InformationPageWidget* informationPage_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace station::ui::qt
