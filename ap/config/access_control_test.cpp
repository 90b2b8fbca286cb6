// MAC access control: the stored policy and list, and the block the driver gets.
#include "ap/config/access_control.h"

#include <gtest/gtest.h>

#include "ap/config/testing/ap_fixture.h"

namespace ap {
namespace {

using platform::RegRoot;

class AccessControlTest : public testing::ApFixture {
 protected:
  // card_ is declared before acl_, so it is set first and acl_ is built on that board's driver key
  // and device path; reordering the two fields would hand acl_ an unset card number.
  AccessControlTest() : card_(AddBoard(1)), acl_(fake_.DriverKeyPath(card_), Channel()) {}
  DeviceChannel Channel() { return DeviceChannel(fake_.DevicePath(card_)); }

  // Reads the raw AccessControlList value with its registry type, so tests can check the exact
  // bytes and type that were written.
  std::optional<platform::RegValue> StoredList() const {
    return platform::RegGetValue(RegRoot::LocalMachine, fake_.DriverKeyPath(card_),
                                 "AccessControlList");
  }
  // The last block the driver got.
  std::optional<adapter::AccessControlBlock> Block() const {
    // Decodes the bytes the fake kept for the last set of the ACL request; empty when Decode gives
    // nothing for them.
    return adapter::AccessControlBlock::Decode(fake_.Value(card_, adapter::QV_OID_802_11_SET_ACL));
  }
  // Counts set requests for the ACL in the fake's log, so a test can tell whether a refused call
  // still reached the driver.
  size_t BlocksSent() const {
    size_t n = 0;
    // The bool adds as 0 or 1.
    for (const auto& r : fake_.Log()) n += r.set && r.oid == adapter::QV_OID_802_11_SET_ACL;
    return n;
  }
  // Writes a REG_MULTI_SZ by hand: each item, its NUL, then one more NUL closing the list, so
  // {"AB", "C"} becomes "AB\0C\0\0". This plants lists that Add itself would refuse.
  void StoreList(const std::vector<std::string>& items) const {
    std::vector<uint8_t> data;
    for (const std::string& i : items) {
      data.insert(data.end(), i.begin(), i.end());
      data.push_back(0);
    }
    data.push_back(0);
    platform::RegKey key;
    // A fatal assertion in a helper returns only from the helper, not from the calling test.
    ASSERT_EQ(platform::RegOpenKey(RegRoot::LocalMachine, fake_.DriverKeyPath(card_), &key),
              platform::RegResult::Ok);
    ASSERT_EQ(platform::RegSetValue(key, "AccessControlList", platform::REG_MULTI_SZ, data.data(),
                                    static_cast<uint32_t>(data.size())),
              platform::RegResult::Ok);
  }

  int card_;
  AccessControl acl_;
};

const adapter::Mac kStation = {0x00, 0x0E, 0x2E, 0x11, 0x22, 0x33};

TEST_F(AccessControlTest, AddUnderDenyStoresTwelveDigitsAndSendsPolicyTwo) {
  ASSERT_TRUE(acl_.SetPolicy(kPolicyDeny));
  // The Deny policy is stored as the text "2".
  EXPECT_EQ(DriverValue(card_, "AccessControlPolicy"), "2");
  ASSERT_TRUE(acl_.Add("00:0e:2e:11:22:33"));

  auto list = StoredList();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->type, platform::REG_MULTI_SZ);
  const std::string expected("000E2E112233\0\0", 14);  // 13 x 1 + 1 bytes
  EXPECT_EQ(std::string(list->data.begin(), list->data.end()), expected);

  auto block = Block();
  ASSERT_TRUE(block);
  EXPECT_EQ(block->policy, adapter::kAclDenyListed);
  EXPECT_EQ(block->entries, std::vector<adapter::Mac>{kStation});
  EXPECT_EQ(fake_.Value(card_, adapter::QV_OID_802_11_SET_ACL).size(), 264u);

  // 9 is not one of the policies, so a matching result proves GetPolicy wrote the value.
  uint32_t policy = 9;
  ASSERT_TRUE(acl_.GetPolicy(&policy));
  EXPECT_EQ(policy, kPolicyDeny);
  std::vector<std::string> entries;
  ASSERT_TRUE(acl_.GetList(&entries));
  // The store holds bare digits; GetList gives them back upper-case with colons.
  EXPECT_EQ(entries, std::vector<std::string>{"00:0E:2E:11:22:33"});
}

TEST_F(AccessControlTest, DisabledSendsNothingListedButKeepsTheList) {
  ASSERT_TRUE(acl_.SetPolicy(kPolicyAllow));
  ASSERT_TRUE(acl_.Add("000E2E112233"));
  EXPECT_EQ(Block()->policy, adapter::kAclAllowListed);

  ASSERT_TRUE(acl_.SetPolicy(kPolicyDisabled));
  // Disabled still sends a block, marked disabled and without entries, while the stored list keeps
  // its one entry.
  EXPECT_EQ(DriverValue(card_, "AccessControlPolicy"), "0");
  EXPECT_EQ(Block()->policy, adapter::kAclDisabled);
  EXPECT_TRUE(Block()->entries.empty());
  std::vector<std::string> entries;
  ASSERT_TRUE(acl_.GetList(&entries));
  EXPECT_EQ(entries.size(), 1u);
}

TEST_F(AccessControlTest, DeleteRemovesTheEntryInOneWrite) {
  ASSERT_TRUE(acl_.SetPolicy(kPolicyDeny));
  ASSERT_TRUE(acl_.Add("00:0E:2E:11:22:33"));
  ASSERT_TRUE(acl_.Add("00-0E-2E-44-55-66"));
  // Delete matches the entry in another case and form.
  ASSERT_TRUE(acl_.Delete("00:0e:2e:11:22:33"));
  auto list = StoredList();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->type, platform::REG_MULTI_SZ);
  EXPECT_EQ(std::string(list->data.begin(), list->data.end()), std::string("000E2E445566\0\0", 14));
  EXPECT_EQ(Block()->entries.size(), 1u);
  EXPECT_EQ(Block()->policy, adapter::kAclDenyListed);

  // The last one: an empty text, and a block without entries.
  ASSERT_TRUE(acl_.Delete("000E2E445566"));
  // Deleting the last entry turns the value into REG_SZ holding one NUL byte, and the block goes
  // out disabled even though the policy set was Deny.
  list = StoredList();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->type, platform::REG_SZ);
  EXPECT_EQ(list->data, std::vector<uint8_t>{0});
  EXPECT_EQ(Block()->policy, adapter::kAclDisabled);
  EXPECT_TRUE(Block()->entries.empty());
}

TEST_F(AccessControlTest, RefusedInputChangesNothing) {
  ASSERT_TRUE(acl_.SetPolicy(kPolicyDeny));
  ASSERT_TRUE(acl_.Add("00:0E:2E:11:22:33"));
  // The whole registry and the block count are taken once; every refused case below must leave
  // both equal to them.
  const std::string before = platform::RegExportAll();
  const size_t sent = BlocksSent();
  struct Case {
    const char* what;
    std::function<bool()> call;
  };
  const Case cases[] = {
      {"five pairs", [&] { return acl_.Add("00:0E:2E:11:22"); }},
      {"not hex", [&] { return acl_.Add("00:0E:2E:11:22:3G"); }},
      {"eleven digits", [&] { return acl_.Add("000E2E11223"); }},
      {"dots", [&] { return acl_.Add("00.0E.2E.11.22.33"); }},
      {"empty", [&] { return acl_.Add(""); }},
      {"already listed (other case and form)", [&] { return acl_.Add("000e2e112233"); }},
      {"delete what is not listed", [&] { return acl_.Delete("00:0E:2E:99:99:99"); }},
      {"delete malformed", [&] { return acl_.Delete("00:0E"); }},
      {"policy 3", [&] { return acl_.SetPolicy(3); }},
  };
  for (const Case& c : cases) {
    // Names the case in any failure message from this loop pass.
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.call());
    EXPECT_EQ(platform::RegExportAll(), before);
    EXPECT_EQ(BlocksSent(), sent);
  }
}

TEST_F(AccessControlTest, TheThirtyThirdEntryIsRefused) {
  ASSERT_TRUE(acl_.SetPolicy(kPolicyAllow));
  for (int i = 0; i < 32; ++i) {
    char text[16];
    // "%04X" gives four upper-case hex digits, so i = 10 gives "00112233000A": 32 distinct
    // addresses.
    std::snprintf(text, sizeof(text), "00112233%04X", i);
    ASSERT_TRUE(acl_.Add(text)) << i;
  }
  EXPECT_FALSE(acl_.Add("0011223399FF"));
  // 32 entries of 12 digits and a NUL, plus the list's closing NUL: 417 bytes.
  EXPECT_EQ(StoredList()->data.size(), 13u * 32 + 1);
  EXPECT_EQ(Block()->entries.size(), 32u);
}

TEST_F(AccessControlTest, MalformedAndRepeatedStoredEntriesAreSkipped) {
  // "XYZ" and "0011" are malformed and "000e2e112233" repeats the first entry in another case;
  // only the first two well-formed, distinct entries remain, in stored order.
  StoreList({"000E2E112233", "XYZ", "00:0E:2E:44:55:66", "000e2e112233", "0011"});
  ASSERT_TRUE(PutDriverValue(card_, "AccessControlPolicy", "1"));
  std::vector<std::string> entries;
  ASSERT_TRUE(acl_.GetList(&entries));
  EXPECT_EQ(entries, (std::vector<std::string>{"00:0E:2E:11:22:33", "00:0E:2E:44:55:66"}));
  uint32_t policy = 0;
  ASSERT_TRUE(acl_.GetPolicy(&policy));
  EXPECT_EQ(policy, kPolicyAllow);
  // Setting the policy sends a block built from the parsed list, so the skipped entries never
  // reach the driver.
  ASSERT_TRUE(acl_.SetPolicy(kPolicyAllow));
  EXPECT_EQ(Block()->entries.size(), 2u);
}

// A stored list longer than its 1024-byte buffer (junk another program left) still gives its
// entries: an Add keeps them instead of writing a list of one.
TEST_F(AccessControlTest, AnOversizedStoredListKeepsItsEntries) {
  StoreList({"000E2E112233", std::string(1100, 'Z'), "000E2E445566"});
  std::vector<std::string> entries;
  ASSERT_TRUE(acl_.GetList(&entries));
  EXPECT_EQ(entries, (std::vector<std::string>{"00:0E:2E:11:22:33", "00:0E:2E:44:55:66"}));
  ASSERT_TRUE(acl_.Add("00:0E:2E:77:88:99"));
  // Three entries of 13 bytes and the closing NUL: 40 bytes, with the junk item dropped.
  EXPECT_EQ(
      StoredList()->data,
      std::vector<uint8_t>({'0', '0', '0', 'E', '2', 'E', '1', '1', '2', '2', '3', '3', 0,   '0',
                            '0', '0', 'E', '2', 'E', '4', '4', '5', '5', '6', '6', 0,   '0', '0',
                            '0', 'E', '2', 'E', '7', '7', '8', '8', '9', '9', 0,   0}));
}

TEST_F(AccessControlTest, UnknownStoredPolicyCountsAsDisabled) {
  // "7" lies outside the policies, "x" is no number and "" is empty; GetPolicy still succeeds for
  // each and reports disabled.
  for (const char* stored : {"7", "x", ""}) {
    ASSERT_TRUE(PutDriverValue(card_, "AccessControlPolicy", stored));
    uint32_t policy = 9;
    ASSERT_TRUE(acl_.GetPolicy(&policy));
    EXPECT_EQ(policy, kPolicyDisabled) << stored;
  }
}

TEST_F(AccessControlTest, APolicyTheDriverRefusesIsNotStored) {
  // The fake refuses the next ACL request; the policy value is stored only after the driver takes
  // the block.
  fake_.FailNext(card_, adapter::QV_OID_802_11_SET_ACL, 5);
  EXPECT_FALSE(acl_.SetPolicy(kPolicyDeny));
  EXPECT_EQ(DriverValue(card_, "AccessControlPolicy"), std::nullopt);
}

TEST_F(AccessControlTest, AListThatCannotBeStoredIsNotSent) {
  // This key path was never created by AddBoard, so storing fails and no block is sent: the list
  // is stored before anything goes to the driver.
  AccessControl nowhere("System\\CurrentControlSet\\Control\\Class\\Missing", Channel());
  EXPECT_FALSE(nowhere.Add("00:0E:2E:11:22:33"));
  EXPECT_EQ(BlocksSent(), 0u);
}

TEST_F(AccessControlTest, AddressForms) {
  // Colons, dashes, a mix of both or no separators all give 12 upper-case digits; a thirteenth
  // digit or a trailing separator gives nothing.
  EXPECT_EQ(NormalizeStationAddress("00:0e:2e:11:22:33"), "000E2E112233");
  EXPECT_EQ(NormalizeStationAddress("00-0E-2E-11-22-33"), "000E2E112233");
  EXPECT_EQ(NormalizeStationAddress("000e2e112233"), "000E2E112233");
  EXPECT_EQ(NormalizeStationAddress("00:0E-2E:11:22:33"), "000E2E112233");
  EXPECT_EQ(NormalizeStationAddress("000E2E1122334"), std::nullopt);
  EXPECT_EQ(NormalizeStationAddress("00:0E:2E:11:22:33:"), std::nullopt);
  // 1 and 2 change places; 0 stays 0.
  EXPECT_EQ(SwapPolicy(0), 0u);
  EXPECT_EQ(SwapPolicy(1), 2u);
  EXPECT_EQ(SwapPolicy(2), 1u);
}

}  // namespace
}  // namespace ap
