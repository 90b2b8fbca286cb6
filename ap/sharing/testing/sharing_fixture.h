// Test fixture of ap/sharing: a temporary machine, the virtual clock, the scripted sharing
// manager, and the process-wide state of a freshly started program.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ap/config/process_state.h"
#include "ap/sharing/sharing_state.h"
#include "ap/sharing/testing/fake_sharing_backend.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/sharing.h"
#include "platform/testing/temp_machine.h"

namespace ap::testing {

// Characteristics default to 0, and the sharing fields keep their defaults until Shared sets them.
inline platform::NetConnection Connection(std::string guid, std::string deviceName,
                                          std::string name, uint32_t characteristics = 0) {
  platform::NetConnection c;
  c.guid = std::move(guid);
  c.deviceName = std::move(deviceName);
  c.name = std::move(name);
  c.characteristics = characteristics;
  return c;
}

// Takes its argument by value and returns a changed copy, so it can wrap a Connection(...) call.
inline platform::NetConnection Shared(platform::NetConnection c, platform::SharingType type) {
  c.sharingEnabled = true;
  c.sharingType = type;
  return c;
}

// UTF-16LE bytes of `text` (ASCII) after `leadUnits` units of 0x4141 and ending in a zero unit.
inline std::vector<uint8_t> Utf16Resource(std::string_view text, size_t leadUnits) {
  // For text "ab" with leadUnits 1 the result is 41 41 61 00 62 00 00 00, eight bytes.
  std::vector<uint8_t> out;
  for (size_t i = 0; i < leadUnits; ++i) out.insert(out.end(), {0x41, 0x41});
  for (char c : text) out.insert(out.end(), {static_cast<uint8_t>(c), 0});
  out.insert(out.end(), {0, 0});
  return out;
}

class SharingFixture : public ::testing::Test {
 protected:
  // Resetting here and again in the destructor means each test both starts and ends with no held
  // bridge and empty texts.
  SharingFixture() {
    Sharing().Reset();
    State().Reset();
  }
  // Members are destroyed after this body runs, so the resets still see the registered backend and
  // the temporary machine.
  ~SharingFixture() override {
    Sharing().Reset();
    State().Reset();
  }

  // Writes the bytes to SystemDirectory()/<module>.rsrc/<name>, creating the directory first.
  static void WriteResource(const std::string& module, const std::string& name,
                            const std::vector<uint8_t>& bytes) {
    const auto dir = platform::SystemDirectory() / (module + ".rsrc");
    std::filesystem::create_directories(dir);
    platform::WriteFileWhole(
        dir / name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  // Returns the full path so it can be passed on as the oemInf argument of InstallComponent.
  static std::filesystem::path WriteInf(const std::string& name, std::string_view text) {
    const auto dir = platform::WindowsDirectory() / "inf";
    std::filesystem::create_directories(dir);
    platform::WriteFileWhole(dir / name, text);
    return dir / name;
  }

  // Declaration order matters: machine_ is built first and destroyed last, while backend_
  // registers last and unregisters first.
  platform::testing::TempMachine machine_;
  platform::ScopedVirtualClock clock_;
  FakeSharingBackend backend_;
};

}  // namespace ap::testing
