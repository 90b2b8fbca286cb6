#include "station/ui/qt/dialogs_host.h"

#include <QDialog>
#include <QWidget>

#include "station/ui/association_dialog.h"
#include "station/ui/qt/association_widget.h"
#include "station/ui/qt/available_networks_widget.h"

namespace station::ui::qt {

DialogsHost::DialogsHost(StationServices& services) : services_(services) {}

DialogsHost::~DialogsHost() = default;

void DialogsHost::Prune() {
  std::erase_if(open_, [](const Entry& e) { return !e.dialog || !e.dialog->isVisible(); });
}

bool DialogsHost::AvailableNetworksOpen() {
  return availableWidget_ && availableWidget_->isVisible();
}

void DialogsHost::OpenAvailableNetworks() {
  if (!availableWidget_) {
    availableModel_ = std::make_unique<AvailableNetworksDialog>(services_);
    availableWidget_ = std::make_unique<AvailableNetworksWidget>(*availableModel_);
  }
  Prune();
  const bool wasOpen = AvailableNetworksOpen();
  // Opening surveys the air, which takes up to a few seconds: the wait cursor says so.
  services_.Window().SetWaitCursor(true);
  availableWidget_->Open();
  services_.Window().SetWaitCursor(false);
  if (!wasOpen) {
    AvailableNetworksWidget* widget = availableWidget_.get();
    open_.push_back({widget, nullptr, [widget] { widget->Relabel(); }});
  }
}

bool DialogsHost::RunAssociation(WirelessProfile* profile, QWidget* parent) {
  AssociationDialog model(services_.Window());
  model.Open(*profile);
  AssociationWidget widget(model, parent);
  Prune();
  open_.push_back({&widget, parent ? qobject_cast<QDialog*>(parent->window()) : nullptr,
                   [&widget] { widget.Relabel(); }});
  const bool accepted = widget.exec() == QDialog::Accepted;
  Prune();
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
  for (const Entry& e : open_) e.relabel();
  // A hidden window shows its new texts when it opens again.
  if (availableWidget_ && !AvailableNetworksOpen()) availableWidget_->Relabel();
}

}  // namespace station::ui::qt
