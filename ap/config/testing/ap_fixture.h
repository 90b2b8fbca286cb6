// Test fixture of ap/config: a temporary machine, the virtual clock, the scripted device and a
// password sink, with the process-wide state of a freshly started program.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "adapter/ndis.h"
#include "adapter/oids.h"
#include "ap/config/admin_password.h"
#include "ap/config/ap_adapter.h"
#include "ap/config/process_state.h"
#include "ap/config/profile_registry.h"
#include "ap/config/testing/fake_ap_device.h"
#include "common/bytes.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "platform/testing/temp_machine.h"

namespace ap::testing {

// The boards as the machine's device installation knows them.
struct BoardFacts {
  const char* hardwareId;
  const char* description;
  const char* serviceFile;
};
// Indexed by product number: AddBoard(product) reads entry `product` with no bounds check, so
// valid products are 0 through 5. The fake treats product 5 apart: it takes the access-point role
// by OID, not from its service file.
inline constexpr BoardFacts kBoardFacts[] = {
    {"PCI\\VEN_1F3A&DEV_0A11&SUBSYS_510117D9", "802.11g MiniPCI Wireless Network Adapter",
     "qv50.sys"},
    {"PCI\\VEN_1F3A&DEV_0A11&SUBSYS_510217D9", "802.11g PCI Wireless Network Adapter", "qv50.sys"},
    {"PCI\\VEN_1F3A&DEV_0A11&SUBSYS_510317D9", "802.11g CardBus Wireless Network Adapter",
     "qv50.sys"},
    {"USB\\VID_0F2C&PID_5201", "Wireless 11g USB 2.0 Stick", "qv50usb.sys"},
    {"USB\\VID_0F2C&PID_5205", "Wireless 11g MiniUSB 2.0 Adapter", "qv50usb.sys"},
    {"PCI\\VEN_1F3A&DEV_0A21&SUBSYS_C10117D9", "802.11g MiniPCI Wireless Adapter", "qv70.sys"},
};

// Keeps every password handed to the sink, in call order and including repeats, so a test can
// check both how many replacements happened and their text.
class RecordingSink : public AdminPasswordSink {
 public:
  void ReplaceCurrentPassword(std::string_view password) override {
    passwords.emplace_back(password);
  }
  std::vector<std::string> passwords;
};

// machine_ is constructed before clock_, fake_ and sink_, and destroyed after them. The
// constructor points the process-wide password sink at sink_ before any test body runs.
class ApFixture : public ::testing::Test {
 protected:
  ApFixture() {
    State().Reset();
    SetAdminPasswordSink(&sink_);
  }
  // Runs before the members are destroyed, so the sink pointer is cleared while sink_ still
  // exists. State is reset again so a holder or store fault left by this test does not reach the
  // next one.
  ~ApFixture() override {
    ClearCurrentHolder();
    SetAdminPasswordSink(nullptr);
    SetStoreFaultForTesting(nullptr);
    State().Reset();
  }

  // The returned number is the fake's card number, which counts every card added, boards and other
  // adapters alike; e.g. AddBoard(5) as the first card returns 0, not 5.
  int AddBoard(int product) {
    const BoardFacts& b = kBoardFacts[product];
    return fake_.AddBoard({product, b.hardwareId, b.description, b.serviceFile});
  }
  // Zero-padded to four digits, as the fake names its keys: Card(3) gives "0003". The 8-byte
  // buffer holds at most 7 characters, and snprintf truncates anything longer.
  static std::string Card(int number) {
    char text[8];
    std::snprintf(text, sizeof(text), "%04d", number);
    return text;
  }

  // The driver files as the installer leaves them: read-only, each with its own bytes; a
  // service file starts as the station build.
  static void InstallDriverFiles() {
    // Both qv50 service files begin with "role=station", so boards loading them come up in the
    // station role at enable until a test rewrites the file. The fake reads only the first seven
    // bytes, looking for "role=ap".
    const std::pair<const char*, const char*> files[] = {
        {"nq5kap.sys", "role=ap nq5k build 5.0.2"},
        {"nq5ksta.sys", "role=station nq5k build 5.0.2"},
        {"qv50.sys", "role=station nq5k build 5.0.2"},
        {"nq71ap.sys", "role=ap nq71 build 7.1.0"},
        {"nq71sta.sys", "role=station nq71 build 7.1.0"},
        {"qv50usb.sys", "role=station nq71 build 7.1.0"},
        {"qv70.sys", "role=station qv70 build 7.0.4 (both roles)"},
    };
    for (const auto& [name, text] : files) {
      const auto path = platform::DriversDirectory() / name;
      platform::WriteFileWhole(path, text);
      platform::SetFileReadOnly(path);
    }
  }
  // Binary mode, so line endings come back untranslated; a missing file gives an empty string
  // because the stream fails to open.
  static std::string FileText(const char* name) {
    std::ifstream in(platform::DriversDirectory() / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The request log as "Q NAME" / "S NAME hex" lines.
  std::vector<std::string> Requests(bool withBytes = true, bool setsOnly = false) const {
    std::vector<std::string> out;
    for (const IoRecord& r : fake_.Log()) {
      if (setsOnly && !r.set) continue;
      const char* name = adapter::OidName(r.oid);
      std::string line = std::string(r.set ? "S " : "Q ") + (name ? name : "?");
      if (withBytes && r.set) line += " " + common::HexEncode(r.bytes);
      out.push_back(line);
    }
    return out;
  }
  std::vector<std::string> Sets() const { return Requests(true, true); }

  std::optional<std::string> DriverValue(int card, const char* name) const {
    return platform::RegGetString(platform::RegRoot::LocalMachine, fake_.DriverKeyPath(card), name);
  }
  // Derives the profile key from the same driver key path through ProfileKeyPathOf, so driver and
  // profile reads for one card point at related keys.
  std::optional<std::string> ProfileValue(int card, const char* name) const {
    return platform::RegGetString(platform::RegRoot::LocalMachine,
                                  ProfileKeyPathOf(fake_.DriverKeyPath(card)), name);
  }
  bool PutDriverValue(int card, const char* name, const std::string& text) const {
    return platform::RegPutString(platform::RegRoot::LocalMachine, fake_.DriverKeyPath(card), name,
                                  text);
  }
  bool PutProfileValue(int card, const char* name, const std::string& text) const {
    return platform::RegPutString(platform::RegRoot::LocalMachine,
                                  ProfileKeyPathOf(fake_.DriverKeyPath(card)), name, text);
  }

  platform::testing::TempMachine machine_;
  platform::ScopedVirtualClock clock_;
  FakeApDevice fake_;
  RecordingSink sink_;
};

// Four StoreU32 bytes in hex, the same rendering Requests gives a set's data, so an expected line
// can be built as "S " + name + " " + U32Hex(v).
inline std::string U32Hex(uint32_t v) {
  std::vector<uint8_t> b(4);
  common::StoreU32(b.data(), v);
  return common::HexEncode(b);
}

}  // namespace ap::testing
