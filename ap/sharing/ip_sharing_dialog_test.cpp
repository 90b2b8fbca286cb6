// The IP Sharing dialog's model: texts, rows, selection, OK and Cancel.
#include "ap/sharing/ip_sharing_dialog.h"

#include <gtest/gtest.h>

#include <map>

#include "ap/config/boards.h"
#include "ap/sharing/testing/sharing_fixture.h"
#include "common/ics_config.h"
#include "platform/registry.h"

namespace ap {
namespace {

using testing::Connection;

// Ignores the key and returns the default, so every dialog built with it shows its built-in
// English texts.
std::string Fallback(const std::string&, const std::string& def) {
  return def;
}

// The cut starts one character before the first "#". For "Wired Adapter #12" the "#" is at index
// 14, so the first 13 characters "Wired Adapter" stay. For "a#" the only character before the "#"
// is dropped, which leaves "".
TEST(CutInstanceSuffixTest, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"802.11g PCI Wireless Network Adapter #2", "802.11g PCI Wireless Network Adapter"},
      {"Wired Adapter", "Wired Adapter"},
      {"Wired Adapter #12", "Wired Adapter"},
      {"Adapter#2", "Adapte"},  // the character before the "#" goes whatever it is
      {"#2", ""},               // nothing before the "#" to take
      {"#", ""},
      {"a#", ""},
      {"Card #2 #3", "Card"},  // from the first "#"
      {"", ""},
  };
  // Streaming `in` names the failing input in the message.
  for (const auto& [in, out] : cases) EXPECT_EQ(CutInstanceSuffix(in), out) << in;
}

// Each test starts from the sharing fixture with the connections set below, unless the test
// replaces them.
class IpSharingDialogTest : public testing::SharingFixture {
 protected:
  IpSharingDialogTest() {
    // The list gives the row filter every case to decide: board descriptions, their "#2" copies,
    // two wired instances and one incoming-only connection.
    backend_.SetConnections({
        Connection("{B1}", BoardRow(1)->description, "Wireless Network Connection"),
        Connection("{W1}", "Wired Adapter", "Local Area Connection"),
        // A second board of the same kind.
        Connection("{B2}", std::string(BoardRow(1)->description) + " #2",
                   "Wireless Network Connection 2"),
        Connection("{W2}", "Wired Adapter #2", "Local Area Connection 2"),
        Connection("{U}", BoardRow(3)->description, "Wireless USB"),
        Connection("{IN}", "WAN Miniport", "Incoming", platform::kNccfIncomingOnly),
    });
  }
  // Reads the raw registry value rather than going through the dialog, so tests check what was
  // written byte for byte.
  static std::vector<uint8_t> StoredRecord() {
    auto v = platform::RegGetValue(platform::RegRoot::CurrentUser, common::kIcsConfigKey,
                                   common::kIcsConfigValue);
    // A missing value gives an empty vector, so "nothing stored" is checked with empty().
    return v ? v->data : std::vector<uint8_t>{};
  }
};

// Each text is looked up by its key, and the key's default is used when the lookup returns it.
TEST_F(IpSharingDialogTest, TextsComeFromTheLanguageFileWithFallbacks) {
  const IpSharingDialog fallback(Fallback);
  EXPECT_EQ(fallback.Title(), "IP Sharing");
  EXPECT_EQ(fallback.Prompt(), "Please select which connection your want to share:");
  EXPECT_EQ(fallback.CheckBoxText(), "Save configuration and don't ask me next time");

  const std::map<std::string, std::string> german = {
      {"IP_SHARING_DLGTITLE", "IP-Freigabe"},
      {"IDC_STATIC_IPSHARING1", "Welche Verbindung soll freigegeben werden?"},
      {"AP_SAVE_CONFIG", "Speichern und nicht mehr fragen"},
  };
  // Keys missing from the map get `def`, so a partial language file still yields every text.
  const IpSharingDialog translated([&](const std::string& key, const std::string& def) {
    auto it = german.find(key);
    return it == german.end() ? def : it->second;
  });
  EXPECT_EQ(translated.Title(), "IP-Freigabe");
  EXPECT_EQ(translated.Prompt(), "Welche Verbindung soll freigegeben werden?");
  EXPECT_EQ(translated.CheckBoxText(), "Speichern und nicht mehr fragen");
}

// Only the wired connections stay, in list order. "{W2}" shows "Wired Adapter" because its "#2" is
// cut, so both rows carry the same device name.
TEST_F(IpSharingDialogTest, BoardsAndTheirSecondInstancesAreLeftOut) {
  const IpSharingDialog d(Fallback);
  EXPECT_EQ(d.Rows(), (std::vector<IpSharingRow>{
                          {"Local Area Connection", "Wired Adapter", "{W1}"},
                          {"Local Area Connection 2", "Wired Adapter", "{W2}"},
                      }));
}

// The first selection is the row whose GUID the stored record names, and DontAsk follows that
// record. A record whose GUID matches no row is disregarded entirely: row 0 is selected and
// DontAsk is false.
TEST_F(IpSharingDialogTest, SelectsTheSavedConnectionElseTheFirst) {
  IpSharingDialog fresh(Fallback);
  EXPECT_EQ(fresh.Selected(), 0);
  EXPECT_FALSE(fresh.DontAsk());

  // This record names "{W2}", which is row 1, so that row is preselected and DontAsk is true.
  ASSERT_TRUE(common::WriteIcsConfig({1, 1, "Wired Adapter", "{W2}"}));
  IpSharingDialog saved(Fallback);
  EXPECT_EQ(saved.Selected(), 1);
  EXPECT_TRUE(saved.DontAsk());

  // A saved board's GUID is not in the list.
  ASSERT_TRUE(common::WriteIcsConfig({0, 1, "", "{B1}"}));
  IpSharingDialog board(Fallback);
  EXPECT_EQ(board.Selected(), 0);
  EXPECT_FALSE(board.DontAsk());
}

// Ok replaces the old record with one built from the chosen row and the check box. The stored
// bytes equal EncodeIcsConfig of the expected record exactly.
TEST_F(IpSharingDialogTest, OkSavesTheChosenRow) {
  ASSERT_TRUE(common::WriteIcsConfig({0, 0, "Old Adapter", "{OLD}"}));
  IpSharingDialog d(Fallback);
  d.Select(1);
  d.SetDontAsk(true);
  ASSERT_TRUE(d.OkEnabled());
  EXPECT_TRUE(d.Ok());
  EXPECT_TRUE(d.Closed());
  EXPECT_TRUE(d.Saved());
  // The device name saved is the cut "Wired Adapter", not "Wired Adapter #2", and the old "{OLD}"
  // record is gone.
  const common::IcsConfig expected{1, 1, "Wired Adapter", "{W2}"};
  EXPECT_EQ(common::ReadIcsConfig(), expected);
  const common::IcsConfigBytes bytes = common::EncodeIcsConfig(expected);
  EXPECT_EQ(StoredRecord(), std::vector<uint8_t>(bytes.begin(), bytes.end()));
  ASSERT_TRUE(d.Chosen());
  EXPECT_EQ(d.Chosen()->guid, "{W2}");
  EXPECT_EQ(d.Chosen()->deviceName, "Wired Adapter");
}

// Cancel closes the dialog and leaves Chosen empty. The stored bytes stay as they were, even after
// a selection and a check box change.
TEST_F(IpSharingDialogTest, CancelSavesNothing) {
  ASSERT_TRUE(common::WriteIcsConfig({1, 0, "Old Adapter", "{OLD}"}));
  const std::vector<uint8_t> before = StoredRecord();
  IpSharingDialog d(Fallback);
  d.Select(1);
  d.SetDontAsk(false);
  d.Cancel();
  EXPECT_TRUE(d.Closed());
  EXPECT_FALSE(d.Chosen());
  EXPECT_EQ(StoredRecord(), before);
}

// An index past the rows does not clamp; it sets the selection to -1. Ok then returns false, keeps
// the dialog open and writes nothing. Selecting a real row enables OK again.
TEST_F(IpSharingDialogTest, WithoutASelectedRowOkIsDisabledAndSavesNothing) {
  IpSharingDialog d(Fallback);
  d.Select(7);  // outside the rows
  EXPECT_EQ(d.Selected(), -1);
  EXPECT_FALSE(d.OkEnabled());
  EXPECT_FALSE(d.Ok());
  EXPECT_FALSE(d.Closed());
  EXPECT_TRUE(StoredRecord().empty());
  d.Select(0);
  EXPECT_TRUE(d.OkEnabled());
}

// When every connection is a board or incoming-only, the list is empty from the start and the
// selection is -1. OK is then disabled and nothing is stored.
TEST_F(IpSharingDialogTest, NoEligibleConnection) {
  backend_.SetConnections({
      Connection("{B1}", BoardRow(5)->description, "Wireless Network Connection"),
      Connection("{IN}", "WAN Miniport", "Incoming", platform::kNccfIncomingOnly),
  });
  IpSharingDialog d(Fallback);
  EXPECT_TRUE(d.Rows().empty());
  EXPECT_EQ(d.Selected(), -1);
  EXPECT_FALSE(d.OkEnabled());
  EXPECT_FALSE(d.Ok());
  EXPECT_TRUE(StoredRecord().empty());
}

// A device name that is only "#1" is cut to "", but the row is still kept with its connection name
// and GUID.
TEST_F(IpSharingDialogTest, ADeviceNameThatIsOnlyASuffix) {
  backend_.SetConnections({Connection("{X}", "#1", "Odd Connection")});
  const IpSharingDialog d(Fallback);
  EXPECT_EQ(d.Rows(), (std::vector<IpSharingRow>{{"Odd Connection", "", "{X}"}}));
}

// For a list width of 400, the first column is 400 / 2 - 20 = 180 and the second is 400 / 2 = 200.
TEST(IpSharingColumnsTest, HalfEachTheFirstTwentyPixelsNarrower) {
  EXPECT_EQ(IpSharingDialog::FirstColumnWidth(400), 180);
  EXPECT_EQ(IpSharingDialog::SecondColumnWidth(400), 200);
}

}  // namespace
}  // namespace ap
