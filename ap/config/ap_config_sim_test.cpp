// The access-point profile against the simulated boards: ApConfig, the driver switch and the
// access-control list driving the in-process simulator's access-point driver, its cell and the
// stations that try to join it, on the virtual clock. What the driver holds is read from the
// board itself (its cell, access control and request log), never from the code under test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adapter/ndis.h"
#include "adapter/oids.h"
#include "ap/config/access_control.h"
#include "ap/config/admin_password.h"
#include "ap/config/ap_adapter.h"
#include "ap/config/ap_config.h"
#include "ap/config/boards.h"
#include "ap/config/device_control.h"
#include "ap/config/driver_switch.h"
#include "ap/config/process_state.h"
#include "ap/config/profile_registry.h"
#include "ap/config/testing/registry_values.h"
#include "ap/config/testing/sim_stations.h"
#include "common/bytes.h"
#include "common/language_file.h"
#include "platform/clock.h"
#include "platform/devices.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "platform/testing/temp_machine.h"
#include "sim/driver_common.h"
#include "sim/inproc.h"
#include "sim/ndis_status.h"

namespace ap {
namespace {

using common::FormatMac;
using platform::RegRoot;
using sim::Board;
using sim::DriverRole;
using sim::LogKind;
using sim::NDIS_STATUS_FAILURE;
using sim::NDIS_STATUS_SUCCESS;
using sim::RequestChannel;
using sim::RequestLogEntry;
using Bytes = std::vector<uint8_t>;
using Values = std::map<std::string, std::string>;

class RecordingSink : public AdminPasswordSink {
 public:
  void ReplaceCurrentPassword(std::string_view password) override {
    passwords.emplace_back(password);
  }
  std::vector<std::string> passwords;
};

// Stands in for the simulator as the device backend and stamps every DeviceIoControl with the
// virtual time it reached the board, so the waits between attempts can be measured.
class TimedDevices final : public platform::DeviceBackend {
 public:
  struct Call {
    uint64_t ms;
    uint32_t word;  // the OID as sent, bit 23 included
  };
  explicit TimedDevices(platform::DeviceBackend& inner) : inner_(inner) {
    platform::SetDeviceBackend(this);
  }
  ~TimedDevices() override { platform::SetDeviceBackend(&inner_); }
  TimedDevices(const TimedDevices&) = delete;
  TimedDevices& operator=(const TimedDevices&) = delete;

  std::vector<platform::DeviceRecord> ListDevices() override { return inner_.ListDevices(); }
  bool OpenDevicePath(const std::string& path) override { return inner_.OpenDevicePath(path); }
  platform::DeviceChangeResult ChangeState(const std::string& name,
                                           platform::DeviceStateChange change) override {
    return inner_.ChangeState(name, change);
  }
  bool DeviceIoControl(const std::string& path, uint32_t code, std::span<const uint8_t> in,
                       std::span<uint8_t> out, uint32_t* returned) override {
    calls.push_back({platform::NowMs(), common::U32At(in, 0).value_or(0)});
    return inner_.DeviceIoControl(path, code, in, out, returned);
  }

  std::vector<Call> calls;

 private:
  platform::DeviceBackend& inner_;
};

// A fresh machine: its own root, the virtual clock, the in-process simulator with the driver
// files and no boards, and the access-point side's process state of a newly started program.
class Bench {
 public:
  Bench() {
    State().Reset();
    SetAdminPasswordSink(&sink);
  }
  ~Bench() {
    ClearCurrentHolder();
    SetAdminPasswordSink(nullptr);
    State().Reset();
  }
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  sim::World& World() { return sim.world(); }

  int Plug(int product) {
    std::string error;
    auto number = World().Plug({product, std::nullopt, std::nullopt}, &error);
    EXPECT_TRUE(number) << error;
    return number.value_or(-1);
  }
  static std::string Card(int number) {
    char text[8];
    std::snprintf(text, sizeof(text), "%04d", number);
    return text;
  }
  static std::string DriverKey(int number) { return sim::DriverKeyPath(number); }
  static std::string ProfileKey(int number) { return ProfileKeyPathOf(DriverKey(number)); }

  DriverRole Role(int number) {
    DriverRole role = DriverRole::None;
    World().WithBoard(number, [&](Board& b) { role = b.Role(); });
    return role;
  }
  std::vector<RequestLogEntry> Log(int number) {
    std::vector<RequestLogEntry> log;
    World().WithBoard(number, [&](Board& b) { log.assign(b.Log().begin(), b.Log().end()); });
    return log;
  }
  void ClearLog(int number) {
    World().WithBoard(number, [](Board& b) { b.ClearLog(); });
  }
  void InjectFailure(int number, uint32_t key, int count) {
    World().WithBoard(number, [&](Board& b) { b.InjectFailure(key, count); });
  }
  std::optional<sim::ApCell> Cell(int number) {
    std::optional<sim::ApCell> cell;
    World().WithBoard(number, [&](Board& b) { cell = b.AccessPoint().Cell(); });
    return cell;
  }
  // The driver's access control: policy and entries as "AA:BB:..." texts.
  std::pair<uint32_t, std::vector<std::string>> DriverAcl(int number) {
    std::pair<uint32_t, std::vector<std::string>> acl{0xFFFFFFFF, {}};
    World().WithBoard(number, [&](Board& b) {
      acl.first = b.AccessPoint().AclPolicy();
      for (const auto& mac : b.AccessPoint().AclEntries()) acl.second.push_back(FormatMac(mac));
    });
    return acl;
  }
  // One line of the board's state view ("" when there is none).
  std::string StateLine(int number, const std::string& name) {
    std::string value;
    World().WithBoard(number, [&](Board& b) {
      for (const auto& [n, v] : b.DescribeState()) {
        if (n == name) value = v;
      }
    });
    return value;
  }

  // A station of the environment whose MAC ends in `last`.
  static sim::ClientStation Station(uint8_t last, const std::string& ssid, bool shared = false,
                                    const std::string& key = "", int keyIndex = 1) {
    sim::ClientStation s;
    s.mac = sim::Mac{0x02, 0x5A, 0x00, 0x00, 0x00, last};
    s.ssid = ssid;
    s.shared = shared;
    s.key = key;
    s.keyIndex = keyIndex;
    return s;
  }
  void AddStations(const std::vector<sim::ClientStation>& stations) {
    ASSERT_TRUE(testing::AddStations(World(), stations));
  }
  std::string Status(uint8_t last) { return testing::StationStatus(World(), last); }

  static Values AllValues(const std::string& path) {
    const auto values = testing::ValueTexts(path);
    return Values(values.begin(), values.end());
  }
  static std::optional<platform::RegValue> Value(const std::string& path, const char* name) {
    return platform::RegGetValue(RegRoot::LocalMachine, path, name);
  }
  // The value's bytes; empty when it is missing.
  static Bytes Data(const std::string& path, const char* name) {
    auto v = Value(path, name);
    return v ? v->data : Bytes{};
  }
  // The value's type; REG_NONE when it is missing.
  static uint32_t Type(const std::string& path, const char* name) {
    auto v = Value(path, name);
    return v ? v->type : platform::REG_NONE;
  }
  static void Put(const std::string& path, const char* name, const std::string& text) {
    ASSERT_TRUE(platform::RegPutString(RegRoot::LocalMachine, path, name, text)) << name;
  }

  static std::string FileBytes(const char* name) {
    std::ifstream in(platform::DriversDirectory() / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  platform::testing::TempMachine machine;
  platform::ScopedVirtualClock clock;
  sim::InProcessSimulator sim;
  RecordingSink sink;
};

// Puts the process-wide language file back to none when it goes.
struct LanguageReset {
  ~LanguageReset() { common::Languages() = common::LanguageFile(); }
};

// The bytes of a REG_SZ text as the store holds it: the text and its NUL.
Bytes Sz(const std::string& text) {
  Bytes b(text.begin(), text.end());
  b.push_back(0);
  return b;
}

Bytes U32Bytes(uint32_t v) {
  Bytes b;
  common::ByteWriter(&b).U32(v);
  return b;
}

// The access-point WEP key request as the driver expects it: Length = key length + 15, KeyIndex,
// KeyLength, the key, zero-filled to Length.
Bytes ApKeyRequest(uint32_t keyIndex, const Bytes& key) {
  Bytes b;
  common::ByteWriter w(&b);
  w.U32(static_cast<uint32_t>(key.size() + 15));
  w.U32(keyIndex);
  w.U32(static_cast<uint32_t>(key.size()));
  w.Bytes(key);
  w.Zeros(key.size() + 15 - b.size());
  return b;
}

Bytes TextBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// A request as "Q NAME" or "S NAME".
std::string Line(const RequestLogEntry& e) {
  const char* name = adapter::OidName(e.oid);
  return std::string(e.direction == adapter::kDirSet ? "S " : "Q ") + (name ? name : "?");
}

std::vector<RequestLogEntry> Requests(const std::vector<RequestLogEntry>& log) {
  std::vector<RequestLogEntry> out;
  for (const auto& e : log) {
    if (e.kind == LogKind::Request) out.push_back(e);
  }
  return out;
}
std::vector<RequestLogEntry> Restarts(const std::vector<RequestLogEntry>& log) {
  std::vector<RequestLogEntry> out;
  for (const auto& e : log) {
    if (e.kind == LogKind::Restart) out.push_back(e);
  }
  return out;
}
std::vector<RequestLogEntry> SetsOf(const std::vector<RequestLogEntry>& log, uint32_t oid) {
  std::vector<RequestLogEntry> out;
  for (const auto& e : log) {
    if (e.kind == LogKind::Request && e.direction == adapter::kDirSet && e.oid == oid) {
      out.push_back(e);
    }
  }
  return out;
}

// The profile values a load writes on a machine that has none. The antennas are what the
// driver selected when the ApConfig was built (the simulated boards select antenna 0).
const Values kDefaults = {
    {"SSID", "TARSEL"},   {"APMode", "TRUE"},        {"AntennaTx", "0"},    {"AntennaRx", "0"},
    {"Channel", "1"},     {"PreambleType", "2"},     {"RtsThresh", "2347"}, {"FragThresh", "2346"},
    {"TransPower", "0"},  {"TransRate", "0"},        {"Encryption", "0"},   {"AuthenType", "0"},
    {"WEPKeyUse", "1"},   {"WEPKeyLen", "0"},        {"WEPKeyType", "0"},   {"SAP_RATE", "-1"},
    {"SAP_RATESET", "1"}, {"SAP_PASSWORD", "ruvok"},
};

// A profile as the web forms would have left it: channel 11, shared key, a 64-bit hex key 1, a
// 128-bit ASCII key 2 as the transmit key, an emptied key 3.
constexpr const char* kKey2 = "Quay-Key-2005";                  // 13 ASCII characters
constexpr const char* kKey2Hex = "517561792d4b65792d32303035";  // as stored
constexpr const char* kKey1Hex = "0A1b2C3d4E";                  // either case
const Bytes kKey1Bytes = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E};
const Values kSeeded = {
    {"SSID", "Harbour"},   {"Channel", "11"},      {"AuthenType", "1"},
    {"Encryption", "1"},   {"WEPKeyUse", "2"},     {"WEPKeyLen", "1"},
    {"WEPKeyType", "1"},   {"WEPKey1", kKey1Hex},  {"WEPKey1_TYPE", "HS"},
    {"WEPKey2", kKey2Hex}, {"WEPKey2_TYPE", "AL"}, {"WEPKey3", ""},
    {"PreambleType", "2"}, {"RtsThresh", "2347"},  {"FragThresh", "2346"},
    {"SAP_RATESET", "1"},  {"SAP_RATE", "-1"},     {"SAP_PASSWORD", "s3cret"},
    {"APMode", "TRUE"},    {"AntennaTx", "0"},     {"AntennaRx", "0"},
    {"TransPower", "0"},   {"TransRate", "0"},
};

// Plugs a board of `product`, builds its ApConfig while the station driver runs and switches it
// to the access-point driver, as the controller does before it loads the profile.
struct SwitchedBoard {
  int number = -1;
  std::unique_ptr<ApConfig> config;
};
SwitchedBoard PlugAndSwitch(Bench& bench, int product, const Values& seed = {}) {
  SwitchedBoard out;
  out.number = bench.Plug(product);
  for (const auto& [name, text] : seed) {
    Bench::Put(Bench::ProfileKey(out.number), name.c_str(), text);
  }
  out.config = std::make_unique<ApConfig>(product, Bench::Card(out.number));
  EXPECT_TRUE(out.config->Located());
  EXPECT_TRUE(SwitchToAccessPoint(*out.config));
  EXPECT_EQ(bench.Role(out.number), DriverRole::AccessPoint);
  return out;
}

// ---- Load on a fresh machine ----

TEST(ApConfigSim, LoadOnAFreshMachineWritesEveryDefaultAndStartsTheCell) {
  struct Row {
    const char* languageFile;  // nullptr: none installed
    const char* ssid;
    int channel;
  };
  const Row rows[] = {
      {nullptr, "TARSEL", 1},
      {"[Languages]\nLanguage-1=English\n[English]\nAP_DEFAULT_SSID=Quayside\n"
       "AP_DEFAULT_CHANNEL=6\n",
       "Quayside", 6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.ssid);
    Bench bench;
    LanguageReset languageReset;
    if (row.languageFile) {
      const auto path = bench.machine.Root() / "Wlan.ini";
      ASSERT_TRUE(platform::WriteFileWhole(path, row.languageFile));
      ASSERT_TRUE(common::Languages().Open(path, common::kLanguageListSection));
    }
    SwitchedBoard board = PlugAndSwitch(bench, 1);
    const int n = board.number;
    EXPECT_TRUE(Bench::AllValues(Bench::ProfileKey(n)).empty());  // built before the switch
    bench.ClearLog(n);
    ASSERT_TRUE(board.config->LoadConfiguration());

    Values expected = kDefaults;
    expected["SSID"] = row.ssid;
    expected["Channel"] = std::to_string(row.channel);
    EXPECT_EQ(Bench::AllValues(Bench::ProfileKey(n)), expected);
    // Every value is REG_SZ text with its NUL, and the driver key holds the same copy.
    for (const auto& [name, text] : expected) {
      SCOPED_TRACE(name);
      auto stored = Bench::Value(Bench::ProfileKey(n), name.c_str());
      auto copy = Bench::Value(Bench::DriverKey(n), name.c_str());
      ASSERT_TRUE(stored && copy);
      EXPECT_EQ(stored->type, platform::REG_SZ);
      EXPECT_EQ(stored->data, Sz(text));
      EXPECT_EQ(copy->type, stored->type);
      EXPECT_EQ(copy->data, stored->data);
    }
    EXPECT_EQ(Bench::Data(Bench::DriverKey(n), "CurProfile"), Sz("PROF1"));
    ASSERT_FALSE(bench.sink.passwords.empty());
    EXPECT_EQ(bench.sink.passwords.back(), "ruvok");

    auto cell = bench.Cell(n);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->ssid.Text(), row.ssid);
    EXPECT_EQ(cell->channel, row.channel);
    EXPECT_EQ(cell->authMode, adapter::kAuthOpen);
    EXPECT_FALSE(cell->wepOn);
    // The access point's requests go by DeviceIoControl, never by the driver library, and the
    // driver took every one of them.
    const auto log = bench.Log(n);
    ASSERT_FALSE(log.empty());
    for (const auto& e : log) {
      SCOPED_TRACE(Line(e));
      EXPECT_EQ(e.kind, LogKind::Request);
      EXPECT_EQ(e.channel, RequestChannel::Ioctl);
      EXPECT_EQ(e.status, NDIS_STATUS_SUCCESS);
    }
    // An open station looking for the default SSID joins.
    bench.AddStations({Bench::Station(0x31, row.ssid)});
    EXPECT_EQ(bench.Status(0x31), "associated");

    // An empty SSID is sent as "TARSEL SoftAP-" and the last byte of the board's address.
    sim::Mac mac{};
    for (const auto& b : bench.World().Boards()) {
      if (b.number == n) mac = b.mac;
    }
    char expectedSsid[32];
    std::snprintf(expectedSsid, sizeof(expectedSsid), "TARSEL SoftAP-%02X", mac[5]);
    ASSERT_TRUE(board.config->SetSSID(""));
    cell = bench.Cell(n);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->ssid.Text(), expectedSsid);
    EXPECT_EQ(bench.Status(0x31), "no such network");
  }
}

// ---- A seeded profile ----

TEST(ApConfigSim, SeededProfileActivatesInOrderAndTheCellRunsWithIt) {
  Bench bench;
  SwitchedBoard board = PlugAndSwitch(bench, 1, kSeeded);
  const int n = board.number;
  bench.ClearLog(n);
  ASSERT_TRUE(board.config->LoadConfiguration());

  const auto requests = Requests(bench.Log(n));
  ASSERT_FALSE(requests.empty());
  for (const auto& e : requests) {
    SCOPED_TRACE(Line(e));
    EXPECT_EQ(e.channel, RequestChannel::Ioctl);
    EXPECT_EQ(e.status, NDIS_STATUS_SUCCESS);
  }
  // The first apply (the encryption setter's, all keys) on a driver fresh from its start: each
  // value queried and set where the driver differs, the keys in slot order, the SSID last.
  size_t firstSsid = 0;
  while (firstSsid < requests.size() && !(requests[firstSsid].oid == adapter::OID_802_11_SSID &&
                                          requests[firstSsid].direction == adapter::kDirSet)) {
    ++firstSsid;
  }
  ASSERT_LT(firstSsid, requests.size());
  std::vector<std::string> first;
  for (size_t i = 0; i <= firstSsid; ++i) first.push_back(Line(requests[i]));
  const std::vector<std::string> expectedFirst = {
      "Q QV_OID_802_11_QUERY_PREAMBLE",
      "S QV_OID_802_11_SET_PREAMBLE",
      "Q OID_802_11_RTS_THRESHOLD",
      "Q OID_802_11_FRAGMENTATION_THRESHOLD",
      "Q OID_802_11_AUTHENTICATION_MODE",
      "S OID_802_11_AUTHENTICATION_MODE",
      "Q OID_802_11_WEP_STATUS",
      "S OID_802_11_WEP_STATUS",
      "S OID_802_11_ADD_WEP",
      "S OID_802_11_ADD_WEP",
      "S OID_802_11_REMOVE_WEP",
      "Q OID_802_11_CONFIGURATION",
      "S OID_802_11_CONFIGURATION",
      "Q OID_802_11_SSID",
      "S OID_802_11_SSID",
  };
  ASSERT_EQ(first, expectedFirst);
  EXPECT_EQ(requests[1].data, U32Bytes(2));  // automatic preamble
  EXPECT_EQ(requests[5].data, U32Bytes(adapter::kAuthShared));
  EXPECT_EQ(requests[7].data, U32Bytes(adapter::kEncWepEnabled));
  // Each key with its own length; key 2 carries the transmit bit.
  EXPECT_EQ(requests[8].data, ApKeyRequest(0, kKey1Bytes));
  EXPECT_EQ(requests[9].data, ApKeyRequest(1 | adapter::kTransmitKey, TextBytes(kKey2)));
  EXPECT_EQ(requests[10].data, U32Bytes(2));
  auto config = adapter::Configuration::Decode(requests[12].data);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->dsConfig, 2462000u);
  auto ssid = adapter::Ssid::Decode(requests[14].data);
  ASSERT_TRUE(ssid);
  EXPECT_EQ(ssid->Text(), "Harbour");
  // Whatever else the load sends (access control, the start form), the SSID is its last set.
  const RequestLogEntry* lastSet = nullptr;
  for (const auto& e : requests) {
    if (e.direction == adapter::kDirSet) lastSet = &e;
  }
  ASSERT_TRUE(lastSet);
  EXPECT_EQ(lastSet->oid, adapter::OID_802_11_SSID);
  EXPECT_EQ(SetsOf(requests, adapter::QV_OID_802_11_SET_ACL).size(), 1u);

  auto cell = bench.Cell(n);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->ssid.Text(), "Harbour");
  EXPECT_EQ(cell->channel, 11);
  EXPECT_EQ(cell->authMode, adapter::kAuthShared);
  EXPECT_TRUE(cell->wepOn);
  EXPECT_EQ(cell->keys[0], kKey1Bytes);
  EXPECT_EQ(cell->keys[1], TextBytes(kKey2));
  EXPECT_TRUE(cell->keys[2].empty());
  EXPECT_TRUE(cell->keys[3].empty());
  EXPECT_EQ(cell->transmitKey, 1);
  // The stored profile still reads back as entered.
  common::SecretString key;
  ASSERT_TRUE(board.config->GetWepKey(1, &key));
  EXPECT_EQ(key.str(), kKey2);
  EXPECT_EQ(board.config->Fields().transmitKey, 1);

  struct Joiner {
    sim::ClientStation station;
    const char* status;
  };
  const Joiner joiners[] = {
      {Bench::Station(0x21, "Harbour", true, kKey2, 2), "associated"},
      {Bench::Station(0x22, "Harbour", true, "Quay-Key-2006", 2), "key"},
      {Bench::Station(0x24, "Harbour", false, kKey2, 2), "authentication"},
      {Bench::Station(0x25, "harbour", true, kKey2, 2), "no such network"},
  };
  std::vector<sim::ClientStation> stations;
  for (const Joiner& j : joiners) stations.push_back(j.station);
  bench.AddStations(stations);
  for (const Joiner& j : joiners) {
    SCOPED_TRACE(FormatMac(j.station.mac));
    EXPECT_EQ(bench.Status(j.station.mac[5]), j.status);
  }
}

// ---- The retry rule ----

TEST(ApConfigSim, RefusedSetsAreRetriedFiveTimesHalfASecondApart) {
  struct Row {
    int failures;
    int attempts;
    bool result;
    const char* preamble;  // the driver's afterwards
  };
  const Row rows[] = {
      {3, 4, true, "0 (long)"},
      {4, 5, true, "0 (long)"},
      {5, 5, false, "2 (automatic)"},
      {6, 5, false, "2 (automatic)"},
  };
  constexpr uint32_t kSetPreambleWord = adapter::QV_OID_802_11_SET_PREAMBLE;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.failures);
    Bench bench;
    SwitchedBoard board = PlugAndSwitch(bench, 1);
    const int n = board.number;
    ASSERT_TRUE(board.config->LoadConfiguration());
    ASSERT_EQ(bench.StateLine(n, "preamble"), "2 (automatic)");
    bench.ClearLog(n);
    bench.InjectFailure(n, adapter::QV_OID_802_11_SET_PREAMBLE, row.failures);
    TimedDevices timed(bench.sim);
    const uint64_t sleptBefore = bench.clock->TotalSleptMs();

    EXPECT_EQ(board.config->SetPreamble(0), row.result);

    const auto sets = SetsOf(bench.Log(n), adapter::QV_OID_802_11_SET_PREAMBLE);
    ASSERT_EQ(static_cast<int>(sets.size()), row.attempts);
    for (int i = 0; i < row.attempts; ++i) {
      const bool refused = i < row.failures;
      EXPECT_EQ(sets[i].status, refused ? NDIS_STATUS_FAILURE : NDIS_STATUS_SUCCESS) << i;
      EXPECT_EQ(sets[i].data, U32Bytes(0));
    }
    std::vector<size_t> at;
    for (size_t i = 0; i < timed.calls.size(); ++i) {
      if (timed.calls[i].word == kSetPreambleWord) at.push_back(i);
    }
    ASSERT_EQ(static_cast<int>(at.size()), row.attempts);
    for (size_t i = 1; i < at.size(); ++i) {
      EXPECT_EQ(timed.calls[at[i]].ms - timed.calls[at[i - 1]].ms, 500u) << i;
    }
    // The apply goes on with the next value: after a success at once, after the fifth refusal
    // once the last wait is over.
    ASSERT_LT(at.back() + 1, timed.calls.size());
    EXPECT_EQ(timed.calls[at.back() + 1].ms - timed.calls[at.back()].ms, row.result ? 0u : 500u);
    EXPECT_EQ(bench.clock->TotalSleptMs() - sleptBefore,
              500u * static_cast<uint64_t>(std::min(row.failures, kSetAttempts)));
    EXPECT_EQ(bench.StateLine(n, "preamble"), row.preamble);
    // The profile holds the new value either way.
    EXPECT_EQ(Bench::Data(Bench::ProfileKey(n), "PreambleType"), Sz("0"));
    bench.InjectFailure(n, adapter::QV_OID_802_11_SET_PREAMBLE, 0);
  }
}

// ---- Country region and channel range ----

TEST(ApConfigSim, RegionRuleRewritesTheChannelAndItsList) {
  struct Row {
    int product;
    const char* region;  // "CountryRegion" as the driver numbers it
    const char* stored;  // "Channel" in the driver key and the profile
    int channel;         // in effect afterwards
    int first, last;
  };
  const Row rows[] = {
      {1, "3", "6", 10, 10, 11},
      {1, "4", "12", 12, 10, 13},
      {1, "7", "11", 3, 3, 9},
      // Board 5 numbers the regions otherwise: its 2 is the others' 3, its 3 their 4, its 6
      // their 7.
      {5, "2", "6", 10, 10, 11},
      {5, "3", "12", 12, 10, 13},
      {5, "6", "11", 3, 3, 9},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.product) + " region " + row.region);
    Bench bench;
    SwitchedBoard board = PlugAndSwitch(bench, row.product);
    const int n = board.number;
    const std::string key = Bench::DriverKey(n);
    // The driver started with region 0; what is stored now must reach it from the new ApConfig.
    Bench::Put(key, "CountryRegion", row.region);
    Bench::Put(key, "Channel", row.stored);
    Bench::Put(Bench::ProfileKey(n), "Channel", row.stored);
    Bench::Put(key + "\\Default", "Channel", row.stored);
    // The parameter definition as the installation left it: channels 1 to 11.
    for (int c = 1; c <= 11; ++c) {
      char data[4];
      std::snprintf(data, sizeof(data), "%02d", c);
      Bench::Put(key + "\\NDI\\params\\Channel\\enum", std::to_string(c).c_str(), data);
    }
    Bench::Put(key + "\\NDI\\params\\Channel", "default", row.stored);
    bench.ClearLog(n);

    ApConfig config(row.product, Bench::Card(n));  // after the switch: it loads as it is built
    EXPECT_EQ(config.DriverVersion(), std::optional<uint16_t>(0x0501));  // NDIS 5.1
    const std::string channel = std::to_string(row.channel);
    EXPECT_EQ(config.Region().range.first, row.first);
    EXPECT_EQ(config.Region().range.last, row.last);
    EXPECT_EQ(Bench::Data(key, "CountryRegion"), Sz(row.region));
    EXPECT_EQ(Bench::Data(key, "Channel"), Sz(channel));
    EXPECT_EQ(Bench::Data(Bench::ProfileKey(n), "Channel"), Sz(channel));
    EXPECT_EQ(Bench::Data(key + "\\Default", "Channel"), Sz(channel));
    EXPECT_EQ(Bench::Data(key + "\\NDI\\params\\Channel", "default"), Sz(channel));
    Values list;
    for (int c = row.first; c <= row.last; ++c) {
      char data[4];
      std::snprintf(data, sizeof(data), "%02d", c);
      list[std::to_string(c)] = data;
    }
    EXPECT_EQ(Bench::AllValues(key + "\\NDI\\params\\Channel\\enum"), list);

    const auto regionSets = SetsOf(bench.Log(n), adapter::QV_OID_802_11_SET_COUNTRY_REGION);
    ASSERT_EQ(regionSets.size(), 1u);
    EXPECT_EQ(regionSets[0].channel, RequestChannel::Ioctl);
    EXPECT_EQ(regionSets[0].data, U32Bytes(static_cast<uint32_t>(std::stoi(row.region))));
    uint32_t driverRegion = 0;
    std::pair<int, int> driverRange;
    bench.World().WithBoard(n, [&](Board& b) {
      driverRegion = b.AccessPoint().CountryRegion();
      driverRange = b.AccessPoint().ChannelRange();
    });
    EXPECT_EQ(driverRegion, static_cast<uint32_t>(std::stoi(row.region)));
    EXPECT_EQ(driverRange, std::make_pair(row.first, row.last));

    ASSERT_TRUE(config.LoadConfiguration());
    auto cell = bench.Cell(n);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->channel, row.channel);
    // The setter keeps to the range as the driver does.
    EXPECT_FALSE(config.SetChannel(row.first - 1));
    EXPECT_FALSE(config.SetChannel(row.last + 1));
    EXPECT_EQ(Bench::Data(Bench::ProfileKey(n), "Channel"), Sz(channel));
    ASSERT_TRUE(config.SetChannel(row.last));
    cell = bench.Cell(n);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->channel, row.last);
  }
}

// ---- Access control ----

TEST(ApConfigSim, AccessControlRoundTripsThroughRegistryAndDriver) {
  Bench bench;
  SwitchedBoard board = PlugAndSwitch(bench, 1);
  const int n = board.number;
  ASSERT_TRUE(board.config->LoadConfiguration());
  bench.AddStations({Bench::Station(0x0A, "TARSEL"), Bench::Station(0x0B, "TARSEL")});
  ASSERT_EQ(bench.Status(0x0A), "associated");
  ASSERT_EQ(bench.Status(0x0B), "associated");
  const std::string key = Bench::DriverKey(n);
  const std::vector<std::string> none;
  const std::vector<std::string> onlyA = {"02:5A:00:00:00:0A"};
  const Bytes storedA = {'0', '2', '5', 'A', '0', '0', '0', '0', '0', '0', '0', 'A', 0, 0};

  AccessControl acl = board.config->Acl();
  // "Deny" with an empty list: the driver gets policy 0 and no entries.
  ASSERT_TRUE(acl.SetPolicy(kPolicyDeny));
  EXPECT_EQ(Bench::Data(key, "AccessControlPolicy"), Sz("2"));
  EXPECT_EQ(bench.DriverAcl(n), std::make_pair(adapter::kAclDisabled, none));

  ASSERT_TRUE(acl.Add("02:5a:00:00:00:0a"));
  EXPECT_EQ(Bench::Type(key, "AccessControlList"), platform::REG_MULTI_SZ);
  EXPECT_EQ(Bench::Data(key, "AccessControlList"), storedA);
  EXPECT_EQ(bench.DriverAcl(n), std::make_pair(adapter::kAclDenyListed, onlyA));
  EXPECT_EQ(bench.Status(0x0A), "access control");
  EXPECT_EQ(bench.Status(0x0B), "associated");
  std::vector<std::string> list;
  ASSERT_TRUE(acl.GetList(&list));
  EXPECT_EQ(list, onlyA);
  uint32_t policy = 99;
  ASSERT_TRUE(acl.GetPolicy(&policy));
  EXPECT_EQ(policy, kPolicyDeny);
  EXPECT_FALSE(acl.Add("025A0000000A"));  // already listed
  EXPECT_EQ(Bench::Data(key, "AccessControlList"), storedA);

  // The driver forgets its list when it restarts; a new holder's load sends the stored one.
  for (auto change : {platform::DeviceStateChange::Disable, platform::DeviceStateChange::Enable}) {
    char name[8];
    std::snprintf(name, sizeof(name), "\\%04d", n);
    ASSERT_EQ(bench.World().ChangeState(std::string(platform::kNetClassGuid) + name, change),
              platform::DeviceChangeResult::Done);
  }
  ASSERT_EQ(bench.DriverAcl(n), std::make_pair(adapter::kAclDisabled, none));
  ApConfig again(1, Bench::Card(n));
  ASSERT_TRUE(again.LoadConfiguration());
  EXPECT_EQ(bench.DriverAcl(n), std::make_pair(adapter::kAclDenyListed, onlyA));
  EXPECT_EQ(bench.Status(0x0A), "access control");
  EXPECT_EQ(bench.Status(0x0B), "associated");

  acl = again.Acl();
  ASSERT_TRUE(acl.SetPolicy(kPolicyAllow));
  EXPECT_EQ(Bench::Data(key, "AccessControlPolicy"), Sz("1"));
  EXPECT_EQ(bench.DriverAcl(n), std::make_pair(adapter::kAclAllowListed, onlyA));
  EXPECT_EQ(bench.Status(0x0A), "associated");
  EXPECT_EQ(bench.Status(0x0B), "access control");

  // "Disabled" sends policy 0 and no entries but keeps the stored list.
  ASSERT_TRUE(acl.SetPolicy(kPolicyDisabled));
  EXPECT_EQ(Bench::Data(key, "AccessControlPolicy"), Sz("0"));
  EXPECT_EQ(Bench::Data(key, "AccessControlList"), storedA);
  EXPECT_EQ(bench.DriverAcl(n), std::make_pair(adapter::kAclDisabled, none));
  EXPECT_EQ(bench.Status(0x0B), "associated");

  ASSERT_TRUE(acl.SetPolicy(kPolicyDeny));
  ASSERT_TRUE(acl.Delete("02-5A-00-00-00-0A"));
  EXPECT_EQ(Bench::Type(key, "AccessControlList"), platform::REG_SZ);
  EXPECT_EQ(Bench::Data(key, "AccessControlList"), Sz(""));
  ASSERT_TRUE(acl.GetList(&list));
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(bench.DriverAcl(n), std::make_pair(adapter::kAclDisabled, none));
  EXPECT_EQ(bench.Status(0x0A), "associated");
  EXPECT_FALSE(acl.Delete("02:5A:00:00:00:0A"));
  EXPECT_EQ(Bench::Data(key, "AccessControlPolicy"), Sz("2"));

  // Every request of it went by DeviceIoControl.
  for (const auto& e : SetsOf(bench.Log(n), adapter::QV_OID_802_11_SET_ACL)) {
    EXPECT_EQ(e.channel, RequestChannel::Ioctl);
    EXPECT_EQ(e.data.size(), adapter::AccessControlBlock::kSize);
  }
}

// ---- Reset ----

TEST(ApConfigSim, ResetRemovesOldKeysAndThePasswordFromTheDriverKey) {
  Bench bench;
  Values seed = kSeeded;
  seed["SAP_54GMODE"] = "1";
  seed["SAP_MAC_MODE"] = "1";
  seed["SAP_MAC_ADDR_COUNT"] = "1";
  SwitchedBoard board = PlugAndSwitch(bench, 1, seed);
  const int n = board.number;
  ASSERT_TRUE(board.config->LoadConfiguration());
  ASSERT_TRUE(board.config->Acl().Add("02:5A:00:00:00:0C"));
  ASSERT_TRUE(board.config->Acl().SetPolicy(kPolicyDeny));
  const std::string key = Bench::DriverKey(n);
  const std::string profile = Bench::ProfileKey(n);
  ASSERT_EQ(Bench::Data(key, "WEPKey2"), Sz(kKey2Hex));
  ASSERT_EQ(Bench::Data(key, "SAP_PASSWORD"), Sz("s3cret"));
  ASSERT_TRUE(bench.Cell(n) && bench.Cell(n)->wepOn);
  ASSERT_EQ(bench.DriverAcl(n).first, adapter::kAclDenyListed);

  ASSERT_TRUE(board.config->Reset());

  for (const char* gone : {"WEPKey1", "WEPKey2", "WEPKey3", "WEPKey4", "SAP_54GMODE",
                           "SAP_MAC_MODE", "SAP_MAC_ADDR_COUNT"}) {
    SCOPED_TRACE(gone);
    EXPECT_FALSE(Bench::Value(key, gone));
    EXPECT_FALSE(Bench::Value(profile, gone));
  }
  EXPECT_FALSE(Bench::Value(key, "AccessControlList"));
  EXPECT_EQ(Bench::Data(key, "AccessControlPolicy"), Sz("0"));
  // Every default comes back, the key settings of the old profile included.
  for (const char* name : {"SAP_PASSWORD", "SSID", "Channel", "Encryption", "AuthenType",
                           "SAP_RATE", "SAP_RATESET", "WEPKeyUse", "WEPKeyLen", "WEPKeyType"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Bench::Data(key, name), Sz(kDefaults.at(name)));
    EXPECT_EQ(Bench::Data(profile, name), Sz(kDefaults.at(name)));
  }
  EXPECT_EQ(bench.sink.passwords.back(), "ruvok");

  auto cell = bench.Cell(n);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->ssid.Text(), "TARSEL");
  EXPECT_EQ(cell->channel, 1);
  EXPECT_EQ(cell->authMode, adapter::kAuthOpen);
  EXPECT_FALSE(cell->wepOn);
  for (const auto& k : cell->keys) EXPECT_TRUE(k.empty());
  EXPECT_EQ(bench.DriverAcl(n).first, adapter::kAclDisabled);
  bench.AddStations(
      {Bench::Station(0x0C, "TARSEL"), Bench::Station(0x0D, "TARSEL", true, kKey2, 2)});
  EXPECT_EQ(bench.Status(0x0C), "associated");
  EXPECT_EQ(bench.Status(0x0D), "authentication");
}

// ---- The driver switch ----

TEST(ApConfigSim, SwitchesTheBoardItsHolderNamesBothWays) {
  struct Row {
    int product;
    bool twin;  // another board of the same product is installed first
  };
  const Row rows[] = {{0, true}, {1, false}, {3, false}, {5, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.product);
    Bench bench;
    const int twin = row.twin ? bench.Plug(row.product) : -1;
    const int n = bench.Plug(row.product);
    const ApBoard& files = *BoardRow(row.product);
    const bool byOid = row.product == kOidSwitchedBoard;
    const std::string serviceBefore = Bench::FileBytes(files.serviceFile);
    const std::string apBytes = Bench::FileBytes(files.apDriverFile);
    const std::string stationBytes = Bench::FileBytes(files.stationDriverFile);
    ASSERT_FALSE(serviceBefore.empty());
    EXPECT_EQ(DriverDirectory(), platform::DriversDirectory());

    ApConfig config(row.product, Bench::Card(n));
    ASSERT_TRUE(config.Located());
    sim::BoardIdentity id;
    for (const auto& b : bench.World().Boards()) {
      if (b.number == n) id = b;
    }
    EXPECT_EQ(config.Device().instanceId, id.netCfgInstanceId);
    EXPECT_EQ(config.DriverKeyPath(), Bench::DriverKey(n));
    ASSERT_EQ(bench.Role(n), DriverRole::Station);
    bench.ClearLog(n);

    ASSERT_TRUE(SwitchToAccessPoint(config));
    ASSERT_TRUE(SetAPMode(config.DriverKeyPath(), true));
    EXPECT_EQ(bench.Role(n), DriverRole::AccessPoint);
    EXPECT_TRUE(config.Force());
    EXPECT_FALSE(State().NotYetSwitched());
    EXPECT_EQ(Bench::FileBytes(files.serviceFile), byOid ? serviceBefore : apBytes);
    auto restarts = Restarts(bench.Log(n));
    if (byOid) {
      EXPECT_TRUE(restarts.empty());  // one driver in both roles: no restart
      const auto modes = SetsOf(bench.Log(n), adapter::QV_OID_802_11_SET_AP_MODE);
      ASSERT_EQ(modes.size(), 1u);
      EXPECT_EQ(modes[0].channel, RequestChannel::Ioctl);
      EXPECT_EQ(modes[0].data, U32Bytes(1));
    } else {
      ASSERT_EQ(restarts.size(), 2u);
      EXPECT_FALSE(restarts[0].enable);
      EXPECT_TRUE(restarts[1].enable);
      EXPECT_FALSE(restarts[0].failed || restarts[1].failed);
    }
    auto apMode = Bench::Value(config.DriverKeyPath(), "APMode");
    ASSERT_TRUE(apMode);
    EXPECT_EQ(apMode->type, platform::REG_SZ);
    EXPECT_EQ(apMode->data, Sz("TRUE"));
    EXPECT_EQ(apMode->data.size(), 5u);

    bench.ClearLog(n);
    ASSERT_TRUE(SwitchToStation(config));
    ASSERT_TRUE(SetAPMode(config.DriverKeyPath(), false));
    EXPECT_EQ(bench.Role(n), DriverRole::Station);
    EXPECT_EQ(Bench::FileBytes(files.serviceFile), byOid ? serviceBefore : stationBytes);
    const auto log = bench.Log(n);
    restarts = Restarts(log);
    ASSERT_EQ(restarts.size(), 2u);
    EXPECT_FALSE(restarts[0].enable);
    EXPECT_TRUE(restarts[1].enable);
    if (byOid) {
      // The OID with 0 goes before the restart.
      const auto modes = SetsOf(log, adapter::QV_OID_802_11_SET_AP_MODE);
      ASSERT_EQ(modes.size(), 1u);
      EXPECT_EQ(modes[0].data, U32Bytes(0));
      EXPECT_LT(modes[0].seq, restarts[0].seq);
    }
    apMode = Bench::Value(config.DriverKeyPath(), "APMode");
    ASSERT_TRUE(apMode);
    EXPECT_EQ(apMode->data, Sz("FALSE"));
    EXPECT_EQ(apMode->data.size(), 6u);

    if (row.twin) {
      // The other board of the family was never touched.
      EXPECT_EQ(bench.Role(twin), DriverRole::Station);
      EXPECT_TRUE(Restarts(bench.Log(twin)).empty());
      EXPECT_TRUE(SetsOf(bench.Log(twin), adapter::QV_OID_802_11_SET_AP_MODE).empty());
      EXPECT_FALSE(Bench::Value(Bench::DriverKey(twin), "APMode"));
    }
  }
}

TEST(ApConfigSim, AFailedSwitchReportsFalseAndLeavesApModeAlone) {
  struct Row {
    int product;
    uint32_t failureKey;
    int count;
    int restartsLogged;  // restart steps the board saw (the failed one included)
  };
  const Row rows[] = {
      {1, sim::kRestartFailureKey, 1, 1},
      {5, adapter::QV_OID_802_11_SET_AP_MODE, kSetAttempts, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.product);
    Bench bench;
    const int n = bench.Plug(row.product);
    const ApBoard& files = *BoardRow(row.product);
    const std::string serviceBefore = Bench::FileBytes(files.serviceFile);
    // As the controller left it when it stopped last time.
    Bench::Put(Bench::DriverKey(n), "APMode", "FALSE");
    ApConfig config(row.product, Bench::Card(n));
    ASSERT_TRUE(config.Located());
    bench.ClearLog(n);
    bench.InjectFailure(n, row.failureKey, row.count);

    // The controller writes "APMode" only after a switch that succeeded.
    const bool switched = SwitchToAccessPoint(config);
    if (switched) SetAPMode(config.DriverKeyPath(), true);
    EXPECT_FALSE(switched);

    EXPECT_EQ(bench.Role(n), DriverRole::Station);
    EXPECT_EQ(Bench::FileBytes(files.serviceFile), serviceBefore);
    EXPECT_FALSE(config.Force());
    EXPECT_TRUE(State().NotYetSwitched());
    auto apMode = Bench::Value(Bench::DriverKey(n), "APMode");
    ASSERT_TRUE(apMode);
    EXPECT_EQ(apMode->data, Sz("FALSE"));
    const auto log = bench.Log(n);
    const auto restarts = Restarts(log);
    ASSERT_EQ(static_cast<int>(restarts.size()), row.restartsLogged);
    if (!restarts.empty()) {
      EXPECT_FALSE(restarts[0].enable);
      EXPECT_TRUE(restarts[0].failed);
    }
    if (row.failureKey != sim::kRestartFailureKey) {
      EXPECT_EQ(static_cast<int>(SetsOf(log, row.failureKey).size()), row.count);
    }

    // Once the board behaves, the same holder switches.
    bench.InjectFailure(n, row.failureKey, 0);
    ASSERT_TRUE(SwitchToAccessPoint(config));
    EXPECT_EQ(bench.Role(n), DriverRole::AccessPoint);
  }
}

}  // namespace
}  // namespace ap
