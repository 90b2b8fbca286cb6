/*
 * Tests for AssociationDialog, driven through a fake window system instead of a real screen. Each
 * test calls Open with a stored WirelessProfile and an adapter CapabilityRecord, then uses the
 * setters in place of clicks and typing. It reads the controls back through State() and calls
 * OnOk, which checks the input and writes it into Profile(). The written record is compared byte
 * for byte through Encoded, U32At and Slice at the record's named offsets. Open must come before
 * the setters, and the fixture keeps the process-wide authentication profile list and language
 * file filled for each test and resets them afterwards.
 */
#include "station/ui/association_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "adapter/ndis.h"
#include "common/bytes.h"
#include "common/language_file.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/testing/fake_window_system.h"
#include "platform/testing/temp_machine.h"
#include "platform/trace.h"
#include "station/auth/auth_store.h"
#include "station/auth/test_support.h"
#include "station/connection/wpa_crypto.h"
#include "station/ui/testing/dialog_testing.h"

namespace station::ui {
namespace {

using namespace station::ui::testing;
using platform::MessageBoxIcon;
using Controls = AssociationDialog::Controls;

// A NUL-padded text field of `n` bytes.
Bytes Field(std::string_view text, size_t n) {
  // The text bytes are copied and then padded with zero bytes to exactly n; a longer text would be
  // cut to n. For example, Field("Home", 20) gives four letters followed by sixteen zeros.
  Bytes out(text.begin(), text.end());
  out.resize(n, 0);
  return out;
}

// The adapters the dialog meets.
adapter::CapabilityRecord Capability(bool wpa, uint32_t best) {
  // wpaSupported is stored as 1 or 0. The four records below cover WPA with AES, WPA with only
  // TKIP, WPA with neither TKIP nor AES, and no WPA at all; the OK tests show which cipher each
  // one refuses.
  adapter::CapabilityRecord c;
  c.wpaSupported = wpa ? 1 : 0;
  c.bestEncryption = best;
  return c;
}
const adapter::CapabilityRecord kWpaAes = Capability(true, adapter::kEncAesEnabled);
const adapter::CapabilityRecord kWpaTkipOnly = Capability(true, adapter::kEncTkipEnabled);
const adapter::CapabilityRecord kWpaNoCipher = Capability(true, adapter::kEncWepEnabled);
const adapter::CapabilityRecord kNoWpa = Capability(false, adapter::kEncWepEnabled);

// Every WEP slot holds old, distinct bytes, so a write into the wrong slot (or a cleared one)
// shows in the record.
WirelessProfile WithOldSlots(WirelessProfile p = {}) {
  // Slot i gets flag 0x100+i, key length 0x200+i, key bytes 0xD0+i, text length 0x300+i and text
  // letters 'k'+i. Slot 2, for example, holds 0x102, 0x202, bytes 0xD2 and the letter 'm'. No real
  // key has these values, so an untouched slot compares equal and any write into it shows.
  for (size_t i = 0; i < 4; ++i) {
    WepKeySlot& s = p.wepKeys[i];
    s.asciiFlag = static_cast<uint32_t>(0x100 + i);
    s.keyLength = static_cast<uint32_t>(0x200 + i);
    s.key.fill(static_cast<uint8_t>(0xD0 + i));
    s.textLength = static_cast<uint32_t>(0x300 + i);
    s.text.fill(static_cast<uint8_t>('k' + i));
  }
  return p;
}

// Returns the position of the first item equal to text, or -1 when no item matches, so callers can
// assert on a missing entry.
int IndexOf(const ListState& list, std::string_view text) {
  auto it = std::find(list.items.begin(), list.items.end(), text);
  return it == list.items.end() ? -1 : static_cast<int>(it - list.items.begin());
}

class AssociationDialogTest : public ::testing::Test {
 protected:
  // The three names are written in this order so that tests can rely on Home being at position 0,
  // CorpTLS at 1 and CorpPEAP at 2. Relabel then sets the control texts from the current language
  // file, which at this point holds the defaults that the texts test checks first.
  void SetUp() override {
    std::vector<auth::AuthProfile> profiles(3);
    profiles[0].SetName("Home");
    profiles[1].SetName("CorpTLS");
    profiles[2].SetName("CorpPEAP");
    ASSERT_TRUE(auth::WriteAuthProfiles(profiles));
    ASSERT_TRUE(auth::LoadAuthProfiles());
    dialog_.Relabel();
  }
  void TearDown() override {
    // Both lists are process-wide.
    auth::TheAuthProfileList().Clear();
    // Assigning a default-constructed LanguageFile drops the translated texts that one test opens,
    // so later tests see the default strings again.
    common::Languages() = common::LanguageFile();
  }

  // Selects the entries by their texts, as a user would.
  void Choose(const char* auth, const char* enc) {
    // Authentication is chosen first because selecting it replaces the encryption list; an
    // encryption text such as "AES" only exists once a WPA entry is selected. A missing text fails
    // the assertion, and the message names it.
    const int a = IndexOf(dialog_.State().authentication, auth);
    ASSERT_GE(a, 0) << auth;
    dialog_.SelectAuthentication(a);
    const int e = IndexOf(dialog_.State().encryption, enc);
    ASSERT_GE(e, 0) << enc;
    dialog_.SelectEncryption(e);
  }
  // A new network with the name, the selections and the key typed.
  void Enter(const adapter::CapabilityRecord& cap, const std::string& ssid, const char* auth,
             const char* enc, const std::string& key, bool adhoc = false) {
    // WithOldSlots sets no SSID, and Open treats such a profile as a new network, so every Enter
    // starts from Open/Disabled with an empty name and with the distinctive slots in the profile.
    ASSERT_TRUE(dialog_.Open(WithOldSlots(), cap));
    dialog_.SetSsidText(ssid);
    // Ad hoc is set before Choose because it changes the authentication list; "WPA-None" is only
    // offered once ad hoc is ticked.
    if (adhoc) dialog_.SetAdhoc(true);
    Choose(auth, enc);
    dialog_.SetKeyText(key);
  }
  // Gives both selections as one string, such as "WPA2/AES", so a single comparison checks both
  // lists.
  std::string Selected() const {
    return dialog_.State().authentication.SelectedText() + "/" +
           dialog_.State().encryption.SelectedText();
  }

  // Members are built in declaration order, so window_ exists before dialog_ receives it. The
  // machine root that TempMachine provides is also where the texts test writes Wlan.ini.
  platform::ScopedVirtualClock clock_;
  platform::testing::TempMachine machine_;
  auth::testing::PlatformTestLibrary library_{true};
  platform::testing::FakeWindowSystem window_;
  AssociationDialog dialog_{window_};
};

// ---- Lists offered ----

TEST_F(AssociationDialogTest, ListsOfferedFollowTheAdapterAndTheNetworkType) {
  struct Row {
    bool wpa, adhoc;
    std::vector<std::string> auth;
  } rows[] = {
      {true, false, {"Open", "Shared", "WPA", "WPA-PSK", "WPA2"}},
      {true, true, {"Open", "Shared", "WPA-None"}},
      {false, false, {"Open", "Shared"}},
      {false, true, {"Open", "Shared"}},
  };
  // Each row opens a fresh dialog on the row's adapter, sets the network type and compares the
  // whole authentication list.
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << "wpa " << r.wpa << " adhoc " << r.adhoc);
    ASSERT_TRUE(dialog_.Open({}, r.wpa ? kWpaAes : kNoWpa));
    dialog_.SetAdhoc(r.adhoc);
    EXPECT_EQ(dialog_.State().authentication.items, r.auth);
    // Each authentication entry is selected in turn. Open and Shared, at positions 0 and 1, offer
    // Disabled and WEP; every later entry offers TKIP and AES.
    for (int i = 0; i < static_cast<int>(r.auth.size()); ++i) {
      dialog_.SelectAuthentication(i);
      EXPECT_EQ(dialog_.State().encryption.items,
                i < 2 ? (std::vector<std::string>{"Disabled", "WEP"})
                      : (std::vector<std::string>{"TKIP", "AES"}))
          << i;
    }
    // Building the lists for these combinations must never raise a message box.
    EXPECT_TRUE(window_.MessageBoxes().empty());
  }
}

TEST_F(AssociationDialogTest, TheEncryptionListKeepsItsPositionAndAPositionPastTheEndTakesTheLast) {
  // Shared/WEP puts the encryption list at position 1. Switching to WPA keeps that position, and
  // position 1 of TKIP/AES is AES. Going back to Open gives position 1 of Disabled/WEP, which is
  // WEP.
  ASSERT_TRUE(dialog_.Open({}, kWpaAes));
  Choose("Shared", "WEP");
  dialog_.SelectAuthentication(2);
  EXPECT_EQ(Selected(), "WPA/AES");
  dialog_.SelectAuthentication(0);
  EXPECT_EQ(Selected(), "Open/WEP");
  // Position 99 is past the five entries, so the last one, WPA2 at position 4, is taken.
  // Encryption position 7 likewise stays on the last entry, AES.
  dialog_.SelectAuthentication(99);
  EXPECT_EQ(Selected(), "WPA2/AES");
  dialog_.SelectEncryption(7);
  EXPECT_EQ(Selected(), "WPA2/AES");
  dialog_.SelectAuthentication(-1);  // ignored
  EXPECT_EQ(Selected(), "WPA2/AES");
  // The numeric codes must follow the clamped selections, not the requested positions.
  EXPECT_EQ(dialog_.AuthenticationCode(), kAuthCodeWpa2);
  EXPECT_EQ(dialog_.EncryptionCode(), kEncCodeAes);
}

// ---- Enabling rules ----

struct Enabling {
  // The five enable and check states compared per row. The defaulted == compares them member by
  // member, and the operator<< below lets gtest print both sides when a row fails.
  bool keyEdit, keyIndex, dot1xChecked, dot1xEnabled, profilesEnabled;
  bool operator==(const Enabling&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Enabling& e) {
  return os << "key " << e.keyEdit << " index " << e.keyIndex << " 802.1X checked "
            << e.dot1xChecked << " enabled " << e.dot1xEnabled << " profiles " << e.profilesEnabled;
}

TEST_F(AssociationDialogTest, EnablingRules) {
  struct Row {
    bool wpa, adhoc, dot1xTicked;
    const char *auth, *enc;
    Enabling want;
  } rows[] = {
      // Infrastructure: the 802.1X box is free and the profile list follows it.
      {true, false, false, "Open", "Disabled", {false, false, false, true, false}},
      {true, false, true, "Open", "Disabled", {false, false, true, true, true}},
      {true, false, false, "Open", "WEP", {true, true, false, true, false}},
      {true, false, true, "Open", "WEP", {true, true, true, true, true}},
      {true, false, false, "Shared", "Disabled", {false, false, false, true, false}},
      {true, false, false, "Shared", "WEP", {true, true, false, true, false}},
      {true, false, true, "Shared", "WEP", {true, true, true, true, true}},
      // WPA and WPA2 force 802.1X; WPA-PSK forbids it, with a key but no index.
      {true, false, false, "WPA", "TKIP", {false, false, true, false, true}},
      {true, false, true, "WPA", "AES", {false, false, true, false, true}},
      {true, false, false, "WPA2", "TKIP", {false, false, true, false, true}},
      {true, false, false, "WPA2", "AES", {false, false, true, false, true}},
      {true, false, false, "WPA-PSK", "TKIP", {true, false, false, false, false}},
      {true, false, true, "WPA-PSK", "AES", {true, false, false, false, false}},
      // Ad hoc: no 802.1X at all.
      {true, true, false, "Open", "Disabled", {false, false, false, false, false}},
      {true, true, false, "Open", "WEP", {true, true, false, false, false}},
      {true, true, false, "Shared", "WEP", {true, true, false, false, false}},
      {true, true, false, "WPA-None", "TKIP", {true, false, false, false, false}},
      {true, true, false, "WPA-None", "AES", {true, false, false, false, false}},
      // An adapter without WPA.
      {false, false, false, "Open", "Disabled", {false, false, false, true, false}},
      {false, false, true, "Open", "WEP", {true, true, true, true, true}},
      {false, false, false, "Shared", "WEP", {true, true, false, true, false}},
      {false, true, false, "Shared", "WEP", {true, true, false, false, false}},
      {false, true, false, "Open", "Disabled", {false, false, false, false, false}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << "wpa " << r.wpa << " adhoc " << r.adhoc << " 802.1X "
                                      << r.dot1xTicked << " " << r.auth << "/" << r.enc);
    ASSERT_TRUE(dialog_.Open({}, r.wpa ? kWpaAes : kNoWpa));
    dialog_.SetAdhoc(r.adhoc);
    // The 802.1X box can only be ticked while it is enabled, which the assertion checks first. WPA
    // and WPA2 rows still come out checked, because selecting them forces the box on.
    if (r.dot1xTicked) {
      ASSERT_TRUE(dialog_.State().dot1xBox.enabled);
      dialog_.SetDot1x(true);
    }
    Choose(r.auth, r.enc);
    const Controls& s = dialog_.State();
    // Each label must be enabled exactly when its control is, for every row.
    EXPECT_EQ(s.keyLabel.enabled, s.keyEdit.enabled);
    EXPECT_EQ(s.keyIndexLabel.enabled, s.keyIndex.enabled);
    EXPECT_EQ((Enabling{s.keyEdit.enabled, s.keyIndex.enabled, s.dot1xBox.checked,
                        s.dot1xBox.enabled, s.authProfiles.enabled}),
              r.want);
  }
  EXPECT_TRUE(window_.MessageBoxes().empty());
}

TEST_F(AssociationDialogTest, TickingAdhocReplacesTheWpaEntriesAndClearsDot1x) {
  ASSERT_TRUE(dialog_.Open({}, kWpaAes));
  dialog_.SetSsidText("Mesh");
  // Choosing WPA forces 802.1X on, which is the state that ticking ad hoc must undo.
  Choose("WPA", "AES");
  ASSERT_TRUE(dialog_.State().dot1xBox.checked);

  // WPA sits at position 2, and position 2 of the ad hoc list is WPA-None. AES stays selected
  // because the encryption list keeps its position.
  dialog_.SetAdhoc(true);
  EXPECT_EQ(dialog_.State().authentication.items,
            (std::vector<std::string>{"Open", "Shared", "WPA-None"}));
  EXPECT_EQ(Selected(), "WPA-None/AES");
  EXPECT_FALSE(dialog_.State().dot1xBox.checked);
  EXPECT_FALSE(dialog_.State().dot1xBox.enabled);
  EXPECT_FALSE(dialog_.State().authProfiles.enabled);

  // WPA-PSK (position 3) becomes WPA-None too.
  dialog_.SetAdhoc(false);
  // Unticking ad hoc restores the infrastructure list, and position 2 of that list is WPA again.
  EXPECT_EQ(Selected(), "WPA/AES");
  dialog_.SelectAuthentication(3);
  dialog_.SetAdhoc(true);
  EXPECT_EQ(Selected(), "WPA-None/AES");

  // "a pass phrase" has 13 characters, within the accepted length, so OK succeeds and writes ad
  // hoc 1, mode kAuthWpaNone and the CCMP cipher for AES, with 802.1X cleared.
  dialog_.SetKeyText("a pass phrase");
  ASSERT_TRUE(dialog_.OnOk().Accepted());
  const Bytes b = Encoded(dialog_.Profile());
  EXPECT_EQ(U32At(b, kAdhocAt), 1u);
  EXPECT_EQ(U32At(b, kAuthModeAt), adapter::kAuthWpaNone);
  EXPECT_EQ(U32At(b, kCipherAt), kCipherCcmp);
  EXPECT_EQ(U32At(b, kDot1xAt), 0u);
}

TEST_F(AssociationDialogTest, TickingDot1xEnablesTheProfileList) {
  // On an adapter without WPA the 802.1X box stays free, so only the tick decides whether the
  // profile list is enabled.
  ASSERT_TRUE(dialog_.Open({}, kNoWpa));
  EXPECT_FALSE(dialog_.State().authProfiles.enabled);
  dialog_.SetDot1x(true);
  EXPECT_TRUE(dialog_.State().authProfiles.enabled);
  dialog_.SetDot1x(false);
  EXPECT_FALSE(dialog_.State().authProfiles.enabled);
}

// ---- Opening ----

TEST_F(AssociationDialogTest, OpeningMapsTheStoredModeAndCipherToSelections) {
  struct Row {
    bool wpa;
    uint32_t mode, cipher, privacy, keyFlag2, adhoc;
    const char* want;
  } rows[] = {
      {true, 0, 0, 0, 0, 0, "Open/Disabled"},
      {true, 0, kCipherWep40, 1, 0, 0, "Open/WEP"},
      {true, 0, kCipherWep104, 1, 0, 0, "Open/WEP"},
      {true, 1, kCipherWep40, 1, 1, 0, "Shared/WEP"},
      {true, 1, kCipherNone, 0, 1, 0, "Shared/Disabled"},
      {true, 0, kCipherCcmp, 0, 0, 0, "Open/WEP"},  // 3 and 4 take the second entry
      {true, 0, 9, 0, 0, 0, "Open/Disabled"},
      {true, 2, kCipherWep40, 1, 0, 0, "Open/WEP"},  // automatic: open or shared
      {true, 3, kCipherTkip, 0, 0, 0, "WPA/TKIP"},
      {true, 3, kCipherCcmp, 0, 0, 0, "WPA/AES"},
      {true, 3, kCipherWrap, 0, 0, 0, "WPA/AES"},
      {true, 4, kCipherTkip, 0, 0, 0, "WPA-PSK/TKIP"},
      {true, 4, kCipherCcmp, 0, 0, 0, "WPA-PSK/AES"},
      {true, 4, kCipherWep40, 0, 0, 0, "WPA-PSK/TKIP"},  // WEP under WPA: the first entry
      {true, 6, kCipherCcmp, 0, 0, 0, "WPA2/AES"},
      {true, 6, kCipherTkip, 0, 0, 0, "WPA2/TKIP"},
      // Modes the dialog does not offer are shown as WPA, never as Open.
      {true, 7, kCipherCcmp, 0, 0, 0, "WPA/AES"},
      {true, 99, kCipherNone, 1, 1, 0, "WPA/TKIP"},
      // Ad hoc.
      {true, 5, kCipherTkip, 0, 0, 1, "WPA-None/TKIP"},
      {true, 5, kCipherCcmp, 0, 0, 1, "WPA-None/AES"},
      {true, 0, kCipherWep40, 1, 0, 1, "Open/WEP"},
      {true, 6, kCipherCcmp, 0, 0, 1, "WPA-None/AES"},
      {true, 3, kCipherTkip, 0, 0, 1, "WPA-None/TKIP"},
      // Without WPA: the second key flag and the privacy flag decide.
      {false, 1, kCipherWep40, 1, 1, 0, "Shared/WEP"},
      {false, 0, kCipherNone, 0, 1, 0, "Shared/Disabled"},
      {false, 0, kCipherWep40, 1, 0, 1, "Open/WEP"},
      {false, 4, kCipherTkip, 0, 0, 0, "Open/Disabled"},
  };
  // Each row stores the raw mode, cipher, privacy flag, second key flag and ad hoc flag in a
  // profile named "Stored", so Open treats it as a known network. Mode 4 with kCipherWep40 on a
  // WPA adapter, for example, shows WPA-PSK/TKIP.
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message()
                 << "wpa " << r.wpa << " mode " << r.mode << " cipher " << r.cipher << " privacy "
                 << r.privacy << " keyFlag2 " << r.keyFlag2 << " adhoc " << r.adhoc);
    WirelessProfile p;
    p.SetSsid("Stored");
    p.authMode = r.mode;
    p.cipher = r.cipher;
    p.privacy = r.privacy;
    p.keyFlag2 = r.keyFlag2;
    p.adhoc = r.adhoc;
    // Without WPA, mode 4 with privacy 0 and keyFlag2 0 falls back to Open/Disabled, because only
    // those two flags are consulted.
    ASSERT_TRUE(dialog_.Open(p, r.wpa ? kWpaAes : kNoWpa));
    EXPECT_EQ(Selected(), r.want);
    EXPECT_EQ(dialog_.State().ssidEdit.text, "Stored");
    EXPECT_EQ(dialog_.State().adhocBox.checked, r.adhoc != 0);
  }
  EXPECT_TRUE(window_.MessageBoxes().empty());
}

TEST_F(AssociationDialogTest, ANewNetworkOpensEmptyWithOpenAndDisabled) {
  // The slots, ad hoc, 802.1X and privacy flags are all set, yet none of them shows, because a
  // profile without an SSID opens as a new network.
  WirelessProfile p = WithOldSlots();
  p.adhoc = 1;  // ignored for a new network
  p.dot1x = 1;
  p.privacy = 1;
  ASSERT_TRUE(dialog_.Open(p, kWpaAes));
  const Controls& s = dialog_.State();
  EXPECT_EQ(Selected(), "Open/Disabled");
  EXPECT_EQ(s.ssidEdit.text, "");
  EXPECT_FALSE(s.adhocBox.checked);
  EXPECT_FALSE(s.dot1xBox.checked);
  EXPECT_TRUE(s.keyEdit.text.empty());
  EXPECT_FALSE(s.keyEdit.masked);
  // The key index is shown counting from 1, so 1 is the first slot.
  EXPECT_EQ(s.keyIndex.value, 1);
  EXPECT_EQ(s.authProfiles.items, (std::vector<std::string>{"Home", "CorpTLS", "CorpPEAP"}));
  // The first authentication profile, Home, is preselected even though 802.1X is off.
  EXPECT_EQ(s.authProfiles.selection, 0);
}

TEST_F(AssociationDialogTest, AStoredWepKeyIsShownMaskedAtItsIndexAndOkKeepsTheRecord) {
  WirelessProfile p = WithOldSlots();
  p.SetSsid("Office");
  p.authMode = adapter::kAuthShared;
  p.cipher = kCipherWep40;
  p.privacy = 1;
  p.keyFlag2 = 1;
  p.defaultKeyIndex = 2;
  // The stored index 2 counts from zero, so the dialog shows it as 3. FillWepKeySlot puts the ten
  // hex digits into that same slot.
  ASSERT_TRUE(FillWepKeySlot("0011223344", &p.wepKeys[2]));
  const Bytes before = Encoded(p);

  // Both adapters must show the same Shared/WEP selection and masked key, and an OK with no edits
  // must write back a record identical to the one opened.
  for (const auto& cap : {kWpaAes, kNoWpa}) {
    ASSERT_TRUE(dialog_.Open(p, cap));
    EXPECT_EQ(Selected(), "Shared/WEP");
    EXPECT_EQ(dialog_.State().keyIndex.value, 3);
    EXPECT_EQ(dialog_.State().keyEdit.text.view(), "0011223344");
    EXPECT_TRUE(dialog_.State().keyEdit.masked);
    ASSERT_TRUE(dialog_.OnOk().Accepted());
    EXPECT_EQ(Encoded(dialog_.Profile()), before);
  }
}

TEST_F(AssociationDialogTest, AStoredDefaultIndexAboveThreeIsNeverUsedAsAnIndex) {
  // Indices just above 3 and values near the top of the 32-bit range are all treated as no stored
  // index.
  for (uint32_t index : {4u, 5u, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(index);
    WirelessProfile p = WithOldSlots();
    p.SetSsid("Odd");
    p.cipher = kCipherWep40;
    p.privacy = 1;
    p.defaultKeyIndex = index;
    ASSERT_TRUE(dialog_.Open(p, kNoWpa));
    EXPECT_EQ(dialog_.State().keyIndex.value, 1);
    EXPECT_TRUE(dialog_.State().keyEdit.text.empty());
    EXPECT_FALSE(dialog_.State().keyEdit.masked);

    // "abcde" is five characters, an accepted WEP length, so OK succeeds with index 1 and writes
    // into slot 0.
    dialog_.SetKeyText("abcde");
    ASSERT_TRUE(dialog_.OnOk().Accepted());
    const Bytes b = Encoded(dialog_.Profile());
    // The text length sits 24 bytes into a slot, after the 4-byte flag, the 4-byte key length and
    // the 16-byte key. {5,0,0,0} is 5 stored least significant byte first. The following 168
    // bytes, slots 1 to 3, must still equal the old slots.
    EXPECT_EQ(U32At(b, kDefaultKeyIndexAt), 0u);
    EXPECT_EQ(Slice(b, kSlotAt + 24, 4), (Bytes{5, 0, 0, 0}));
    EXPECT_EQ(Slice(b, kSlotAt + 56, 3 * 56), Slice(Encoded(p), kSlotAt + 56, 3 * 56));
  }
}

TEST_F(AssociationDialogTest, AStoredPassPhraseIsShownMaskedOnlyOnAWpaAdapter) {
  // The stored ad hoc flag matches the mode, because WPA-None is only offered for ad hoc networks.
  for (uint32_t mode : {adapter::kAuthWpaPsk, adapter::kAuthWpaNone}) {
    WirelessProfile p;
    p.SetSsid("Home");
    p.adhoc = mode == adapter::kAuthWpaNone ? 1 : 0;
    p.authMode = mode;
    p.cipher = kCipherTkip;
    ASSERT_TRUE(ApplyPskEntry(p, "correct horse"));
    const Bytes before = Encoded(p);

    ASSERT_TRUE(dialog_.Open(p, kWpaAes));
    EXPECT_EQ(dialog_.State().keyEdit.text.view(), "correct horse");
    EXPECT_TRUE(dialog_.State().keyEdit.masked);
    ASSERT_TRUE(dialog_.OnOk().Accepted());
    EXPECT_EQ(Encoded(dialog_.Profile()), before);

    // On an adapter without WPA a stored pass phrase is not shown at all.
    ASSERT_TRUE(dialog_.Open(p, kNoWpa));
    EXPECT_TRUE(dialog_.State().keyEdit.text.empty());
    EXPECT_FALSE(dialog_.State().keyEdit.masked);
  }
}

TEST_F(AssociationDialogTest, AnUnknownModeResetsTheKeyControls) {
  WirelessProfile p;
  p.SetSsid("Future");
  // kAuthWpa2Psk is not among the offered entries, so it opens as WPA/AES. A WPA selection has no
  // key edit, so the stored WEP key and pass phrase are dropped, and the index goes back to 1.
  p.authMode = adapter::kAuthWpa2Psk;
  p.cipher = kCipherCcmp;
  p.privacy = 1;
  p.defaultKeyIndex = 1;
  ASSERT_TRUE(FillWepKeySlot("abcde", &p.wepKeys[1]));
  ASSERT_TRUE(ApplyPskEntry(p, "a stored pass phrase"));
  ASSERT_TRUE(dialog_.Open(p, kWpaAes));
  EXPECT_EQ(Selected(), "WPA/AES");
  EXPECT_TRUE(dialog_.State().keyEdit.text.empty());
  EXPECT_FALSE(dialog_.State().keyEdit.masked);
  EXPECT_EQ(dialog_.State().keyIndex.value, 1);
  EXPECT_TRUE(dialog_.State().dot1xBox.checked);
}

TEST_F(AssociationDialogTest, TheStoredAuthenticationProfileIsSelectedWhenFound) {
  struct Row {
    uint32_t dot1x;
    const char* name;
    int selection;
  } rows[] = {{1, "CorpPEAP", 2},
              {1, "CorpTLS", 1},
              {1, "Missing", 0},
              {1, "corptls", 0},
              {0, "CorpPEAP", 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    WirelessProfile p;
    p.SetSsid("Corp");
    p.dot1x = r.dot1x;
    p.SetAuthProfileName(r.name);
    ASSERT_TRUE(dialog_.Open(p, kWpaAes));
    EXPECT_EQ(dialog_.State().authProfiles.selection, r.selection);
    EXPECT_EQ(dialog_.State().dot1xBox.checked, r.dot1x != 0);
    EXPECT_EQ(dialog_.State().authProfiles.enabled, r.dot1x != 0);
  }
}

TEST_F(AssociationDialogTest, WithoutAuthenticationProfilesTheDialogStaysEmptyAndOkFails) {
  // With the process-wide list emptied, Open fails with one Stop box and leaves both selection
  // lists empty and the name blank.
  auth::TheAuthProfileList().Clear();
  WirelessProfile p;
  p.SetSsid("Any");
  const Bytes before = Encoded(p);
  EXPECT_FALSE(dialog_.Open(p, kWpaAes));
  ASSERT_EQ(window_.MessageBoxes().size(), 1u);
  EXPECT_EQ(window_.MessageBoxes()[0].text, kNoAuthProfileMessage);
  EXPECT_EQ(window_.MessageBoxes()[0].icon, MessageBoxIcon::Stop);
  EXPECT_TRUE(dialog_.State().authentication.items.empty());
  EXPECT_TRUE(dialog_.State().encryption.items.empty());
  EXPECT_EQ(dialog_.State().ssidEdit.text, "");

  // None of these setters raises a further box. With no authentication entries there is no valid
  // code, so OK is refused with kBadAuthCodeMessage, and the profile keeps the bytes it was opened
  // with.
  dialog_.SetSsidText("Any");
  dialog_.SetAdhoc(true);
  dialog_.SelectAuthentication(0);
  EXPECT_EQ(window_.MessageBoxes().size(), 1u);
  const DialogResult r = dialog_.OnOk();
  EXPECT_FALSE(r.Accepted());
  EXPECT_EQ(r.message, kBadAuthCodeMessage);
  EXPECT_EQ(r.icon, MessageBoxIcon::Stop);
  EXPECT_EQ(window_.MessageBoxes().back().text, kBadAuthCodeMessage);
  EXPECT_EQ(Encoded(dialog_.Profile()), before);
}

// ---- OK ----

TEST_F(AssociationDialogTest, EachFailedCheckShowsItsMessageInOrderAndChangesNothing) {
  struct Row {
    const char* name;
    adapter::CapabilityRecord cap;
    std::string ssid;
    const char *auth, *enc;
    std::string key;
    bool adhoc;
    std::string message;
    MessageBoxIcon icon;
  } rows[] = {
      // The name comes first, whatever else is wrong.
      {"NoName", kWpaNoCipher, "", "WPA-PSK", "TKIP", "short", false, kNoSsidMessage,
       MessageBoxIcon::Exclamation},
      {"NameOf33Bytes", kWpaAes, std::string(33, 'n'), "Open", "WEP", "", false,
       kSsidTooLongMessage, MessageBoxIcon::Exclamation},
      // 31 bytes and a two-byte character: 33 bytes, refused rather than cut inside it.
      {"NameCutInsideACharacter", kWpaAes, std::string(31, 'n') + "\xC3\xA9", "Open", "Disabled",
       "", false, kSsidTooLongMessage, MessageBoxIcon::Exclamation},
      {"NameWithNul", kWpaAes, std::string("ab\0cd", 5), "Open", "Disabled", "", false,
       kSsidTooLongMessage, MessageBoxIcon::Exclamation},
      // The cipher before the key.
      {"TkipOnANoTkipAdapter", kWpaNoCipher, "Net", "WPA-PSK", "TKIP", "short", false,
       kNoTkipMessage, MessageBoxIcon::Exclamation},
      {"AesOnATkipAdapter", kWpaTkipOnly, "Net", "WPA-PSK", "AES", "short", false, kNoAesMessage,
       MessageBoxIcon::Exclamation},
      {"AesOnATkipAdapterWpa", kWpaTkipOnly, "Net", "WPA", "AES", "", false, kNoAesMessage,
       MessageBoxIcon::Exclamation},
      {"AesAdhoc", kWpaNoCipher, "Net", "WPA-None", "AES", "", true, kNoAesMessage,
       MessageBoxIcon::Exclamation},
      // The keys.
      {"PassPhraseOf7", kWpaAes, "Net", "WPA-PSK", "TKIP", "1234567", false, kWpaMessage,
       MessageBoxIcon::Exclamation},
      {"PassPhraseEmpty", kWpaAes, "Net", "WPA-None", "TKIP", "", true, kWpaMessage,
       MessageBoxIcon::Exclamation},
      {"PassPhraseOf64NotHex", kWpaAes, "Net", "WPA-PSK", "AES", std::string(63, '0') + "x", false,
       kWpaMessage, MessageBoxIcon::Exclamation},
      {"PassPhraseOf65", kWpaAes, "Net", "WPA-PSK", "AES", std::string(65, 'p'), false, kWpaMessage,
       MessageBoxIcon::Exclamation},
      {"PassPhraseNotAscii", kWpaAes, "Net", "WPA-PSK", "AES", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
       false, kWpaMessage, MessageBoxIcon::Exclamation},
      {"WepOf12", kNoWpa, "Net", "Open", "WEP", "123456789012", false, kWepMessage,
       MessageBoxIcon::Exclamation},
      {"WepHexWithG", kWpaAes, "Net", "Shared", "WEP", "01234G6789", false, kWepMessage,
       MessageBoxIcon::Exclamation},
      {"WepEmpty", kWpaAes, "Net", "Open", "WEP", "", false, kWepMessage,
       MessageBoxIcon::Exclamation},
      {"WepNotAscii", kWpaAes, "Net", "Open", "WEP", "\xC3\xA9xyz", false, kWepMessage,
       MessageBoxIcon::Exclamation},
  };
  // The rows are ordered by the check that fails: the name first, then the cipher support, then
  // the key. A row that breaks several rules, such as NoName with an empty name, a TKIP cipher the
  // adapter lacks and a five-character key, must report only the earliest check.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Enter(r.cap, r.ssid, r.auth, r.enc, r.key, r.adhoc);
    // The record is captured after typing, so this comparison shows that a refused OK writes
    // nothing into the profile.
    const Bytes before = Encoded(dialog_.Profile());
    const size_t boxes = window_.MessageBoxes().size();

    const DialogResult result = dialog_.OnOk();

    EXPECT_FALSE(result.Accepted());
    EXPECT_EQ(result.message, r.message);
    EXPECT_EQ(result.icon, r.icon);
    // Every refusal adds exactly one box, titled "Association", with a single OK button and the
    // same text and icon as the returned result.
    ASSERT_EQ(window_.MessageBoxes().size(), boxes + 1);
    const auto& box = window_.MessageBoxes().back();
    EXPECT_EQ(box.text, r.message);
    EXPECT_EQ(box.icon, r.icon);
    EXPECT_EQ(box.title, "Association");
    EXPECT_EQ(box.kind, platform::MessageBoxKind::Ok);
    EXPECT_EQ(Encoded(dialog_.Profile()), before);
  }
}

TEST_F(AssociationDialogTest, AFailedOkLeavesTheProfileAsOpenedAndALaterOneTakesEverything) {
  WirelessProfile p = WithOldSlots();
  p.SetSsid("Old");
  p.authMode = adapter::kAuthShared;
  p.keyFlag2 = 1;
  p.privacy = 1;
  p.cipher = kCipherWep40;
  p.dot1x = 1;
  p.SetAuthProfileName("Home");
  const Bytes opened = Encoded(p);
  ASSERT_TRUE(dialog_.Open(p, kWpaAes));
  dialog_.SetSsidText("New");
  // The edits are made before the failing OK. Its five-character pass phrase is below the eight
  // that the shortest accepted phrase in these tests has.
  dialog_.SetDot1x(false);
  Choose("WPA-PSK", "AES");
  dialog_.SetKeyText("short");
  EXPECT_FALSE(dialog_.OnOk().Accepted());
  EXPECT_EQ(Encoded(dialog_.Profile()), opened);

  // "long enough" has 11 characters, so this OK is accepted and writes every edit at once,
  // including the name, the mode, the cipher and the cleared privacy, key flag and 802.1X.
  dialog_.SetKeyText("long enough");
  ASSERT_TRUE(dialog_.OnOk().Accepted());
  const Bytes b = Encoded(dialog_.Profile());
  EXPECT_EQ(Slice(b, kSsidAt, 36), Field("New", 36));
  EXPECT_EQ(U32At(b, kAuthModeAt), adapter::kAuthWpaPsk);
  EXPECT_EQ(U32At(b, kCipherAt), kCipherCcmp);
  EXPECT_EQ(U32At(b, kPrivacyAt), 0u);
  EXPECT_EQ(U32At(b, kKeyFlag2At), 0u);
  EXPECT_EQ(U32At(b, kDot1xAt), 0u);
  // The name stays as it was when 802.1X is off.
  EXPECT_EQ(Slice(b, kAuthProfileNameAt, 20), Field("Home", 20));
  // The WEP slots are not touched by a pass phrase.
  EXPECT_EQ(Slice(b, kSlotAt, 4 * 56), Slice(opened, kSlotAt, 4 * 56));
}

TEST_F(AssociationDialogTest, SharedWepWithA13CharacterKeyAtIndex3) {
  Enter(kWpaAes, "Office", "Shared", "WEP", "Thirteen13Key");
  // The dialog counts from 1, so index 3 stores default index 2 and writes slot 2, at kSlotAt +
  // 112.
  dialog_.SetKeyIndex(3);
  const Bytes opened = Encoded(dialog_.Profile());
  ASSERT_TRUE(dialog_.OnOk().Accepted());
  const Bytes b = Encoded(dialog_.Profile());

  // The expected slot is 56 bytes: the flag 1, the key length 13, the key padded to 16 bytes, the
  // text length 13 and the text padded to 28 bytes, or 4+4+16+4+28.
  Bytes slot;
  common::ByteWriter w(&slot);
  w.U32(1);
  w.U32(13);
  w.Bytes(Field("Thirteen13Key", 16));
  w.U32(13);
  w.Bytes(Field("Thirteen13Key", 28));
  EXPECT_EQ(Slice(b, kSlotAt + 2 * 56, 56), slot);
  EXPECT_EQ(U32At(b, kDefaultKeyIndexAt), 2u);
  EXPECT_EQ(U32At(b, kKeyFlag2At), 1u);
  EXPECT_EQ(U32At(b, kPrivacyAt), 1u);
  EXPECT_EQ(U32At(b, kCipherAt), kCipherWep40);
  EXPECT_EQ(U32At(b, kAuthModeAt), adapter::kAuthShared);
  EXPECT_EQ(U32At(b, kAdhocAt), 0u);
  EXPECT_EQ(U32At(b, kDot1xAt), 0u);
  // The other three slots are left as they were.
  EXPECT_EQ(Slice(b, kSlotAt, 2 * 56), Slice(opened, kSlotAt, 2 * 56));
  EXPECT_EQ(Slice(b, kSlotAt + 3 * 56, 56), Slice(opened, kSlotAt + 3 * 56, 56));

  // Reopened on an adapter without WPA: Shared with WEP, the key at index 3.
  ASSERT_TRUE(dialog_.Open(dialog_.Profile(), kNoWpa));
  EXPECT_EQ(Selected(), "Shared/WEP");
  EXPECT_EQ(dialog_.State().keyIndex.value, 3);
  EXPECT_EQ(dialog_.State().keyEdit.text.view(), "Thirteen13Key");
}

TEST_F(AssociationDialogTest, TheKeyIndexStaysWithinOneToFour) {
  struct Row {
    int set, shown;
  } rows[] = {{1, 1}, {4, 4}, {0, 1}, {5, 4}, {-7, 1}, {1000, 4}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.set);
    Enter(kNoWpa, "Net", "Open", "WEP", "abcde");
    dialog_.SetKeyIndex(r.set);
    EXPECT_EQ(dialog_.State().keyIndex.value, r.shown);
    ASSERT_TRUE(dialog_.OnOk().Accepted());
    const Bytes b = Encoded(dialog_.Profile());
    // The stored index is the shown one minus 1. For a shown 4, slot 3 starts at kSlotAt + 168,
    // and its text length at +24 must be 5, the length of "abcde".
    EXPECT_EQ(U32At(b, kDefaultKeyIndexAt), static_cast<uint32_t>(r.shown - 1));
    EXPECT_EQ(U32At(b, kSlotAt + (r.shown - 1) * 56 + 24), 5u);
  }
}

TEST_F(AssociationDialogTest, PassPhrasesAreHashedWithTheSsidAndHexKeysDecoded) {
  // IEEE 802.11i, H.4.1: "password" with SSID "IEEE".
  const Bytes ieee = {0xf4, 0x2c, 0x6f, 0xc5, 0x2d, 0xf0, 0xeb, 0xef, 0x9e, 0xbb, 0x4b,
                      0x90, 0xb3, 0x8a, 0x5f, 0x90, 0x2e, 0x83, 0xfe, 0x1b, 0x13, 0x5a,
                      0x70, 0xe2, 0x3a, 0xed, 0x76, 0x2e, 0x97, 0x10, 0xa1, 0x2e};
  Enter(kWpaAes, "IEEE", "WPA-PSK", "AES", "password");
  ASSERT_TRUE(dialog_.OnOk().Accepted());
  Bytes b = Encoded(dialog_.Profile());
  EXPECT_EQ(Slice(b, kPskAt, 32), ieee);
  // A valid flag of 1, the pass phrase length of 8 and the phrase in a 68-byte zero-padded field
  // are stored next to the 32-byte key.
  EXPECT_EQ(U32At(b, kKeyValidAt), 1u);
  EXPECT_EQ(U32At(b, kPassphraseLengthAt), 8u);
  EXPECT_EQ(Slice(b, kPassphraseAt, 68), Field("password", 68));

  // Sixty-three characters is the longest pass phrase accepted. The first 32 bytes of PasswordHash
  // over the phrase and the SSID bytes must equal the stored key.
  const std::string longest(63, '~');
  Enter(kWpaTkipOnly, "Longest", "WPA-PSK", "TKIP", longest);
  ASSERT_TRUE(dialog_.OnOk().Accepted());
  b = Encoded(dialog_.Profile());
  const auto hash = crypto::PasswordHash(longest, common::AsBytes("Longest"));
  ASSERT_TRUE(hash);
  EXPECT_EQ(Slice(b, kPskAt, 32), Bytes(hash->begin(), hash->begin() + 32));
  EXPECT_EQ(U32At(b, kPassphraseLengthAt), 63u);
  EXPECT_EQ(U32At(b, kCipherAt), kCipherTkip);

  // Sixty-four hex digits, in mixed case, are decoded directly into the 32 key bytes instead of
  // being hashed. The typed text is still kept, with length 64, in the pass phrase field.
  const std::string hex =
      "000102030405060708090a0b0c0d0e0f"
      "F0E1D2C3B4A5968778695A4B3C2D1E0F";
  Enter(kWpaAes, "Hex", "WPA-None", "TKIP", hex, /*adhoc=*/true);
  ASSERT_TRUE(dialog_.OnOk().Accepted());
  b = Encoded(dialog_.Profile());
  EXPECT_EQ(Slice(b, kPskAt, 32), *common::HexDecode(hex));
  EXPECT_EQ(U32At(b, kPassphraseLengthAt), 64u);
  EXPECT_EQ(Slice(b, kPassphraseAt, 68), Field(hex, 68));
  EXPECT_EQ(U32At(b, kAuthModeAt), adapter::kAuthWpaNone);
  EXPECT_EQ(U32At(b, kAdhocAt), 1u);
}

TEST_F(AssociationDialogTest, Wpa2IsStoredAsMode6AndReopensAsWpa2) {
  ASSERT_TRUE(dialog_.Open({}, kWpaAes));
  dialog_.SetSsidText("Corp");
  Choose("WPA2", "AES");
  // Position 1 of the profile list is CorpTLS, whose name is written into the 20-byte name field
  // because WPA2 forces 802.1X.
  dialog_.SelectAuthProfile(1);
  ASSERT_TRUE(dialog_.OnOk().Accepted());
  const Bytes b = Encoded(dialog_.Profile());
  EXPECT_EQ(U32At(b, kAuthModeAt), adapter::kAuthWpa2);
  EXPECT_EQ(U32At(b, kCipherAt), kCipherCcmp);
  EXPECT_EQ(U32At(b, kDot1xAt), 1u);
  EXPECT_EQ(Slice(b, kAuthProfileNameAt, 20), Field("CorpTLS", 20));
  EXPECT_EQ(U32At(b, kPrivacyAt), 0u);
  EXPECT_EQ(U32At(b, kKeyValidAt), 0u);

  // Reopening the record and pressing OK must reproduce it byte for byte, so no step of Open and
  // OnOk changes what was stored.
  ASSERT_TRUE(dialog_.Open(dialog_.Profile(), kWpaAes));
  EXPECT_EQ(Selected(), "WPA2/AES");
  EXPECT_TRUE(dialog_.State().dot1xBox.checked);
  EXPECT_EQ(dialog_.State().authProfiles.selection, 1);
  ASSERT_TRUE(dialog_.OnOk().Accepted());
  EXPECT_EQ(Encoded(dialog_.Profile()), b);
}

TEST_F(AssociationDialogTest, OpenWithoutEncryptionNeedsNoKey) {
  // Open with encryption disabled passes the key check even though the key is empty, and no
  // message appears.
  Enter(kNoWpa, "Cafe", "Open", "Disabled", "");
  ASSERT_TRUE(dialog_.OnOk().Accepted());
  const Bytes b = Encoded(dialog_.Profile());
  EXPECT_EQ(U32At(b, kAuthModeAt), adapter::kAuthOpen);
  EXPECT_EQ(U32At(b, kCipherAt), kCipherNone);
  EXPECT_EQ(U32At(b, kPrivacyAt), 0u);
  EXPECT_TRUE(window_.MessageBoxes().empty());
}

TEST_F(AssociationDialogTest, TheNameIsStoredAsTypedUpTo32Bytes) {
  // Percent sequences are stored verbatim. "%s%s%s%n" has eight characters, so it also passes as a
  // pass phrase. Thirty-two is the largest name size accepted, counted in bytes rather than in
  // characters.
  for (const std::string& ssid :
       {std::string("%s%n%x%p"), std::string(32, 'z'),
        // Ten three-byte characters and two letters: exactly 32 bytes.
        std::string("\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
                    "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
                    "ab")}) {
    SCOPED_TRACE(ssid);
    ASSERT_LE(ssid.size(), kMaxSsidBytes);
    Enter(kWpaAes, ssid, "WPA-PSK", "AES", "%s%s%s%n");
    ASSERT_TRUE(dialog_.OnOk().Accepted());
    const Bytes b = Encoded(dialog_.Profile());
    // The name field is 36 bytes, so a 32-byte name is followed by four zero bytes.
    EXPECT_EQ(Slice(b, kSsidAt, 36), Field(ssid, 36));
    EXPECT_EQ(dialog_.Profile().SsidText(), ssid);
  }
  EXPECT_TRUE(window_.MessageBoxes().empty());
}

TEST_F(AssociationDialogTest, KeysAreNeverTracedNorShownInMessages) {
  platform::TraceCapture traces;
  WirelessProfile p;
  p.SetSsid("Secretive");
  p.authMode = adapter::kAuthWpaPsk;
  p.cipher = kCipherTkip;
  ASSERT_TRUE(ApplyPskEntry(p, "stored-secret-phrase"));
  // The stored pass phrase is loaded into the key edit, and the first OK is refused because this
  // adapter lacks TKIP.
  ASSERT_TRUE(dialog_.Open(p, kWpaNoCipher));  // the TKIP check fails
  EXPECT_FALSE(dialog_.OnOk().Accepted());
  Choose("Open", "WEP");
  // "typedsecret12" has 13 characters and is accepted as a WEP key. "badsecret" has 9 and is
  // refused, so both paths run with a key that contains "secret".
  dialog_.SetKeyText("typedsecret12");
  ASSERT_TRUE(dialog_.OnOk().Accepted());
  dialog_.SetKeyText("badsecret");
  EXPECT_FALSE(dialog_.OnOk().Accepted());
  // Every captured trace line and every box text, including the refusals, must be free of the key
  // fragment.
  for (const std::string& t : traces.Texts()) {
    EXPECT_EQ(t.find("secret"), std::string::npos) << t;
  }
  for (const auto& box : window_.MessageBoxes()) {
    EXPECT_EQ(box.text.find("secret"), std::string::npos) << box.text;
  }
}

TEST_F(AssociationDialogTest, ATypedKeyOfANewNetworkIsNotMasked) {
  Enter(kWpaAes, "Net", "WPA-PSK", "AES", "visible phrase");
  // Only keys loaded from a stored profile are masked; text typed for a new network stays
  // readable.
  EXPECT_FALSE(dialog_.State().keyEdit.masked);
  EXPECT_EQ(dialog_.State().keyEdit.text.view(), "visible phrase");
}

// ---- Texts ----

TEST_F(AssociationDialogTest, TextsComeFromTheLanguageFileWithTheirDefaults) {
  // These defaults come from the Relabel in SetUp, before any language file is opened.
  EXPECT_EQ(dialog_.State().title.text, "Association");
  EXPECT_EQ(dialog_.State().ssidLabel.text, "Network name (SSID):");
  EXPECT_EQ(dialog_.State().dot1xGroup.text, "Authentication");

  const auto path = platform::MachineRoot() / "Wlan.ini";
  // The file lists one language and gives its section only some of the keys, so the remaining
  // controls must fall back to their defaults.
  std::ofstream(path) << "[Languages]\nLanguage-1=Germany\n[Germany]\n"
                         "ASTITLE=Verbindung\nASSTATIC1=Netzwerkname (SSID):\n"
                         "IDC_STATIC_802_1X=802.1X verwenden\n"
                         "NO_SSID_INPUT=Bitte einen Netzwerknamen eingeben.\n"
                         "WEP_PASSWORD_WRONG=WEP-Schluessel falsch\n"
                         "WPA_PASSWORD_WRONG=WPA-Kennwort falsch\n"
                         "NO_SUPPORT_TKIP_ERROR=Kein TKIP\nNO_SUPPORT_AES_ERROR=Kein AES\n"
                         "SSID_TOO_LONG=Name zu lang\n";
  ASSERT_TRUE(common::Languages().Open(path, common::kLanguageListSection));
  // Relabel is needed after Open; opening the file alone does not change the texts already shown.
  dialog_.Relabel();
  EXPECT_EQ(dialog_.State().title.text, "Verbindung");
  EXPECT_EQ(dialog_.State().ssidLabel.text, "Netzwerkname (SSID):");
  EXPECT_EQ(dialog_.State().dot1xBox.text, "802.1X verwenden");
  EXPECT_EQ(dialog_.State().okButton.text, "OK");  // no key in the file: the default

  struct Row {
    std::string ssid;
    const char *auth, *enc;
    adapter::CapabilityRecord cap;
    std::string key;
    const char* message;
  } rows[] = {
      {"", "Open", "Disabled", kWpaAes, "", "Bitte einen Netzwerknamen eingeben."},
      {std::string(40, 'n'), "Open", "Disabled", kWpaAes, "", "Name zu lang"},
      {"Net", "WPA-PSK", "TKIP", kWpaNoCipher, "", "Kein TKIP"},
      {"Net", "WPA-PSK", "AES", kWpaTkipOnly, "", "Kein AES"},
      {"Net", "WPA-PSK", "AES", kWpaAes, "short", "WPA-Kennwort falsch"},
      {"Net", "Open", "WEP", kWpaAes, "shrt", "WEP-Schluessel falsch"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.message);
    Enter(r.cap, r.ssid, r.auth, r.enc, r.key);
    // The translated text is used both in the returned result and in the box, and the box title
    // comes from ASTITLE too.
    EXPECT_EQ(dialog_.OnOk().message, r.message);
    EXPECT_EQ(window_.MessageBoxes().back().text, r.message);
    EXPECT_EQ(window_.MessageBoxes().back().title, "Verbindung");
  }
}

}  // namespace
}  // namespace station::ui
