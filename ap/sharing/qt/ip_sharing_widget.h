// The IP Sharing dialog's Qt widget: renders an IpSharingDialog model (title, prompt, a
// two-column full-row-select list, the check box, OK enabled only while a row is selected) and
// forwards the user's clicks to it. It decides nothing itself.
#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;
class QTreeWidget;

namespace ap {

class IpSharingDialog;

class IpSharingWidget : public QDialog {
 public:
  // The model outlives the widget.
  explicit IpSharingWidget(IpSharingDialog& model, QWidget* parent = nullptr);

  QTreeWidget* List() const { return list_; }
  QCheckBox* CheckBox() const { return checkBox_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }

 protected:
  // Sizes the columns whenever the list's visible area changes size.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Render();
  void SizeColumns();

  IpSharingDialog& model_;
  QTreeWidget* list_ = nullptr;
  QCheckBox* checkBox_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

// Runs the dialog modally: true when it closed with OK (the model then holds the chosen row).
bool RunIpSharingDialog(IpSharingDialog& model, QWidget* parent = nullptr);

}  // namespace ap
