/*
 * Qt view of a PropertySheet model. BuildLayout creates one page per model tab in the model's
 * order, so a widget tab index equals the model's index for that tab. Tab clicks, OK and Cancel go
 * to the model first. ShowCurrent then puts the model's current tab on screen and tells that page
 * it is shown, and Render copies the model's texts and states to the sheet and to each page that
 * exists. A page pointer stays null when the model lacks that tab, and the calls on pages check
 * for that.
 */
#include "station/ui/qt/property_sheet_widget.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include "station/ui/qt/auth_page_widget.h"
#include "station/ui/qt/information_page_widget.h"
#include "station/ui/qt/status_page_widget.h"
#include "station/ui/qt/wireless_networks_widget.h"

namespace station::ui::qt {

PropertySheetWidget::PropertySheetWidget(PropertySheet& model, const SheetPages& pages,
                                         DialogRunner runDialog, QWidget* parent)
    : QDialog(parent), model_(model) {
  BuildLayout(pages, runDialog);
  // currentChanged fires after Qt has already switched tabs; OnTabChosen asks the model and may
  // switch back.
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { OnTabChosen(index); });
  connect(ok_, &QPushButton::clicked, this, [this] { OnOk(); });
  // Cancel goes through the overridden reject, so it takes the same path as Escape and the close
  // button.
  connect(cancel_, &QPushButton::clicked, this, &PropertySheetWidget::reject);
  Render();
}

void PropertySheetWidget::BuildLayout(const SheetPages& pages, const DialogRunner& runDialog) {
  setObjectName(QStringLiteral("property-sheet"));
  tabs_ = new QTabWidget(this);
  // Pages are built once, from the tab list the model holds now. Render later pairs them by index
  // and stops at the shorter of the two lists.
  for (const PropertySheet::Tab& tab : model_.State().tabs) {
    QWidget* page = nullptr;
    switch (tab.id) {
      case SheetTab::WirelessNetworks:
        page = networksPage_ = new WirelessNetworksWidget(pages.networks, runDialog);
        break;
      case SheetTab::Status:
        page = statusPage_ = new StatusPageWidget(pages.status);
        break;
      case SheetTab::Authentication:
        // The model has this tab only when it was given the page's hooks; the page's model
        // comes with them.
        if (pages.auth) {
          page = authPage_ = new AuthPageWidget(*pages.auth, runDialog);
        } else {
          // An empty page keeps the tab indexes aligned with the model's list when no
          // authentication model was given.
          page = new QWidget;
        }
        break;
      case SheetTab::Information:
        page = informationPage_ = new InformationPageWidget(pages.information);
        break;
    }
    // The label is left empty here; Render fills it in from the model.
    tabs_->addTab(page, QString());
  }

  auto* buttons = new QDialogButtonBox(this);
  ok_ = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
  cancel_ = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
  ok_->setDefault(true);
  // Cancel never becomes the default while it has focus, so Enter always means OK.
  cancel_->setAutoDefault(false);
  auto* top = new QVBoxLayout(this);
  top->addWidget(tabs_, 1);
  top->addWidget(buttons);
  resize(480, 560);
}

QWidget* PropertySheetWidget::Page(SheetTab tab) const {
  const int index = model_.IndexOf(tab);
  // IndexOf gives a negative index for a tab the model lacks; that case returns nullptr.
  return index >= 0 ? tabs_->widget(index) : nullptr;
}

void PropertySheetWidget::Open() {
  ShowCurrent();
}

void PropertySheetWidget::ShowCurrent() {
  {
    // The blocker stops setCurrentIndex from emitting currentChanged, which would re-enter
    // OnTabChosen. Its scope ends before the page is notified.
    const QSignalBlocker blocker(tabs_);
    tabs_->setCurrentIndex(model_.IndexOf(model_.Current()));
  }
  switch (model_.Current()) {
    case SheetTab::WirelessNetworks:
      if (networksPage_) networksPage_->PageShown();
      break;
    case SheetTab::Status:
      if (statusPage_) statusPage_->PageShown();
      break;
    case SheetTab::Information:
      if (informationPage_) informationPage_->PageShown();
      break;
    // The authentication page gets no PageShown call.
    case SheetTab::Authentication:
      break;
  }
  Render();
}

void PropertySheetWidget::OnTabChosen(int index) {
  const std::vector<PropertySheet::Tab>& tabs = model_.State().tabs;
  // Qt reports -1 when no tab is current; that index, or any beyond the model's list, asks the
  // model nothing.
  if (index >= 0 && static_cast<size_t>(index) < tabs.size()) {
    model_.SelectTab(tabs[static_cast<size_t>(index)].id);
  }
  // A refused switch puts the page that stayed back on screen.
  ShowCurrent();
}

bool PropertySheetWidget::ShowTab(SheetTab tab) {
  // SelectTab reports whether the switch was allowed. ShowCurrent runs either way, so the screen
  // always matches the model.
  const bool shown = model_.SelectTab(tab);
  ShowCurrent();
  return shown;
}

void PropertySheetWidget::OnOk() {
  // The model may refuse to close. Render still shows whatever it changed, and the sheet stays
  // open.
  const bool close = model_.Ok();
  Render();
  if (close) accept();
}

void PropertySheetWidget::reject() {
  // The model cancels before QDialog hides the sheet.
  model_.Cancel();
  Render();
  QDialog::reject();
}

void PropertySheetWidget::Relabel() {
  // The sheet's model is relabelled first, then each page. A single Render at the end shows all
  // the new texts.
  model_.Relabel();
  if (networksPage_) networksPage_->Relabel();
  if (authPage_) authPage_->Relabel();
  if (statusPage_) statusPage_->Relabel();
  if (informationPage_) informationPage_->Relabel();
  Render();
}

void PropertySheetWidget::StatusTimer() {
  // Only the status page has a timer; without that page the tick does nothing.
  if (statusPage_) statusPage_->OnTimer();
}

void PropertySheetWidget::Render() {
  const PropertySheet::Controls& c = model_.State();
  setWindowTitle(Q(c.title.text));
  // The tabs and OK and Cancel take no mnemonics: Ctrl+Tab, Enter and Escape reach them, and
  // the pages' controls keep their letters.
  for (size_t i = 0; i < c.tabs.size() && static_cast<int>(i) < tabs_->count(); ++i) {
    tabs_->setTabText(static_cast<int>(i), Literal(c.tabs[i].label.text));
    tabs_->setTabEnabled(static_cast<int>(i), c.tabs[i].label.enabled);
  }
  ok_->setText(Literal(c.ok.text));
  ShowState(ok_, c.ok.enabled, c.ok.visible);
  cancel_->setText(Literal(c.cancel.text));
  ShowState(cancel_, c.cancel.enabled, c.cancel.visible);
  // The pages render after the sheet's own controls, each only if it exists.
  if (networksPage_) networksPage_->Render();
  if (authPage_) authPage_->Render();
  if (statusPage_) statusPage_->Render();
  if (informationPage_) informationPage_->Render();
}

}  // namespace station::ui::qt
