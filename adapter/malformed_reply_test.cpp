// Driver replies that do not fit their layouts: every operation must fail or stay inside the
// bytes it was given (run under AddressSanitizer).
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "adapter/capability.h"
#include "adapter/ndis.h"
#include "adapter/oids.h"
#include "adapter/zadapter.h"
#include "common/bytes.h"
#include "platform/registry.h"
#include "platform/sync.h"
#include "platform/testing/temp_machine.h"

namespace adapter {
namespace {

using common::LoadU32;
using common::StoreU32;

// A driver library that answers queries with scripted bytes and a scripted byte count.
class ScriptedLibrary final : public DriverLibrary {
 public:
  // One scripted answer for one OID.
  struct Reply {
    std::vector<uint8_t> bytes;
    uint32_t claimed;  // what the library reports as bytes returned
  };
  // Keyed by OID; a query for an OID with no entry fails with status 1.
  std::map<uint32_t, Reply> replies;

  // Installs itself so every D64A55() call made by the adapter code during a test reaches this
  // object; the destructor uninstalls it.
  ScriptedLibrary() { InstallDriverLibrary(this); }
  ~ScriptedLibrary() override { InstallDriverLibrary(nullptr); }

  // Returned by every Open; a test sets kInvalidDriverHandle to make opening fail.
  uint64_t openResult = 7;
  // Each handle passed to Close, in order.
  std::vector<uint64_t> closed;

  uint64_t Open(const std::string&) override { return openResult; }
  void Close(uint64_t handle) override { closed.push_back(handle); }
  // Sets the event first, so a caller waiting on it returns. Every set succeeds and writes
  // nothing. A query copies at most the caller's buffer length but reports the scripted claim
  // unchanged, so the reported count can exceed both the bytes copied and the buffer.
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
  // Fills the description and service-name fields and leaves the alternative description zeroed,
  // for any adapter number or key.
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
  // Writes the NetworkCards entry for adapter 0000 and a Setup value under the class key that
  // ClassKeyPath names, into the temporary machine, before opening adapter 0.
  void SetUp() override {
    platform::RegPutString(platform::RegRoot::LocalMachine,
                           "Software\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards\\0000",
                           "Description", "x");
    platform::RegPutString(platform::RegRoot::LocalMachine, "System\\Test\\Class\\0000", "Setup",
                           "1");
    ResetFirstSetupFlag();
    ref_ = std::make_unique<ZAdapterRef>(0, "0000");
  }
  // The adapter reference goes first, so its handle is closed while the scripted library is still
  // installed.
  void TearDown() override {
    ref_.reset();
    ClearCapabilityRecord();
    ResetFirstSetupFlag();
  }
  ZChipAdapter& chip() { return ref_->Adapter(); }

  // Declared first, so it is built before and destroyed after the library and the reference; lib_
  // likewise outlives ref_.
  platform::testing::TempMachine machine_;
  ScriptedLibrary lib_;
  std::unique_ptr<ZAdapterRef> ref_;
};

// Each reply is shorter than its layout: 3 bytes for a 6-byte MAC, 10 for the 4-byte length plus
// 32 SSID bytes, 20 for the configuration, 1 for a 4-byte RSSI, 5 for a MAC and 31 for the STA
// configuration; every operation that depends on them must fail.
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

// SSID length 200 with 36 bytes copied and 100000 claimed: the query succeeds and the text is
// capped at 32 bytes.
TEST_F(MalformedReply, ClaimsBeyondTheBufferNeverReachTheCaller) {
  std::vector<uint8_t> ssid(36, 0);
  ssid[0] = 200;  // an SSID length above 32
  lib_.replies[OID_802_11_SSID] = {ssid, 100000};
  Ssid got;
  ASSERT_TRUE(chip().QuerySsid(&got));
  EXPECT_EQ(got.Text().size(), 32u);

  uint8_t info[8] = {};
  uint32_t length = sizeof(info);
  // 64 bytes offered to an 8-byte buffer: the library copies 8 and claims 64.
  lib_.replies[OID_802_11_ASSOCIATION_INFORMATION] = {std::vector<uint8_t>(64, 1), 64};
  ASSERT_TRUE(chip().QueryAssociationInformation(info, &length));
  EXPECT_EQ(length, sizeof(info));  // a claim above the buffer is cut to the buffer
}

// Count 5000 in a 212-byte reply with two entry slots, only the first filled with "Home".
TEST_F(MalformedReply, PlainListCountsBeyondTheBytesStopAtTheBytes) {
  std::vector<uint8_t> list(4 + 2 * BssidEntry::kSize, 0);
  StoreU32(list.data(), 5000);
  StoreU32(list.data() + 4, BssidEntry::kSize);
  list[4 + 12] = 4;  // SSID length
  std::memcpy(list.data() + 4 + 16, "Home", 4);
  lib_.replies[OID_802_11_BSSID_LIST] = {list, static_cast<uint32_t>(list.size())};
  ASSERT_TRUE(chip().SiteSurvey(false, 0));
  auto entries = DecodeBssidList(chip().BssidList());
  // The survey buffer is 4 + 64 × 104 = 6660 bytes, so both the 64-entry cap and (6660 − 4) / 104
  // stop the 5000 count at 64.
  ASSERT_EQ(entries.size(), kMaxBssids);  // the 6660-byte list holds 64 at most
  EXPECT_EQ(entries[0].ssid.Text(), "Home");
  // 154 bytes after the count hold only one 104-byte entry; 3 bytes cannot even hold the count.
  EXPECT_EQ(DecodeBssidList(std::span(list.data(), 4 + BssidEntry::kSize + 50)).size(), 1u);
  EXPECT_TRUE(DecodeBssidList(std::span(list.data(), 3)).empty());
}

// Builds one extended entry: the fixed part and actualIes element bytes, all 0x11, with Length at
// offset 0, SSID length 3 at offset 12 and IELength at offset 112, the last word of the 116-byte
// fixed part.
std::vector<uint8_t> ExtendedEntry(uint32_t length, uint32_t ieLength, size_t actualIes) {
  std::vector<uint8_t> e(ExtendedBssidEntry::kFixedSize + actualIes, 0x11);
  StoreU32(e.data(), length);
  StoreU32(e.data() + 12, 3);  // SSID length
  StoreU32(e.data() + 112, ieLength);
  return e;
}

// The capability record set here leads SiteSurvey to the extended list, which each case checks
// through LastSurveyElements().extended.
TEST_F(MalformedReply, ExtendedEntriesWithBadLengthsAreCutOrDropped) {
  SetCapabilityRecord({0, 1, 0, 0, kEncAesEnabled});
  struct Case {
    const char* what;
    std::vector<std::vector<uint8_t>> entries;
    uint32_t count;
    size_t expectEntries;
    std::vector<size_t> expectIes;
  };
  const uint32_t fixed = ExtendedBssidEntry::kFixedSize;
  // IELength 5000 is cut to the 20 bytes in its entry; Length below 116, Length past the reply and
  // Length 0 each stop the walk before any entry; count 900 stops when the bytes run out after two
  // entries; 800 element bytes are kept as 500.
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
    StoreU32(reply.data(), c.count);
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

// A claim of 0xFFFFFFFF is cut to the buffer, and the one entry still decodes.
TEST_F(MalformedReply, AClaimedByteCountAboveTheExtendedBufferIsCut) {
  SetCapabilityRecord({0, 1, 0, 0, kEncAesEnabled});
  std::vector<uint8_t> reply(4, 0);
  StoreU32(reply.data(), 1);
  auto e = ExtendedEntry(ExtendedBssidEntry::kFixedSize + 8, 8, 8);
  reply.insert(reply.end(), e.begin(), e.end());
  lib_.replies[OID_802_11_BSSID_LIST] = {reply, 0xFFFFFFFF};
  ASSERT_TRUE(chip().SiteSurvey(false, 0));
  EXPECT_EQ(DecodeBssidList(chip().BssidList()).size(), 1u);
}

// Releasing the fixture's reference closes handle 7 exactly once; a reference whose Open failed
// closes nothing.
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

// Key buffers a driver (or the simulator's side of a set) hands to the decoders. Each row's
// bytes sit in a buffer of exactly their size, so a decoder reading one byte too far trips
// AddressSanitizer.
struct KeyBuffer {
  uint32_t length;
  uint32_t keyIndex;
  uint32_t keyLength;
  size_t keyBytes;   // key bytes actually present after the header
  size_t extra = 0;  // bytes after those
};

// Header plus keyBytes and extra bytes of 0x6B.
std::vector<uint8_t> WepBytes(const KeyBuffer& b) {
  std::vector<uint8_t> out(WepKey::kHeaderSize + b.keyBytes + b.extra, 0x6B);
  StoreU32(out.data(), b.length);
  StoreU32(out.data() + 4, b.keyIndex);
  StoreU32(out.data() + 8, b.keyLength);
  return out;
}

// The ADD_KEY header runs to kKeyAt (28 bytes), then the key bytes and extra bytes of 0x6B.
std::vector<uint8_t> AddKeyBytes(const KeyBuffer& b) {
  std::vector<uint8_t> out(AddKey::kKeyAt + b.keyBytes + b.extra, 0x6B);
  StoreU32(out.data(), b.length);
  StoreU32(out.data() + 4, b.keyIndex);
  StoreU32(out.data() + 8, b.keyLength);
  return out;
}

TEST(NdisLayouts, MalformedKeyBuffersDecodeToNothing) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool wep;                   // WEP key, else OID_802_11_ADD_KEY
    std::optional<size_t> key;  // key size decoded, nothing when refused
  };
  // Traces: WEP {17,1,13,13} is a 25-byte buffer whose 13-byte key would end at 25, past Length
  // 17, so it is refused; WEP {17,1,5,5,9} keeps the 5 key bytes inside Length and ignores the 9
  // after it; ADD_KEY {64,0,32,32,3} is 63 bytes, below Length 64; ADD_KEY {48,0,16,20,8} is 56
  // bytes, and the 16-byte key ends exactly at 44, within Length 48.
  const Case cases[] = {
      {"WEP: Length 0 with a 32-byte key claimed in 12 bytes", WepBytes({0, 1, 32, 0}), true,
       std::nullopt},
      {"WEP: Length 11 (below the header) with a 5-byte key claimed", WepBytes({11, 1, 5, 5}), true,
       std::nullopt},
      {"WEP: Length past the buffer", WepBytes({18, 1, 5, 5}), true, std::nullopt},
      {"WEP: KeyLength past Length", WepBytes({17, 1, 13, 13}), true, std::nullopt},
      {"WEP: KeyLength above 32 inside Length", WepBytes({12 + 40, 1, 40, 40}), true, std::nullopt},
      {"WEP: header cut short", std::vector<uint8_t>(11, 0), true, std::nullopt},
      {"WEP: no key at all", WepBytes({12, 1, 0, 0}), true, 0},
      {"WEP: bytes after Length are not the key's", WepBytes({17, 1, 5, 5, 9}), true, 5},
      {"ADD_KEY: Length 0 with a 32-byte key claimed", AddKeyBytes({0, 0, 32, 0}), false,
       std::nullopt},
      {"ADD_KEY: Length 27", AddKeyBytes({27, 0, 0, 0}), false, std::nullopt},
      {"ADD_KEY: Length past the buffer", AddKeyBytes({64, 0, 32, 32, 3}), false, std::nullopt},
      {"ADD_KEY: KeyLength past Length", AddKeyBytes({48, 0, 32, 32}), false, std::nullopt},
      {"ADD_KEY: header cut short", std::vector<uint8_t>(27, 0), false, std::nullopt},
      {"ADD_KEY: a 16-byte key with bytes after Length", AddKeyBytes({48, 0, 16, 20, 8}), false,
       16},
  };
  for (const Case& c : cases) {
    std::optional<size_t> got;
    if (c.wep) {
      if (auto k = WepKey::Decode(c.bytes)) got = k->key.size();
    } else {
      if (auto k = AddKey::Decode(c.bytes)) got = k->key.size();
    }
    EXPECT_EQ(got, c.key) << c.what;
  }
}

// One 104-byte buffer, large enough for every layout here: each decoder must refuse one byte short
// and accept the exact size.
TEST(NdisLayouts, ShortFixedLayoutsDecodeToNothing) {
  const std::vector<uint8_t> bytes(BssidEntry::kSize, 0x21);
  auto cut = [&](size_t n) { return std::span(bytes.data(), n); };
  EXPECT_FALSE(Ssid::Decode(cut(Ssid::kSize - 1)));
  EXPECT_FALSE(Configuration::Decode(cut(Configuration::kSize - 1)));
  EXPECT_FALSE(BssidEntry::Decode(cut(BssidEntry::kSize - 1)));
  EXPECT_FALSE(RemoveKey::Decode(cut(RemoveKey::kSize - 1)));
  EXPECT_FALSE(TxRateSets::Decode(cut(TxRateSets::kSize - 1)));
  EXPECT_FALSE(StaConfig::Decode(cut(StaConfig::kSize - 1)));
  EXPECT_TRUE(Ssid::Decode(cut(Ssid::kSize)));
  EXPECT_TRUE(Configuration::Decode(cut(Configuration::kSize)));
  EXPECT_TRUE(BssidEntry::Decode(cut(BssidEntry::kSize)));
  EXPECT_TRUE(RemoveKey::Decode(cut(RemoveKey::kSize)));
  EXPECT_TRUE(TxRateSets::Decode(cut(TxRateSets::kSize)));
  EXPECT_TRUE(StaConfig::Decode(cut(StaConfig::kSize)));
}

}  // namespace
}  // namespace adapter
