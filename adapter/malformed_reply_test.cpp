// Driver replies that do not fit their layouts: every operation must fail or stay inside the
// bytes it was given (run under AddressSanitizer).
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "adapter/capability.h"
#include "adapter/ndis.h"
#include "adapter/oids.h"
#include "adapter/zadapter.h"
#include "platform/registry.h"
#include "platform/sync.h"
#include "platform/testing/temp_machine.h"

namespace adapter {
namespace {

// A driver library that answers queries with scripted bytes and a scripted byte count.
class ScriptedLibrary final : public DriverLibrary {
 public:
  struct Reply {
    std::vector<uint8_t> bytes;
    uint32_t claimed;  // what the library reports as bytes returned
  };
  std::map<uint32_t, Reply> replies;

  ScriptedLibrary() { InstallDriverLibrary(this); }
  ~ScriptedLibrary() override { InstallDriverLibrary(nullptr); }

  uint64_t openResult = 7;
  std::vector<uint64_t> closed;

  uint64_t Open(const std::string&) override { return openResult; }
  void Close(uint64_t handle) override { closed.push_back(handle); }
  uint32_t Request(uint64_t, RequestBlock* block, Overlapped* ov, uint32_t) override {
    if (ov && ov->event) ov->event->Set();
    auto it = replies.find(block->Oid());
    if (block->Direction() == kDirSet) return 0;
    if (it == replies.end()) return 1;
    auto* buffer = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(block->BufferAddress()));
    // A well-behaved library never writes past the caller's length; the claim may lie.
    size_t n = std::min<size_t>(it->second.bytes.size(), block->BufferLength());
    std::memcpy(buffer, it->second.bytes.data(), n);
    block->SetBytesReturned(it->second.claimed);
    return 0;
  }
  bool PlatformTest() override { return true; }
  const char* ClassKeyPath() override { return "System\\Test\\Class"; }
  uint32_t AdapterNamesByNumber(NamesBlock* names, int) override {
    names->SetField(0, "802.11g MiniPCI Wireless Network Adapter");
    names->SetField(2, "{TEST}");
    return 0;
  }
  uint32_t AdapterNamesByKey(NamesBlock* names, const char* key) override {
    return AdapterNamesByNumber(names, key ? 0 : 0);
  }
};

class MalformedReply : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::RegPutString(platform::RegRoot::LocalMachine,
                           "Software\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards\\0000",
                           "Description", "x");
    platform::RegPutString(platform::RegRoot::LocalMachine, "System\\Test\\Class\\0000", "Setup",
                           "1");
    ResetFirstSetupFlag();
    ref_ = std::make_unique<ZAdapterRef>(0, "0000");
  }
  void TearDown() override {
    ref_.reset();
    ClearCapabilityRecord();
    ResetFirstSetupFlag();
  }
  ZChipAdapter& chip() { return ref_->Adapter(); }

  platform::testing::TempMachine machine_;
  ScriptedLibrary lib_;
  std::unique_ptr<ZAdapterRef> ref_;
};

TEST_F(MalformedReply, ShortFixedRepliesFailTheOperation) {
  lib_.replies[OID_802_11_BSSID] = {{1, 2, 3}, 3};
  lib_.replies[OID_802_11_SSID] = {std::vector<uint8_t>(10, 0x41), 10};
  lib_.replies[OID_802_11_CONFIGURATION] = {std::vector<uint8_t>(20, 0), 20};
  lib_.replies[OID_802_11_RSSI] = {{0xC0}, 1};
  lib_.replies[OID_802_3_PERMANENT_ADDRESS] = {{0, 1, 2, 3, 4}, 5};
  lib_.replies[QV_OID_802_11_QUERY_STA_CONFIG] = {std::vector<uint8_t>(31, 0), 31};
  Mac mac;
  Ssid ssid;
  Configuration config;
  int32_t rssi;
  EXPECT_FALSE(chip().QueryBssid(&mac));
  EXPECT_FALSE(chip().QuerySsid(&ssid));
  EXPECT_FALSE(chip().QueryConfiguration(&config));
  EXPECT_FALSE(chip().QueryRssi(&rssi));
  EXPECT_FALSE(chip().QueryPermanentAddress(&mac));
  EXPECT_FALSE(chip().PrepareInfrastructureAssociation());
  EXPECT_FALSE(chip().SetChannel(3));
}

TEST_F(MalformedReply, ClaimsBeyondTheBufferNeverReachTheCaller) {
  std::vector<uint8_t> ssid(36, 0);
  ssid[0] = 200;  // an SSID length above 32
  lib_.replies[OID_802_11_SSID] = {ssid, 100000};
  Ssid got;
  ASSERT_TRUE(chip().QuerySsid(&got));
  EXPECT_EQ(got.Text().size(), 32u);

  uint8_t info[8] = {};
  uint32_t length = sizeof(info);
  lib_.replies[OID_802_11_ASSOCIATION_INFORMATION] = {std::vector<uint8_t>(64, 1), 64};
  ASSERT_TRUE(chip().QueryAssociationInformation(info, &length));
  EXPECT_EQ(length, sizeof(info));  // a claim above the buffer is cut to the buffer
}

TEST_F(MalformedReply, PlainListCountsBeyondTheBytesStopAtTheBytes) {
  std::vector<uint8_t> list(4 + 2 * BssidEntry::kSize, 0);
  PutU32(list.data(), 5000);
  PutU32(list.data() + 4, BssidEntry::kSize);
  list[4 + 12] = 4;  // SSID length
  std::memcpy(list.data() + 4 + 16, "Home", 4);
  lib_.replies[OID_802_11_BSSID_LIST] = {list, static_cast<uint32_t>(list.size())};
  ASSERT_TRUE(chip().SiteSurvey(false, 0));
  auto entries = DecodeBssidList(chip().BssidList());
  ASSERT_EQ(entries.size(), kMaxBssids);  // the 6660-byte list holds 64 at most
  EXPECT_EQ(entries[0].ssid.Text(), "Home");
  EXPECT_EQ(DecodeBssidList(std::span(list.data(), 4 + BssidEntry::kSize + 50)).size(), 1u);
  EXPECT_TRUE(DecodeBssidList(std::span(list.data(), 3)).empty());
}

std::vector<uint8_t> ExtendedEntry(uint32_t length, uint32_t ieLength, size_t actualIes) {
  std::vector<uint8_t> e(ExtendedBssidEntry::kFixedSize + actualIes, 0x11);
  PutU32(e.data(), length);
  PutU32(e.data() + 12, 3);  // SSID length
  PutU32(e.data() + 112, ieLength);
  return e;
}

TEST_F(MalformedReply, ExtendedEntriesWithBadLengthsAreCutOrDropped) {
  SetCapabilityRecord({0, 1, 0, 0, 6});
  struct Case {
    const char* what;
    std::vector<std::vector<uint8_t>> entries;
    uint32_t count;
    size_t expectEntries;
    std::vector<size_t> expectIes;
  };
  const uint32_t fixed = ExtendedBssidEntry::kFixedSize;
  const std::vector<Case> cases = {
      {"IELength past its entry", {ExtendedEntry(fixed + 20, 5000, 20)}, 1, 1, {20}},
      {"Length below the fixed part", {ExtendedEntry(fixed - 1, 0, 0)}, 1, 0, {}},
      {"Length past the reply", {ExtendedEntry(fixed + 4000, 10, 10)}, 1, 0, {}},
      {"zero Length", {ExtendedEntry(0, 0, 0)}, 1, 0, {}},
      {"count beyond the entries",
       {ExtendedEntry(fixed + 12, 12, 12), ExtendedEntry(fixed + 12, 12, 12)},
       900,
       2,
       {12, 12}},
      {"elements longer than kept", {ExtendedEntry(fixed + 800, 800, 800)}, 1, 1, {500}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> reply(4, 0);
    PutU32(reply.data(), c.count);
    for (const auto& e : c.entries) reply.insert(reply.end(), e.begin(), e.end());
    lib_.replies[OID_802_11_BSSID_LIST] = {reply, static_cast<uint32_t>(reply.size())};
    ASSERT_TRUE(chip().SiteSurvey(false, 0)) << c.what;
    EXPECT_EQ(DecodeBssidList(chip().BssidList()).size(), c.expectEntries) << c.what;
    std::vector<size_t> ies;
    for (const auto& e : chip().LastSurveyElements().ies) ies.push_back(e.size());
    EXPECT_EQ(ies, c.expectIes) << c.what;
    EXPECT_TRUE(chip().LastSurveyElements().extended);
  }
}

TEST_F(MalformedReply, AClaimedByteCountAboveTheExtendedBufferIsCut) {
  SetCapabilityRecord({0, 1, 0, 0, 6});
  std::vector<uint8_t> reply(4, 0);
  PutU32(reply.data(), 1);
  auto e = ExtendedEntry(ExtendedBssidEntry::kFixedSize + 8, 8, 8);
  reply.insert(reply.end(), e.begin(), e.end());
  lib_.replies[OID_802_11_BSSID_LIST] = {reply, 0xFFFFFFFF};
  ASSERT_TRUE(chip().SiteSurvey(false, 0));
  EXPECT_EQ(DecodeBssidList(chip().BssidList()).size(), 1u);
}

TEST_F(MalformedReply, OnlyAHandleThatOpenedIsClosed) {
  ref_.reset();
  EXPECT_EQ(lib_.closed, std::vector<uint64_t>{7});
  lib_.closed.clear();
  lib_.openResult = kInvalidDriverHandle;
  {
    ZAdapterRef failed(0, "0000");
    EXPECT_FALSE(failed->IsOpen());
  }
  EXPECT_TRUE(lib_.closed.empty());
}

TEST(NdisLayouts, KeysDecodeOnlyWhatTheirLengthsCover) {
  WepKey wep{2, {1, 2, 3, 4, 5}};
  auto bytes = wep.Encode();
  ASSERT_EQ(bytes.size(), 17u);
  EXPECT_EQ(GetU32(bytes.data()), 17u);
  EXPECT_EQ(GetU32(bytes.data() + 8), 5u);
  ASSERT_TRUE(WepKey::Decode(bytes));
  bytes[8] = 200;  // KeyLength beyond the buffer
  EXPECT_FALSE(WepKey::Decode(bytes));
  EXPECT_FALSE(WepKey::Decode(std::span(bytes.data(), 11)));

  AddKey add;
  add.key.assign(32, 0xAB);
  auto a = add.Encode();
  ASSERT_EQ(a.size(), 64u);
  EXPECT_EQ(GetU32(a.data() + 4), 0x80000000u);
  EXPECT_EQ(GetU32(a.data() + 8), 32u);
  EXPECT_EQ(a[12], 0xFF);
  EXPECT_EQ(a[18], 0);
  EXPECT_EQ(a[28], 0xAB);
  EXPECT_EQ(a[59], 0xAB);
  EXPECT_EQ(a[60], 0);
  add.key.assign(16, 0xCD);
  a = add.Encode();
  ASSERT_EQ(a.size(), 48u);
  EXPECT_EQ(a[43], 0xCD);
  auto back = AddKey::Decode(a);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->key.size(), 16u);
  PutU32(a.data() + 8, 40);
  EXPECT_FALSE(AddKey::Decode(a));
}

}  // namespace
}  // namespace adapter
