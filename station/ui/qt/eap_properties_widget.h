// The EAP properties window ("Properties of EAP type"): renders an EapPropertiesModel, the
// validate and intermediate boxes, the trusted roots of the current user's "ROOT" store as a
// list of check boxes (usable only while validation is on) and, for Protected EAP, the inner
// method list, and writes each click into the model. OK accepts (the caller then applies the
// model to the profile); Cancel, Escape and the window's close button reject.
#pragma once

#include <QDialog>

#include "station/auth/cert_dialogs.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace station::ui::qt {

class EapPropertiesWidget final : public QDialog {
 public:
  // `model` must outlive the widget.
  explicit EapPropertiesWidget(station::auth::EapPropertiesModel& model, QWidget* parent = nullptr);

  void Render();

  // The controls, for tests.
  QCheckBox* ValidateBox() const { return validate_; }
  QCheckBox* IntermediateBox() const { return intermediate_; }
  QListWidget* RootList() const { return roots_; }
  QLabel* MethodLabel() const { return methodLabel_; }
  QComboBox* MethodList() const { return methods_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }

 private:
  void BuildLayout();
  void Connect();

  station::auth::EapPropertiesModel& model_;
  QCheckBox* validate_ = nullptr;
  QCheckBox* intermediate_ = nullptr;
  QLabel* rootsLabel_ = nullptr;
  QListWidget* roots_ = nullptr;
  QLabel* methodLabel_ = nullptr;
  QComboBox* methods_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace station::ui::qt
