// PropertySheet: the model of linkwell's main property sheet ("Wireless Connection"): its tabs
// in order, OK and Cancel, what happens when a tab is left (the wireless networks page hands its
// working copy back; the authentication page asks to save its edits) and when the sheet closes.
//
// No Qt here. A widget makes one page widget per Tabs() entry, renders State(), asks SelectTab
// before switching (and switches only when it answers true), and hides the sheet when Ok or
// Cancel answer true. The host answers command 2002 with SelectTab(SheetTab::Information): tabs
// are found by identity, never by position.
#pragma once

#include <string>
#include <vector>

#include "station/auth/auth_page.h"
#include "station/ui/association_dialog.h"
#include "station/ui/station_services.h"
#include "station/ui/wireless_networks_page.h"

namespace station::ui {

// The sheet's tabs, in their order on the sheet.
enum class SheetTab {
  WirelessNetworks,  // Tab1 "Wireless Network"
  Status,            // Tab2 "Advance" (the status page)
  Authentication,    // Tab5 "Authentication"; only when the sheet has the authentication page
  Information,       // Tab3 "Information"
};

// What the sheet needs of the authentication page (implemented by its model).
class AuthPageHooks {
 public:
  virtual ~AuthPageHooks() = default;
  // The page's fields differ from the profile being edited.
  virtual bool IsModified() const = 0;
  // The "Ask me to save profile" box: without it the sheet never asks.
  virtual bool AskSave() const = 0;
  // The page's Save: checks the fields (a refusal shows its message) and applies them to the
  // profile. False when refused; the page keeps its edits.
  virtual bool ValidateAndApply() = 0;
  // Fills the page from the profile being edited (drops the edits).
  virtual void ShowProfile() = 0;
  // Writes the authentication profiles to their store (SaveAuthProfiles); false when that failed.
  virtual bool SaveProfiles() = 0;
};

// The authentication page's model as the sheet asks it: each hook is the page's own call, and
// SaveProfiles writes the list the page edits. `page` must outlive the adapter.
class AuthPageAdapter final : public AuthPageHooks {
 public:
  explicit AuthPageAdapter(station::auth::AuthPage& page) : page_(page) {}
  bool IsModified() const override;
  bool AskSave() const override;
  bool ValidateAndApply() override;
  void ShowProfile() override;
  bool SaveProfiles() override;

 private:
  station::auth::AuthPage& page_;
};

inline constexpr const char* kSaveSettingKey = "IDC_SAVE_SETTING";
inline constexpr const char* kSaveSettingQuestion =
    "Some authentication profiles have been modified.\nDo your want to save it?";
// The store's failure is the authentication page's own message.
using station::auth::kSaveFailedKey;
using station::auth::kSaveFailedMessage;

class PropertySheet {
 public:
  struct Tab {
    SheetTab id;
    ControlState label;
  };
  struct Controls {
    ControlState title;  // DlgTitle "Wireless Connection"
    std::vector<Tab> tabs;
    ControlState ok;      // IDOK "OK"
    ControlState cancel;  // IDCANCEL "Cancel"
  };

  // `networks` is the first page; `auth` the authentication page's hooks, or nullptr for a sheet
  // without that page (three tabs). Both must outlive the sheet. The sheet opens on `first`
  // (a tab the sheet does not have opens the first one). Nothing is opened or loaded here: the
  // networks page is opened by its widget.
  PropertySheet(StationServices& services, WirelessNetworksPage& networks, AuthPageHooks* auth,
                SheetTab first = SheetTab::WirelessNetworks);
  PropertySheet(const PropertySheet&) = delete;
  PropertySheet& operator=(const PropertySheet&) = delete;

  const Controls& State() const { return controls_; }
  SheetTab Current() const { return current_; }
  bool Has(SheetTab tab) const { return IndexOf(tab) >= 0; }
  // The tab's position on the sheet, -1 when the sheet does not have it.
  int IndexOf(SheetTab tab) const;

  // The user (or command 2002) chooses `tab`. Leaving the networks page hands its changes back
  // (a busy hand-back keeps them on the page and still switches); leaving the authentication page
  // asks to save modified edits (Yes: applied, a refusal keeps the tab; No: the edits dropped).
  // True when the switch happens (also when `tab` is already shown); false for a tab the sheet
  // does not have or a refused save.
  bool SelectTab(SheetTab tab);

  // OK: the authentication page's question, the networks page's hand-back, then the
  // authentication profiles saved. True: hide the sheet. False: it stays open, because a save was
  // refused or the hand-back was busy (its message shown; the edits are kept).
  bool Ok();
  // Cancel: the authentication page's question, the networks page's edits dropped (Discard), the
  // authentication profiles saved. Always true: hide the sheet.
  bool Cancel();

  // The language changed: the sheet's texts anew (pages relabel themselves).
  void Relabel();

 private:
  void LoadTexts();
  // The authentication page's question when it has modified edits and asks; false when the user
  // said Yes and the save was refused. `dropOnNo`: No drops the edits (leaving the tab).
  bool AskSaveAuth(bool dropOnNo);
  void SaveAuthProfiles();

  StationServices& services_;
  WirelessNetworksPage& networks_;
  AuthPageHooks* auth_;
  Controls controls_;
  SheetTab current_;
};

}  // namespace station::ui
