// DialogsHost: linkwell's station dialogs as the main frame sees them (StationDialogs). It owns
// the one available-networks window (made at the first OpenAvailableNetworks, then shown, raised
// and refilled) and the main property sheet while it is open (made anew, with its pages' models,
// each time it opens, and run modally), runs association dialogs and the pages' other dialogs
// modally, finds open dialogs by window title for the frame's commands (closing a dialog closes
// the dialogs opened from it first, innermost first), and relabels every dialog on a language
// switch. The logic is in the models; this only makes, shows and closes their windows.
//
//   CMainFrame frame(*window);
//   station::ui::qt::DialogsHost dialogs(frame);  // the frame is the dialogs' StationServices
//   frame.SetDialogs(&dialogs);
//   ...
//   frame.SetDialogs(nullptr);                    // before `dialogs` goes
#pragma once

#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "station/shell/main_frame.h"
#include "station/ui/available_networks_dialog.h"
#include "station/ui/property_sheet.h"
#include "station/ui/station_services.h"

class QDialog;
class QWidget;

namespace station::ui::qt {

class AvailableNetworksWidget;
class PropertySheetWidget;

class DialogsHost final : public station::shell::StationDialogs {
 public:
  // `services` must outlive the host. Needs the QApplication.
  explicit DialogsHost(StationServices& services);
  ~DialogsHost() override;
  DialogsHost(const DialogsHost&) = delete;
  DialogsHost& operator=(const DialogsHost&) = delete;

  // StationDialogs
  bool AvailableNetworksOpen() override;
  bool PropertySheetOpen() override;
  // True while a sheet brought up from the available-networks window is open: the scan tick
  // leaves the adapter to the sheet's page.
  bool SurveySuspended() override;
  // kDialogCancel and kDialogClose close the open dialog titled `title` (the one opened last
  // when several have that title) after the dialogs opened from it; other commands are ignored.
  void SendCommand(const std::string& title, uint32_t command) override;
  void OpenAvailableNetworks() override;
  // Command 2002: switches the open sheet to its Information tab, or opens the sheet on it and
  // waits until it closes.
  void ShowInformationPage() override;
  // The tray's left click while the operating system manages the adapter: the sheet on its
  // Wireless Network tab (which shows the managed notice), handed over from the available-networks
  // window as its Advanced button does.
  void OpenPropertySheetThroughAvailableNetworks() override;
  void Relabel() override;
  // kStatusTimer: the open sheet's status page updates.
  void OnDialogTimer(uint32_t id) override;

  // Opens the main property sheet on `first` (a tab it does not have: its first tab) and waits
  // until it closes; when the sheet is open already, it only switches to `first`.
  // `fromAvailable`: brought up by the available-networks window's Advanced button, which hands
  // over to the sheet (that window is hidden first, and the scan tick waits while the sheet is up).
  void OpenPropertySheet(SheetTab first, bool fromAvailable = false);
  // The open sheet's window, nullptr while none is open; for tests.
  PropertySheetWidget* Sheet() const;

  // Runs `dialog` modally and returns its QDialog result. While it is open its title finds it,
  // closing the window it was opened from (its parent's window) closes it first, and `relabel`
  // (may be empty) gives it new texts on a language switch.
  int RunModal(QDialog& dialog, std::function<void()> relabel);

  // Opens the association dialog on `*profile` (an empty SSID: a new network), modal over
  // `parent` (a window of this host, or nullptr), and waits for it. True when it ended with OK;
  // *profile then holds the finished record, otherwise it is unchanged.
  bool RunAssociation(WirelessProfile* profile, QWidget* parent = nullptr);
  // The status page's "Advance...": the advanced settings dialog, modal over `parent`.
  void RunAdvancedSettings(QWidget* parent = nullptr);

  // The available-networks window once made (nullptr before), for tests.
  AvailableNetworksWidget* AvailableNetworks() const { return availableWidget_.get(); }

 private:
  // An open window: the dialog, the window it was opened from (nullptr: none of ours), and how
  // it takes new texts.
  struct Entry {
    QPointer<QDialog> dialog;
    QPointer<QDialog> parent;
    std::function<void()> relabel;
  };

  // Forgets the windows that were closed.
  void Prune();
  bool OpenedFrom(const Entry& entry, const QDialog* ancestor) const;
  // Closes open_[index] after the windows opened from it, innermost first.
  void CloseWithChildren(size_t index);

  // The open sheet and the models of its pages (defined in the .cpp).
  struct OpenSheet;

  StationServices& services_;
  std::unique_ptr<OpenSheet> sheet_;
  std::unique_ptr<AvailableNetworksDialog> availableModel_;
  std::unique_ptr<AvailableNetworksWidget> availableWidget_;
  std::vector<Entry> open_;  // in the order they were opened
};

}  // namespace station::ui::qt
