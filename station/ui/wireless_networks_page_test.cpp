// The wireless networks page's model against the in-process simulated board and its default radio
// environment, on the virtual clock, with the scripted window system. What the page hands back is
// read from the registry ("ProfNum", "Prof%d" of the driver key) and the board's request log.
#include "station/ui/wireless_networks_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adapter/adapter_list.h"
#include "adapter/capability.h"
#include "adapter/current_adapter.h"
#include "adapter/oids.h"
#include "common/language_file.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/iphelper.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "platform/testing/fake_window_system.h"
#include "sim/testing.h"
#include "station/auth/auth_profile.h"
#include "station/connection/connect_worker.h"
#include "station/connection/scan_record.h"
#include "station/connection/testing.h"
#include "station/ui/association_dialog.h"
#include "station/ui/key_rules.h"
#include "station/ui/testing/dialog_testing.h"

namespace station::ui {
namespace {

using platform::MessageBoxIcon;
using Edit = WirelessNetworksPage::EditResult;
using Refresh = WirelessNetworksPage::RefreshResult;
using HandBack = WirelessNetworksPage::HandBackResult;
using station::ui::testing::Encoded;

// Compared word for word with the texts of the scripted message boxes. The page shows this busy
// text as written, so it stays the same whichever language is loaded.
constexpr const char* kBusy = "Sorry, System is busy.";
// The duplicate message is built as the kind of network, a space, the SSID in double quotes, a
// space, then this tail. For example: The access point network "CafeOpen" is already configured.
constexpr const char* kDuplicateTail =
    "is already configured.\nPlease change either the network name or the network type before "
    "adding this entry to the preferred list.";

// A profile as the connection manager keeps a preferred network: stored is set to 1 and ad hoc is
// written as 1 or 0. Fields that are not passed in keep their defaults, so authMode 0 and cipher 0
// unless given.
WirelessProfile Stored(std::string_view ssid, bool adhoc = false, uint32_t authMode = 0,
                       uint32_t cipher = 0) {
  WirelessProfile p;
  p.SetSsid(ssid);
  p.adhoc = adhoc ? 1 : 0;
  p.authMode = authMode;
  p.cipher = cipher;
  p.stored = 1;
  return p;
}

// Gives the comparison key used across these tests: the SSID text, plus "(adhoc)" for the ad hoc
// mode. One name in two modes therefore gives two keys, such as "PeerOpen" and "PeerOpen(adhoc)".
std::string Name(const WirelessProfile& p) {
  return p.SsidText() + (p.adhoc ? "(adhoc)" : "");
}
std::vector<std::string> Names(const std::vector<WirelessProfile>& profiles) {
  std::vector<std::string> out;
  for (const auto& p : profiles) out.push_back(Name(p));
  return out;
}
// Skips profiles whose stored flag is 0. A temporary profile added to the configuration therefore
// never shows up in the expected lists.
std::vector<std::string> StoredNames(const Configuration& config) {
  std::vector<std::string> out;
  for (const auto& p : config.Profiles()) {
    if (p.stored) out.push_back(Name(p));
  }
  return out;
}
// A list item carries no mode flag, so the mode is read back from its icon: any of the three ad
// hoc icons counts as ad hoc. The result has the same form as Name, so list contents and
// working-copy contents can be compared directly.
std::vector<std::string> ItemNames(const PageListState& list) {
  std::vector<std::string> out;
  for (const auto& item : list.items) {
    const bool adhoc = item.icon == PageIcon::AdHoc || item.icon == PageIcon::AdHocInUse ||
                       item.icon == PageIcon::AdHocNotSeen;
    out.push_back(item.ssid + (adhoc ? "(adhoc)" : ""));
  }
  return out;
}

class NetworksPage : public ::testing::Test {
 protected:
  // The scan record builder is installed before any Open, so that surveys yield security
  // summaries. The key path returned for board 0 is the one that HandBack saves under and that
  // Saved reads. The single auth profile "Default" is the one Dot1xStored names.
  void SetUp() override {
    InstallScanRecordBuilder();
    number_ = machine_.Plug(0);
    ASSERT_GE(number_, 0);
    services_.keyPath = station::ui::testing::UseAsCurrentAdapter(number_);
    adapter::SetCapabilityRecord({0, 1, 0, 0, adapter::kEncAesEnabled});
    std::vector<auth::AuthProfile> profiles(1);
    profiles[0].SetName("Default");
    auth::TheAuthProfileList().Assign(profiles);
  }
  // Everything reset here is process-wide: current adapter, builder, capability record, scan
  // records, auth profiles and language file. Left in place, any of it would carry into the next
  // test.
  void TearDown() override {
    adapter::SetCurrentAdapter(nullptr);
    adapter::SetScanRecordBuilder(nullptr);
    adapter::ClearCapabilityRecord();
    ClearScanRecords();
    auth::TheAuthProfileList().Clear();
    common::Languages() = common::LanguageFile();
  }

  // Stores profiles (head first) in the connection manager and in the registry, as linkwell
  // holds them after loading.
  void Store(std::initializer_list<WirelessProfile> profiles) {
    // The profiles are added last to first, with each new one taking the head. For {A, B, C} the
    // adds run C, B, A, and the list ends as A, B, C, head first.
    std::vector<WirelessProfile> all(profiles);
    for (auto it = all.rbegin(); it != all.rend(); ++it) services_.config.AddOrReplaceStored(*it);
    // Saving here makes the registry match the connection manager. Tests can then tell whether the
    // page itself wrote anything afterwards.
    ASSERT_TRUE(services_.config.Save(services_.keyPath));
  }
  // Reads what is in the registry under the adapter key, not the connection manager's list. This
  // is what a later load would find.
  std::vector<std::string> Saved() const {
    return Names(station::ui::testing::SavedProfiles(services_.keyPath));
  }

  // The association dialog as the widget side runs it: the test's script, or Cancel.
  bool RunAssociation(WirelessProfile* p) {
    // Counts the runs, so a test can prove the page never opened the dialog. It also keeps a copy
    // of the profile the page passed in, so Configure's prepared profile can be checked even after
    // a cancel.
    ++dialogRuns_;
    dialogInput_ = *p;
    // An empty script acts as Cancel: it returns false and leaves *p untouched, as the
    // RunAssociation contract asks.
    return assoc_ ? assoc_(p) : false;
  }
  // The association dialog's model driven as a user would: opened on *p, `edit` changes the
  // controls, then OK.
  std::function<bool(WirelessProfile*)> RealDialog(
      std::function<void(AssociationDialog&)> edit = {}) {
    // The edit function is captured by value because the returned function runs later, inside the
    // page. A failed Open or a refused OK returns false without writing *p. Only an accepted OK
    // copies the dialog's profile back.
    return [this, edit](WirelessProfile* p) {
      AssociationDialog dialog(services_.window);
      if (!dialog.Open(*p)) return false;
      if (edit) edit(dialog);
      if (!dialog.OnOk().Accepted()) return false;
      *p = dialog.Profile();
      return true;
    };
  }
  // A dialog that gives the profile a new network name and mode.
  static std::function<bool(WirelessProfile*)> NameAs(std::string_view ssid, bool adhoc = false) {
    // The name is copied into a std::string, since the string_view may no longer point to live
    // text when the page runs the dialog. Only SSID and mode change; every other field stays as
    // the page passed it.
    const std::string name(ssid);
    return [name, adhoc](WirelessProfile* p) {
      p->SetSsid(name);
      p->adhoc = adhoc ? 1 : 0;
      return true;
    };
  }

  // Returns -1 for a missing name, which is the same value the page's lists use for "no
  // selection".
  int IndexOf(const PageListState& list, std::string_view name) const {
    const auto names = ItemNames(list);
    const auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
  }
  // A missing name fails the test and prints the name. Because the ASSERT sits in a void helper,
  // it only leaves the helper.
  void SelectPreferred(std::string_view name) {
    const int i = IndexOf(page_.State().preferred, name);
    ASSERT_GE(i, 0) << name;
    page_.SelectPreferred(i);
  }
  void SelectAvailable(std::string_view name) {
    const int i = IndexOf(page_.State().available, name);
    ASSERT_GE(i, 0) << name;
    page_.SelectAvailable(i);
  }

  // How often the board was parked on the disconnect SSID (32 bytes of 0x1F).
  int Disconnects() {
    // Each set of the 32-byte disconnect SSID counts once. Zero means the page never parked the
    // board.
    int n = 0;
    for (const std::string& ssid : SsidsSet()) n += ssid == std::string(32, '\x1F');
    return n;
  }
  // The SSIDs set on the board, in order.
  std::vector<std::string> SsidsSet() {
    // Walks the board's request log in order. Only set requests for OID_802_11_SSID count, and
    // data that does not decode to an SSID is skipped.
    std::vector<std::string> out;
    machine_.world().WithBoard(number_, [&](sim::Board& b) {
      for (const auto& e : b.Log()) {
        if (e.direction != adapter::kDirSet || e.oid != adapter::OID_802_11_SSID) continue;
        if (auto ssid = adapter::Ssid::Decode(e.data)) out.push_back(ssid->Text());
      }
    });
    return out;
  }
  // How many scans the board was asked for.
  long Scans() {
    // Counts scan requests only. Open and Refill survey the last results without a scan, so only
    // Refresh should add one.
    const auto oids = machine_.LoggedOids(number_);
    return std::count(oids.begin(), oids.end(), adapter::OID_802_11_BSSID_LIST_SCAN);
  }
  // The SSID the board is associated with, "" when it is not.
  std::string Associated() {
    // Returns "" when there is no adapter copy, when either query fails, or when the media state
    // is anything but connected.
    auto copy = adapter::CopyCurrentAdapter();
    uint32_t media = adapter::kMediaDisconnected;
    adapter::Ssid ssid;
    if (!copy || !(*copy)->QueryMediaConnectStatus(&media) || media != adapter::kMediaConnected ||
        !(*copy)->QuerySsid(&ssid)) {
      return "";
    }
    return ssid.Text();
  }
  // The board's IP address, "" while it holds none.
  std::string Lease() {
    const auto mac = machine_.world().Boards().at(0).mac;
    for (const auto& a : platform::GetAdaptersInfo()) {
      if (a.address != mac) continue;
      for (const auto& ip : a.ipAddresses) {
        if (ip != "0.0.0.0") return ip;
      }
    }
    return "";
  }
  // Clears the request log, so the counts and SSID lists after this point see only what the step
  // under test sent.
  void ClearLog() {
    machine_.world().WithBoard(number_, [](sim::Board& b) { b.ClearLog(); });
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const auto& box : services_.window.MessageBoxes()) out.push_back(box.text);
    return out;
  }

  // Members are built in declaration order. The virtual clock therefore exists before the
  // simulated machine and the page are created.
  platform::ScopedVirtualClock clock_;
  sim::testing::SimMachine machine_;
  int number_ = -1;
  station::ui::testing::FakeServices services_;
  std::function<bool(WirelessProfile*)> assoc_;
  int dialogRuns_ = 0;
  WirelessProfile dialogInput_;
  // The page is declared last because it keeps a reference to services_ and calls back through
  // this. Both must already be built when it is constructed.
  WirelessNetworksPage page_{services_, [this](WirelessProfile* p) { return RunAssociation(p); }};
};

// ---- Opening and the lists ----

TEST_F(NetworksPage, OpensOnACopyOfTheStoredProfilesAndPolicies) {
  // The temporary profile goes into the connection manager next to the three stored ones. The
  // checks below show that the page lists only the stored ones as preferred.
  Store({Stored("CafeOpen"), Stored("Elsewhere"), Stored("PeerOpen", true)});
  services_.config.netToAcc = kNetToAccAny;
  services_.config.autoCon = 1;
  WirelessProfile temp = Stored("Temporary");
  services_.config.AddTemporary(temp);

  ASSERT_TRUE(page_.Open());
  EXPECT_TRUE(page_.Loaded());
  EXPECT_FALSE(page_.Changed());
  EXPECT_EQ(StoredNames(page_.WorkingCopy()),
            (std::vector<std::string>{"CafeOpen", "Elsewhere", "PeerOpen(adhoc)"}));
  EXPECT_EQ(page_.WorkingCopy().autoCon, 1u);
  const auto& s = page_.State();
  // The preferred list keeps the stored order, head first, and shows the ad hoc profile in its own
  // mode.
  EXPECT_EQ(ItemNames(s.preferred),
            (std::vector<std::string>{"CafeOpen", "Elsewhere", "PeerOpen(adhoc)"}));
  // The order is that of the default radio environment's survey. Each network appears once, and ad
  // hoc cells come out marked through their icons.
  EXPECT_EQ(ItemNames(s.available),
            (std::vector<std::string>{"HomeNet", "CafeOpen", "OfficeWEP", "LabWPA", "CorpWPA2",
                                      "CorpTLS", "PeerNone(adhoc)", "PeerOpen(adhoc)"}));
  // The first available network is selected, so Configure is on; nothing preferred is.
  EXPECT_EQ(s.available.selection, 0);
  EXPECT_TRUE(s.configure.enabled);
  EXPECT_EQ(s.preferred.selection, -1);
  for (const ControlState* c : {&s.remove, &s.properties, &s.moveUp, &s.moveDown}) {
    EXPECT_FALSE(c->enabled) << c->text;
  }
  for (const ControlState* c : {&s.add, &s.refresh, &s.advanced}) EXPECT_TRUE(c->enabled);
  EXPECT_TRUE(s.available.enabled);
  EXPECT_TRUE(s.preferred.enabled);
  // Opening surveyed without a scan.
  EXPECT_EQ(Scans(), 0);
}

TEST_F(NetworksPage, TheControlsCarryTheirTexts) {
  // No Open is needed here: texts are taken at construction, while the lists stay empty.
  const auto& s = page_.State();
  struct Case {
    const ControlState* control;
    const char* text;
  };
  for (const Case& c : {
           Case{&s.availableLabel, "Available Networks:"},
           Case{&s.configureHint, "To connect to an available network, click Configure."},
           Case{&s.preferredLabel, "Preferred networks:"},
           Case{&s.preferredHint,
                "Automatically connect to available networks in the order listed below."},
           Case{&s.configure, "Configure"},
           Case{&s.refresh, "Refresh"},
           Case{&s.moveUp, "Move up"},
           Case{&s.moveDown, "Move down"},
           Case{&s.add, "Add..."},
           Case{&s.remove, "Remove"},
           Case{&s.properties, "Properties"},
           Case{&s.advanced, "Advanced"},
           Case{&s.noticeLine1, "Windows is currently managing this adapter."},
           Case{&s.noticeLine2,
                "To configure this adapter please use the Network Connection Properties."},
       }) {
    EXPECT_EQ(c.control->text, c.text);
  }
}

TEST_F(NetworksPage, PreferredIconsTellSeenCurrentAndMode) {
  // CafeOpen and PeerOpen are in range; the other two are not.
  Store({Stored("CafeOpen"), Stored("Gone"), Stored("PeerOpen", true), Stored("GonePeer", true)});
  struct Case {
    const char* name;
    const char* current;  // SSID of the current network, "" for none
    bool currentAdhoc;
    std::vector<PageIcon> icons;
  };
  // The names of the cases describe the in-range state; the icons are listed in the stored order.
  // The "not seen" icon is chosen for an out-of-range profile even when that profile is the
  // current network.
  const Case cases[] = {
      {"no current network",
       "",
       false,
       {PageIcon::AccessPoint, PageIcon::AccessPointNotSeen, PageIcon::AdHoc,
        PageIcon::AdHocNotSeen}},
      {"current access point",
       "CafeOpen",
       false,
       {PageIcon::AccessPointInUse, PageIcon::AccessPointNotSeen, PageIcon::AdHoc,
        PageIcon::AdHocNotSeen}},
      {"current ad hoc",
       "PeerOpen",
       true,
       {PageIcon::AccessPoint, PageIcon::AccessPointNotSeen, PageIcon::AdHocInUse,
        PageIcon::AdHocNotSeen}},
      // Not seen wins over current.
      {"current but not in range",
       "Gone",
       false,
       {PageIcon::AccessPoint, PageIcon::AccessPointNotSeen, PageIcon::AdHoc,
        PageIcon::AdHocNotSeen}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The current network is found in the connection manager's own list, so the page sees the same
    // profile record. An empty name sets no current network.
    services_.config.SetCurrent(
        *c.current ? services_.config.FindSameNetwork(Stored(c.current, c.currentAdhoc)) : nullptr);
    // A fresh page per case takes the current network as it is now. An empty callback is enough
    // because no dialog runs.
    WirelessNetworksPage page(services_, {});
    ASSERT_TRUE(page.Open());
    std::vector<PageIcon> icons;
    for (const auto& item : page.State().preferred.items) icons.push_back(item.icon);
    EXPECT_EQ(icons, c.icons);
  }
}

TEST_F(NetworksPage, TheAvailableNetworkInUseNeedsItsBssidForAnAccessPoint) {
  const auto cafeBssid = machine_.world().Environment().Find("CafeOpen")->bssid;
  struct Case {
    const char* name;
    const char* ssid;
    bool adhoc;
    bool sameBssid;
    PageIcon expected;
  };
  for (const Case& c : {
           Case{"same BSSID", "CafeOpen", false, true, PageIcon::AccessPointInUse},
           Case{"other BSSID", "CafeOpen", false, false, PageIcon::AccessPoint},
           Case{"ad hoc", "PeerOpen", true, false, PageIcon::AdHocInUse},
       }) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty connection manager holding only its one stored profile, which
    // is then made current.
    services_.config.Clear();
    WirelessProfile current = Stored(c.ssid, c.adhoc);
    // Only the "same BSSID" case gives the current profile the simulated access point's BSSID. In
    // the other access-point case, a matching name is not enough for the in-use icon.
    if (c.sameBssid) std::copy(cafeBssid.begin(), cafeBssid.end(), current.bssid.begin());
    Store({current});
    services_.config.SetCurrent(services_.config.FindSameNetwork(current));
    WirelessNetworksPage page(services_, {});
    ASSERT_TRUE(page.Open());
    const auto& items = page.State().available.items;
    const int index = IndexOf(page.State().available, Name(current));
    ASSERT_GE(index, 0);
    EXPECT_EQ(items[static_cast<size_t>(index)].icon, c.expected);
    const auto inUse = std::count_if(items.begin(), items.end(), [](const PageListItem& i) {
      return i.icon == PageIcon::AccessPointInUse || i.icon == PageIcon::AdHocInUse;
    });
    // At most one available entry may show as in use. With the plain access point icon expected,
    // none may.
    EXPECT_EQ(inUse, c.expected == PageIcon::AccessPoint ? 0 : 1);
  }
}

TEST_F(NetworksPage, SurveyRecordsOfOneNetworkAppearOnceAndOfTwoModesTwice) {
  // Three extra records: a CafeOpen cell in ad hoc mode, a second LabWPA access point and a second
  // PeerOpen cell. Each one's last BSSID byte is changed, so every record is distinct.
  ASSERT_TRUE(machine_.world().EditEnvironment([](sim::RadioEnvironment& env) {
    sim::Network twin = *env.Find("CafeOpen");  // same name, ad hoc
    twin.adhoc = true;
    twin.bssid[5] = 0x42;
    sim::Network second = *env.Find("LabWPA");  // a second access point of one network
    second.bssid[5] = 0x43;
    sim::Network third = *env.Find("PeerOpen");  // a second ad hoc cell of one network
    third.bssid[5] = 0x44;
    env.networks.push_back(twin);
    env.networks.push_back(second);
    env.networks.push_back(third);
    return true;
  }));
  ASSERT_TRUE(page_.Open());
  // Only the ad hoc CafeOpen adds an entry, and it comes last: 8 networks become 9. The second
  // LabWPA and PeerOpen records merge into the entries already there.
  EXPECT_EQ(
      ItemNames(page_.State().available),
      (std::vector<std::string>{"HomeNet", "CafeOpen", "OfficeWEP", "LabWPA", "CorpWPA2", "CorpTLS",
                                "PeerNone(adhoc)", "PeerOpen(adhoc)", "CafeOpen(adhoc)"}));
}

TEST_F(NetworksPage, TheManagedNoticeReplacesEveryOtherControl) {
  ASSERT_TRUE(page_.Open());
  // Switching back to false and then to true again shows that the notice can be taken away and the
  // ordinary controls restored.
  for (bool managed : {true, false, true}) {
    SCOPED_TRACE(managed);
    services_.windowsManaged = managed;
    page_.UpdateManagedNotice();
    const auto& s = page_.State();
    EXPECT_EQ(s.noticeLine1.visible, managed);
    EXPECT_EQ(s.noticeLine2.visible, managed);
    for (const ControlState* c :
         {&s.availableLabel, &s.configureHint, &s.preferredLabel, &s.preferredHint, &s.configure,
          &s.refresh, &s.moveUp, &s.moveDown, &s.add, &s.remove, &s.properties, &s.advanced}) {
      EXPECT_EQ(c->visible, !managed) << c->text;
    }
    EXPECT_EQ(s.available.visible, !managed);
    EXPECT_EQ(s.preferred.visible, !managed);
  }
}

// ---- A working copy that could not be taken ----

TEST_F(NetworksPage, AnUnloadableWorkingCopyIsReadOnlyAndNeverHandedBack) {
  Store({Stored("CafeOpen"), Stored("Elsewhere")});
  {
    // Holding the profile-list lock across Open makes the page's copy fail. The page must stay
    // read-only after the holder lets go.
    station::testing::ProfileListHolder holder;
    holder.Hold();
    EXPECT_FALSE(page_.Open());
  }
  EXPECT_FALSE(page_.Loaded());
  EXPECT_EQ(Messages(), (std::vector<std::string>{kBusy}));
  const auto& s = page_.State();
  for (const ControlState* c : {&s.configure, &s.refresh, &s.moveUp, &s.moveDown, &s.add, &s.remove,
                                &s.properties, &s.advanced}) {
    EXPECT_FALSE(c->enabled) << c->text;
  }
  EXPECT_FALSE(s.available.enabled);
  EXPECT_FALSE(s.preferred.enabled);
  EXPECT_TRUE(s.preferred.items.empty());

  // Nothing the user could still reach changes the empty copy or hands it back.
  assoc_ = NameAs("Intruder");
  // Add, Configure, Refresh and the Advanced dialog all come to nothing on the unloaded page. The
  // association dialog is never run and the changed flag stays clear.
  EXPECT_EQ(page_.Add(), Edit::Unavailable);
  EXPECT_EQ(page_.Configure(), Edit::Unavailable);
  EXPECT_EQ(page_.Refresh(), Refresh::Unavailable);
  NetworkToAccessDialog dialog = page_.MakeNetworkToAccessDialog();
  dialog.SelectNetToAcc(kNetToAccAdhoc);
  page_.ApplyNetworkToAccess(dialog);
  EXPECT_EQ(dialogRuns_, 0);
  EXPECT_FALSE(page_.Changed());
  ClearLog();
  // Handing back must leave both the connection manager and the registry with the two profiles. An
  // empty copy handed back here would have removed both.
  EXPECT_EQ(page_.HandBack(), HandBack::NothingToDo);
  EXPECT_EQ(StoredNames(services_.config), (std::vector<std::string>{"CafeOpen", "Elsewhere"}));
  EXPECT_EQ(Saved(), (std::vector<std::string>{"CafeOpen", "Elsewhere"}));
  EXPECT_EQ(services_.passes, 0);
  EXPECT_EQ(Disconnects(), 0);

  // Opening again once the list is free gives a working page.
  ASSERT_TRUE(page_.Open());
  // A second Open with the lock free loads the real list and turns editing back on.
  EXPECT_EQ(ItemNames(page_.State().preferred),
            (std::vector<std::string>{"CafeOpen", "Elsewhere"}));
  EXPECT_TRUE(page_.State().add.enabled);
}

// ---- Add and Configure ----

TEST_F(NetworksPage, AddRefusesASecondProfileOfOneNetworkButTakesTheOtherMode) {
  Store({Stored("CafeOpen"), Stored("PeerOpen", true)});
  struct Case {
    const char* ssid;
    bool adhoc;
    Edit result;
    const char* kind;  // of the duplicate message
  };
  // The cases run on the same page_, so their results add up. After the two Done cases the copy is
  // PeerOpen, CafeOpen(adhoc), CafeOpen, PeerOpen(adhoc).
  const Case cases[] = {
      {"CafeOpen", false, Edit::Duplicate, "The access point network"},
      {"PeerOpen", true, Edit::Duplicate, "The computer-to-computer network"},
      {"CafeOpen", true, Edit::Done, nullptr},
      {"PeerOpen", false, Edit::Done, nullptr},
  };
  ASSERT_TRUE(page_.Open());
  std::vector<std::string> expected = {"CafeOpen", "PeerOpen(adhoc)"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ssid) + (c.adhoc ? " ad hoc" : ""));
    // The number of boxes before the case: a duplicate must add exactly one, and a Done case none.
    const size_t boxes = services_.window.MessageBoxes().size();
    assoc_ = NameAs(c.ssid, c.adhoc);
    EXPECT_EQ(page_.Add(), c.result);
    if (c.kind) {
      ASSERT_EQ(services_.window.MessageBoxes().size(), boxes + 1);
      const auto& box = services_.window.MessageBoxes().back();
      // The kind of network follows the stored mode, access point or computer-to-computer. The
      // SSID is quoted inside the message.
      EXPECT_EQ(box.text, std::string(c.kind) + " \"" + c.ssid + "\" " + kDuplicateTail);
      EXPECT_EQ(box.title, "Network Connections");
      EXPECT_EQ(box.icon, MessageBoxIcon::Stop);
    } else {
      EXPECT_EQ(services_.window.MessageBoxes().size(), boxes);
      // A new profile goes in at the head and is selected.
      expected.insert(expected.begin(), std::string(c.ssid) + (c.adhoc ? "(adhoc)" : ""));
      EXPECT_EQ(page_.State().preferred.selection, 0);
    }
    EXPECT_EQ(StoredNames(page_.WorkingCopy()), expected);
  }
  EXPECT_TRUE(page_.Changed());
  // Nothing reached the connection manager yet.
  EXPECT_EQ(StoredNames(services_.config),
            (std::vector<std::string>{"CafeOpen", "PeerOpen(adhoc)"}));
}

TEST_F(NetworksPage, AddWithTheListBusyShowsTheBusyMessageAndAddsNothing) {
  Store({Stored("CafeOpen")});
  ASSERT_TRUE(page_.Open());
  assoc_ = NameAs("NewNet");
  {
    station::testing::ProfileListHolder holder;
    // With the lock held, Add shows the busy message and returns Busy. The copy and the flag stay
    // as they were.
    holder.Hold();
    EXPECT_EQ(page_.Add(), Edit::Busy);
  }
  EXPECT_EQ(Messages(), (std::vector<std::string>{kBusy}));
  EXPECT_EQ(StoredNames(page_.WorkingCopy()), (std::vector<std::string>{"CafeOpen"}));
  EXPECT_FALSE(page_.Changed());
  // A cancelled dialog adds nothing either.
  assoc_ = nullptr;
  // A cleared script makes the dialog return false, so Add reports Cancelled and nothing changes.
  EXPECT_EQ(page_.Add(), Edit::Cancelled);
  EXPECT_FALSE(page_.Changed());
}

TEST_F(NetworksPage, ANetworkAddedAgainTakesOverTheSeenFlagTheConnectionManagerKeeps) {
  struct Case {
    uint32_t liveSeen;
    uint32_t dialogSeen;
  };
  // Each case gives the dialog the opposite seen value to the one the connection manager keeps.
  // The re-added profile must carry the connection manager's value, not the dialog's.
  for (const Case& c : {Case{1, 0}, Case{0, 1}}) {
    SCOPED_TRACE(c.liveSeen);
    services_.config.Clear();
    WirelessProfile gone = Stored("Gone");
    gone.seen = c.liveSeen;
    Store({gone});
    WirelessNetworksPage page(services_, [&](WirelessProfile* p) {
      p->SetSsid("Gone");
      p->seen = c.dialogSeen;
      return true;
    });
    ASSERT_TRUE(page.Open());
    page.SelectPreferred(0);
    // The removal comes first, so the second Add of "Gone" is not refused as a duplicate.
    ASSERT_EQ(page.Remove(), Edit::Done);
    // Without an adapter the refill does not survey, which would set the flag anew.
    adapter::SetCurrentAdapter(nullptr);
    ASSERT_EQ(page.Add(), Edit::Done);
    // Makes the board current again for the next case, and for TearDown, and keeps
    // services_.keyPath matching it.
    services_.keyPath = station::ui::testing::UseAsCurrentAdapter(number_);
    WirelessProfile added;
    ASSERT_TRUE(page.WorkingCopy().FindStored("Gone", false, &added));
    EXPECT_EQ(added.seen, c.liveSeen);
  }
}

TEST_F(NetworksPage, ConfigureBuildsTheProfileFromTheSurveyRecordAndItsSecuritySummary) {
  // A copy of the simulated environment, used to compare the prepared profile with the network
  // behind each entry.
  auto env = machine_.world().Environment();
  ASSERT_TRUE(page_.Open());
  const auto summaries = ScanRecords();
  struct Case {
    const char* name;  // list entry
    const char* ssid;
    bool adhoc;
  };
  for (const Case& c :
       {Case{"LabWPA", "LabWPA", false}, Case{"OfficeWEP", "OfficeWEP", false},
        Case{"PeerNone(adhoc)", "PeerNone", true}, Case{"CafeOpen", "CafeOpen", false}}) {
    SCOPED_TRACE(c.name);
    SelectAvailable(c.name);
    // Cancelling changes nothing. dialogInput_ still holds the profile that Configure built and
    // passed in.
    assoc_ = nullptr;  // look, then cancel
    ASSERT_EQ(page_.Configure(), Edit::Cancelled);
    const WirelessProfile& p = dialogInput_;
    const sim::Network& net = *env.Find(c.ssid);
    const ScanRecord* summary = nullptr;
    // The survey's summary for the case is found by reading its ssid bytes as a C string. The
    // first match is taken.
    for (const ScanRecord& s : summaries) {
      if (std::string(reinterpret_cast<const char*>(s.ssid.data())) == c.ssid) {
        summary = &s;
        break;
      }
    }
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(p.SsidText(), c.ssid);
    EXPECT_EQ(p.adhoc, c.adhoc ? 1u : 0u);
    EXPECT_EQ(p.bssid, net.bssid);
    // Privacy is on for every simulated network whose security is not Open, and off otherwise.
    EXPECT_EQ(p.privacy, net.security == sim::Security::Open ? 0u : 1u);
    EXPECT_EQ(p.defaultKeyIndex, 0u);
    EXPECT_EQ(p.keyFlag1, 0u);
    EXPECT_EQ(p.keyFlag2, 0u);
    // A profile built by Configure is not stored yet. It only becomes stored once the dialog's OK
    // adds it.
    EXPECT_EQ(p.stored, 0u);
    // The authentication comes from the summary's authMode, and the cipher from its summary field,
    // not from the survey record.
    EXPECT_EQ(p.authMode, summary->authMode);
    EXPECT_EQ(p.cipher, summary->summary);
  }
  // The summaries are the survey's: WPA-PSK with TKIP, WPA-None for the ad hoc cell.
  SelectAvailable("LabWPA");
  ASSERT_EQ(page_.Configure(), Edit::Cancelled);
  EXPECT_EQ(dialogInput_.authMode, adapter::kAuthWpaPsk);
  EXPECT_EQ(dialogInput_.cipher, kCipherTkip);
  SelectAvailable("PeerNone(adhoc)");
  ASSERT_EQ(page_.Configure(), Edit::Cancelled);
  EXPECT_EQ(dialogInput_.authMode, adapter::kAuthWpaNone);
  EXPECT_FALSE(page_.Changed());
}

TEST_F(NetworksPage, ConfigureAddsTheNetworkWithTheKeyTypedInTheDialog) {
  Store({Stored("CafeOpen")});
  ASSERT_TRUE(page_.Open());
  SelectAvailable("LabWPA");
  // The dialog model runs as a user would use it: the pass phrase is typed, then OK. The page adds
  // the finished profile at the head.
  assoc_ = RealDialog([](AssociationDialog& d) { d.SetKeyText("lab-passphrase"); });
  ASSERT_EQ(page_.Configure(), Edit::Done);
  EXPECT_TRUE(page_.Changed());
  EXPECT_EQ(ItemNames(page_.State().preferred), (std::vector<std::string>{"LabWPA", "CafeOpen"}));
  WirelessProfile lab;
  ASSERT_TRUE(page_.WorkingCopy().FindStored("LabWPA", false, &lab));
  EXPECT_EQ(lab.authMode, adapter::kAuthWpaPsk);
  EXPECT_EQ(lab.PassphraseText(), "lab-passphrase");
  // keyValid being 1 shows that the typed pass phrase was taken in as a key.
  EXPECT_EQ(lab.keyValid, 1u);

  // A network already preferred gets the duplicate message.
  SelectAvailable("CafeOpen");
  assoc_ = RealDialog();
  // CafeOpen is stored now, so a second Configure of it comes back as a duplicate with the Stop
  // icon.
  EXPECT_EQ(page_.Configure(), Edit::Duplicate);
  EXPECT_EQ(services_.window.MessageBoxes().back().icon, MessageBoxIcon::Stop);
}

TEST_F(NetworksPage, ConfigureWithTheListBusyStillAddsWithoutAMessage) {
  ASSERT_TRUE(page_.Open());
  SelectAvailable("CafeOpen");
  assoc_ = RealDialog();
  {
    // Unlike Add, Configure adds while the lock is held and shows no busy box. The added profile
    // is in the copy all the same.
    station::testing::ProfileListHolder holder;
    holder.Hold();
    EXPECT_EQ(page_.Configure(), Edit::Done);
  }
  EXPECT_TRUE(services_.window.MessageBoxes().empty());
  EXPECT_EQ(StoredNames(page_.WorkingCopy()), (std::vector<std::string>{"CafeOpen"}));
}

// ---- Properties ----

TEST_F(NetworksPage, PropertiesWithoutAChangeLeavesTheCopyUnchanged) {
  // As the dialog itself records them (WEP is cipher code 1 whatever the key length).
  WirelessProfile wep = Stored("OfficeWEP", false, adapter::kAuthShared, kCipherWep40);
  // WEP in slot 2, with keyFlag2 set as the dialog records it. Reopening the dialog must give back
  // the same profile.
  wep.privacy = 1;
  wep.keyFlag2 = 1;
  wep.defaultKeyIndex = 2;
  ASSERT_TRUE(FillWepKeySlot("Tarsel-WEP-13", &wep.wepKeys[2]));
  WirelessProfile psk = Stored("LabWPA", false, adapter::kAuthWpaPsk, kCipherTkip);
  ASSERT_TRUE(ApplyPskEntry(psk, "lab-passphrase"));
  Store({wep, psk, Stored("CafeOpen")});
  for (const char* name : {"OfficeWEP", "LabWPA", "CafeOpen"}) {
    SCOPED_TRACE(name);
    // A new page for each profile reads the dialog's plain OK, with no edits, as Unchanged. The
    // changed flag stays clear for WEP, WPA-PSK and open networks alike.
    WirelessNetworksPage page(services_, RealDialog());
    ASSERT_TRUE(page.Open());
    page.SelectPreferred(IndexOf(page.State().preferred, name));
    EXPECT_EQ(page.Properties(), Edit::Unchanged);
    EXPECT_FALSE(page.Changed());
  }
  ASSERT_TRUE(page_.Open());
  SelectPreferred("LabWPA");
  assoc_ = nullptr;
  // Cancel returns Cancelled and leaves the flag clear.
  EXPECT_EQ(page_.Properties(), Edit::Cancelled);
  EXPECT_FALSE(page_.Changed());
}

TEST_F(NetworksPage, PropertiesReplacesTheProfileInItsPlace) {
  Store({Stored("CafeOpen"), Stored("OfficeWEP"), Stored("PeerOpen", true)});
  ASSERT_TRUE(page_.Open());
  SelectPreferred("OfficeWEP");
  // The dialog switches OfficeWEP to WEP with a 13-character key. The profile stays second and
  // selected, and keeps its stored flag.
  assoc_ = RealDialog([](AssociationDialog& d) {
    d.SelectEncryption(1);  // WEP
    d.SetKeyText("Tarsel-WEP-13");
  });
  ASSERT_EQ(page_.Properties(), Edit::Done);
  EXPECT_TRUE(page_.Changed());
  EXPECT_EQ(StoredNames(page_.WorkingCopy()),
            (std::vector<std::string>{"CafeOpen", "OfficeWEP", "PeerOpen(adhoc)"}));
  EXPECT_EQ(page_.State().preferred.selection, 1);
  WirelessProfile office;
  ASSERT_TRUE(page_.WorkingCopy().FindStored("OfficeWEP", false, &office));
  EXPECT_EQ(office.privacy, 1u);
  EXPECT_EQ(office.stored, 1u);

  // Renamed to a network nobody has: still in its place, under its new name.
  assoc_ = NameAs("NewName");
  ASSERT_EQ(page_.Properties(), Edit::Done);
  EXPECT_EQ(StoredNames(page_.WorkingCopy()),
            (std::vector<std::string>{"CafeOpen", "NewName", "PeerOpen(adhoc)"}));
  EXPECT_EQ(page_.State().preferred.selection, 1);
}

TEST_F(NetworksPage, PropertiesThatWouldDuplicateAnotherStoredNetworkAreRefused) {
  Store({Stored("CafeOpen"), Stored("OfficeWEP"), Stored("PeerOpen", true)});
  struct Case {
    const char* ssid;
    bool adhoc;
    Edit result;
  };
  // Each case edits OfficeWEP through a new page. Only an SSID and mode pair already held by
  // another stored profile is refused.
  const Case cases[] = {
      {"CafeOpen", false, Edit::Duplicate},  // the name of another access point network
      {"PeerOpen", true, Edit::Duplicate},   // name and mode of the ad hoc one
      {"PeerOpen", false, Edit::Done},       // that name in the other mode is another network
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ssid) + (c.adhoc ? " ad hoc" : ""));
    WirelessNetworksPage page(services_, NameAs(c.ssid, c.adhoc));
    ASSERT_TRUE(page.Open());
    // The stored order is CafeOpen, OfficeWEP, PeerOpen(adhoc), so index 1 is OfficeWEP.
    page.SelectPreferred(1);  // OfficeWEP
    const size_t boxes = services_.window.MessageBoxes().size();
    EXPECT_EQ(page.Properties(), c.result);
    if (c.result == Edit::Duplicate) {
      EXPECT_FALSE(page.Changed());
      EXPECT_EQ(StoredNames(page.WorkingCopy()),
                (std::vector<std::string>{"CafeOpen", "OfficeWEP", "PeerOpen(adhoc)"}));
      ASSERT_EQ(services_.window.MessageBoxes().size(), boxes + 1);
      EXPECT_EQ(services_.window.MessageBoxes().back().icon, MessageBoxIcon::Stop);
    } else {
      // The access-point PeerOpen takes OfficeWEP's place. The ad hoc PeerOpen stays beside it as
      // another network.
      EXPECT_EQ(StoredNames(page.WorkingCopy()),
                (std::vector<std::string>{"CafeOpen", "PeerOpen", "PeerOpen(adhoc)"}));
    }
  }
}

// ---- Remove and the moves ----

TEST_F(NetworksPage, RemoveTakesTheSelectedProfileOut) {
  Store({Stored("CafeOpen"), Stored("OfficeWEP"), Stored("PeerOpen", true)});
  ASSERT_TRUE(page_.Open());
  // Remove with no preferred selection is Unavailable and changes nothing.
  EXPECT_EQ(page_.Remove(), Edit::Unavailable);  // nothing selected
  SelectPreferred("OfficeWEP");
  ASSERT_EQ(page_.Remove(), Edit::Done);
  EXPECT_TRUE(page_.Changed());
  EXPECT_EQ(ItemNames(page_.State().preferred),
            (std::vector<std::string>{"CafeOpen", "PeerOpen(adhoc)"}));
  // After the removal nothing is selected, so Remove and Properties turn off.
  EXPECT_EQ(page_.State().preferred.selection, -1);
  EXPECT_FALSE(page_.State().remove.enabled);
  EXPECT_FALSE(page_.State().properties.enabled);
}

TEST_F(NetworksPage, MovesFollowTheirStateRulesAndChangeOnlyWhenSomethingMoved) {
  struct Case {
    const char* name;
    std::vector<const char*> stored;
    const char* select;
    bool up;  // else down
    Edit result;
    std::vector<std::string> after;
    int selection;  // after the move
    bool upEnabled, downEnabled;
  };
  // Two examples. "Up from the end": A, B, C with C selected gives A, C, B with the selection at
  // 1, so both buttons stay on. "Down from the middle" leaves B at the tail, index 2, so Move down
  // turns off.
  const Case cases[] = {
      {"up from the middle",
       {"A", "B", "C"},
       "B",
       true,
       Edit::Done,
       {"B", "A", "C"},
       0,
       false,
       true},
      {"up from the end", {"A", "B", "C"}, "C", true, Edit::Done, {"A", "C", "B"}, 1, true, true},
      {"down from the middle",
       {"A", "B", "C"},
       "B",
       false,
       Edit::Done,
       {"A", "C", "B"},
       2,
       true,
       false},
      {"down from the head",
       {"A", "B", "C"},
       "A",
       false,
       Edit::Done,
       {"B", "A", "C"},
       1,
       true,
       true},
      {"up at the head",
       {"A", "B", "C"},
       "A",
       true,
       Edit::Unavailable,
       {"A", "B", "C"},
       0,
       false,
       true},
      {"down at the tail",
       {"A", "B", "C"},
       "C",
       false,
       Edit::Unavailable,
       {"A", "B", "C"},
       2,
       true,
       false},
      {"one entry up", {"A"}, "A", true, Edit::Unavailable, {"A"}, 0, false, false},
      {"one entry down", {"A"}, "A", false, Edit::Unavailable, {"A"}, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    services_.config.Clear();
    // Added last to first, like Store, but not saved: these cases only look at the page's copy.
    for (auto it = c.stored.rbegin(); it != c.stored.rend(); ++it) {
      services_.config.AddOrReplaceStored(Stored(*it));
    }
    // A surveyed network follows the stored ones: the last one must never change places with it.
    services_.config.AddTemporary(Stored("Temporary"));
    WirelessNetworksPage page(services_, {});
    ASSERT_TRUE(page.Open());
    page.SelectPreferred(IndexOf(page.State().preferred, c.select));
    // Unavailable covers the head moving up, the tail moving down, and a one-entry list. In each
    // of these the order and the flag stay untouched.
    EXPECT_EQ(c.up ? page.MoveUp() : page.MoveDown(), c.result);
    EXPECT_EQ(page.Changed(), c.result == Edit::Done);
    EXPECT_EQ(StoredNames(page.WorkingCopy()), c.after);
    EXPECT_EQ(ItemNames(page.State().preferred), c.after);
    EXPECT_EQ(page.State().preferred.selection, c.selection);
    EXPECT_EQ(page.State().moveUp.enabled, c.upEnabled);
    EXPECT_EQ(page.State().moveDown.enabled, c.downEnabled);
    // The selected profile keeps its selection after a move, so Remove stays on in every case.
    EXPECT_TRUE(page.State().remove.enabled);
  }
}

// ---- Refresh ----

TEST_F(NetworksPage, RefreshDisablesTheListsAndEnablesThemAgainOnEveryPath) {
  ASSERT_TRUE(page_.Open());
  struct Case {
    const char* name;
    std::function<void()> arrange;
    Refresh result;
    bool waitCursor;
  };
  // Surveyed and failed runs turn the wait cursor on and off once, which is two changes. With no
  // adapter the cursor is never touched. Only the surveyed run asks the board for a scan.
  const Case cases[] = {
      {"surveyed", [] {}, Refresh::Refreshed, true},
      {"no adapter", [] { adapter::SetCurrentAdapter(nullptr); }, Refresh::NoAdapter, false},
      {"adapter list being replaced", [] { adapter::SetListRefreshFlag(true); }, Refresh::Failed,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a current adapter and a cleared refresh flag, whatever the case before
    // it changed.
    services_.keyPath = station::ui::testing::UseAsCurrentAdapter(number_);
    adapter::SetListRefreshFlag(false);
    c.arrange();
    ClearLog();
    bool disabledWhileWorking = false;
    // The hook fires when the page copies the adapter. At that moment both lists must already be
    // disabled.
    services_.onCopyAdapter = [&] {
      disabledWhileWorking = !page_.State().available.enabled && !page_.State().preferred.enabled;
    };
    const size_t cursorChanges = services_.window.WaitCursorChanges().size();
    EXPECT_EQ(page_.Refresh(), c.result);
    EXPECT_TRUE(disabledWhileWorking);
    // Both lists are enabled again after every path, including no adapter and failure, and the
    // cursor ends off.
    EXPECT_TRUE(page_.State().available.enabled);
    EXPECT_TRUE(page_.State().preferred.enabled);
    EXPECT_FALSE(services_.window.WaitCursorOn());
    EXPECT_EQ(services_.window.WaitCursorChanges().size(), cursorChanges + (c.waitCursor ? 2 : 0));
    EXPECT_EQ(Scans(), c.result == Refresh::Refreshed ? 1 : 0);
  }
  // The list refresh flag is process-wide. It is cleared here so that it does not leak into later
  // tests.
  adapter::SetListRefreshFlag(false);
}

TEST_F(NetworksPage, RefreshShowsANetworkThatCameIntoRange) {
  ASSERT_TRUE(machine_.world().EditEnvironment([](sim::RadioEnvironment& env) {
    // With CafeOpen out of range, Open's survey has no record of it. Its stored profile shows the
    // "not seen" icon.
    env.Find("CafeOpen")->inRange = false;
    return true;
  }));
  Store({Stored("CafeOpen")});
  ASSERT_TRUE(page_.Open());
  EXPECT_EQ(IndexOf(page_.State().available, "CafeOpen"), -1);
  EXPECT_EQ(page_.State().preferred.items[0].icon, PageIcon::AccessPointNotSeen);
  ASSERT_TRUE(machine_.world().EditEnvironment([](sim::RadioEnvironment& env) {
    env.Find("CafeOpen")->inRange = true;
    return true;
  }));
  // Refresh scans again and refills both lists. The stored profile's icon changes, but its record,
  // and so the changed flag, does not.
  ASSERT_EQ(page_.Refresh(), Refresh::Refreshed);
  EXPECT_GE(IndexOf(page_.State().available, "CafeOpen"), 0);
  EXPECT_EQ(page_.State().preferred.items[0].icon, PageIcon::AccessPoint);
  EXPECT_FALSE(page_.Changed());
}

// ---- Network to access ----

TEST_F(NetworksPage, TheNetworkToAccessDialogSetsTheFlagOnlyWhenAValueChanged) {
  services_.config.netToAcc = kNetToAccInfrastructure;
  services_.config.autoCon = 0;
  ASSERT_TRUE(page_.Open());
  NetworkToAccessDialog dialog = page_.MakeNetworkToAccessDialog();
  const auto& s = dialog.State();
  // The texts are compared exactly as the dialog carries them.
  EXPECT_EQ(s.title.text, "Advance");
  EXPECT_EQ(s.group.text, "Network to access");
  EXPECT_EQ(s.anyNetwork.text, "Any available network (access point preferred)");
  EXPECT_EQ(s.accessPoints.text, "Access point (infrastructure only) networks only");
  EXPECT_EQ(s.adhocOnly.text, "Computer-to-computer (ad hoc) networks only");
  EXPECT_EQ(s.autoConnect.text, "Automatically connect to non-preferred networks");
  EXPECT_EQ(s.close.text, "Close");
  EXPECT_FALSE(s.anyNetwork.checked);
  EXPECT_TRUE(s.accessPoints.checked);
  EXPECT_FALSE(s.adhocOnly.checked);
  EXPECT_FALSE(s.autoConnect.checked);

  struct Case {
    const char* name;
    uint32_t netToAcc;
    bool autoCon;
    bool changed;
  };
  // "As it was" and "there and back" take the same path, through Any and the opposite auto-connect
  // setting, back to the start. Only the final values count, so neither sets the flag.
  for (const Case& c : {Case{"as it was", kNetToAccInfrastructure, false, false},
                        Case{"there and back", kNetToAccInfrastructure, false, false},
                        Case{"automatic connection", kNetToAccInfrastructure, true, true},
                        Case{"ad hoc only", kNetToAccAdhoc, false, true}}) {
    SCOPED_TRACE(c.name);
    WirelessNetworksPage page(services_, {});
    ASSERT_TRUE(page.Open());
    NetworkToAccessDialog d = page.MakeNetworkToAccessDialog();
    d.SelectNetToAcc(kNetToAccAny);
    d.SetAutoConnect(!c.autoCon);
    d.SelectNetToAcc(c.netToAcc);
    d.SetAutoConnect(c.autoCon);
    // No radio button has value 7, so the selection made just before it stands.
    d.SelectNetToAcc(7);  // no such radio button: ignored
    EXPECT_EQ(d.State().adhocOnly.checked, c.netToAcc == kNetToAccAdhoc);
    EXPECT_EQ(d.State().autoConnect.checked, c.autoCon);
    page.ApplyNetworkToAccess(d);
    EXPECT_EQ(page.Changed(), c.changed);
    // Whether or not the flag was set, the working copy holds the dialog's final values.
    EXPECT_EQ(page.WorkingCopy().netToAcc, c.netToAcc);
    EXPECT_EQ(page.WorkingCopy().autoCon, c.autoCon ? 1u : 0u);
  }
}

TEST_F(NetworksPage, TheFilterHidesProfilesButHandsThemAllBack) {
  Store({Stored("CafeOpen"), Stored("PeerOpen", true), Stored("OfficeWEP"),
         Stored("PeerNone", true)});
  ASSERT_TRUE(page_.Open());
  struct Case {
    uint32_t netToAcc;
    std::vector<std::string> shown;
  };
  // Infrastructure shows only access points and ad hoc only ad hoc networks, each in stored order.
  // Any shows all four.
  for (const Case& c : {
           Case{kNetToAccInfrastructure, {"CafeOpen", "OfficeWEP"}},
           Case{kNetToAccAdhoc, {"PeerOpen(adhoc)", "PeerNone(adhoc)"}},
           Case{kNetToAccAny, {"CafeOpen", "PeerOpen(adhoc)", "OfficeWEP", "PeerNone(adhoc)"}},
       }) {
    SCOPED_TRACE(c.netToAcc);
    NetworkToAccessDialog d = page_.MakeNetworkToAccessDialog();
    d.SelectNetToAcc(c.netToAcc);
    page_.ApplyNetworkToAccess(d);
    EXPECT_EQ(ItemNames(page_.State().preferred), c.shown);
  }
  NetworkToAccessDialog d = page_.MakeNetworkToAccessDialog();
  d.SelectNetToAcc(kNetToAccInfrastructure);
  page_.ApplyNetworkToAccess(d);
  SelectPreferred("OfficeWEP");
  // In the stored order OfficeWEP sits below the hidden PeerOpen. Moving up swaps it with
  // PeerOpen, so the shown list looks the same while the stored order changes.
  ASSERT_EQ(page_.MoveUp(), Edit::Done);  // past the hidden PeerOpen
  EXPECT_EQ(ItemNames(page_.State().preferred),
            (std::vector<std::string>{"CafeOpen", "OfficeWEP"}));
  // HandBack saves the whole list, hidden profiles included, in their new order. The chosen
  // network-to-access value is written under the adapter key.
  ASSERT_EQ(page_.HandBack(), HandBack::HandedBack);
  EXPECT_EQ(Saved(), (std::vector<std::string>{"CafeOpen", "OfficeWEP", "PeerOpen(adhoc)",
                                               "PeerNone(adhoc)"}));
  EXPECT_EQ(platform::RegGetDword(platform::RegRoot::LocalMachine, services_.keyPath, "NetToAcc"),
            kNetToAccInfrastructure);
}

// ---- The read-only properties of an available network ----

TEST_F(NetworksPage, AnAvailableNetworksPropertiesShowItsSecuritySummary) {
  ASSERT_TRUE(page_.Open());
  struct Case {
    const char* name;
    const char* ssid;
    bool adhoc, privacy;
    const char* auth;
    const char* cipher;
  };
  // The authentication and encryption texts come from the survey's security summary; privacy comes
  // from the record. CorpTLS shows "WPA" and PeerNone "WPA-None", with TKIP for both.
  const Case cases[] = {
      {"CafeOpen", "CafeOpen", false, false, "Open", "Diabled"},
      {"OfficeWEP", "OfficeWEP", false, true, "Open", "WEP"},
      {"LabWPA", "LabWPA", false, true, "WPA-PSK", "TKIP"},
      {"CorpTLS", "CorpTLS", false, true, "WPA", "TKIP"},
      {"CorpWPA2", "CorpWPA2", false, true, "Unknown", "AES"},  // WPA2 has no text here
      {"PeerNone(adhoc)", "PeerNone", true, true, "WPA-None", "TKIP"},
      {"PeerOpen(adhoc)", "PeerOpen", true, false, "Open", "Diabled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto dialog = page_.AvailableProperties(IndexOf(page_.State().available, c.name));
    ASSERT_TRUE(dialog.has_value());
    const auto& s = dialog->State();
    EXPECT_EQ(s.title.text, "Wireless Network Properties");
    EXPECT_EQ(s.nameLabel.text, "Network name:");
    EXPECT_EQ(s.name.text, c.ssid);
    EXPECT_EQ(s.adhocBox.text,
              "This is an \"ad hoc\" network where computers connect directly to each other "
              "rather than through a wireless access point");
    EXPECT_EQ(s.adhocBox.checked, c.adhoc);
    // Both check boxes are for display only and are always disabled.
    EXPECT_FALSE(s.adhocBox.enabled);
    EXPECT_EQ(s.privacyBox.checked, c.privacy);
    EXPECT_FALSE(s.privacyBox.enabled);
    EXPECT_EQ(s.authLabel.text, "Network Authentication");
    EXPECT_EQ(s.encryptionLabel.text, "Data Encryption");
    EXPECT_EQ(s.authentication.text, c.auth);
    EXPECT_EQ(s.encryption.text, c.cipher);
  }
  // An index below zero or past the list gives no dialog.
  EXPECT_FALSE(page_.AvailableProperties(-1).has_value());
  EXPECT_FALSE(page_.AvailableProperties(99).has_value());
}

TEST_F(NetworksPage, PropertiesWithoutASecuritySummaryAreUnknown) {
  // Without the table builder the survey leaves no summaries.
  adapter::SetScanRecordBuilder(nullptr);
  ClearScanRecords();
  ASSERT_TRUE(page_.Open());
  auto dialog = page_.AvailableProperties(IndexOf(page_.State().available, "CafeOpen"));
  ASSERT_TRUE(dialog.has_value());
  EXPECT_EQ(dialog->State().authentication.text, "Unknown");
  EXPECT_EQ(dialog->State().encryption.text, "Unknown");
}

// ---- The QR code to join a stored network ----

// Stored profiles keyed as the association dialog keys them (the same entry rules).
WirelessProfile WepStored(std::string_view ssid, std::string_view key, uint32_t slot,
                          bool adhoc = false) {
  // Every WEP profile here is stored with shared authentication, privacy on, and the default key
  // index pointing at the given slot.
  WirelessProfile p = Stored(ssid, adhoc, adapter::kAuthShared, kCipherWep40);
  p.privacy = 1;
  p.defaultKeyIndex = slot;
  // Another key in the first slot, so a code made from the wrong slot shows.
  EXPECT_TRUE(FillWepKeySlot("wrong", &p.wepKeys[0]));
  EXPECT_TRUE(FillWepKeySlot(key, &p.wepKeys[slot]));
  return p;
}

WirelessProfile PskStored(std::string_view ssid, uint32_t authMode, std::string_view phrase,
                          bool adhoc = false) {
  // A pass-phrase profile stored with TKIP. The authMode passed in picks WPA-PSK, WPA2-PSK or
  // WPA-None.
  WirelessProfile p = Stored(ssid, adhoc, authMode, kCipherTkip);
  EXPECT_TRUE(FillPassphrase(phrase, &p));
  return p;
}

WirelessProfile Dot1xStored(std::string_view ssid, uint32_t authMode, uint32_t cipher) {
  WirelessProfile p = Stored(ssid, false, authMode, cipher);
  // Privacy and a key in slot 0 only for the WEP cipher. The auth profile name matches the one
  // SetUp installs.
  p.privacy = cipher == kCipherWep40 ? 1 : 0;
  p.dot1x = 1;
  p.SetAuthProfileName("Default");
  if (p.privacy) {
    EXPECT_TRUE(FillWepKeySlot("abcde", &p.wepKeys[0]));
  }
  return p;
}

TEST_F(NetworksPage, AnAvailableNetworkShowsAQrCodeOfItsStoredKey) {
  struct Case {
    const char* name;                       // the surveyed network double-clicked
    std::optional<WirelessProfile> stored;  // its stored profile, if any
    const char* qr;                         // nullptr: no code
  };
  // 64 hexadecimal digits in mixed case. The code must carry them exactly as typed.
  const std::string hexPsk = "00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF";
  const std::string hexQr = "WIFI:T:WPA;S:LabWPA;P:" + hexPsk + ";;";
  // Semicolons, commas, colons, backslashes and double quotes get a backslash in front. For
  // example, a;b:c becomes a\;b\:c. The type is WEP or WPA, never the key's length.
  const Case cases[] = {
      {"CafeOpen", Stored("CafeOpen"), nullptr},
      {"OfficeWEP", WepStored("OfficeWEP", "Tarsel-WEP-13", 1),
       "WIFI:T:WEP;S:OfficeWEP;P:Tarsel-WEP-13;;"},
      {"OfficeWEP", WepStored("OfficeWEP", "a;b:c", 3), "WIFI:T:WEP;S:OfficeWEP;P:a\\;b\\:c;;"},
      // Hexadecimal keys as typed, in the case typed.
      {"OfficeWEP", WepStored("OfficeWEP", "0A0b0C0d0E", 2),
       "WIFI:T:WEP;S:OfficeWEP;P:0A0b0C0d0E;;"},
      {"OfficeWEP", WepStored("OfficeWEP", "000102030405060708090a0b0c", 0),
       "WIFI:T:WEP;S:OfficeWEP;P:000102030405060708090a0b0c;;"},
      {"LabWPA", PskStored("LabWPA", adapter::kAuthWpaPsk, "pass;word, \\\"quoted\\\""),
       "WIFI:T:WPA;S:LabWPA;P:pass\\;word\\, \\\\\\\"quoted\\\\\\\";;"},
      {"LabWPA", PskStored("LabWPA", adapter::kAuthWpaPsk, hexPsk), hexQr.c_str()},
      {"CorpWPA2", PskStored("CorpWPA2", adapter::kAuthWpa2Psk, "twelve chars"),
       "WIFI:T:WPA;S:CorpWPA2;P:twelve chars;;"},
      // 802.1X brings its keys from the exchange; WPA-None and ad hoc networks are not for phones.
      {"CorpTLS", Dot1xStored("CorpTLS", adapter::kAuthWpa, kCipherTkip), nullptr},
      {"CorpWPA2", Dot1xStored("CorpWPA2", adapter::kAuthWpa2, kCipherCcmp), nullptr},
      {"OfficeWEP", Dot1xStored("OfficeWEP", adapter::kAuthOpen, kCipherWep40), nullptr},
      {"PeerNone(adhoc)", PskStored("PeerNone", adapter::kAuthWpaNone, "adhoc-passphrase", true),
       nullptr},
      {"PeerOpen(adhoc)", WepStored("PeerOpen", "abcde", 0, true), nullptr},
      // No stored profile, or one of the same name in the other mode.
      {"OfficeWEP", std::nullopt, nullptr},
      {"OfficeWEP", WepStored("OfficeWEP", "abcde", 0, true), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << " " << (c.qr ? c.qr : "(none)"));
    // Each case reloads the same page on a connection manager holding at most its one profile.
    // Open takes a fresh copy because page_ holds no unsaved edits.
    services_.config.Clear();
    if (c.stored) Store({*c.stored});
    ASSERT_TRUE(page_.Open());
    const auto dialog = page_.AvailableProperties(IndexOf(page_.State().available, c.name));
    ASSERT_TRUE(dialog.has_value());
    const std::string ssid = dialog->State().name.text;
    EXPECT_EQ(dialog->HasQr(), c.qr != nullptr);
    EXPECT_EQ(dialog->QrText(), c.qr ? c.qr : "");
    EXPECT_EQ(dialog->State().qrCode.visible, c.qr != nullptr);
    // The accessible name is set even when the picture stays hidden.
    EXPECT_EQ(dialog->State().qrCode.text, "QR code to join " + ssid);
  }
}

TEST(JoinQrText, AKeyWhoseStoredFormDoesNotHoldTogetherGivesNoCode) {
  struct Case {
    const char* name;
    std::function<void(WirelessProfile&)> damage;
  };
  // Each case spoils one field of an otherwise good WEP profile with the key "abcde" in slot 1.
  // Slot 2 is empty, and index 4 lies past the four slots.
  const Case cases[] = {
      {"not stored", [](WirelessProfile& p) { p.stored = 0; }},
      {"default index out of range", [](WirelessProfile& p) { p.defaultKeyIndex = 4; }},
      {"empty default slot", [](WirelessProfile& p) { p.defaultKeyIndex = 2; }},
      {"privacy off", [](WirelessProfile& p) { p.privacy = 0; }},
      {"not a WEP cipher", [](WirelessProfile& p) { p.cipher = kCipherTkip; }},
      {"typed text cut", [](WirelessProfile& p) { p.wepKeys[1].textLength = 4; }},
      {"key bytes differ from the text", [](WirelessProfile& p) { p.wepKeys[1].key[0] ^= 1; }},
      {"key length differs", [](WirelessProfile& p) { p.wepKeys[1].keyLength = 13; }},
      {"flagged as hex", [](WirelessProfile& p) { p.wepKeys[1].asciiFlag = 0; }},
      {"unknown flag", [](WirelessProfile& p) { p.wepKeys[1].asciiFlag = 2; }},
      {"unknown mode", [](WirelessProfile& p) { p.authMode = 99; }},
  };
  const WirelessProfile good = WepStored("OfficeWEP", "abcde", 1);
  // The undamaged profile gives a code, so each empty result below comes from its one damaged
  // field.
  ASSERT_EQ(JoinQrText(good).str(), "WIFI:T:WEP;S:OfficeWEP;P:abcde;;");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WirelessProfile p = good;
    c.damage(p);
    EXPECT_TRUE(JoinQrText(p).empty());
  }

  // Hexadecimal digits that do not decode to the stored key bytes.
  WirelessProfile hex = WepStored("OfficeWEP", "0102030405", 0);
  ASSERT_EQ(JoinQrText(hex).str(), "WIFI:T:WEP;S:OfficeWEP;P:0102030405;;");
  // The digits still read 0102030405, but the fifth stored byte now differs from them, so the code
  // is refused.
  hex.wepKeys[0].key[4] = 0x06;
  EXPECT_TRUE(JoinQrText(hex).empty());

  // A pass phrase whose stored length disagrees with its text, or cut below eight characters.
  WirelessProfile psk = PskStored("LabWPA", adapter::kAuthWpaPsk, "eight ch");
  ASSERT_EQ(JoinQrText(psk).str(), "WIFI:T:WPA;S:LabWPA;P:eight ch;;");
  // The phrase "eight ch" has 8 characters, but the stored length says 9.
  psk.passphraseLength = 9;
  EXPECT_TRUE(JoinQrText(psk).empty());
  // Length 7 with the eighth byte cleared: a phrase shorter than eight characters gives no code.
  psk.passphraseLength = 7;
  psk.passphrase[7] = 0;
  EXPECT_TRUE(JoinQrText(psk).empty());
}

// ---- The hand-back and Cancel ----

TEST_F(NetworksPage, HandBackDisconnectsSavesAndStartsAPassOnTheNewOrder) {
  // Gone is stored first but is not in range. The real pass therefore joins CafeOpen, which gives
  // a link and a lease to give up.
  Store({Stored("Gone"), Stored("CafeOpen"), Stored("PeerOpen", true)});
  // The passes are real ones on the board, so its log and its lease show what they did.
  ConnectWorker worker(services_.config);
  auto pass = [&] {
    auto copy = adapter::CopyCurrentAdapter();
    ASSERT_NE(copy, nullptr);
    worker.RunPass(copy->Adapter());
  };
  pass();
  ASSERT_EQ(Associated(), "CafeOpen");
  ASSERT_NE(Lease(), "");

  std::vector<std::string> savedAtPass;
  std::string leaseAtPass = "not asked";
  std::string linkAtPass = "not asked";
  // When the page starts its pass, the hook takes the registry, the lease and the link at that
  // moment, then runs a real pass on the new order.
  services_.onPass = [&] {
    savedAtPass = Saved();
    leaseAtPass = Lease();
    linkAtPass = Associated();
    pass();
  };
  ASSERT_TRUE(page_.Open());
  SelectPreferred("PeerOpen(adhoc)");
  // Two moves up bring PeerOpen(adhoc) from third place to the head.
  ASSERT_EQ(page_.MoveUp(), Edit::Done);
  ASSERT_EQ(page_.MoveUp(), Edit::Done);
  ClearLog();
  std::string leaseAtDisconnect = "not asked";
  {
    // The first request that changes the board is the disconnect's.
    sim::testing::HookedLibrary hooked(machine_.simulator(),
                                       [&](uint32_t direction, uint32_t, std::span<const uint8_t>) {
                                         // Only set requests change the board. The lease is read
                                         // at the first one, which is the disconnect.
                                         if (direction != adapter::kDirSet) return;
                                         if (leaseAtDisconnect == "not asked") {
                                           leaseAtDisconnect = Lease();
                                         }
                                       });
    ASSERT_EQ(page_.HandBack(), HandBack::HandedBack);
  }

  EXPECT_FALSE(page_.Changed());
  const std::vector<std::string> order = {"PeerOpen(adhoc)", "Gone", "CafeOpen"};
  EXPECT_EQ(StoredNames(services_.config), order);
  EXPECT_EQ(Saved(), order);
  EXPECT_EQ(savedAtPass, order);  // saved before the pass
  // The lease was given up before the link was dropped, and both before the pass.
  EXPECT_EQ(leaseAtDisconnect, "");
  // Both the lease and the link are gone by the time the pass starts, which shows the release and
  // the disconnect come before it.
  EXPECT_EQ(leaseAtPass, "");
  EXPECT_EQ(linkAtPass, "");
  EXPECT_EQ(services_.passes, 1);
  // Disconnected first, then the pass joined the new head.
  const auto ssids = SsidsSet();
  ASSERT_GE(ssids.size(), 2u);
  // The first SSID set is the disconnect's. The second is the pass joining the new head, PeerOpen.
  EXPECT_EQ(ssids[0], std::string(32, '\x1F'));
  EXPECT_EQ(ssids[1], "PeerOpen");
  EXPECT_EQ(Associated(), "PeerOpen");
  ASSERT_NE(services_.config.Current(), nullptr);
  EXPECT_EQ(Name(*services_.config.Current()), "PeerOpen(adhoc)");
  // The wait cursor is shown once, around the release and the disconnect.
  EXPECT_EQ(services_.window.WaitCursorChanges(), (std::vector<bool>{true, false}));

  // Nothing left to hand back.
  ClearLog();
  // With the flag cleared, a second HandBack neither sends an SSID nor starts a pass.
  EXPECT_EQ(page_.HandBack(), HandBack::NothingToDo);
  EXPECT_EQ(services_.passes, 1);
  EXPECT_TRUE(SsidsSet().empty());
}

TEST_F(NetworksPage, LeavingWithoutAChangeHandsNothingBack) {
  Store({Stored("CafeOpen")});
  ASSERT_TRUE(page_.Open());
  SelectPreferred("CafeOpen");
  assoc_ = RealDialog();
  // An unchanged Properties and a Refresh leave the flag clear. Leaving the tab then sends the
  // board no request at all.
  ASSERT_EQ(page_.Properties(), Edit::Unchanged);
  ASSERT_EQ(page_.Refresh(), Refresh::Refreshed);
  ClearLog();
  EXPECT_EQ(page_.HandBack(), HandBack::NothingToDo);
  EXPECT_EQ(services_.passes, 0);
  EXPECT_EQ(Disconnects(), 0);
  EXPECT_TRUE(machine_.LoggedOids(number_).empty());
}

TEST_F(NetworksPage, ABusyHandBackKeepsTheEditsAndTheLink) {
  Store({Stored("CafeOpen"), Stored("OfficeWEP")});
  ASSERT_TRUE(page_.Open());
  SelectPreferred("OfficeWEP");
  ASSERT_EQ(page_.Remove(), Edit::Done);
  ClearLog();
  {
    station::testing::ProfileListHolder holder;
    holder.Hold();
    // With the lock held, HandBack shows the busy message and keeps the flag. The board, the
    // connection manager and the registry stay as they were.
    EXPECT_EQ(page_.HandBack(), HandBack::Busy);
  }
  EXPECT_EQ(Messages(), (std::vector<std::string>{kBusy}));
  EXPECT_TRUE(page_.Changed());
  EXPECT_EQ(Disconnects(), 0);
  EXPECT_EQ(services_.passes, 0);
  EXPECT_EQ(StoredNames(services_.config), (std::vector<std::string>{"CafeOpen", "OfficeWEP"}));
  EXPECT_EQ(Saved(), (std::vector<std::string>{"CafeOpen", "OfficeWEP"}));
  // The edits are still there for the next try.
  EXPECT_EQ(page_.HandBack(), HandBack::HandedBack);
  EXPECT_EQ(Saved(), (std::vector<std::string>{"CafeOpen"}));
  EXPECT_EQ(Disconnects(), 1);
  EXPECT_EQ(services_.passes, 1);
}

TEST_F(NetworksPage, HandBackWithoutAnAdapterStillCopiesBackAndSaves) {
  Store({Stored("CafeOpen"), Stored("OfficeWEP")});
  ASSERT_TRUE(page_.Open());
  SelectPreferred("OfficeWEP");
  ASSERT_EQ(page_.MoveUp(), Edit::Done);
  adapter::SetCurrentAdapter(nullptr);
  // With no adapter there is nothing to release or disconnect and no wait cursor, yet the new
  // order is saved and a pass is still started.
  EXPECT_EQ(page_.HandBack(), HandBack::HandedBack);
  EXPECT_EQ(Saved(), (std::vector<std::string>{"OfficeWEP", "CafeOpen"}));
  EXPECT_EQ(services_.passes, 1);
  EXPECT_TRUE(services_.window.WaitCursorChanges().empty());
}

TEST_F(NetworksPage, DiscardReloadsTheCopyAndLeavesTheStoredListAsItWas) {
  Store({Stored("CafeOpen"), Stored("OfficeWEP")});
  const auto before = station::ui::testing::SavedProfiles(services_.keyPath);
  ASSERT_TRUE(page_.Open());
  SelectPreferred("CafeOpen");
  ASSERT_EQ(page_.Remove(), Edit::Done);
  assoc_ = NameAs("Added");
  ASSERT_EQ(page_.Add(), Edit::Done);
  ClearLog();
  // Both the removal and the addition go. Encoded compares each saved profile in its stored form,
  // so the registry must be exactly as before.
  page_.Discard();
  EXPECT_FALSE(page_.Changed());
  EXPECT_TRUE(page_.Loaded());
  EXPECT_EQ(ItemNames(page_.State().preferred),
            (std::vector<std::string>{"CafeOpen", "OfficeWEP"}));
  EXPECT_EQ(StoredNames(services_.config), (std::vector<std::string>{"CafeOpen", "OfficeWEP"}));
  const auto after = station::ui::testing::SavedProfiles(services_.keyPath);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(Encoded(after[i]), Encoded(before[i]));
  EXPECT_EQ(services_.passes, 0);
  EXPECT_EQ(Disconnects(), 0);
  // After the reload the flag is clear, so nothing is handed back.
  EXPECT_EQ(page_.HandBack(), HandBack::NothingToDo);
}

TEST_F(NetworksPage, ADiscardWithTheListBusyDropsTheEditsForGood) {
  Store({Stored("CafeOpen"), Stored("OfficeWEP")});
  ASSERT_TRUE(page_.Open());
  SelectPreferred("CafeOpen");
  ASSERT_EQ(page_.Remove(), Edit::Done);
  {
    station::testing::ProfileListHolder holder;
    holder.Hold();
    // The reload fails while the lock is held. The edits are dropped anyway and the page is left
    // unloaded.
    page_.Discard();
  }
  EXPECT_FALSE(page_.Changed());
  EXPECT_FALSE(page_.Loaded());
  // An unloaded page hands nothing back, so the registry keeps both profiles. A later Open loads
  // them again.
  EXPECT_EQ(page_.HandBack(), HandBack::NothingToDo);
  EXPECT_EQ(Saved(), (std::vector<std::string>{"CafeOpen", "OfficeWEP"}));
  ASSERT_TRUE(page_.Open());
  EXPECT_EQ(ItemNames(page_.State().preferred),
            (std::vector<std::string>{"CafeOpen", "OfficeWEP"}));
}

TEST_F(NetworksPage, OpeningAgainKeepsEditsNotYetHandedBack) {
  Store({Stored("CafeOpen"), Stored("OfficeWEP")});
  ASSERT_TRUE(page_.Open());
  SelectPreferred("CafeOpen");
  ASSERT_EQ(page_.Remove(), Edit::Done);
  // Open while the flag is set only refills. The removal and the flag survive.
  ASSERT_TRUE(page_.Open());
  EXPECT_TRUE(page_.Changed());
  EXPECT_EQ(ItemNames(page_.State().preferred), (std::vector<std::string>{"OfficeWEP"}));
}

// ---- Texts ----

TEST_F(NetworksPage, RelabelTakesTheTextsOfTheNewLanguage) {
  ASSERT_TRUE(page_.Open());
  const auto path = platform::MachineRoot() / "Wlan.ini";
  // Only some keys are translated. Those missing from the section, such as the Remove button's,
  // keep their English text.
  ASSERT_TRUE(platform::WriteFileWhole(
      path,
      "[Languages]\nLanguage-1=English\nLanguage-2=Deutsch\n"
      "[Deutsch]\nIDC_ADD=Hinzufuegen...\nWNSTATIC3=Bevorzugte Netzwerke:\nAVTITLE=Erweitert\n"
      "ADD_ERROR_TITLE=Netzwerkverbindungen\nPRTITLE=Eigenschaften\n"));
  ASSERT_TRUE(common::Languages().Open(path, common::kLanguageListSection));
  common::Languages().SetCurrent("Deutsch");
  page_.Relabel();
  EXPECT_EQ(page_.State().add.text, "Hinzufuegen...");
  EXPECT_EQ(page_.State().preferredLabel.text, "Bevorzugte Netzwerke:");
  EXPECT_EQ(page_.State().remove.text, "Remove");
  // Dialogs made after Relabel take the new language's texts.
  EXPECT_EQ(page_.MakeNetworkToAccessDialog().State().title.text, "Erweitert");
  EXPECT_EQ(page_.AvailableProperties(0)->State().title.text, "Eigenschaften");
  // Relabel changes texts only; the enabled states stay as they were.
  EXPECT_TRUE(page_.State().add.enabled);  // the states stay
  services_.config.Clear();
  Store({Stored("CafeOpen")});
  // A new page built under the new language takes its texts at construction. Its duplicate message
  // therefore carries the translated title.
  WirelessNetworksPage page(services_, NameAs("CafeOpen"));
  ASSERT_TRUE(page.Open());
  ASSERT_EQ(page.Add(), Edit::Duplicate);
  EXPECT_EQ(services_.window.MessageBoxes().back().title, "Netzwerkverbindungen");
}

}  // namespace
}  // namespace station::ui
