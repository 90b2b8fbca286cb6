// The certificate picker ("Certificate"): renders a CertPickerModel, the current user's "MY"
// store as a list of four equal columns (issued to, issued by, expiry, serial) with full-row
// selection. OK (or a double-click, or Enter on a row) accepts; Cancel, Escape and the window's
// close button reject. The caller takes Chosen() after an accepted run.
#pragma once

#include <QDialog>
#include <optional>

#include "station/auth/cert_dialogs.h"

class QPushButton;
class QTreeWidget;

namespace station::ui::qt {

class CertPickerWidget final : public QDialog {
 public:
  // `model` must outlive the widget.
  explicit CertPickerWidget(const station::auth::CertPickerModel& model, QWidget* parent = nullptr);

  // The selected row as the model gives it: none when nothing is selected.
  std::optional<station::auth::CertPickRow> Chosen() const;

  // The controls, for tests.
  QTreeWidget* List() const { return list_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }

 private:
  void BuildLayout();

  const station::auth::CertPickerModel& model_;
  QTreeWidget* list_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace station::ui::qt
