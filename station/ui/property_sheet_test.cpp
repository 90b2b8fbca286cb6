// The property sheet's model: its tabs, leaving a tab, OK and Cancel, over the wireless networks
// page on the in-process simulated board (what is handed back is read from the driver key) and a
// scripted authentication page.
#include "station/ui/property_sheet.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "adapter/capability.h"
#include "adapter/current_adapter.h"
#include "adapter/oids.h"
#include "common/language_file.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/testing/fake_window_system.h"
#include "sim/testing.h"
#include "station/connection/scan_record.h"
#include "station/connection/testing.h"
#include "station/ui/testing/dialog_testing.h"
#include "station/ui/wireless_networks_page.h"

namespace station::ui {
namespace {

using platform::MessageBoxAnswer;
using platform::MessageBoxIcon;
using platform::MessageBoxKind;

// The exact text of the save question. Every case that expects a question compares against it word
// for word, so a changed message must change here too.
constexpr const char* kQuestion =
    "Some authentication profiles have been modified.\nDo your want to save it?";

// The authentication page as the sheet sees it. Every call is written to `events`.
class ScriptedAuthPage final : public AuthPageHooks {
 public:
  // Keeps a reference to the caller's vector, which must outlive this page. In the fixture
  // `events_` is declared before `auth_`, so it exists when `auth_` is built.
  explicit ScriptedAuthPage(std::vector<std::string>& events) : events_(events) {}
  bool IsModified() const override { return modified; }
  bool AskSave() const override { return askSave; }
  // Clears `modified` only when validation succeeds. A refused validation leaves the page
  // modified, and the sheet then stays on the authentication tab or stays open.
  bool ValidateAndApply() override {
    events_.push_back("validate");
    if (validates) modified = false;
    return validates;
  }
  // Answering No to the question reaches here when leaving the tab. Reloading the shown profile
  // drops the edits, so the page is no longer modified.
  void ShowProfile() override {
    events_.push_back("show");
    modified = false;
  }
  // Reports `saves` as given. False makes the sheet show "Sorry, failed to save profile!" with no
  // icon, yet OK still closes.
  bool SaveProfiles() override {
    events_.push_back("save");
    return saves;
  }

  // The knobs each case sets before building a sheet. They carry over between loop iterations, so
  // every case sets the ones it relies on.
  bool modified = false;
  bool askSave = true;
  bool validates = true;
  bool saves = true;

 private:
  std::vector<std::string>& events_;
};

// A profile with its SSID set and `stored` at 1, the form the fixture adds to the configuration
// before writing it to the adapter's key.
WirelessProfile Stored(std::string_view ssid) {
  WirelessProfile p;
  p.SetSsid(ssid);
  p.stored = 1;
  return p;
}

// Builds one simulated board and makes it the current adapter. Stores two profiles in its key and
// opens the networks page on them, so each test starts with the key and the page in agreement.
class Sheet : public ::testing::Test {
 protected:
  // Order matters: the scan record builder and the plugged board come first, then the key path of
  // the current adapter is used to save the configuration, and only then does the page open and
  // read that key.
  void SetUp() override {
    InstallScanRecordBuilder();
    number_ = machine_.Plug(0);
    ASSERT_GE(number_, 0);
    services_.keyPath = station::ui::testing::UseAsCurrentAdapter(number_);
    // Hand-backs are written into the same `events_` as the authentication page's calls, so one
    // vector shows their relative order, e.g. {"validate", "pass", "save"}.
    services_.onPass = [this] { events_.push_back("pass"); };
    adapter::SetCapabilityRecord({0, 1, 0, 0, adapter::kEncAesEnabled});
    services_.config.AddOrReplaceStored(Stored("OfficeWEP"));
    services_.config.AddOrReplaceStored(Stored("CafeOpen"));
    // Before any hand-back the key reads CafeOpen then OfficeWEP (see the busy test). Moving row 1
    // up therefore makes it OfficeWEP, CafeOpen.
    ASSERT_TRUE(services_.config.Save(services_.keyPath));
    ASSERT_TRUE(page_.Open());
  }
  // Undoes every process-wide setting SetUp or a test makes, including the current language, which
  // the Relabel test switches to German.
  void TearDown() override {
    adapter::SetCurrentAdapter(nullptr);
    adapter::SetScanRecordBuilder(nullptr);
    adapter::ClearCapabilityRecord();
    ClearScanRecords();
    common::Languages() = common::LanguageFile();
  }

  // An edit on the networks page: the second preferred network moved to the top.
  void EditNetworks() {
    // Row 1 is OfficeWEP in the page's initial list, so after the move the page holds OfficeWEP
    // first while the key still holds CafeOpen first until a hand-back.
    page_.SelectPreferred(1);
    ASSERT_EQ(page_.MoveUp(), WirelessNetworksPage::EditResult::Done);
  }
  // Reads the driver key, not the page, so it shows only what has been handed back.
  std::vector<std::string> Saved() const {
    std::vector<std::string> out;
    for (const auto& p : station::ui::testing::SavedProfiles(services_.keyPath)) {
      out.push_back(p.SsidText());
    }
    return out;
  }
  // Each hand-back of a change is expected to cause one disconnect; a test with none expects 0.
  int Disconnects() { return machine_.Disconnects(number_); }
  // All message-box texts shown on the fake window system since the fixture was built, oldest
  // first.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const auto& box : services_.window.MessageBoxes()) out.push_back(box.text);
    return out;
  }

  platform::ScopedVirtualClock clock_;
  sim::testing::SimMachine machine_;
  int number_ = -1;
  std::vector<std::string> events_;
  station::ui::testing::FakeServices services_;
  // Built after `events_`, which it refers to, because members are constructed in declaration
  // order.
  ScriptedAuthPage auth_{events_};
  // Built after `services_` but not opened. SetUp opens it only once the stored profiles are in
  // the key.
  WirelessNetworksPage page_{services_, {}};
};

std::vector<SheetTab> Ids(const PropertySheet& sheet) {
  std::vector<SheetTab> out;
  for (const auto& tab : sheet.State().tabs) out.push_back(tab.id);
  return out;
}
std::vector<std::string> Labels(const PropertySheet& sheet) {
  std::vector<std::string> out;
  for (const auto& tab : sheet.State().tabs) out.push_back(tab.label.text);
  return out;
}

// ---- Tabs ----

TEST_F(Sheet, HasItsTabsInOrderWithTheirTexts) {
  // With an authentication page the sheet has four tabs and opens on the networks tab when no
  // first tab is given.
  PropertySheet sheet(services_, page_, &auth_);
  EXPECT_EQ(sheet.State().title.text, "Wireless Connection");
  EXPECT_EQ(sheet.State().ok.text, "OK");
  EXPECT_EQ(sheet.State().cancel.text, "Cancel");
  EXPECT_EQ(Ids(sheet), (std::vector<SheetTab>{SheetTab::WirelessNetworks, SheetTab::Status,
                                               SheetTab::Authentication, SheetTab::Information}));
  EXPECT_EQ(Labels(sheet), (std::vector<std::string>{"Wireless Network", "Advance",
                                                     "Authentication", "Information"}));
  EXPECT_EQ(sheet.Current(), SheetTab::WirelessNetworks);

  // Without the authentication page the sheet has three tabs; the information tab is found by
  // its identity wherever it stands.
  PropertySheet three(services_, page_, nullptr);
  // The authentication tab is simply absent, so the information tab moves from index 3 to index 2.
  EXPECT_EQ(Ids(three), (std::vector<SheetTab>{SheetTab::WirelessNetworks, SheetTab::Status,
                                               SheetTab::Information}));
  EXPECT_EQ(sheet.IndexOf(SheetTab::Information), 3);
  EXPECT_EQ(three.IndexOf(SheetTab::Information), 2);
  // A tab not in the sheet has index -1. Selecting it fails and leaves the current tab as it was.
  EXPECT_EQ(three.IndexOf(SheetTab::Authentication), -1);
  EXPECT_FALSE(three.SelectTab(SheetTab::Authentication));
  EXPECT_EQ(three.Current(), SheetTab::WirelessNetworks);
  EXPECT_TRUE(three.SelectTab(SheetTab::Information));
  EXPECT_EQ(three.Current(), SheetTab::Information);
}

TEST_F(Sheet, OpensOnTheTabAskedFor) {
  struct Case {
    bool withAuth;
    SheetTab first, expected;
  };
  for (const Case& c : {Case{true, SheetTab::Information, SheetTab::Information},
                        Case{true, SheetTab::Authentication, SheetTab::Authentication},
                        Case{false, SheetTab::Authentication, SheetTab::WirelessNetworks},
                        Case{false, SheetTab::Status, SheetTab::Status}}) {
    // The same page and services serve every case. When the asked-for tab is not in the sheet, as
    // with Authentication and no page, the sheet opens on the networks tab.
    PropertySheet sheet(services_, page_, c.withAuth ? &auth_ : nullptr, c.first);
    EXPECT_EQ(sheet.Current(), c.expected);
  }
}

// ---- Leaving the networks page ----

TEST_F(Sheet, LeavingTheNetworksPageHandsBackOnlyAChange) {
  PropertySheet sheet(services_, page_, &auth_);
  // No change: nothing handed back, no pass, no disconnect.
  ASSERT_TRUE(sheet.SelectTab(SheetTab::Information));
  ASSERT_TRUE(sheet.SelectTab(SheetTab::WirelessNetworks));
  // Leaving the networks page with no edit calls neither the pass hook nor the driver.
  EXPECT_TRUE(events_.empty());
  EXPECT_EQ(Disconnects(), 0);

  EditNetworks();
  // Leaving with an edit hands it back once: one "pass", the new order in the key, one disconnect,
  // and the page no longer counts as changed.
  ASSERT_TRUE(sheet.SelectTab(SheetTab::Status));
  EXPECT_EQ(events_, (std::vector<std::string>{"pass"}));
  EXPECT_EQ(Saved(), (std::vector<std::string>{"OfficeWEP", "CafeOpen"}));
  EXPECT_EQ(Disconnects(), 1);
  EXPECT_FALSE(page_.Changed());
  // Leaving another tab hands nothing back.
  ASSERT_TRUE(sheet.SelectTab(SheetTab::Information));
  // Still only the one "pass": moving between other tabs never hands back.
  EXPECT_EQ(events_.size(), 1u);
  // Nor does OK with nothing changed since.
  EXPECT_TRUE(sheet.Ok());
  // OK adds only "save". The page is unchanged since the hand-back, so there is no second "pass".
  EXPECT_EQ(events_, (std::vector<std::string>{"pass", "save"}));
}

TEST_F(Sheet, ABusyHandBackStillSwitchesAndOkTriesAgain) {
  PropertySheet sheet(services_, page_, nullptr);
  EditNetworks();
  {
    // While the holder keeps the profile list held, a hand-back cannot happen and the sheet
    // reports the system as busy.
    station::testing::ProfileListHolder holder;
    holder.Hold();
    // The tab switch still succeeds and shows one busy message; OK shows a second and returns
    // false.
    EXPECT_TRUE(sheet.SelectTab(SheetTab::Status));
    // OK cannot hand back either: the sheet stays open with the edits.
    EXPECT_FALSE(sheet.Ok());
  }
  EXPECT_EQ(sheet.Current(), SheetTab::Status);
  EXPECT_EQ(Messages(),
            (std::vector<std::string>{"Sorry, System is busy.", "Sorry, System is busy."}));
  // The edit survives both failed hand-backs: the page is still changed, the key keeps its old
  // order and there was no pass or disconnect.
  EXPECT_TRUE(page_.Changed());
  EXPECT_TRUE(events_.empty());
  EXPECT_EQ(Disconnects(), 0);
  EXPECT_EQ(Saved(), (std::vector<std::string>{"CafeOpen", "OfficeWEP"}));

  // With the holder released at the end of the block, the same OK now hands the edit back. There
  // is no "save" because this sheet has no authentication page.
  EXPECT_TRUE(sheet.Ok());
  EXPECT_EQ(events_, (std::vector<std::string>{"pass"}));
  EXPECT_EQ(Saved(), (std::vector<std::string>{"OfficeWEP", "CafeOpen"}));
}

// ---- The authentication page ----

TEST_F(Sheet, LeavingTheAuthenticationPageAsksToSaveModifiedEdits) {
  struct Case {
    const char* name;
    bool askSave, modified;
    MessageBoxAnswer answer;
    bool validates;
    bool switched;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"unmodified", true, false, MessageBoxAnswer::Yes, true, true, {}},
      {"not asking", false, true, MessageBoxAnswer::Yes, true, true, {}},
      {"yes", true, true, MessageBoxAnswer::Yes, true, true, {"validate"}},
      {"yes, refused", true, true, MessageBoxAnswer::Yes, false, false, {"validate"}},
      {"no", true, true, MessageBoxAnswer::No, true, true, {"show"}},
  };
  // Each case builds a fresh sheet on the shared `auth_` and `services_`. Message boxes are
  // counted from `boxes` so earlier cases' boxes are ignored.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events_.clear();
    auth_.askSave = c.askSave;
    auth_.modified = c.modified;
    auth_.validates = c.validates;
    const size_t boxes = services_.window.MessageBoxes().size();
    // A question is asked only when the page both asks to save and is modified. An answer is
    // scripted only then, so an unused answer cannot reach a later case.
    const bool asked = c.askSave && c.modified;
    if (asked) services_.window.ScriptMessageBoxAnswer(c.answer);
    PropertySheet sheet(services_, page_, &auth_, SheetTab::Authentication);
    EXPECT_EQ(sheet.SelectTab(SheetTab::Information), c.switched);
    EXPECT_EQ(sheet.Current(), c.switched ? SheetTab::Information : SheetTab::Authentication);
    EXPECT_EQ(events_, c.events);
    // ASSERT rather than EXPECT, so `back()` below is read only when a new box was shown.
    ASSERT_EQ(services_.window.MessageBoxes().size(), boxes + (asked ? 1 : 0));
    if (asked) {
      const auto& box = services_.window.MessageBoxes().back();
      EXPECT_EQ(box.text, kQuestion);
      EXPECT_EQ(box.title, "Wireless Connection");
      EXPECT_EQ(box.kind, MessageBoxKind::YesNo);
      EXPECT_EQ(box.icon, MessageBoxIcon::Question);
    }
  }
}

TEST_F(Sheet, OkAsksThenHandsBackThenSavesTheAuthenticationProfiles) {
  struct Case {
    const char* name;
    bool modified;
    MessageBoxAnswer answer;
    bool validates, saves;
    bool closes;
    std::vector<std::string> events;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"nothing modified", false, MessageBoxAnswer::Yes, true, true, true, {"pass", "save"}, {}},
      {"yes",
       true,
       MessageBoxAnswer::Yes,
       true,
       true,
       true,
       {"validate", "pass", "save"},
       {kQuestion}},
      // No keeps the page as it is; the store is written all the same.
      {"no", true, MessageBoxAnswer::No, true, true, true, {"pass", "save"}, {kQuestion}},
      {"a refused save keeps the sheet open",
       true,
       MessageBoxAnswer::Yes,
       false,
       true,
       false,
       {"validate"},
       {kQuestion}},
      {"the store cannot be written",
       false,
       MessageBoxAnswer::Yes,
       true,
       false,
       true,
       {"pass", "save"},
       {"Sorry, failed to save profile!"}},
  };
  // Each case edits a freshly opened page, because an earlier case's hand-back leaves its page
  // unchanged and OK would have nothing to hand back.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events_.clear();
    const size_t boxes = services_.window.MessageBoxes().size();
    auth_.modified = c.modified;
    auth_.validates = c.validates;
    auth_.saves = c.saves;
    WirelessNetworksPage page(services_, {});
    ASSERT_TRUE(page.Open());
    page.SelectPreferred(1);
    ASSERT_EQ(page.MoveUp(), WirelessNetworksPage::EditResult::Done);
    if (c.modified) services_.window.ScriptMessageBoxAnswer(c.answer);
    PropertySheet sheet(services_, page, &auth_);
    EXPECT_EQ(sheet.Ok(), c.closes);
    EXPECT_EQ(events_, c.events);
    // Only the messages this case added, e.g. {kQuestion} for "yes" and nothing for "nothing
    // modified".
    const auto all = Messages();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(boxes), all.end()),
              c.messages);
    // A refused save keeps the network edits on the page for the next OK.
    EXPECT_EQ(page.Changed(), !c.closes);
    // The save-failure message is shown without an icon.
    if (!c.saves) {
      EXPECT_EQ(services_.window.MessageBoxes().back().icon, MessageBoxIcon::None);
    }
  }
}

TEST_F(Sheet, CancelDropsTheNetworkEditsAndStillWritesTheAuthenticationStore) {
  for (MessageBoxAnswer answer : {MessageBoxAnswer::Yes, MessageBoxAnswer::No}) {
    SCOPED_TRACE(answer == MessageBoxAnswer::Yes ? "yes" : "no");
    events_.clear();
    auth_.modified = true;
    WirelessNetworksPage page(services_, {});
    ASSERT_TRUE(page.Open());
    page.SelectPreferred(1);
    // Removing row 1 gives the page a change that Cancel must drop.
    ASSERT_EQ(page.Remove(), WirelessNetworksPage::EditResult::Done);
    services_.window.ScriptMessageBoxAnswer(answer);
    PropertySheet sheet(services_, page, &auth_);
    // Cancel closes the sheet after either answer. It validates only on Yes but always asks the
    // authentication page to save its store.
    EXPECT_TRUE(sheet.Cancel());
    const std::vector<std::string> expected = answer == MessageBoxAnswer::Yes
                                                  ? std::vector<std::string>{"validate", "save"}
                                                  : std::vector<std::string>{"save"};
    EXPECT_EQ(events_, expected);
    EXPECT_FALSE(page.Changed());
    // Nothing is left to hand back: Cancel dropped the removal rather than deferring it.
    EXPECT_EQ(page.HandBack(), WirelessNetworksPage::HandBackResult::NothingToDo);
    EXPECT_EQ(Saved(), (std::vector<std::string>{"CafeOpen", "OfficeWEP"}));
    // The key and the configuration both still hold two profiles, and there is no disconnect, so
    // the removal reached neither.
    EXPECT_EQ(services_.config.CountStored(), 2u);
    EXPECT_EQ(Disconnects(), 0);
  }
}

// ---- Texts ----

TEST_F(Sheet, RelabelTakesTheTextsOfTheNewLanguage) {
  PropertySheet sheet(services_, page_, &auth_);
  // A language file with a German section that has entries for only some texts. Texts with no
  // entry keep their English form.
  const auto path = platform::MachineRoot() / "Wlan.ini";
  ASSERT_TRUE(platform::WriteFileWhole(path,
                                       "[Languages]\nLanguage-1=English\nLanguage-2=Deutsch\n"
                                       "[Deutsch]\nDlgTitle=Drahtlose Verbindung\nTab3=Info\n"
                                       "IDCANCEL=Abbrechen\nIDC_SAVE_FAILED=Fehlgeschlagen\n"));
  ASSERT_TRUE(common::Languages().Open(path, common::kLanguageListSection));
  common::Languages().SetCurrent("Deutsch");
  // Relabel rereads every text from the current language: the title and Cancel change, while OK
  // has no entry and stays "OK".
  sheet.Relabel();
  EXPECT_EQ(sheet.State().title.text, "Drahtlose Verbindung");
  EXPECT_EQ(sheet.State().cancel.text, "Abbrechen");
  EXPECT_EQ(sheet.State().ok.text, "OK");
  // Only the fourth tab has an entry in the German section, so only it changes, to "Info".
  EXPECT_EQ(Labels(sheet),
            (std::vector<std::string>{"Wireless Network", "Advance", "Authentication", "Info"}));
  auth_.saves = false;
  // A failed save after the switch uses the German message and the German title.
  EXPECT_TRUE(sheet.Cancel());
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Fehlgeschlagen"}));
  EXPECT_EQ(services_.window.MessageBoxes().back().title, "Drahtlose Verbindung");
}

}  // namespace
}  // namespace station::ui
