#include "station/ui/qt/dialogs_host.h"

#include <QDialog>
#include <QWidget>

#include "station/auth/auth_page.h"
#include "station/auth/auth_profile.h"
#include "station/ui/advanced_settings_dialog.h"
#include "station/ui/association_dialog.h"
#include "station/ui/information_page.h"
#include "station/ui/qt/advanced_settings_widget.h"
#include "station/ui/qt/association_widget.h"
#include "station/ui/qt/available_networks_widget.h"
#include "station/ui/qt/property_sheet_widget.h"
#include "station/ui/status_page.h"
#include "station/ui/wireless_networks_page.h"

namespace station::ui::qt {

// Everything one opening of the sheet makes, in the order the parts need each other; it goes
// when the sheet closes.
struct DialogsHost::OpenSheet {
  OpenSheet(DialogsHost& host, SheetTab first, bool fromAvailableWindow)
      : fromAvailable(fromAvailableWindow),
        networks(host.services_,
                 [this, &host](WirelessProfile* profile) {
                   return host.RunAssociation(profile, &widget);
                 }),
        status(host.services_, [this, &host] { host.RunAdvancedSettings(&widget); }),
        information(host.services_),
        references(host.services_.Config(), &networks.WorkingCopy()),
        auth(host.services_.Window(), station::auth::TheAuthProfileList(), &references),
        hooks(auth),
        model(host.services_, networks, &hooks, first),
        widget(model, {networks, status, information, &auth},
               [&host](QDialog& dialog, std::function<void()> relabel) {
                 return host.RunModal(dialog, std::move(relabel));
               }) {}

  const bool fromAvailable;
  WirelessNetworksPage networks;
  StatusPage status;
  InformationPage information;
  station::auth::ConfigurationReferences references;
  station::auth::AuthPage auth;
  AuthPageAdapter hooks;
  PropertySheet model;
  PropertySheetWidget widget;
};

DialogsHost::DialogsHost(StationServices& services) : services_(services) {}

DialogsHost::~DialogsHost() = default;

void DialogsHost::Prune() {
  std::erase_if(open_, [](const Entry& e) { return !e.dialog || !e.dialog->isVisible(); });
}

bool DialogsHost::AvailableNetworksOpen() {
  return availableWidget_ && availableWidget_->isVisible();
}

bool DialogsHost::PropertySheetOpen() {
  return sheet_ && sheet_->widget.isVisible();
}

bool DialogsHost::SurveySuspended() {
  return PropertySheetOpen() && sheet_->fromAvailable;
}

PropertySheetWidget* DialogsHost::Sheet() const {
  return sheet_ && sheet_->widget.isVisible() ? &sheet_->widget : nullptr;
}

void DialogsHost::OpenAvailableNetworks() {
  if (!availableWidget_) {
    availableModel_ = std::make_unique<AvailableNetworksDialog>(services_);
    availableWidget_ = std::make_unique<AvailableNetworksWidget>(*availableModel_);
    availableWidget_->SetAdvancedHandler(
        [this] { OpenPropertySheet(SheetTab::WirelessNetworks, true); });
  }
  Prune();
  const bool wasOpen = AvailableNetworksOpen();
  // Opening surveys the air, which takes up to a few seconds: the wait cursor says so.
  {
    const platform::ScopedWaitCursor wait(services_.Window());
    availableWidget_->Open();
  }
  if (!wasOpen) {
    AvailableNetworksWidget* widget = availableWidget_.get();
    open_.push_back({widget, nullptr, [widget] { widget->Relabel(); }});
  }
}

void DialogsHost::ShowInformationPage() {
  OpenPropertySheet(SheetTab::Information);
}

void DialogsHost::OpenPropertySheetThroughAvailableNetworks() {
  OpenPropertySheet(SheetTab::WirelessNetworks, true);
}

void DialogsHost::OpenPropertySheet(SheetTab first, bool fromAvailable) {
  if (sheet_) {
    // One sheet at a time; a second request only chooses the tab (none while the sheet is
    // still being made or already closing).
    if (!PropertySheetOpen()) return;
    sheet_->widget.ShowTab(first);
    sheet_->widget.raise();
    sheet_->widget.activateWindow();
    return;
  }
  // The available-networks window hands over to the sheet: it hides while the sheet takes its
  // place, and stays hidden when the sheet closes (the user went on to the sheet).
  if (fromAvailable && AvailableNetworksOpen()) availableWidget_->reject();
  sheet_ = std::make_unique<OpenSheet>(*this, first, fromAvailable);
  PropertySheetWidget& widget = sheet_->widget;
  widget.Open();
  RunModal(widget, [&widget] { widget.Relabel(); });
  sheet_.reset();
}

int DialogsHost::RunModal(QDialog& dialog, std::function<void()> relabel) {
  Prune();
  QWidget* parent = dialog.parentWidget();
  open_.push_back(
      {&dialog, parent ? qobject_cast<QDialog*>(parent->window()) : nullptr, std::move(relabel)});
  const int result = dialog.exec();
  Prune();
  return result;
}

void DialogsHost::RunAdvancedSettings(QWidget* parent) {
  AdvancedSettingsDialog model(services_);
  model.Open();  // without an adapter the window opens empty
  AdvancedSettingsWidget widget(model, parent);
  RunModal(widget, [&widget] { widget.Relabel(); });
}

void DialogsHost::OnDialogTimer(uint32_t id) {
  if (id == kStatusTimer && PropertySheetOpen()) sheet_->widget.StatusTimer();
}

bool DialogsHost::RunAssociation(WirelessProfile* profile, QWidget* parent) {
  AssociationDialog model(services_.Window());
  model.Open(*profile);
  AssociationWidget widget(model, parent);
  const bool accepted = RunModal(widget, [&widget] { widget.Relabel(); }) == QDialog::Accepted;
  if (accepted) *profile = model.Profile();
  return accepted;
}

bool DialogsHost::OpenedFrom(const Entry& entry, const QDialog* ancestor) const {
  const QDialog* parent = entry.parent;
  // Each step goes to a window opened earlier, so the walk ends.
  while (parent) {
    if (parent == ancestor) return true;
    const QDialog* next = nullptr;
    for (const Entry& e : open_) {
      if (e.dialog == parent) next = e.parent;
    }
    parent = next;
  }
  return false;
}

void DialogsHost::CloseWithChildren(size_t index) {
  const QPointer<QDialog> target = open_[index].dialog;
  // Rejecting a window may close others (Prune below); the entries are looked at by copy.
  const std::vector<Entry> later(open_.begin() + static_cast<std::ptrdiff_t>(index) + 1,
                                 open_.end());
  for (auto it = later.rbegin(); it != later.rend(); ++it) {
    if (it->dialog && OpenedFrom(*it, target)) it->dialog->reject();
  }
  if (target) target->reject();
  Prune();
}

void DialogsHost::SendCommand(const std::string& title, uint32_t command) {
  if (command != platform::kDialogCancel && command != platform::kDialogClose) return;
  Prune();
  const QString wanted = QString::fromStdString(title);
  for (size_t i = open_.size(); i-- > 0;) {
    if (open_[i].dialog->windowTitle() == wanted) {
      CloseWithChildren(i);
      return;
    }
  }
}

void DialogsHost::Relabel() {
  Prune();
  for (const Entry& e : open_) {
    if (e.relabel) e.relabel();
  }
  // A hidden window shows its new texts when it opens again.
  if (availableWidget_ && !AvailableNetworksOpen()) availableWidget_->Relabel();
}

}  // namespace station::ui::qt
