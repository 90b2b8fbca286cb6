/*
 * Models the main property sheet: its tab list, the current tab, and what leaving a tab, OK and
 * Cancel do. The wireless networks page and the optional authentication page are held by
 * reference. The sheet calls their hand-back, discard and save hooks in a fixed order and shows
 * message boxes through the station services. Tab labels and button texts come from the language
 * file and are reloaded on Relabel.
 */
#include "station/ui/property_sheet.h"

#include "common/language_file.h"
#include "station/auth/auth_page.h"

namespace station::ui {
namespace {

// Each tab has a language key and a fallback text. The key numbers do not follow sheet order:
// Authentication uses Tab5.
std::string TabLabel(SheetTab tab) {
  switch (tab) {
    case SheetTab::WirelessNetworks:
      return common::Text("Tab1", "Wireless Network");
    case SheetTab::Status:
      return common::Text("Tab2", "Advance");
    case SheetTab::Authentication:
      return common::Text("Tab5", "Authentication");
    case SheetTab::Information:
      return common::Text("Tab3", "Information");
  }
  // Reached only by a value outside the enum.
  return {};
}

}  // namespace

// Each hook forwards to the wrapped page unchanged.
bool AuthPageAdapter::IsModified() const {
  return page_.IsModified();
}
bool AuthPageAdapter::AskSave() const {
  return page_.AskSave();
}
bool AuthPageAdapter::ValidateAndApply() {
  return page_.ValidateAndApply();
}
void AuthPageAdapter::ShowProfile() {
  page_.ShowProfile();
}
bool AuthPageAdapter::SaveProfiles() {
  return page_.SaveProfiles();
}

PropertySheet::PropertySheet(StationServices& services, WirelessNetworksPage& networks,
                             AuthPageHooks* auth, SheetTab first)
    : services_(services), networks_(networks), auth_(auth), current_(SheetTab::WirelessNetworks) {
  // The push order is the on-screen order. Without the authentication page, Information sits at
  // index 2 instead of 3.
  controls_.tabs.push_back(Tab{SheetTab::WirelessNetworks, {}});
  controls_.tabs.push_back(Tab{SheetTab::Status, {}});
  // The authentication tab exists only on a sheet with its page.
  if (auth_) controls_.tabs.push_back(Tab{SheetTab::Authentication, {}});
  controls_.tabs.push_back(Tab{SheetTab::Information, {}});
  LoadTexts();
  // current_ is already set to the networks tab, so asking for Authentication on a three-tab sheet
  // opens the first tab.
  if (Has(first)) current_ = first;
}

void PropertySheet::LoadTexts() {
  controls_.title.text = common::Text("DlgTitle", "Wireless Connection");
  controls_.ok.text = common::Text("IDOK", "OK");
  controls_.cancel.text = common::Text("IDCANCEL", "Cancel");
  for (Tab& tab : controls_.tabs) tab.label.text = TabLabel(tab.id);
}

void PropertySheet::Relabel() {
  LoadTexts();
}

// A linear search of the tab list. A tab the sheet lacks yields -1, which Has turns into false.
int PropertySheet::IndexOf(SheetTab tab) const {
  for (size_t i = 0; i < controls_.tabs.size(); ++i) {
    if (controls_.tabs[i].id == tab) return static_cast<int>(i);
  }
  return -1;
}

bool PropertySheet::AskSaveAuth(bool dropOnNo) {
  // No question is asked without the page, when its ask box is off, or when nothing is modified.
  if (!auth_ || !auth_->AskSave() || !auth_->IsModified()) return true;
  const platform::MessageBoxAnswer answer = services_.Window().MessageBox(
      common::Text(kSaveSettingKey, kSaveSettingQuestion), controls_.title.text,
      platform::MessageBoxKind::YesNo, platform::MessageBoxIcon::Question);
  // A refused save returns false and keeps the page's edits.
  if (answer == platform::MessageBoxAnswer::Yes) return auth_->ValidateAndApply();
  // Only leaving the tab drops the edits. On OK or Cancel a No keeps them.
  if (dropOnNo) auth_->ShowProfile();
  return true;
}

void PropertySheet::SaveAuthProfiles() {
  // The failure message is the only outcome: callers do not learn whether the save failed.
  if (!auth_ || auth_->SaveProfiles()) return;
  services_.Window().MessageBox(common::Text(kSaveFailedKey, kSaveFailedMessage),
                                controls_.title.text, platform::MessageBoxKind::Ok,
                                platform::MessageBoxIcon::None);
}

bool PropertySheet::SelectTab(SheetTab tab) {
  if (!Has(tab)) return false;
  if (tab == current_) return true;
  switch (current_) {
    case SheetTab::WirelessNetworks:
      // A busy hand-back keeps the edits on the page (its message shown); OK hands them back.
      networks_.HandBack();
      break;
    case SheetTab::Authentication:
      if (!AskSaveAuth(true)) return false;
      break;
    case SheetTab::Status:
    case SheetTab::Information:
      break;
  }
  current_ = tab;
  return true;
}

bool PropertySheet::Ok() {
  if (!AskSaveAuth(false)) return false;
  // Any authentication edits were already applied above when this returns Busy.
  if (networks_.HandBack() == WirelessNetworksPage::HandBackResult::Busy) return false;
  SaveAuthProfiles();
  return true;
}

bool PropertySheet::Cancel() {
  // The answer is ignored: Cancel closes even after a refused save.
  AskSaveAuth(false);
  networks_.Discard();
  SaveAuthProfiles();
  return true;
}

}  // namespace station::ui
