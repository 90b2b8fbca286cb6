/*
 * Drives AuthPage on a temporary machine with a fake window system. Each test checks what the page
 * puts in its control states, which message boxes it shows, and what reaches the in-memory
 * AuthProfileList and the stored profiles. Data goes in through Store, which writes the store and
 * reads it back, so records look as loaded. A page comes from Open or OpenAt, and answers to
 * questions are scripted on the fake window before the call that asks. Network references come
 * from two Configurations that tests fill before opening the page. The sheet tests wrap the page
 * in a PropertySheet to check leaving the tab and closing it.
 */
#include "station/auth/auth_page.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/language_file.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "platform/testing/fake_window_system.h"
#include "platform/testing/hold_on_thread.h"
#include "platform/testing/temp_machine.h"
#include "station/auth/auth_store.h"
#include "station/auth/test_support.h"
#include "station/ui/property_sheet.h"
#include "station/ui/testing/dialog_testing.h"
#include "station/ui/wireless_networks_page.h"

namespace station::auth {
namespace {

using platform::MessageBoxAnswer;
using platform::MessageBoxIcon;
using platform::MessageBoxKind;
using platform::RegRoot;
using Bytes = std::vector<uint8_t>;

// ExpectPlainBox and ExpectQuestion require this title on every box. The texts test shows a
// language file's DlgTitle replacing it.
constexpr const char* kTitle = "Wireless Connection";
// Two different expiries let the certificate tests tell a stored certificate from a newly picked
// one by the short date the page shows.
constexpr uint64_t kExpiry2030 = 135380160000000000;  // 2030-01-02 00:00 UTC as a FILETIME
constexpr uint64_t kExpiry2031 = 135695520000000000;  // 2031-01-02 00:00 UTC

// Starts from a default AuthProfile, so every other field keeps its default. The Delete tests show
// that means type 4 and user name "My Name".
AuthProfile Named(std::string_view name, uint8_t type = kEapMd5) {
  AuthProfile p;
  p.SetName(name);
  p.nAuthenType = type;
  return p;
}

// Home: MD5 with a password; CorpTLS: a client certificate; CorpPEAP: a password and a chosen
// root; Guest: LEAP without user name or password.
std::vector<AuthProfile> Sample() {
  AuthProfile home = Named("Home");
  home.pUserName = "bob";
  home.pUserPW = "hunter2";
  AuthProfile tls = Named("CorpTLS", kEapTls);
  tls.pUserName = "bob@corp";
  tls.bUseClientCert = 1;
  tls.pIssuedTo = "bob@corp.example";
  tls.pIssuedBy = "Corp Issuing CA";
  // SnLen matches the three serial bytes. A TLS record without a serial reads as modified as soon
  // as it is shown, so the sample gives it one.
  tls.pSN = Bytes{0x10, 0x32, 0x54};
  tls.SnLen = 3;
  tls.ExpireOn = kExpiry2030;
  AuthProfile peap = Named("CorpPEAP", kEapPeap);
  peap.pUserName = "carol";
  peap.pUserPW = "pa55word";
  peap.bValidateSrvCert = 1;
  peap.bAllowInterCert = 1;
  // The one root here is what the properties test later replaces, dropping the roots not marked as
  // chosen.
  peap.TrustedRoots = std::vector<TrustedRoot>{{"Corp Root", {0x01, 0x02}}};
  AuthProfile guest = Named("Guest", kEapLeap);
  // Removed here, but Store reads the store back and a loaded record always carries a user name.
  // The IsModified test therefore resets it again in the list itself.
  guest.pUserName.reset();
  return {home, tls, peap, guest};
}

// Keeps list order, so the result can be compared directly with the page's profiles.items.
std::vector<std::string> Names(const std::vector<AuthProfile>& profiles) {
  std::vector<std::string> names;
  for (const AuthProfile& p : profiles) names.push_back(p.Name());
  return names;
}

// A stored wireless profile naming `authName`. With dot1x false its name makes no claim, because
// NetworksNaming only counts profiles with 802.1X on.
WirelessProfile Network(std::string_view ssid, std::string_view authName, bool dot1x = true) {
  WirelessProfile p;
  p.SetSsid(ssid);
  p.stored = 1;
  p.dot1x = dot1x ? 1 : 0;
  p.SetAuthProfileName(authName);
  return p;
}

// Member order matters: refs_ holds references to live_ and working_, so it is declared after
// them. page_ is declared last, so it is destroyed before the window, list and references it
// points at.
class AuthPageTest : public ::testing::Test {
 protected:
  // The texts test opens a language file into the global Languages(), and later tests expect the
  // built-in English texts again.
  void TearDown() override { common::Languages() = common::LanguageFile(); }

  // Stores `profiles` and loads them into the page's list, as linkwell does at start.
  void Store(const std::vector<AuthProfile>& profiles) {
    // The round trip through the store gives records what loading adds, such as an empty
    // TrustedRoots list, which several expected records must repeat.
    ASSERT_TRUE(WriteAuthProfiles(profiles));
    ASSERT_TRUE(list_.Assign(ReadAuthProfiles()));
  }
  AuthPage& Open() {
    // emplace destroys the previous page first, so each row of a table gets a fresh page built on
    // the same list. Init adds a "Default" record only when the list is empty.
    page_.emplace(*window_, list_, &refs_);
    page_->Init();
    return *page_;
  }
  // Opens the page on the sample and shows the profile named `name`.
  AuthPage& OpenAt(std::string_view name) {
    AuthPage& page = Open();
    // On a freshly opened page nothing is modified, so this selection never asks a question. A
    // name that is not in the list gives -1, which SelectProfile ignores.
    page.SelectProfile(IndexOf(name));
    EXPECT_EQ(page.State().nameEdit.text, name);
    return page;
  }
  int IndexOf(std::string_view name) {
    const auto names = Names(list_.Records());
    auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
  }
  AuthProfile Record(std::string_view name) {
    // When the name is missing the expectation fails, but a default record is returned so the rest
    // of the test can still run.
    auto found = list_.Find(name);
    EXPECT_TRUE(found) << name;
    return found.value_or(AuthProfile());
  }
  std::vector<AuthProfile> Stored() { return ReadAuthProfiles(); }
  std::optional<uint32_t> AskSaveValue() {
    return platform::RegGetDword(RegRoot::CurrentUser, common::kSettingsKey, kAskSaveProfileValue);
  }
  void SetAskSaveValue(uint32_t v) {
    ASSERT_TRUE(
        platform::RegPutDword(RegRoot::CurrentUser, common::kSettingsKey, kAskSaveProfileValue, v));
  }
  const std::vector<platform::testing::FakeWindowSystem::MessageBoxCall>& Boxes() {
    return window_->MessageBoxes();
  }
  // The texts of the boxes shown so far.
  std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& box : Boxes()) texts.push_back(box.text);
    return texts;
  }
  // Must be called before the page call that asks, since the fake window answers the question as
  // it is shown.
  void Answer(MessageBoxAnswer a) { window_->ScriptMessageBoxAnswer(a); }
  // A fresh window system for the next case of a table (the page goes with the old one).
  void ResetWindow() {
    // The page holds a reference to the window it was built with, so it must go before that window
    // is replaced. The new window also starts with no recorded boxes, so Boxes() covers one row
    // only.
    page_.reset();
    window_ = std::make_unique<platform::testing::FakeWindowSystem>();
  }

  platform::testing::TempMachine machine_;
  testing::PlatformTestLibrary library_{true};
  platform::ScopedVirtualClock clock_;
  std::unique_ptr<platform::testing::FakeWindowSystem> window_ =
      std::make_unique<platform::testing::FakeWindowSystem>();
  AuthProfileList list_;
  Configuration live_;     // the connection manager's networks
  Configuration working_;  // the wireless networks page's copy
  // Reads the live configuration and the working copy, so a network added on the networks page
  // counts before it is stored.
  ConfigurationReferences refs_{live_, &working_};
  std::optional<AuthPage> page_;
};

// A plain message is OK-only with no icon; anything else here means the page asked instead of
// told.
void ExpectPlainBox(const platform::testing::FakeWindowSystem::MessageBoxCall& box,
                    std::string_view text) {
  EXPECT_EQ(box.text, text);
  EXPECT_EQ(box.title, kTitle);
  EXPECT_EQ(box.kind, MessageBoxKind::Ok);
  EXPECT_EQ(box.icon, MessageBoxIcon::None);
}

// Questions are Yes/No with the question icon, which the scripted answers rely on.
void ExpectQuestion(const platform::testing::FakeWindowSystem::MessageBoxCall& box,
                    std::string_view text) {
  EXPECT_EQ(box.text, text);
  EXPECT_EQ(box.title, kTitle);
  EXPECT_EQ(box.kind, MessageBoxKind::YesNo);
  EXPECT_EQ(box.icon, MessageBoxIcon::Question);
}

// ---- The ask-to-save setting ----

TEST_F(AuthPageTest, AskSaveComesFromTheSettingAndAMissingOneIsCreated) {
  struct Row {
    const char* what;
    std::optional<Bytes> stored;  // nothing: no value (the key is missing too)
    bool keyOnly;                 // the key exists without the value
    bool askSave;
    std::optional<Bytes> after;
  } rows[] = {
      {"no key", std::nullopt, false, true, Bytes{1, 0, 0, 0}},
      {"key without value", std::nullopt, true, true, Bytes{1, 0, 0, 0}},
      {"off", Bytes{0, 0, 0, 0}, false, false, Bytes{0, 0, 0, 0}},
      {"on", Bytes{1, 0, 0, 0}, false, true, Bytes{1, 0, 0, 0}},
      {"any other number", Bytes{7, 0, 0, 0}, false, true, Bytes{7, 0, 0, 0}},
      // Not a DWORD: read as "ask", and left as it is (it is not missing).
      {"two bytes", Bytes{0, 0}, false, true, Bytes{0, 0}},
  };
  // Each row starts with the whole Software tree deleted, so the key and value are missing unless
  // the row puts them back.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    platform::RegKey root;
    ASSERT_EQ(platform::RegOpenKey(RegRoot::CurrentUser, "", &root), platform::RegResult::Ok);
    platform::RegDeleteTree(root, "Software");
    if (row.keyOnly) {
      platform::RegKey key;
      ASSERT_EQ(platform::RegCreateKey(RegRoot::CurrentUser, common::kSettingsKey, &key),
                platform::RegResult::Ok);
    }
    if (row.stored) {
      ASSERT_TRUE(platform::RegPutBinary(RegRoot::CurrentUser, common::kSettingsKey,
                                         kAskSaveProfileValue, *row.stored));
      // Four-byte rows are written again as a DWORD so the value has the DWORD type. The two-byte
      // row stays binary: the page reads it as "ask" and leaves it unchanged because it is not
      // missing.
      if (row.stored->size() == 4) SetAskSaveValue(common::LoadU32(row.stored->data()));
    }
    // askSave is read when the page is built, before Init, so the box's checked state is right
    // from the start.
    AuthPage page(*window_, list_, &refs_);
    EXPECT_EQ(page.AskSave(), row.askSave);
    EXPECT_EQ(page.State().askSaveBox.checked, row.askSave);
    const auto value =
        platform::RegGetValue(RegRoot::CurrentUser, common::kSettingsKey, kAskSaveProfileValue);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->data, *row.after);
    // Only a value the page created itself is known to be a DWORD holding 1. The stored rows keep
    // whatever type they were written with.
    if (!row.stored) {
      EXPECT_EQ(value->type, platform::REG_DWORD);
    }
  }
}

TEST_F(AuthPageTest, TheAskSaveBoxWritesTheSettingButNeverCreatesItsKey) {
  AuthPage& page = Open();
  page.SetAskSave(false);
  EXPECT_FALSE(page.AskSave());
  EXPECT_FALSE(page.State().askSaveBox.checked);
  EXPECT_EQ(AskSaveValue(), 0u);
  page.SetAskSave(true);
  EXPECT_EQ(AskSaveValue(), 1u);

  platform::RegKey root;
  ASSERT_EQ(platform::RegOpenKey(RegRoot::CurrentUser, "", &root), platform::RegResult::Ok);
  // With the settings key gone, SetAskSave still changes the page's state, but the key must not be
  // recreated.
  ASSERT_EQ(platform::RegDeleteTree(root, common::kSettingsKey), platform::RegResult::Ok);
  page.SetAskSave(false);
  EXPECT_FALSE(page.AskSave());
  platform::RegKey key;
  EXPECT_EQ(platform::RegOpenKey(RegRoot::CurrentUser, common::kSettingsKey, &key),
            platform::RegResult::NotFound);
}

// ---- Initialisation and layout ----

TEST_F(AuthPageTest, InitPutsADefaultProfileAtTheHeadOfAnEmptyList) {
  // With an empty list, Init's "Default" carries user name "Default". Add's profiles and the one
  // made after deleting the last profile carry "My Name" instead.
  AuthPage& page = Open();
  ASSERT_EQ(Names(list_.Records()), std::vector<std::string>{"Default"});
  const AuthProfile d = Record("Default");
  EXPECT_EQ(d.nAuthenType, kEapMd5);
  EXPECT_EQ(d.pUserName, "Default");
  EXPECT_EQ(page.State().types.items,
            (std::vector<std::string>{"MD5-Challenge", "TLS", "Protected EAP", "LEAP"}));
  EXPECT_EQ(page.State().profiles.items, std::vector<std::string>{"Default"});
  EXPECT_EQ(page.State().profiles.selection, 0);
  EXPECT_EQ(page.State().nameEdit.text, "Default");
  EXPECT_EQ(page.State().userEdit.text, "Default");
  EXPECT_EQ(page.State().types.selection, kTypeMd5Position);
  EXPECT_FALSE(page.IsModified());

  // The record made by Init exists only in memory until SaveProfiles writes the whole list.
  ASSERT_TRUE(page.SaveProfiles());
  const auto stored = Stored();
  ASSERT_EQ(Names(stored), std::vector<std::string>{"Default"});
  EXPECT_EQ(stored[0].pUserName, "Default");
}

TEST_F(AuthPageTest, InitListsTheStoredProfilesAndShowsTheFirst) {
  Store(Sample());
  AuthPage& page = Open();
  EXPECT_EQ(page.State().profiles.items,
            (std::vector<std::string>{"Home", "CorpTLS", "CorpPEAP", "Guest"}));
  EXPECT_EQ(page.State().profiles.selection, 0);
  EXPECT_EQ(page.State().nameEdit.text, "Home");
  EXPECT_EQ(page.State().userEdit.text, "bob");
  // The password is shown through PasswordText, never through the password edit's own text.
  EXPECT_EQ(page.PasswordText(), "hunter2");
  EXPECT_EQ(list_.Size(), 4u);
  EXPECT_FALSE(page.IsModified());
}

struct Layout {
  bool properties;       // Properties shown and enabled
  bool certBox;          // "Use client certificate" shown and checked (never enabled)
  bool select;           // Select shown and enabled
  bool passwordEnabled;  // the password edit
  bool certInfo;         // the certificate group and its texts shown
  int kind;              // PropertiesKind
};

// The client-certificate box is never enabled. Its checked state follows the type alone (on for
// TLS), so the user cannot set it apart from the type.
void ExpectLayout(const AuthPage& page, const Layout& want) {
  const AuthPage::Controls& c = page.State();
  EXPECT_EQ(c.propertiesButton.visible, want.properties);
  EXPECT_EQ(c.propertiesButton.enabled, want.properties);
  EXPECT_EQ(c.clientCertBox.visible, want.certBox);
  EXPECT_EQ(c.clientCertBox.checked, want.certBox);
  EXPECT_FALSE(c.clientCertBox.enabled);
  EXPECT_EQ(c.selectButton.visible, want.select);
  EXPECT_EQ(c.selectButton.enabled, want.select);
  EXPECT_EQ(c.passwordEdit.enabled, want.passwordEnabled);
  for (const ControlState* info :
       {&c.certGroup, &c.issuedToLabel, &c.issuedToText, &c.issuedByLabel, &c.issuedByText,
        &c.expiryLabel, &c.expiryText}) {
    EXPECT_EQ(info->visible, want.certInfo);
  }
  EXPECT_EQ(page.PropertiesKind(), want.kind);
}

TEST_F(AuthPageTest, EachTypeShowsItsControlsWhenShownAndWhenChosen) {
  struct Row {
    const char* profile;  // a stored profile of the type
    int position;
    Layout layout;
  } rows[] = {
      {"Home", kTypeMd5Position, {false, false, false, true, false, 0}},
      {"CorpTLS", kTypeTlsPosition, {true, true, true, false, true, 1}},
      {"CorpPEAP", kTypePeapPosition, {true, false, false, true, false, 2}},
      {"Guest", kTypeLeapPosition, {false, false, false, true, false, 0}},
  };
  Store(Sample());
  AuthPage& page = Open();
  // The first loop checks the layout built from each loaded record, through SelectProfile and
  // ShowProfile.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.profile);
    page.SelectProfile(IndexOf(row.profile));
    EXPECT_EQ(page.State().types.selection, row.position);
    ExpectLayout(page, row.layout);
  }
  // The same layouts follow a change of the type on one profile, in every order.
  page.SelectProfile(IndexOf("Home"));
  // Two passes make each layout follow the one before it, including LEAP back to MD5, so no
  // control the previous type showed may linger.
  for (int pass = 0; pass < 2; ++pass) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string("chosen ") + row.profile);
      page.SelectType(row.position);
      EXPECT_EQ(page.State().types.selection, row.position);
      ExpectLayout(page, row.layout);
    }
  }
  // After the loop the selected type is LEAP. A position outside kEapTypeList must leave the
  // selection and layout as they were.
  page.SelectType(7);  // not in the list: nothing changes
  EXPECT_EQ(page.State().types.selection, kTypeLeapPosition);
}

TEST_F(AuthPageTest, ALoadedTypeTheListDoesNotOfferKeepsItsTypeAndTheRestrictedLayout) {
  // kEapDefenderToken has no entry in kEapTypeList, so the type list shows no selection. The page
  // still keeps the loaded type in pageType_.
  AuthProfile token = Named("Token", kEapDefenderToken);
  token.pUserName = "tok";
  token.pUserPW = "pin";
  Store({token});
  AuthPage& page = Open();
  EXPECT_EQ(page.State().types.selection, -1);
  ExpectLayout(page, {false, false, false, true, false, 0});
  EXPECT_FALSE(page.IsModified());
  page.SetUserText("tok2");
  // Saving writes pageType_ back, so an edit to another field keeps the unlisted type instead of
  // turning it into the MD5 of position 0.
  ASSERT_TRUE(page.ValidateAndApply());
  EXPECT_EQ(Record("Token").nAuthenType, kEapDefenderToken);
}

TEST_F(AuthPageTest, ChangingTheTypeForcesTheClientCertificateFlag) {
  Store(Sample());
  AuthPage& page = OpenAt("CorpTLS");
  page.SelectType(kTypeMd5Position);
  // MD5 refuses an empty password, and this TLS record has none, so one is typed before saving.
  page.SetPasswordText("md5pass");
  ASSERT_TRUE(page.ValidateAndApply());
  AuthProfile md5 = Record("CorpTLS");
  EXPECT_EQ(md5.nAuthenType, kEapMd5);
  EXPECT_EQ(md5.bUseClientCert, 0u);
  // The certificate stays in the record, so going back to TLS needs no new pick.
  EXPECT_EQ(md5.pIssuedTo, "bob@corp.example");

  // Back on TLS, Save passes the certificate check without a new pick, because the certificate
  // fields stayed in the record and on the page.
  page.SelectType(kTypeTlsPosition);
  ASSERT_TRUE(page.ValidateAndApply());
  EXPECT_EQ(Record("CorpTLS").nAuthenType, kEapTls);
  EXPECT_EQ(Record("CorpTLS").bUseClientCert, 1u);
  ASSERT_TRUE(page.SaveProfiles());
  EXPECT_EQ(Stored()[1].bUseClientCert, 1u);
  // The password typed for MD5 is still on the page when TLS is saved, so it is stored with the
  // TLS record.
  EXPECT_EQ(Stored()[1].pUserPW, "md5pass");
}

// ---- Add ----

TEST_F(AuthPageTest, AddTakesTheFirstFreeGeneratedName) {
  struct Row {
    std::vector<std::string> existing;
    std::string added;
  } rows[] = {
      {{"Default"}, "New Profile 1"},
      {{"Default", "New Profile 1", "New Profile 3"}, "New Profile 2"},
      {{"New Profile 2"}, "New Profile 1"},
      // Names are compared exactly.
      {{"new profile 1", "New Profile 1 "}, "New Profile 1"},
      {{"Default", "New Profile 1", "New Profile 2", "New Profile 3", "New Profile 4",
        "New Profile 5", "New Profile 6", "New Profile 7", "New Profile 8"},
       "New Profile 9"},
      {{"New Profile 1", "New Profile 2", "New Profile 3", "New Profile 4", "New Profile 5",
        "New Profile 6", "New Profile 7", "New Profile 8", "New Profile 9"},
       "New Profile 10"},
  };
  // Each row rewrites the store and the list, and Open replaces the page. The generated name is
  // the lowest N not taken: with names 1 and 3 taken it is 2, and with names 1 to 9 taken it is
  // 10.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.added);
    std::vector<AuthProfile> profiles;
    for (const std::string& name : row.existing) profiles.push_back(Named(name));
    Store(profiles);
    AuthPage& page = Open();
    ASSERT_TRUE(page.Add());
    std::vector<std::string> want = row.existing;
    want.push_back(row.added);
    EXPECT_EQ(Names(list_.Records()), want);
    EXPECT_EQ(page.State().profiles.items, want);
    // The new profile goes at the end of the list and becomes both the selection and the edited
    // record. Adding asks nothing here because the freshly opened page has no edits.
    EXPECT_EQ(page.State().profiles.selection, static_cast<int>(want.size()) - 1);
    EXPECT_EQ(page.EditedIndex(), static_cast<int>(want.size()) - 1);
    EXPECT_EQ(page.State().nameEdit.text, row.added);
    EXPECT_EQ(page.State().userEdit.text, "My Name");
    EXPECT_EQ(page.State().types.selection, kTypeMd5Position);
    const AuthProfile added = Record(row.added);
    EXPECT_EQ(added.nAuthenType, kEapMd5);
    EXPECT_EQ(added.pUserName, "My Name");
    EXPECT_FALSE(added.pUserPW);
    EXPECT_TRUE(Boxes().empty());

    ASSERT_TRUE(page.SaveProfiles());
    EXPECT_EQ(Names(Stored()), want);
  }
}

TEST_F(AuthPageTest, WithTenProfilesAddShowsTheLimitAndAddsNothing) {
  std::vector<AuthProfile> ten;
  // Ten profiles is where Add refuses. It shows the limit message and leaves the list and the
  // shown profile as they were.
  for (int i = 0; i < 10; ++i) ten.push_back(Named("P" + std::to_string(i)));
  Store(ten);
  AuthPage& page = Open();
  EXPECT_FALSE(page.Add());
  ASSERT_EQ(Boxes().size(), 1u);
  ExpectPlainBox(Boxes()[0], kLimitMessage);
  EXPECT_EQ(list_.Size(), 10u);
  EXPECT_EQ(page.State().profiles.items.size(), 10u);
  EXPECT_EQ(page.State().nameEdit.text, "P0");

  // One fewer: the tenth can be added, and then no more.
  page.SelectProfile(9);
  ASSERT_TRUE(page.Delete());
  ASSERT_TRUE(page.Add());
  EXPECT_FALSE(page.Add());
  EXPECT_EQ(list_.Size(), 10u);
  ASSERT_TRUE(page.SaveProfiles());
  EXPECT_EQ(Stored().size(), 10u);
  EXPECT_EQ(Stored().back().Name(), "New Profile 1");
}

TEST_F(AuthPageTest, AddSkipsNamesThatNetworksStillName) {
  // "Lab" names an authentication profile that no longer exists; a new profile of that name
  // would quietly become Lab's. A network without 802.1X holds no claim.
  live_.MutableProfiles().push_back(Network("Lab", "New Profile 1"));
  working_.MutableProfiles().push_back(Network("Annex", "New Profile 2"));
  live_.MutableProfiles().push_back(Network("Cafe", "New Profile 3", false));
  Store({Named("Default")});
  AuthPage& page = Open();
  // New Profile 1 is named by Lab in live_ and New Profile 2 by Annex in working_, so both are
  // skipped. Cafe names New Profile 3 with 802.1X off, so that name is free.
  ASSERT_TRUE(page.Add());
  EXPECT_EQ(page.State().nameEdit.text, "New Profile 3");
}

TEST_F(AuthPageTest, AddAsksBeforeDroppingUnsavedEdits) {
  struct Row {
    const char* what;
    bool askSave;
    std::optional<MessageBoxAnswer> answer;  // the question asked, and its answer
    std::string user;                        // edited into "Home"
    bool added;
    std::string homeUser;  // Home's record afterwards
    std::vector<std::string> boxes;
  } rows[] = {
      {"yes saves first",
       true,
       MessageBoxAnswer::Yes,
       "alice",
       true,
       "alice",
       {kSaveAndUseQuestion}},
      {"yes with a refused edit stays",
       true,
       MessageBoxAnswer::Yes,
       "",
       false,
       "bob",
       {kSaveAndUseQuestion, kUserLengthMessage}},
      {"no drops the edit",
       true,
       MessageBoxAnswer::No,
       "alice",
       true,
       "bob",
       {kSaveAndUseQuestion}},
      {"asking is off", false, std::nullopt, "alice", true, "bob", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ResetWindow();
    // The setting must be written before Open, since the page reads it only when it is built.
    SetAskSaveValue(row.askSave ? 1 : 0);
    Store(Sample());
    AuthPage& page = Open();
    page.SetUserText(row.user);
    if (row.answer) Answer(*row.answer);
    // A Yes runs the full Save checks first. An empty user name fails them, so Add stops, Home's
    // record keeps "bob", and the page stays on Home with the empty edit.
    EXPECT_EQ(page.Add(), row.added);
    EXPECT_EQ(BoxTexts(), row.boxes);
    if (row.answer) {
      ASSERT_FALSE(Boxes().empty());
      ExpectQuestion(Boxes()[0], kSaveAndUseQuestion);
    }
    EXPECT_EQ(list_.Size(), row.added ? 5u : 4u);
    EXPECT_EQ(Record("Home").pUserName, row.homeUser);
    if (!row.added) {
      EXPECT_EQ(page.State().nameEdit.text, "Home");
      EXPECT_EQ(page.State().userEdit.text, row.user);  // the edit is still there to correct
    }
  }
}

// ---- Delete ----

TEST_F(AuthPageTest, DefaultIsNeverDeleted) {
  Store({Named("Default"), Named("Work")});
  AuthPage& page = Open();
  // An edit is made so that the refusal is shown to come before any unsaved-edits question: no box
  // appears at all.
  page.SetUserText("changed");
  EXPECT_FALSE(page.Delete());
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Names(list_.Records()), (std::vector<std::string>{"Default", "Work"}));
  // A Default renamed on the page (not saved) is still Default.
  page.SetNameText("Other");
  EXPECT_FALSE(page.Delete());
  EXPECT_EQ(list_.Size(), 2u);
}

TEST_F(AuthPageTest, DeleteShowsTheFollowingProfileOrTheFirst) {
  struct Row {
    std::vector<std::string> before;
    std::string deleted;
    std::vector<std::string> after;
    std::string shown;
  } rows[] = {
      {{"Default", "A", "B", "C"}, "A", {"Default", "B", "C"}, "B"},
      {{"Default", "A", "B", "C"}, "C", {"Default", "A", "B"}, "Default"},
      {{"A", "Default"}, "A", {"Default"}, "Default"},
      // The last non-default profile leaves Default selected.
      {{"Default", "Work"}, "Work", {"Default"}, "Default"},
  };
  // Deleting A shows B, the entry that followed it. Deleting C, the last entry, shows the first
  // entry. Deleting the first entry shows what moves into position 0.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.deleted);
    std::vector<AuthProfile> profiles;
    for (const std::string& name : row.before) profiles.push_back(Named(name));
    Store(profiles);
    AuthPage& page = Open();
    page.SelectProfile(IndexOf(row.deleted));
    ASSERT_TRUE(page.Delete());
    EXPECT_EQ(Names(list_.Records()), row.after);
    EXPECT_EQ(page.State().profiles.items, row.after);
    EXPECT_EQ(page.State().nameEdit.text, row.shown);
    EXPECT_EQ(page.State().profiles.selection, IndexOf(row.shown));
    ASSERT_TRUE(page.SaveProfiles());
    EXPECT_EQ(Names(Stored()), row.after);
  }
}

TEST_F(AuthPageTest, DeletingTheOnlyProfileMakesANewDefault) {
  AuthProfile work = Named("Work", kEapPeap);
  work.pUserName = "w";
  work.pUserPW = "secret";
  Store({work});
  AuthPage& page = Open();
  ASSERT_TRUE(page.Delete());
  ASSERT_EQ(Names(list_.Records()), std::vector<std::string>{"Default"});
  // The Default made here is a plain default record. It differs from Init's Default, whose user
  // name is "Default".
  EXPECT_EQ(Record("Default"), AuthProfile());  // type 4, user name "My Name"
  EXPECT_EQ(page.State().profiles.selection, 0);
  EXPECT_EQ(page.State().nameEdit.text, "Default");
  EXPECT_EQ(page.State().types.selection, kTypeMd5Position);
  EXPECT_EQ(page.PasswordText(), "");
  ASSERT_TRUE(page.SaveProfiles());
  // Read back, the record carries an empty root list where the in-memory default has none, so the
  // expected record adds it.
  AuthProfile loaded;  // as loaded back: the data file holds an empty root list for it
  loaded.TrustedRoots = std::vector<TrustedRoot>{};
  EXPECT_EQ(Stored(), std::vector<AuthProfile>{loaded});
}

TEST_F(AuthPageTest, DeleteAsksBeforeDroppingUnsavedEdits) {
  struct Row {
    const char* what;
    bool askSave;
    bool edited;
    std::optional<MessageBoxAnswer> answer;
    bool deleted;
  } rows[] = {
      {"yes deletes", true, true, MessageBoxAnswer::Yes, true},
      {"no keeps the profile and the edit", true, true, MessageBoxAnswer::No, false},
      {"nothing edited: no question", true, false, std::nullopt, true},
      {"asking is off", false, true, std::nullopt, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ResetWindow();
    SetAskSaveValue(row.askSave ? 1 : 0);
    Store(Sample());
    AuthPage& page = OpenAt("CorpPEAP");
    // A new password is the only edit, enough for IsModified and the question.
    if (row.edited) page.SetPasswordText("new-pass");
    if (row.answer) Answer(*row.answer);
    EXPECT_EQ(page.Delete(), row.deleted);
    if (row.answer) {
      ASSERT_EQ(Boxes().size(), 1u);
      ExpectQuestion(Boxes()[0], kDeleteModifiedQuestion);
    } else {
      EXPECT_TRUE(Boxes().empty());
    }
    EXPECT_EQ(IndexOf("CorpPEAP") >= 0, !row.deleted);
    if (!row.deleted) {
      EXPECT_EQ(page.State().nameEdit.text, "CorpPEAP");
      // After a No the page keeps the profile and the unsaved password, while the record still
      // holds the old one.
      EXPECT_EQ(page.PasswordText(), "new-pass");
      EXPECT_EQ(Record("CorpPEAP").pUserPW, "pa55word");
    }
  }
}

TEST_F(AuthPageTest, AProfileNetworksUseIsNotDeleted) {
  struct Row {
    const char* what;
    std::vector<WirelessProfile> live, working;
    bool deleted;
    std::string message;
  } rows[] = {
      {"stored network",
       {Network("Office", "CorpPEAP")},
       {},
       false,
       "The profile \"CorpPEAP\" is used by these wireless networks: \"Office\".\nChange their "
       "authentication profile first."},
      {"network added on the networks page",
       {},
       {Network("Annex", "CorpPEAP"), Network("Office", "CorpPEAP")},
       false,
       "The profile \"CorpPEAP\" is used by these wireless networks: \"Annex\", \"Office\".\n"
       "Change their authentication profile first."},
      {"802.1X off", {Network("Office", "CorpPEAP", false)}, {}, true, ""},
      {"another profile", {Network("Office", "CorpTLS")}, {}, true, ""},
      // Names are compared exactly.
      {"other case", {Network("Office", "corppeap")}, {}, true, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ResetWindow();
    // The networks are set before Store and OpenAt, so the references the page asks already see
    // them.
    live_.MutableProfiles().assign(row.live.begin(), row.live.end());
    working_.MutableProfiles().assign(row.working.begin(), row.working.end());
    Store(Sample());
    AuthPage& page = OpenAt("CorpPEAP");
    // A network whose 802.1X is off, a network naming another profile, or a name differing only in
    // case does not block Delete. Each network that uses the profile puts its quoted SSID in the
    // message, separated by commas and in list order.
    EXPECT_EQ(page.Delete(), row.deleted);
    EXPECT_EQ(IndexOf("CorpPEAP") >= 0, !row.deleted);
    if (row.message.empty()) {
      EXPECT_TRUE(Boxes().empty());
    } else {
      ASSERT_EQ(Boxes().size(), 1u);
      ExpectPlainBox(Boxes()[0], row.message);
      EXPECT_EQ(page.State().nameEdit.text, "CorpPEAP");
    }
  }
}

TEST_F(AuthPageTest, WhileTheNetworkListIsLockedDeleteAndRenameAreRefused) {
  Store(Sample());
  AuthPage& page = OpenAt("CorpPEAP");
  platform::testing::HoldOnThread holder;
  // Another thread takes the profile-list lock and keeps it until Release, so the live
  // configuration cannot be read and NetworksUsing gives nothing.
  holder.Start([](const std::function<void()>& held) {
    ASSERT_TRUE(LockProfileList(0));
    held();
    UnlockProfileList();
  });
  // Without the list of networks, both Delete and a rename are refused with kBusyMessage, one box
  // each, and the list keeps its names.
  EXPECT_FALSE(page.Delete());
  page.SetNameText("Corp");
  EXPECT_FALSE(page.ValidateAndApply());
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kBusyMessage, kBusyMessage}));
  EXPECT_EQ(Names(list_.Records()),
            (std::vector<std::string>{"Home", "CorpTLS", "CorpPEAP", "Guest"}));
  // Edits that keep the name need no lock.
  page.SetNameText("CorpPEAP");
  page.SetUserText("dave");
  EXPECT_TRUE(page.ValidateAndApply());
  EXPECT_EQ(Record("CorpPEAP").pUserName, "dave");
  holder.Release();
  // With the lock released and no network naming CorpPEAP, the same rename now goes through.
  page.SetNameText("Corp");
  EXPECT_TRUE(page.ValidateAndApply());
}

TEST_F(AuthPageTest, DeleteFailsWhenTheEditedRecordIsNoLongerThere) {
  Store(Sample());
  AuthPage& page = OpenAt("CorpPEAP");
  // Someone else renamed the record the page shows.
  ASSERT_TRUE(list_.Replace(2, Named("Elsewhere")));
  EXPECT_FALSE(page.Delete());
  ASSERT_EQ(Boxes().size(), 1u);
  ExpectPlainBox(Boxes()[0], kDeleteFailedMessage);
  EXPECT_EQ(list_.Size(), 4u);
  // Save cannot apply to it either.
  page.SetUserText("x");
  EXPECT_FALSE(page.ValidateAndApply());
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kDeleteFailedMessage, kSaveFailedMessage}));
  EXPECT_EQ(Record("Elsewhere").pUserName, "My Name");
}

// ---- Save (ValidateAndApply) ----

TEST_F(AuthPageTest, SaveChecksInOrderAndKeepsTheEditsOnARefusal) {
  const std::string n16 = "日本語日本a";   // 16 bytes, 6 characters
  const std::string n18 = "日本語日本語";  // 18 bytes, 6 characters
  const std::string u16 = "éééééééé";      // 16 bytes
  const std::string u17 = "ééééééééx";     // 17 bytes
  const std::string p18 = "パスワード日";  // 18 bytes
  struct Row {
    const char* what;
    std::string name;
    int type;
    std::string user, password;
    bool pickCert;
    std::string message;  // empty: accepted
  } rows[] = {
      {"empty name", "", kTypeMd5Position, "bob", "pw", false, kNameLengthMessage},
      {"17 bytes of name", std::string(17, 'n'), kTypeMd5Position, "bob", "pw", false,
       kNameLengthMessage},
      {"6 characters in 18 bytes", n18, kTypeMd5Position, "bob", "pw", false, kNameLengthMessage},
      {"NUL in the name", std::string("Ho\0me", 5), kTypeMd5Position, "bob", "pw", false,
       kNameLengthMessage},
      {"16 bytes of name", n16, kTypeMd5Position, "bob", "pw", false, ""},
      {"empty user", "Home", kTypeMd5Position, "", "pw", false, kUserLengthMessage},
      {"17 bytes of user", "Home", kTypeMd5Position, u17, "pw", false, kUserLengthMessage},
      {"16 bytes of user", "Home", kTypeMd5Position, u16, "pw", false, ""},
      {"17 bytes of password", "Home", kTypeMd5Position, "bob", std::string(17, 'p'), false,
       kPasswordLengthMessage},
      {"18 bytes of password", "Home", kTypePeapPosition, "bob", p18, false,
       kPasswordLengthMessage},
      {"16 bytes of password", "Home", kTypeLeapPosition, "bob", std::string(16, 'p'), false, ""},
      {"MD5 without password", "Home", kTypeMd5Position, "bob", "", false, kPasswordMissingMessage},
      {"PEAP without password", "Home", kTypePeapPosition, "bob", "", false,
       kPasswordMissingMessage},
      {"LEAP without password", "Home", kTypeLeapPosition, "bob", "", false,
       kPasswordMissingMessage},
      {"TLS without certificate", "Home", kTypeTlsPosition, "bob", "", false, kNeedTlsMessage},
      {"TLS with certificate", "Home", kTypeTlsPosition, "bob", "", true, ""},
      // The order: the first failing check speaks.
      {"name before user", "", kTypeMd5Position, "", "", false, kNameLengthMessage},
      {"user before password", "Home", kTypeMd5Position, "", std::string(17, 'p'), false,
       kUserLengthMessage},
      {"password length before TLS", "Home", kTypeTlsPosition, "bob", std::string(17, 'p'), false,
       kPasswordLengthMessage},
      {"TLS before the name's uniqueness", "CorpPEAP", kTypeTlsPosition, "bob", "", false,
       kNeedTlsMessage},
      {"missing password before uniqueness", "CorpPEAP", kTypeMd5Position, "bob", "", false,
       kPasswordMissingMessage},
  };
  // Each row edits Home on a fresh page and window. The first failing check alone speaks, so each
  // row expects exactly one box or none.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ResetWindow();
    Store(Sample());
    AuthPage& page = Open();  // shows Home
    const AuthProfile before = Record("Home");
    page.SetNameText(row.name);
    page.SelectType(row.type);
    page.SetUserText(row.user);
    page.SetPasswordText(row.password);
    // A row with a subject gives the TLS page a certificate. TLS does not ask for a password,
    // which is why these rows leave it empty.
    if (row.pickCert) page.ApplyCertificate({"bob@home", "Home CA", kExpiry2031, {0x42}});
    const bool accepted = page.ValidateAndApply();
    EXPECT_EQ(accepted, row.message.empty());
    if (!accepted) {
      ASSERT_EQ(Boxes().size(), 1u);
      ExpectPlainBox(Boxes()[0], row.message);
      // On a refusal the record is untouched and every edit stays on the page, still counted as
      // modified, for the user to correct.
      EXPECT_EQ(Record("Home"), before);
      EXPECT_EQ(page.State().nameEdit.text, row.name);
      EXPECT_EQ(page.State().userEdit.text, row.user);
      EXPECT_EQ(page.PasswordText(), row.password);
      EXPECT_TRUE(page.IsModified());
      continue;
    }
    EXPECT_TRUE(Boxes().empty());
    EXPECT_FALSE(page.IsModified());
    // After an accepted Save the page is no longer modified, and the renamed profile shows in the
    // list at its old position 0.
    EXPECT_EQ(page.State().profiles.items[0], row.name);
    ASSERT_TRUE(page.SaveProfiles());
    const AuthProfile stored = Stored()[0];
    EXPECT_EQ(stored.Name(), row.name);
    EXPECT_EQ(stored.pUserName, row.user);
    // Position-to-type mapping: row.type is a list position, and kEapTypeList gives the type that
    // must be stored for it.
    EXPECT_EQ(stored.nAuthenType, kEapTypeList[static_cast<size_t>(row.type)].type);
  }
}

TEST_F(AuthPageTest, ANameOnlyFitsInTheStoredFieldWithItsNul) {
  Store(Sample());
  AuthPage& page = Open();
  const std::string n16 = "日本語日本a";
  page.SetNameText(n16);
  ASSERT_TRUE(page.ValidateAndApply());
  ASSERT_TRUE(page.SaveProfiles());
  // AuthenProf0 holds the first record. Its name field must carry the 16 bytes and then one NUL,
  // so a 16-byte name is the longest that fits.
  const auto raw = platform::RegGetValue(
      RegRoot::CurrentUser, std::string(kAuthProfilesKey) + "\\AuthenProf0", "szProfileName");
  ASSERT_TRUE(raw);
  Bytes want(n16.begin(), n16.end());
  want.push_back(0);
  EXPECT_EQ(raw->data, want);
  EXPECT_EQ(Stored()[0].Name(), n16);
}

TEST_F(AuthPageTest, SaveCopiesThePageIntoTheRecord) {
  Store(Sample());
  AuthPage& page = Open();
  page.SetNameText("Home2");
  page.SelectType(kTypeLeapPosition);
  page.SetUserText("eve");
  page.SetPasswordText("s3cret");
  EXPECT_TRUE(page.IsModified());
  // Name, type, user name and password go into the record together. The list entry is renamed in
  // place and stays selected.
  ASSERT_TRUE(page.ValidateAndApply());
  EXPECT_EQ(page.State().profiles.items,
            (std::vector<std::string>{"Home2", "CorpTLS", "CorpPEAP", "Guest"}));
  EXPECT_EQ(page.State().profiles.selection, 0);
  AuthProfile want = Named("Home2", kEapLeap);
  want.pUserName = "eve";
  want.pUserPW = "s3cret";
  want.TrustedRoots = std::vector<TrustedRoot>{};  // Home's, as it was loaded
  EXPECT_EQ(Record("Home2"), want);

  // A TLS profile saved without a password stores none.
  page.SelectProfile(IndexOf("CorpTLS"));
  // CorpTLS was loaded without a password; an empty password edit must keep it without one.
  page.SetPasswordText("");
  page.SetUserText("bob2");
  ASSERT_TRUE(page.ValidateAndApply());
  ASSERT_TRUE(page.SaveProfiles());
  const auto stored = Stored();
  EXPECT_EQ(stored[0].pUserPW, "s3cret");
  EXPECT_EQ(stored[0].nAuthenType, kEapLeap);
  AuthProfile tls = Sample()[1];
  tls.pUserName = "bob2";
  tls.TrustedRoots = std::vector<TrustedRoot>{};  // as loaded back: the data file has its record
  EXPECT_EQ(stored[1], tls);
  // The TLS record's SaveFlag has the user name, issued-to, issued-by and serial bits and no
  // password bit, matching the record saved without a password.
  const auto flag = platform::RegGetDword(
      RegRoot::CurrentUser, std::string(kAuthProfilesKey) + "\\AuthenProf1", "SaveFlag");
  EXPECT_EQ(flag, kSaveUserName | kSaveIssuedTo | kSaveIssuedBy | kSaveSN);
}

TEST_F(AuthPageTest, AHomonymousNameIsRefusedAndTheOldNameComesBack) {
  Store(Sample());
  AuthPage& page = Open();
  page.SetNameText("CorpTLS");
  page.SetUserText("alice");
  // A name another profile carries is refused. The name edit returns to the stored name while the
  // other edits stay, and the record and the list stay as they were.
  EXPECT_FALSE(page.ValidateAndApply());
  ASSERT_EQ(Boxes().size(), 1u);
  ExpectPlainBox(Boxes()[0], kHomonymousMessage);
  EXPECT_EQ(page.State().nameEdit.text, "Home");
  EXPECT_EQ(page.State().userEdit.text, "alice");
  EXPECT_EQ(Record("Home").pUserName, "bob");
  EXPECT_EQ(Names(list_.Records()),
            (std::vector<std::string>{"Home", "CorpTLS", "CorpPEAP", "Guest"}));
  // Exact comparison: another case is another name.
  page.SetNameText("corptls");
  // Comparison is exact, so "corptls" is a new name. Saving it again afterwards matches the page's
  // own record and is no clash.
  EXPECT_TRUE(page.ValidateAndApply());
  EXPECT_EQ(Record("corptls").pUserName, "alice");
  // Its own name again is no clash.
  page.SetUserText("al");
  EXPECT_TRUE(page.ValidateAndApply());
}

TEST_F(AuthPageTest, AProfileNetworksUseKeepsItsName) {
  live_.MutableProfiles().push_back(Network("Office", "CorpPEAP"));
  Store(Sample());
  AuthPage& page = OpenAt("CorpPEAP");
  page.SetNameText("Corp");
  page.SetUserText("dave");
  // CorpPEAP is used by Office, so the rename is refused and the name edit returns to CorpPEAP.
  // The user edit stays on the page but is not applied.
  EXPECT_FALSE(page.ValidateAndApply());
  ASSERT_EQ(Boxes().size(), 1u);
  ExpectPlainBox(Boxes()[0],
                 "The profile \"CorpPEAP\" is used by these wireless networks: \"Office\".\n"
                 "Change their authentication profile first.");
  EXPECT_EQ(page.State().nameEdit.text, "CorpPEAP");
  EXPECT_EQ(page.State().userEdit.text, "dave");
  EXPECT_EQ(Record("CorpPEAP").pUserName, "carol");
  // The other edits go through under the name the network knows.
  EXPECT_TRUE(page.ValidateAndApply());
  EXPECT_EQ(Record("CorpPEAP").pUserName, "dave");
  ASSERT_TRUE(page.SaveProfiles());
  EXPECT_EQ(Names(Stored()), (std::vector<std::string>{"Home", "CorpTLS", "CorpPEAP", "Guest"}));
}

TEST_F(AuthPageTest, TakingANameNetworksStillHoldIsAskedFirst) {
  // "Lab" names "Legacy", which no profile carries any more.
  live_.MutableProfiles().push_back(Network("Lab", "Legacy"));
  Store(Sample());
  AuthPage& page = Open();
  page.SetNameText("Legacy");
  Answer(MessageBoxAnswer::No);
  // After a No the name stays in the edit, unlike a homonymous name, and no record takes it.
  EXPECT_FALSE(page.ValidateAndApply());
  ASSERT_EQ(Boxes().size(), 1u);
  ExpectQuestion(Boxes()[0],
                 "These wireless networks name an authentication profile \"Legacy\": \"Lab\".\n"
                 "They will use this profile. Do you want to continue?");
  EXPECT_EQ(IndexOf("Legacy"), -1);
  EXPECT_EQ(page.State().nameEdit.text, "Legacy");

  Answer(MessageBoxAnswer::Yes);
  // After a Yes, Home is renamed to "Legacy" in place at position 0, so the Lab network now names
  // this profile.
  EXPECT_TRUE(page.ValidateAndApply());
  EXPECT_EQ(IndexOf("Legacy"), 0);
  EXPECT_EQ(IndexOf("Home"), -1);
}

// ---- Selecting, leaving and closing ----

TEST_F(AuthPageTest, ChoosingAnotherProfileAsksAboutUnsavedEdits) {
  struct Row {
    const char* what;
    bool askSave;
    std::string user;  // edited into Home; "bob" is no edit
    std::optional<MessageBoxAnswer> answer;
    std::string shown;  // the profile shown afterwards
    std::string homeUser;
    std::vector<std::string> boxes;
  } rows[] = {
      {"yes saves and goes",
       true,
       "alice",
       MessageBoxAnswer::Yes,
       "CorpPEAP",
       "alice",
       {kSaveAndUseQuestion}},
      {"yes with a refused edit stays",
       true,
       "",
       MessageBoxAnswer::Yes,
       "Home",
       "bob",
       {kSaveAndUseQuestion, kUserLengthMessage}},
      {"no drops the edit",
       true,
       "alice",
       MessageBoxAnswer::No,
       "CorpPEAP",
       "bob",
       {kSaveAndUseQuestion}},
      {"nothing edited", true, "bob", std::nullopt, "CorpPEAP", "bob", {}},
      {"asking is off", false, "alice", std::nullopt, "CorpPEAP", "bob", {}},
  };
  // Each row opens Home, may edit its user name, and then chooses CorpPEAP. "bob" is Home's own
  // user name, so that row has no edit to ask about.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ResetWindow();
    SetAskSaveValue(row.askSave ? 1 : 0);
    Store(Sample());
    AuthPage& page = Open();
    page.SetUserText(row.user);
    if (row.answer) Answer(*row.answer);
    page.SelectProfile(IndexOf("CorpPEAP"));
    EXPECT_EQ(BoxTexts(), row.boxes);
    if (row.answer) {
      ASSERT_FALSE(Boxes().empty());
      ExpectQuestion(Boxes()[0], kSaveAndUseQuestion);
    }
    // After a refused Yes the selection returns to Home and the empty user edit is kept. In every
    // other row CorpPEAP is shown from its record.
    EXPECT_EQ(page.State().nameEdit.text, row.shown);
    EXPECT_EQ(page.State().profiles.selection, IndexOf(row.shown));
    EXPECT_EQ(Record("Home").pUserName, row.homeUser);
    if (row.shown == "CorpPEAP") {
      EXPECT_EQ(page.State().userEdit.text, "carol");
      EXPECT_EQ(page.PasswordText(), "pa55word");
    } else {
      EXPECT_EQ(page.State().userEdit.text, row.user);
    }
  }
}

// ---- With the property sheet ----

// One opening of the sheet on the authentication tab, with a window system of its own shared by
// the sheet and the page. The networks page is never opened, so it hands nothing back.
struct OpenSheet {
  // Members are built in declaration order: the networks page and the page use services, the
  // adapter wraps the page, and the sheet is built last on all of them. Init runs once they all
  // exist.
  OpenSheet(AuthProfileList& list, NetworkReferences* references)
      : networks(services, [](WirelessProfile*) { return false; }),
        page(services.window, list, references),
        hooks(page),
        sheet(services, networks, &hooks, ui::SheetTab::Authentication) {
    page.Init();
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : services.window.MessageBoxes()) texts.push_back(box.text);
    return texts;
  }

  ui::testing::FakeServices services;
  ui::WirelessNetworksPage networks;
  AuthPage page;
  ui::AuthPageAdapter hooks;
  ui::PropertySheet sheet;
};

TEST_F(AuthPageTest, LeavingTheTabAsksWhenAskingIsOn) {
  struct Row {
    const char* what;
    bool askSave;
    std::string user;
    std::optional<MessageBoxAnswer> answer;
    bool left;
    std::string homeUser;
    std::string pageUser;
  } rows[] = {
      {"yes saves", true, "alice", MessageBoxAnswer::Yes, true, "alice", "alice"},
      {"yes with a refused edit stays", true, "", MessageBoxAnswer::Yes, false, "bob", ""},
      {"no discards", true, "alice", MessageBoxAnswer::No, true, "bob", "bob"},
      {"nothing edited", true, "bob", std::nullopt, true, "bob", "bob"},
      {"asking is off: the edit stays on the page", false, "alice", std::nullopt, true, "bob",
       "alice"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // No ResetWindow here: each row's OpenSheet has its own window system, and the page is built
    // inside it.
    SetAskSaveValue(row.askSave ? 1 : 0);
    Store(Sample());
    OpenSheet open(list_, &refs_);
    open.page.SetUserText(row.user);
    if (row.answer) open.services.window.ScriptMessageBoxAnswer(*row.answer);
    // Leaving the tab asks the sheet's own question, not the page's. A refused Yes keeps the sheet
    // on the authentication tab.
    EXPECT_EQ(open.sheet.SelectTab(ui::SheetTab::WirelessNetworks), row.left);
    EXPECT_EQ(open.sheet.Current(),
              row.left ? ui::SheetTab::WirelessNetworks : ui::SheetTab::Authentication);
    const auto& boxes = open.services.window.MessageBoxes();
    if (row.answer) {
      ASSERT_FALSE(boxes.empty());
      ExpectQuestion(boxes[0], ui::kSaveSettingQuestion);
    } else {
      EXPECT_TRUE(boxes.empty());
    }
    EXPECT_EQ(Record("Home").pUserName, row.homeUser);
    // A No makes the page show the record again, so the edit disappears. With asking off, nothing
    // is asked and the edit simply stays on the page.
    EXPECT_EQ(open.page.State().userEdit.text, row.pageUser);
    // The store is written only when the sheet closes.
    EXPECT_EQ(Stored()[0].pUserName, "bob");
  }
}

TEST_F(AuthPageTest, OkAndCancelAskWhenAskingIsOnAndWriteTheStoreInEveryCase) {
  struct Row {
    const char* what;
    bool ok;  // else Cancel
    bool askSave;
    std::string user;
    std::optional<MessageBoxAnswer> answer;
    bool closed;
    std::optional<std::string> storedUser;  // nothing: the store was not written
  } rows[] = {
      {"OK, yes saves", true, true, "alice", MessageBoxAnswer::Yes, true, "alice"},
      {"OK, no still writes", true, true, "alice", MessageBoxAnswer::No, true, "bob"},
      {"OK, yes with a refused edit stays open", true, true, "", MessageBoxAnswer::Yes, false,
       std::nullopt},
      {"OK, nothing edited", true, true, "bob", std::nullopt, true, "bob"},
      {"OK, asking is off", true, false, "alice", std::nullopt, true, "bob"},
      {"Cancel, yes saves", false, true, "alice", MessageBoxAnswer::Yes, true, "alice"},
      {"Cancel, no still writes", false, true, "alice", MessageBoxAnswer::No, true, "bob"},
      {"Cancel, asking is off", false, false, "alice", std::nullopt, true, "bob"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SetAskSaveValue(row.askSave ? 1 : 0);
    Store(Sample());
    // A profile made in memory earlier (Add, Save) reaches the store only when the sheet closes.
    ASSERT_TRUE(list_.Append(Named("Fresh")));
    OpenSheet open(list_, &refs_);
    open.page.SetUserText(row.user);
    if (row.answer) open.services.window.ScriptMessageBoxAnswer(*row.answer);
    // OK and Cancel both write the store whenever the sheet closes, after a Yes, a No or no
    // question. Only a refused Yes keeps the sheet open and leaves the store as Store wrote it.
    EXPECT_EQ(row.ok ? open.sheet.Ok() : open.sheet.Cancel(), row.closed);
    const auto& boxes = open.services.window.MessageBoxes();
    if (row.answer) {
      ASSERT_FALSE(boxes.empty());
      ExpectQuestion(boxes[0], ui::kSaveSettingQuestion);
    } else {
      EXPECT_TRUE(boxes.empty());
    }
    const auto stored = Stored();
    if (row.storedUser) {
      EXPECT_EQ(Names(stored),
                (std::vector<std::string>{"Home", "CorpTLS", "CorpPEAP", "Guest", "Fresh"}));
      EXPECT_EQ(stored[0].pUserName, row.storedUser);
    } else {
      EXPECT_EQ(Names(stored), (std::vector<std::string>{"Home", "CorpTLS", "CorpPEAP", "Guest"}));
    }
  }
}

TEST_F(AuthPageTest, AFailedWriteOfTheStoreShowsItsMessage) {
  for (const bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    Store(Sample());
    OpenSheet open(list_, &refs_);
    // The first Add is written successfully, so the store is known to work before it is broken.
    ASSERT_TRUE(open.page.Add());
    EXPECT_TRUE(open.page.SaveProfiles());
    ASSERT_TRUE(open.page.Add());
    // An old count the store cannot read makes the write fail.
    ASSERT_TRUE(
        platform::RegPutBinary(RegRoot::CurrentUser, kAuthProfilesKey, "nProfNum", Bytes(8, 0xFF)));
    // SaveProfiles only reports the failure. The single box comes from the sheet when it closes
    // and its own write fails too.
    EXPECT_FALSE(open.page.SaveProfiles());
    EXPECT_TRUE(ok ? open.sheet.Ok() : open.sheet.Cancel());
    ASSERT_EQ(open.services.window.MessageBoxes().size(), 1u);
    ExpectPlainBox(open.services.window.MessageBoxes()[0], kSaveFailedMessage);
    // Four sample records plus the two added ones stay in the list, so a later close can try
    // writing them again.
    EXPECT_EQ(list_.Size(), 6u);  // still in memory for the next close
    platform::RegKey root;
    ASSERT_EQ(platform::RegOpenKey(RegRoot::CurrentUser, "", &root), platform::RegResult::Ok);
    // The broken store key is removed so the next iteration's Store starts from a store it can
    // write.
    ASSERT_EQ(platform::RegDeleteTree(root, kAuthProfilesKey), platform::RegResult::Ok);
  }
}

// ---- What counts as modified ----

TEST_F(AuthPageTest, IsModifiedComparesEachField) {
  struct Row {
    const char* what;
    const char* profile;
    std::function<void(AuthPage&)> edit;
    bool modified;
  } rows[] = {
      {"nothing", "Home", [](AuthPage&) {}, false},
      {"name", "Home", [](AuthPage& p) { p.SetNameText("Home "); }, true},
      {"name back", "Home",
       [](AuthPage& p) {
         p.SetNameText("x");
         p.SetNameText("Home");
       },
       false},
      {"type", "Home", [](AuthPage& p) { p.SelectType(kTypeLeapPosition); }, true},
      {"user", "Home", [](AuthPage& p) { p.SetUserText("bobby"); }, true},
      {"password", "Home", [](AuthPage& p) { p.SetPasswordText("hunter3"); }, true},
      {"password removed", "Home", [](AuthPage& p) { p.SetPasswordText(""); }, true},
      {"same password", "Home", [](AuthPage& p) { p.SetPasswordText("hunter2"); }, false},
      {"no user stays no user", "Guest", [](AuthPage& p) { p.SetUserText(""); }, false},
      {"a user where none was", "Guest", [](AuthPage& p) { p.SetUserText("g"); }, true},
      {"a password where none was", "Guest", [](AuthPage& p) { p.SetPasswordText("g"); }, true},
      {"same certificate", "CorpTLS",
       [](AuthPage& p) {
         p.ApplyCertificate(
             {"bob@corp.example", "Corp Issuing CA", kExpiry2030, {0x10, 0x32, 0x54}});
       },
       false},
      {"other serial bytes", "CorpTLS",
       [](AuthPage& p) {
         p.ApplyCertificate(
             {"bob@corp.example", "Corp Issuing CA", kExpiry2030, {0x10, 0x32, 0x55}});
       },
       true},
      {"other serial length", "CorpTLS",
       [](AuthPage& p) {
         p.ApplyCertificate({"bob@corp.example", "Corp Issuing CA", kExpiry2030, {0x10, 0x32}});
       },
       true},
      // Outside TLS the certificate is not used and does not count.
      {"certificate of an MD5 page", "Home",
       [](AuthPage& p) {
         // On an MD5 page the certificate fields are left out of the comparison, so a picked
         // certificate changes nothing.
         p.ApplyCertificate({"x", "y", kExpiry2030, {0x01}});
       },
       false},
  };
  Store(Sample());
  // Guest without a user name (a stored record always loads one).
  AuthProfile guest = Record("Guest");
  guest.pUserName.reset();
  ASSERT_TRUE(list_.Replace(static_cast<size_t>(IndexOf("Guest")), guest));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row opens a fresh page over the same list. Nothing is saved, so the list stays the same
    // from row to row.
    AuthPage& page = Open();
    page.SelectProfile(IndexOf(row.profile));
    // "name back" shows that IsModified compares the current values with the record, not the
    // history of edits. An empty user edit equals a missing user name.
    row.edit(page);
    EXPECT_EQ(page.IsModified(), row.modified);
  }
}

TEST_F(AuthPageTest, ATlsRecordWithoutSerialAlwaysReadsAsModified) {
  AuthProfile tls = Named("NoCert", kEapTls);
  tls.bUseClientCert = 1;
  tls.pIssuedTo = "someone";
  Store({tls});
  AuthPage& page = Open();
  // This record is TLS with a subject but no serial, and the page counts it as modified straight
  // after Init, before any event.
  EXPECT_TRUE(page.IsModified());
}

// ---- Certificate and properties ----

TEST_F(AuthPageTest, TheChosenCertificateGoesOnThePageAndIntoTheRecordOnSave) {
  Store(Sample());
  AuthPage& page = OpenAt("CorpTLS");
  EXPECT_EQ(page.State().issuedToText.text, "bob@corp.example");
  // The stored certificate's expiry is shown as a short date.
  EXPECT_EQ(page.State().expiryText.text, "2030-01-02");

  page.ApplyCertificate({"alice@corp.example", "Corp Other CA", kExpiry2031, {0x01, 0xA2, 0x0F}});
  EXPECT_EQ(page.State().issuedToText.text, "alice@corp.example");
  EXPECT_EQ(page.State().issuedByText.text, "Corp Other CA");
  EXPECT_EQ(page.State().expiryText.text, "2031-01-02");
  // A picked certificate changes only the page until Save applies it to the record.
  EXPECT_EQ(Record("CorpTLS").pIssuedTo, "bob@corp.example");  // not before Save
  // A row without a subject is no choice.
  page.ApplyCertificate({"", "Nobody", kExpiry2030, {0x09}});
  EXPECT_EQ(page.State().issuedByText.text, "Corp Other CA");

  ASSERT_TRUE(page.ValidateAndApply());
  ASSERT_TRUE(page.SaveProfiles());
  const AuthProfile stored = Stored()[1];
  EXPECT_EQ(stored.pIssuedTo, "alice@corp.example");
  EXPECT_EQ(stored.pIssuedBy, "Corp Other CA");
  EXPECT_EQ(stored.ExpireOn, kExpiry2031);
  EXPECT_EQ(stored.pSN, (Bytes{0x01, 0xA2, 0x0F}));
  EXPECT_EQ(stored.SnLen, 3);
}

TEST_F(AuthPageTest, ATlsProfileGetsItsFirstCertificate) {
  Store(Sample());
  AuthPage& page = Open();
  ASSERT_TRUE(page.Add());
  page.SelectType(kTypeTlsPosition);
  // The added profile has no certificate, so its expiry text is empty and Save refuses TLS without
  // one.
  EXPECT_EQ(page.State().expiryText.text, "");
  EXPECT_FALSE(page.ValidateAndApply());
  // A serial longer than the record's one-byte length keeps its first 255 bytes.
  Bytes serial(300);
  // The byte pattern only needs to differ from position to position, so the kept prefix can be
  // told apart.
  for (size_t i = 0; i < serial.size(); ++i) serial[i] = static_cast<uint8_t>(i * 7);
  page.ApplyCertificate({"me", "CA", kExpiry2030, serial});
  ASSERT_TRUE(page.ValidateAndApply());
  ASSERT_TRUE(page.SaveProfiles());
  // The added profile comes fifth, after the four sample records.
  const AuthProfile stored = Stored()[4];
  EXPECT_EQ(stored.nAuthenType, kEapTls);
  EXPECT_EQ(stored.bUseClientCert, 1u);
  EXPECT_EQ(stored.SnLen, 255);
  EXPECT_EQ(stored.pSN, Bytes(serial.begin(), serial.begin() + 255));
}

TEST_F(AuthPageTest, PropertiesApplyToTheRecordAndReachTheDataFile) {
  Store(Sample());
  AuthPage& page = OpenAt("CorpPEAP");
  ASSERT_EQ(page.PropertiesKind(), 2);
  // Kind 2 is the Protected EAP kind the page reports for CorpPEAP. The model is opened on a copy
  // of the edited record, as the Properties button would.
  EapPropertiesModel properties = EapPropertiesModel::Open(page.EditedProfile(), 2);
  properties.validate = true;
  properties.allowIntermediate = false;
  properties.roots = {
      {{"Root B", {0x09, 0x08}}, true}, {{"Root C", {0x07}}, false}, {{"Root D", {0x06}}, true}};
  // Properties go into the record at once, so the page is not modified afterwards. Only the roots
  // marked as chosen are kept, in their order, so Root C is dropped.
  ASSERT_TRUE(page.ApplyProperties(properties));
  EXPECT_FALSE(page.IsModified());
  const std::vector<TrustedRoot> roots = {{"Root B", {0x09, 0x08}}, {"Root D", {0x06}}};
  EXPECT_EQ(Record("CorpPEAP").TrustedRoots, roots);
  EXPECT_EQ(Record("CorpPEAP").bAllowInterCert, 0u);
  ASSERT_TRUE(page.SaveProfiles());
  const AuthProfile stored = Stored()[2];
  EXPECT_EQ(stored.TrustedRoots, roots);
  EXPECT_EQ(stored.bValidateSrvCert, 1u);
  EXPECT_EQ(stored.bAllowInterCert, 0u);
  // The password stored on the PEAP record is not touched by the properties dialog.
  EXPECT_EQ(stored.pUserPW, "pa55word");
}

// ---- Texts ----

TEST_F(AuthPageTest, TextsComeFromTheLanguageFileAndRelabelKeepsThePage) {
  Store(Sample());
  AuthPage& page = Open();
  EXPECT_EQ(page.State().tabTitle.text, "Authentication");
  EXPECT_EQ(page.State().addButton.text, "Add");
  EXPECT_EQ(page.State().askSaveBox.text, "Ask me to save profile");
  EXPECT_EQ(page.State().expiryLabel.text, "Expire on:");
  // An unsaved edit made before relabelling must survive Relabel.
  page.SetUserText("edited");

  const auto path = platform::MachineRoot() / "Wlan.ini";
  std::ofstream(path) << "[Languages]\nLanguage-1=Germany\n[Germany]\n"
                         "Tab5=Authentifizierung\nIDC_BUTTON_ADD=Hinzufuegen\n"
                         "IDC_CHECK_ASKSAVE=Vor dem Wechsel fragen\nDlgTitle=Drahtlos\n"
                         "IDC_INPUT_USER_NAME=Benutzername zu lang\n";
  // The language file comes from the temporary machine's root and is read through the
  // language-list section.
  ASSERT_TRUE(common::Languages().Open(path, common::kLanguageListSection));
  page.Relabel();
  EXPECT_EQ(page.State().tabTitle.text, "Authentifizierung");
  EXPECT_EQ(page.State().addButton.text, "Hinzufuegen");
  EXPECT_EQ(page.State().askSaveBox.text, "Vor dem Wechsel fragen");
  // A key the file does not have falls back to its built-in English text.
  EXPECT_EQ(page.State().deleteButton.text, "Delete");  // no key: the default
  EXPECT_EQ(page.State().userEdit.text, "edited");
  EXPECT_EQ(page.State().nameEdit.text, "Home");
  EXPECT_EQ(page.State().types.items[0], "MD5-Challenge");  // never translated

  page.SetUserText("");
  // An empty user name is refused, and the message and its title both come from the language file
  // now in use.
  EXPECT_FALSE(page.ValidateAndApply());
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "Benutzername zu lang");
  EXPECT_EQ(Boxes()[0].title, "Drahtlos");
}

// ---- Network references ----

TEST_F(AuthPageTest, ConfigurationReferencesNameEachNetworkOnceAndNeedTheLock) {
  live_.MutableProfiles().push_back(Network("A", "Work"));
  live_.MutableProfiles().push_back(Network("B", "Work", false));
  live_.MutableProfiles().push_back(Network("C", "Home"));
  working_.MutableProfiles().push_back(Network("A", "Work"));
  working_.MutableProfiles().push_back(Network("D", "Work"));
  // NetworksNaming reads one configuration and skips B, whose 802.1X is off.
  EXPECT_EQ(NetworksNaming(live_, "Work"), std::vector<std::string>{"A"});
  // A appears in both configurations but is named once, and D from the working copy follows it.
  EXPECT_EQ(refs_.NetworksUsing("Work"), (std::vector<std::string>{"A", "D"}));
  EXPECT_EQ(refs_.NetworksUsing("Nothing"), std::vector<std::string>{});
  // Without a working copy, only the live configuration is read.
  ConfigurationReferences liveOnly(live_);
  EXPECT_EQ(liveOnly.NetworksUsing("Work"), std::vector<std::string>{"A"});

  platform::testing::HoldOnThread holder;
  holder.Start([](const std::function<void()>& held) {
    ASSERT_TRUE(LockProfileList(0));
    held();
    UnlockProfileList();
  });
  // With the lock held on another thread, the references report nothing at all rather than an
  // empty list, so the page can tell "unknown" from "none".
  EXPECT_EQ(refs_.NetworksUsing("Work"), std::nullopt);
}

}  // namespace
}  // namespace station::auth
