// The "Information" tab of linkwell's property sheet: renders an InformationPage model (the title
// lines beside our logo, the board model under "Hardware Information", the driver's and the
// program's version and the program's date under "Software Information") and the maker's web
// address as a link. A click on the link, or Enter or Space while it has the focus, goes to the
// model's OpenLink, which hands it to the window system; Qt never opens it by itself.
#pragma once

#include <QWidget>

#include "station/ui/information_page.h"

class QLabel;
class QPushButton;

namespace station::ui::qt {

class InformationPageWidget final : public QWidget {
 public:
  // `model` must outlive the widget.
  explicit InformationPageWidget(InformationPage& model, QWidget* parent = nullptr);

  // The tab is shown: the model opens (once) and the page is rendered.
  void PageShown();
  void Render();
  void Relabel();

  InformationPage& Model() { return model_; }

  // The controls, for tests that look at the page.
  QLabel* Title() const { return title_; }
  QLabel* Subtitle() const { return subtitle_; }
  QWidget* Logo() const { return logo_; }
  QLabel* BoardModel() const { return boardModel_; }
  QLabel* DriverVersion() const { return driverVersion_; }
  QLabel* AppletVersion() const { return appletVersion_; }
  QLabel* AppletDate() const { return appletDate_; }
  QPushButton* Link() const { return link_; }

 private:
  void BuildLayout();

  InformationPage& model_;
  QWidget* logo_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QLabel* hardwareHeading_ = nullptr;
  QLabel* boardModelLabel_ = nullptr;
  QLabel* boardModel_ = nullptr;
  QLabel* softwareHeading_ = nullptr;
  QLabel* driverVersionLabel_ = nullptr;
  QLabel* driverVersion_ = nullptr;
  QLabel* appletVersionLabel_ = nullptr;
  QLabel* appletVersion_ = nullptr;
  QLabel* appletDateLabel_ = nullptr;
  QLabel* appletDate_ = nullptr;
  QPushButton* link_ = nullptr;
};

}  // namespace station::ui::qt
