// The advanced settings dialog's window: renders an AdvancedSettingsDialog model (the site list
// with the selected network's standard and rates, the threshold sliders with their values, the
// preamble, country, power-save and band lists, the ad hoc OFDM box) and forwards every user
// action to it, re-rendering after each. OK closes the window only when the model says so.
#pragma once

#include <QDialog>

#include "station/ui/advanced_settings_dialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QResizeEvent;
class QShowEvent;
class QSlider;
class QTreeWidget;

namespace station::ui::qt {

class AdvancedSettingsWidget final : public QDialog {
 public:
  // The model is opened by the caller before the window is made; it must outlive the window.
  explicit AdvancedSettingsWidget(AdvancedSettingsDialog& model, QWidget* parent = nullptr);
  ~AdvancedSettingsWidget() override;
  AdvancedSettingsWidget(const AdvancedSettingsWidget&) = delete;
  AdvancedSettingsWidget& operator=(const AdvancedSettingsWidget&) = delete;

  // Shows the model's control states.
  void Render();
  // The language changed: the model takes its texts anew and the window shows them.
  void Relabel();

  AdvancedSettingsDialog& Model() { return model_; }

  // The controls, for tests that drive the window.
  QTreeWidget* SiteList() const { return sites_; }
  QLabel* SelectedNetwork() const { return selectedNetwork_; }
  QLabel* Standard() const { return standard_; }
  QLabel* Rates() const { return rates_; }
  QSlider* FragmentationSlider() const { return fragmentation_; }
  QLabel* FragmentationValue() const { return fragmentationValue_; }
  QSlider* RtsSlider() const { return rts_; }
  QLabel* RtsValue() const { return rtsValue_; }
  QComboBox* PreambleList() const { return preamble_; }
  QComboBox* CountryList() const { return country_; }
  QComboBox* PowerList() const { return power_; }
  QComboBox* BandList() const { return band_; }
  QCheckBox* AdhocOfdmBox() const { return adhocOfdm_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  QPushButton* RefreshButton() const { return refresh_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildLayout();
  void Connect();
  // Forwards one user action, then renders.
  template <typename Event>
  void Forward(Event&& event) {
    event();
    Render();
  }
  void OnOk();
  void OnRefresh();
  void RenderSites();
  // Each column a sixth of the list's width, some a few pixels narrower or wider.
  void SizeColumns();

  AdvancedSettingsDialog& model_;
  QLabel* siteLabel_ = nullptr;
  QTreeWidget* sites_ = nullptr;
  QLabel* selectedLabel_ = nullptr;
  QLabel* selectedNetwork_ = nullptr;
  QLabel* standardLabel_ = nullptr;
  QLabel* standard_ = nullptr;
  QLabel* ratesLabel_ = nullptr;
  QLabel* rates_ = nullptr;
  QLabel* fragmentationLabel_ = nullptr;
  QSlider* fragmentation_ = nullptr;
  QLabel* fragmentationValue_ = nullptr;
  QLabel* rtsLabel_ = nullptr;
  QSlider* rts_ = nullptr;
  QLabel* rtsValue_ = nullptr;
  QLabel* preambleLabel_ = nullptr;
  QComboBox* preamble_ = nullptr;
  QLabel* countryLabel_ = nullptr;
  QComboBox* country_ = nullptr;
  QLabel* powerLabel_ = nullptr;
  QComboBox* power_ = nullptr;
  QLabel* bandLabel_ = nullptr;
  QComboBox* band_ = nullptr;
  QCheckBox* adhocOfdm_ = nullptr;
  QPushButton* refresh_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace station::ui::qt
